#include <map>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/config.hpp"
#include "core/paths.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace zyphor::api {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using zyphor::testing::LogCapture;
using zyphor::testing::TempDir;
using zyphor::testing::write_file;

struct EndpointCase {
  std::string url;
  std::string base_url;     // empty: refused
  std::string host_header;  // or the reason's expected fragment when refused
};

TEST(ParseEndpoint, AcceptsHttpsAnywhereAndHttpOnLoopback) {
  const EndpointCase cases[] = {
      {"https://faces.example.com", "https://faces.example.com", "faces.example.com"},
      {"https://faces.example.com/", "https://faces.example.com", "faces.example.com"},
      {"HTTPS://Faces.Example.COM", "https://faces.example.com", "faces.example.com"},
      {"https://faces.example.com:443", "https://faces.example.com:443", "faces.example.com"},
      {"https://faces.example.com:8443", "https://faces.example.com:8443",
       "faces.example.com:8443"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080", "127.0.0.1:8080"},
      {"http://127.9.9.9", "http://127.9.9.9", "127.9.9.9"},
      {"http://localhost:80", "http://localhost:80", "localhost"},
      {"http://demo.localhost:81", "http://demo.localhost:81", "demo.localhost:81"},
      {"http://[::1]:9000", "http://[::1]:9000", "[::1]:9000"},
      {"https://[2001:db8::1]", "https://[2001:db8::1]", "[2001:db8::1]"},
  };
  for (const auto& c : cases) {
    auto endpoint = parse_endpoint(c.url);
    ASSERT_TRUE(endpoint.has_value()) << c.url << ": " << endpoint.error();
    EXPECT_EQ(endpoint->base_url(), c.base_url) << c.url;
    EXPECT_EQ(endpoint->host_header(), c.host_header) << c.url;
  }
}

TEST(ParseEndpoint, RefusesWhatIsNotAServiceAddress) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://faces.example.com", "plain http:// is accepted only for loopback hosts"},
      {"http://10.0.0.1:8080", "plain http:// is accepted only for loopback hosts"},
      {"http://128.0.0.1", "plain http:// is accepted only for loopback hosts"},
      {"ftp://faces.example.com", "the scheme must be https://"},
      {"faces.example.com", "must look like https://host"},
      {"https://faces.example.com/api", "without a path, query or fragment"},
      {"https://faces.example.com?x=1", "without a path, query or fragment"},
      {"https://faces.example.com#top", "without a path, query or fragment"},
      {"https://user:secret@faces.example.com", "must not hold a user name or password"},
      {"https://", "the host is missing"},
      {"https://:443", "the host is missing"},
      {"https://faces.example.com:0", "the port must be a number from 1 to 65535"},
      {"https://faces.example.com:65536", "the port must be a number from 1 to 65535"},
      {"https://faces.example.com:", "the port must be a number from 1 to 65535"},
      {"https://faces.example.com:12ab", "the port must be a number from 1 to 65535"},
      {"https://fa ces.example.com", "may hold only letters, digits"},
      {"https://faces..example.com", "is not a valid host name"},
      {"https://[::1", "must be closed"},
      {"https://[zz::1]", "is not an IPv6 address"},
  };
  for (const auto& [url, reason] : cases) {
    auto endpoint = parse_endpoint(url);
    ASSERT_FALSE(endpoint.has_value()) << url;
    EXPECT_THAT(endpoint.error(), HasSubstr(reason)) << url;
  }
}

class ServiceConfigLoading : public ::testing::Test {
 protected:
  Environment environment() {
    return [this](std::string_view name) -> std::optional<std::string> {
      auto found = variables.find(std::string(name));
      if (found == variables.end()) return std::nullopt;
      return found->second;
    };
  }
  Paths paths() const { return Paths::under(dir.path()); }
  std::filesystem::path default_file() const {
    std::filesystem::create_directories(dir.path() / "resources-root");
    return dir.path() / "resources-root" / "services.toml";
  }
  ServiceConfig load() { return load_service_config(paths(), environment()); }

  TempDir dir;
  std::map<std::string, std::string> variables;
};

TEST_F(ServiceConfigLoading, WithoutFileOrVariablesNothingIsConfiguredAndDefaultsHold) {
  LogCapture log;
  ServiceConfig config = load();
  EXPECT_FALSE(config.face_plan || config.face_file || config.community || config.player);
  EXPECT_EQ(config.face_plan_uid, "Qm7tRbX3pLcW9hZe");
  EXPECT_EQ(config.player_uid, "Hd4+wEu8RsNy2Lk");
  EXPECT_EQ(config.limits.connect_timeout, std::chrono::milliseconds(10'000));
  EXPECT_EQ(config.limits.total_timeout, std::chrono::milliseconds(60'000));
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(ServiceConfigLoading, ReadsTheFileInTheResourceFolderAndVariablesOverrideIt) {
  write_file(default_file(),
             "face_plan_url = \"https://plans.example.com\"\n"
             "face_file_url = \"https://files.example.com:8443\"\n"
             "community_url = \"https://community.example.com\"\n"
             "player_url = \"https://players.example.com\"\n"
             "face_plan_uid = \"FileFacePlanUid1\"\n"
             "player_uid = \"FilePlayerUid\"\n"
             "connect_timeout_ms = 1500\n"
             "request_timeout_ms = 20000\n");
  variables = {{"ZYPHOR_PLAYER_URL", "http://127.0.0.1:7000"},
               {"ZYPHOR_PLAYER_UID", "EnvPlayer+Uid"},
               {"ZYPHOR_REQUEST_TIMEOUT_MS", "2500"},
               {"ZYPHOR_FACE_FILE_URL", ""}};  // empty counts as not set
  LogCapture log;
  ServiceConfig config = load();
  EXPECT_EQ(config.face_plan->base_url(), "https://plans.example.com");
  EXPECT_EQ(config.face_file->base_url(), "https://files.example.com:8443");
  EXPECT_EQ(config.community->base_url(), "https://community.example.com");
  EXPECT_EQ(config.player->base_url(), "http://127.0.0.1:7000");
  EXPECT_EQ(config.face_plan_uid, "FileFacePlanUid1");
  EXPECT_EQ(config.player_uid, "EnvPlayer+Uid");
  EXPECT_EQ(config.limits.connect_timeout, std::chrono::milliseconds(1500));
  EXPECT_EQ(config.limits.total_timeout, std::chrono::milliseconds(2500));
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(ServiceConfigLoading, TheFileVariableChoosesAnotherFile) {
  write_file(default_file(), "community_url = \"https://ignored.example.com\"\n");
  write_file(dir / "elsewhere.toml", "community_url = \"https://chosen.example.com\"\n");
  variables = {{"ZYPHOR_SERVICES_FILE", (dir / "elsewhere.toml").string()}};
  EXPECT_EQ(load().community->base_url(), "https://chosen.example.com");
}

TEST_F(ServiceConfigLoading, UnusableValuesAreReportedOnceEachAndCountAsNotGiven) {
  write_file(default_file(),
             "face_plan_url = \"http://plans.example.com\"\n"
             "community_url = 42\n"
             "player_url = \"https://players.example.com\"\n"
             "face_plan_uid = \"has a blank SecretValue\"\n"
             "connect_timeout_ms = 0\n"
             "request_timeout_ms = \"fast\"\n"
             "colour = \"blue\"\n");
  variables = {{"ZYPHOR_PLAYER_URL", "https://players.example.com/path"},
               {"ZYPHOR_PLAYER_UID", "Line\nBreakSecret"},
               {"ZYPHOR_CONNECT_TIMEOUT_MS", "12x"}};
  LogCapture log;
  ServiceConfig config = load();
  EXPECT_FALSE(config.face_plan);
  EXPECT_FALSE(config.community);
  // The variable was refused, so the file's value stands.
  EXPECT_EQ(config.player->base_url(), "https://players.example.com");
  EXPECT_EQ(config.face_plan_uid, "Qm7tRbX3pLcW9hZe");
  EXPECT_EQ(config.player_uid, "Hd4+wEu8RsNy2Lk");
  EXPECT_EQ(config.limits.connect_timeout, std::chrono::milliseconds(10'000));
  EXPECT_EQ(config.limits.total_timeout, std::chrono::milliseconds(60'000));

  const std::string file = default_file().string();
  const std::string prefix = "[Zyphor_lib::api::config][WARN] Ignoring ";
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_THAT(lines,
              ::testing::Contains(prefix + "the service setting face_plan_url in " + file +
                                  ": plain http:// is accepted only for loopback hosts "
                                  "(localhost, 127.0.0.1, [::1]); use https://plans.example.com"));
  EXPECT_THAT(lines,
              ::testing::Contains(HasSubstr("the service setting community_url in " + file)));
  EXPECT_THAT(lines, ::testing::Contains(HasSubstr("the service setting face_plan_uid in " + file +
                                                   ": a credential may hold only visible ASCII")));
  EXPECT_THAT(lines,
              ::testing::Contains(HasSubstr("the service setting connect_timeout_ms in " + file)));
  EXPECT_THAT(lines,
              ::testing::Contains(HasSubstr("the service setting request_timeout_ms in " + file)));
  EXPECT_THAT(lines, ::testing::Contains(prefix + "the unknown service setting colour in " + file));
  EXPECT_THAT(lines, ::testing::Contains(HasSubstr("the service setting ZYPHOR_PLAYER_URL: ")));
  EXPECT_THAT(lines, ::testing::Contains(HasSubstr("the service setting ZYPHOR_PLAYER_UID: ")));
  EXPECT_THAT(lines,
              ::testing::Contains(HasSubstr("the service setting ZYPHOR_CONNECT_TIMEOUT_MS: ")));
  for (const auto& line : lines) {
    EXPECT_THAT(line, Not(HasSubstr("Secret"))) << "a credential reached the log";
  }
}

TEST_F(ServiceConfigLoading, ABrokenOrMissingChosenFileIsReportedAndVariablesStillApply) {
  write_file(default_file(), "face_plan_url = \"https://plans.example.com\n");
  variables = {{"ZYPHOR_COMMUNITY_URL", "https://community.example.com"}};
  {
    LogCapture log;
    ServiceConfig config = load();
    EXPECT_FALSE(config.face_plan);
    EXPECT_EQ(config.community->base_url(), "https://community.example.com");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0],
                HasSubstr("[WARN] Ignoring the services file " + default_file().string() + ": "));
    EXPECT_THAT(log.lines()[0], HasSubstr("at line 1"));
  }
  variables["ZYPHOR_SERVICES_FILE"] = (dir / "missing.toml").string();
  LogCapture log;
  load();
  EXPECT_THAT(
      log.lines(),
      ElementsAre("[Zyphor_lib::api::config][WARN] Ignoring the services file " +
                  (dir / "missing.toml").string() + ": No such file or directory (os error 2)"));
}

// Three places can set one key: the installation's file in the resource
// folder, the user's own file in $XDG_CONFIG_HOME/zyphor, and the
// environment; each later one wins, key by key.
TEST_F(ServiceConfigLoading, TheUsersFileWinsOverTheInstallationsAndTheEnvironmentOverBoth) {
  struct Case {
    std::string what;
    std::string packaged;   // services.toml in the resource folder ("" = none)
    std::string user;       // services.toml in the user's settings folder ("" = none)
    std::string variable;   // ZYPHOR_COMMUNITY_URL ("" = not set)
    std::string community;  // the address that results ("" = none)
    std::string player;     // and the other key, to show the files merge key by key
    std::size_t warnings = 0;
  };
  const Case cases[] = {
      {"the installation's file alone", "community_url = \"https://packaged.example.com\"\n", "",
       "", "https://packaged.example.com", ""},
      {"the user's file alone", "", "community_url = \"https://user.example.com\"\n", "",
       "https://user.example.com", ""},
      {"the user's file wins",
       "community_url = \"https://packaged.example.com\"\nplayer_url = "
       "\"https://players.example.com\"\n",
       "community_url = \"https://user.example.com\"\n", "", "https://user.example.com",
       "https://players.example.com"},
      {"the environment wins over both", "community_url = \"https://packaged.example.com\"\n",
       "community_url = \"https://user.example.com\"\n", "http://127.0.0.1:9000",
       "http://127.0.0.1:9000", ""},
      {"an unusable value of the user's leaves the installation's",
       "community_url = \"https://packaged.example.com\"\n",
       "community_url = \"http://community.example.com\"\n", "", "https://packaged.example.com", "",
       1},
      {"a broken user's file leaves the installation's",
       "community_url = \"https://packaged.example.com\"\n", "community_url = \"https://user\n", "",
       "https://packaged.example.com", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    const Paths paths = Paths::under(root.path());
    if (!c.packaged.empty()) write_file(*paths.resource_dir() / "services.toml", c.packaged);
    if (!c.user.empty()) write_file(*paths.config_dir() / "services.toml", c.user);
    variables.clear();
    if (!c.variable.empty()) variables["ZYPHOR_COMMUNITY_URL"] = c.variable;

    LogCapture log;
    ServiceConfig config = load_service_config(paths, environment());
    EXPECT_EQ(config.community ? config.community->base_url() : "", c.community);
    EXPECT_EQ(config.player ? config.player->base_url() : "", c.player);
    EXPECT_EQ(log.lines().size(), c.warnings);
    for (const auto& line : log.lines()) {
      EXPECT_THAT(line, HasSubstr((*paths.config_dir() / "services.toml").string()));
    }
  }
}

TEST_F(ServiceConfigLoading, TheFileVariableReplacesBothFiles) {
  const Paths paths = Paths::under(dir.path());
  write_file(*paths.resource_dir() / "services.toml",
             "community_url = \"https://packaged.example.com\"\n");
  write_file(*paths.config_dir() / "services.toml", "player_url = \"https://user.example.com\"\n");
  write_file(dir / "chosen.toml", "face_plan_url = \"https://chosen.example.com\"\n");
  variables = {{"ZYPHOR_SERVICES_FILE", (dir / "chosen.toml").string()}};
  ServiceConfig config = load();
  EXPECT_EQ(config.face_plan->base_url(), "https://chosen.example.com");
  EXPECT_FALSE(config.community);
  EXPECT_FALSE(config.player);
}

TEST(EndpointOf, NamesTheMissingSetting) {
  ServiceConfig config;
  const std::pair<Service, std::string> cases[] = {
      {Service::FacePlan,
       "no address is configured for the face-plan service: set face_plan_url in services.toml or "
       "the environment variable ZYPHOR_FACE_PLAN_URL"},
      {Service::FaceFile,
       "no address is configured for the face-file host: set face_file_url in services.toml or the "
       "environment variable ZYPHOR_FACE_FILE_URL"},
      {Service::Community,
       "no address is configured for the community service: set community_url in services.toml or "
       "the environment variable ZYPHOR_COMMUNITY_URL"},
      {Service::Player,
       "no address is configured for the player service: set player_url in services.toml or the "
       "environment variable ZYPHOR_PLAYER_URL"},
  };
  for (const auto& [service, text] : cases) {
    auto endpoint = endpoint_of(config, service);
    ASSERT_FALSE(endpoint.has_value());
    EXPECT_EQ(endpoint.error(), text);
  }
  config.player = parse_endpoint("https://players.example.com").value();
  EXPECT_EQ(endpoint_of(config, Service::Player)->host, "players.example.com");
}

TEST(UsesLocalServices, AnyServiceOnThisMachineMeansDemoData) {
  struct Case {
    const char* face_plan;
    const char* player;
    bool local;
  };
  const Case cases[] = {
      {nullptr, nullptr, false},
      {"https://faces.example.com", "https://players.example.com", false},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080", true},
      {"https://faces.example.com", "http://localhost:9000", true},
      {"https://127.0.0.1:8443", nullptr, true},
      {"http://[::1]:9000", nullptr, true},
      // Addresses that only look local.
      {"https://127.example.com", "https://localhost.example.com", false},
  };
  for (const auto& c : cases) {
    ServiceConfig config;
    if (c.face_plan != nullptr) config.face_plan = parse_endpoint(c.face_plan).value();
    if (c.player != nullptr) config.player = parse_endpoint(c.player).value();
    EXPECT_EQ(uses_local_services(config), c.local)
        << (c.face_plan ? c.face_plan : "-") << " " << (c.player ? c.player : "-");
  }
}

}  // namespace
}  // namespace zyphor::api
