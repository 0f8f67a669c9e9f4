// The program against the substitute game services, end to end: each call
// is a `zyphor invoke` process that finds the services through the same
// settings a user would set.

#include <map>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/http.hpp"
#include "core/codec.hpp"
#include "support/demo_services.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace zyphor {
namespace {

using testing::DemoServices;
using ::testing::HasSubstr;
using testing::ProcessResult;
using testing::run_process;
using ::testing::StartsWith;
using testing::TempDir;
using testing::write_file;

// The demo services are shared by the whole suite, while `home` is new for each test. Every
// `invoke` is a process of its own, so on the program's side one call can affect the next only
// through files, such as those under `home`.
class AgainstDemoServices : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The hook is static, so what it creates has to be
  // held in a static member.
  static void SetUpTestSuite() { services_ = new DemoServices(); }
  static void TearDownTestSuite() {
    delete services_;
    services_ = nullptr;
  }

  // One demo server plays all four services, so the four address variables carry the same URL and
  // the server has to tell the services apart by the request. The data, state and resource
  // directories all lie under this test's `home`.
  std::map<std::string, std::string> environment() const {
    const std::string& url = services_->url();
    return {{"XDG_DATA_HOME", (home / "data").string()},
            {"XDG_STATE_HOME", (home / "state").string()},
            {"ZYPHOR_RESOURCE_DIR", (home / "resources").string()},
            {"ZYPHOR_SERVICES_FILE", ""},
            {"ZYPHOR_FACE_PLAN_URL", url},
            {"ZYPHOR_FACE_FILE_URL", url},
            {"ZYPHOR_COMMUNITY_URL", url},
            {"ZYPHOR_PLAYER_URL", url},
            {"ZYPHOR_FACE_PLAN_UID", ""},
            {"ZYPHOR_PLAYER_UID", ""},
            {"ZYPHOR_CONNECT_TIMEOUT_MS", ""},
            {"ZYPHOR_REQUEST_TIMEOUT_MS", ""}};
  }

  ProcessResult invoke(const std::string& command, const std::string& args,
                       const std::map<std::string, std::string>& overrides = {}) const {
    // Works on a copy and assigns by key: an override replaces the fixture's value, and variables
    // it does not name keep theirs.
    auto env = environment();
    for (const auto& [key, value] : overrides) env[key] = value;
    return run_process({ZYPHOR_EXECUTABLE, "invoke", command, args}, env);
  }

  // For calls that must succeed. It uses EXPECT because gtest's ASSERT macros return without a
  // value and do not compile in a function that returns one. After a failure the caller gets a
  // default `Json`, so the error text on standard error is shown and no attempt is made to parse
  // the output.
  Json invoke_ok(const std::string& command, const std::string& args) const {
    auto result = invoke(command, args);
    EXPECT_EQ(result.exit_code, 0) << command << " " << args << "\n" << result.err;
    return result.exit_code == 0 ? Json::parse(result.out) : Json();
  }

  static DemoServices* services_;
  TempDir home;
};

// A static member that is not inline needs this one definition outside the class.
DemoServices* AgainstDemoServices::services_ = nullptr;

TEST_F(AgainstDemoServices, ACommunityFaceCanBeFetchedByItsCardId) {
  Json page = invoke_ok("community_faces",
                        R"({"tag":1,"bodyType":-1,"recType":3,"pageNum":1,"pageSize":12})");
  ASSERT_EQ(page["data"].size(), 12u);
  const Json& first = page["data"][0];

  // A community card holds the bare id; `fetch_plan` is given it with `ART` in front.
  Json plan =
      invoke_ok("fetch_plan", R"({"planId":"ART)" + first["planId"].get<std::string>() + R"("})");
  EXPECT_EQ(plan["name"], first["name"]);
  // `view_data` is a string that itself holds JSON, so it takes a second parse to reach
  // `face_data`.
  Json view = Json::parse(plan["view_data"].get<std::string>());
  EXPECT_THAT(view["face_data"].get<std::string>(), StartsWith("VXF1"));

  // The picture the answer points at is served too.
  auto picture = api::http::send(api::http::Request{.url = plan["picture_url"].get<std::string>()});
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->status, 200);
  // The eight-byte PNG signature. The escape `\x89` ends before the `P` because that is not a
  // hexadecimal digit.
  EXPECT_THAT(picture->body, StartsWith("\x89PNG\r\n\x1a\n"));
}

TEST_F(AgainstDemoServices, CommunityFiltersAndPagesAreHonoured) {
  Json male = invoke_ok("community_faces",
                        R"({"tag":1001,"bodyType":1,"recType":1,"pageNum":1,"pageSize":12})");
  // An empty list would let the loop below pass without checking a single face.
  ASSERT_FALSE(male["data"].empty());
  // Starts at the largest value so that the first face passes; after that each time may equal the
  // one before but not exceed it.
  std::int64_t previous = INT64_MAX;
  for (const auto& face : male["data"]) {
    EXPECT_EQ(face["bodyType"], 1);
    EXPECT_EQ(face["tag"], 1001);
    EXPECT_LE(face["createTime"].get<std::int64_t>(), previous) << "latest first";
    previous = face["createTime"].get<std::int64_t>();
  }
  // Page 100 is still full, so at 12 faces a page the list reaches to 1200. The page after it is
  // an empty list and not an error.
  Json last = invoke_ok("community_faces",
                        R"({"tag":1,"bodyType":-1,"recType":4,"pageNum":100,"pageSize":12})");
  EXPECT_EQ(last["data"].size(), 12u);
  Json beyond = invoke_ok("community_faces",
                          R"({"tag":1,"bodyType":-1,"recType":4,"pageNum":101,"pageSize":12})");
  EXPECT_TRUE(beyond["data"].empty());
}

TEST_F(AgainstDemoServices, AQrTextIsFetchedFromTheFaceFileHost) {
  // In the raw string `\n` is a JSON escape, so the command receives a real line break after the
  // id. Both that and the `face_url: ` label must be gone from `plan_id`.
  Json plan = invoke_ok("fetch_plan", R"({"planId":"face_url: abc123\n"})");
  EXPECT_EQ(plan["plan_id"], "abc123");
  // The `ART` form of the same id has to lead to the same face.
  Json same = invoke_ok("fetch_plan", R"({"planId":"ARTabc123"})");
  EXPECT_EQ(plan["view_data"], same["view_data"]);
}

TEST_F(AgainstDemoServices, PlayersByNicknameAndNumberIdWithTheirPicture) {
  Json by_name = invoke_ok("player_lookup", R"({"query":"Abc"})");
  EXPECT_EQ(by_name["nickname"], "Abc");
  EXPECT_EQ(by_name["number_id"], "123456");
  EXPECT_EQ(by_name["school_name"], "Well of Heaven");
  ASSERT_TRUE(by_name["shot_img"].is_string()) << by_name.dump();

  // A number id is passed as a string as well; the command has no separate argument for it.
  Json by_number = invoke_ok("player_lookup", R"({"query":"42"})");
  EXPECT_EQ(by_number["nickname"], "Lumi");
  // This record carries its server as text; the fashion plan still matches it.
  EXPECT_TRUE(by_number["server_hostnum"].is_string());
  ASSERT_TRUE(by_number["shot_img"].is_string());

  auto picture =
      api::http::send(api::http::Request{.url = by_number["shot_img"].get<std::string>()});
  ASSERT_TRUE(picture.has_value());
  EXPECT_THAT(picture->body, StartsWith("\x89PNG"));

  // Uses `invoke` directly because exit code 1 is expected here. The message for the user and the
  // log line share standard error, hence the substring matches.
  auto missing = invoke("player_lookup", R"({"query":"Nobody Here"})");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_THAT(missing.err, HasSubstr("General application error: Player not found\n"));
  EXPECT_THAT(missing.err, HasSubstr("[WARN] Player not found for query 'Nobody Here'"));
}

TEST_F(AgainstDemoServices, WrongCredentialsAreRefusedTheWayEachServiceAnswers) {
  auto plan = invoke("fetch_plan", R"({"planId":"ARTabc"})",
                     {{"ZYPHOR_FACE_PLAN_UID", "WrongUid00000000"}});
  // A refusal in JSON is handed on as the answer, with exit code 0. The player lookup below turns
  // its refusal into a failure that reads like an unknown player.
  ASSERT_EQ(plan.exit_code, 0) << plan.err;
  EXPECT_EQ(Json::parse(plan.out), Json::parse(R"({"code":403,"msg":"invalid uid"})"));

  auto player = invoke("player_lookup", R"({"query":"Abc"})", {{"ZYPHOR_PLAYER_UID", "WrongUid"}});
  EXPECT_EQ(player.exit_code, 1);
  EXPECT_THAT(player.err, HasSubstr("General application error: Player not found"));
  // The configured uid must not show up in the error text or in the log lines printed with it.
  EXPECT_THAT(player.err, ::testing::Not(HasSubstr("WrongUid")));
}

TEST_F(AgainstDemoServices, FailureSwitchesReachTheUserAsTheirMessages) {
  // Each entry holds a command and its arguments in one string, and the query, plan id or tag
  // selects the failure. A plan id without `ART` is answered for by the face-file host, one with
  // it by the face-plan service, as the two "something that is not" messages show.
  const std::pair<std::string, std::string> failures[] = {
      {R"(fetch_plan {"planId":"demo-html"})",
       "Network error: the face-file host answered with something that is not a face file"},
      {R"(fetch_plan_and_copy {"planId":"ARTdemo-noview"})",
       "General application error: view_data missing"},
      {R"(fetch_plan_and_copy {"planId":"ARTdemo-viewobject"})",
       "General application error: view_data missing"},
      {R"(fetch_plan_and_copy {"planId":"ARTdemo-badview"})",
       "JSON serialization error: parse error"},
      {R"(fetch_plan_and_copy {"planId":"ARTdemo-noface"})",
       "General application error: face_data missing"},
      {R"(fetch_plan {"planId":"demo-redirect-11"})",
       "Network error: Number of redirects hit maximum amount"},
      {R"(fetch_plan {"planId":"ARTdemo-deep-1100"})",
       "Network error: the face-plan service answered with something that is not a face plan"},
      {R"(player_lookup {"query":"demo-html"})",
       "General application error: the player service answered with something that is not a "
       "player search result"},
      {R"(player_lookup {"query":"demo-binary"})",
       "General application error: the player service answered with something that is not a "
       "player search result"},
      {R"(player_lookup {"query":"demo-null-base"})",
       "General application error: Player not found"},
      {R"(community_faces {"tag":900,"bodyType":-1,"recType":3,"pageNum":1,"pageSize":12})",
       "Network error: the community service answered with something that is not a list of faces"},
      {R"(community_faces {"tag":901,"bodyType":-1,"recType":3,"pageNum":1,"pageSize":12})",
       "Network error: the community service answered with something that is not a list of faces"},
  };
  for (const auto& [call, message] : failures) {
    // Only the first space separates: in `fetch_plan {"planId":"demo-html"}` it is at index 10, so
    // the command is the first 10 characters and the JSON starts at 11. Later spaces would stay in
    // the arguments.
    auto space = call.find(' ');
    auto result = invoke(call.substr(0, space), call.substr(space + 1));
    EXPECT_EQ(result.exit_code, 1) << call;
    // The added line break requires the message to start a line of its own after earlier output,
    // so the same words inside a log line do not count.
    EXPECT_THAT(result.err, HasSubstr("\n" + message)) << call << "\n" << result.err;
  }

  // An error status with a JSON body is not a failure of the command: the body is printed as it
  // came, followed by a line break.
  const std::pair<std::string, std::string> answers[] = {
      {R"(fetch_plan {"planId":"ARTdemo-status-500"})",
       R"({"code":500,"msg":"demo failure with status 500"})"},
      {R"(community_faces {"tag":403,"bodyType":-1,"recType":3,"pageNum":1,"pageSize":12})",
       R"({"code":403,"msg":"demo failure with status 403"})"},
  };
  for (const auto& [call, answer] : answers) {
    auto space = call.find(' ');
    auto result = invoke(call.substr(0, space), call.substr(space + 1));
    EXPECT_EQ(result.exit_code, 0) << call << result.err;
    EXPECT_EQ(result.out, answer + "\n");
  }

  // Three redirects are followed to the plan, while the eleven in the table above exceed the
  // limit.
  Json redirected = invoke_ok("fetch_plan", R"({"planId":"ARTdemo-redirect-3"})");
  EXPECT_EQ(redirected["plan_id"], "demo-redirect-3");
  Json community = invoke_ok("community_faces",
                             R"({"tag":903,"bodyType":-1,"recType":3,"pageNum":10,"pageSize":12})");
  EXPECT_EQ(community["data"].size(), 12u);

  // The picture comes from a second request. When that one fails the player is still returned,
  // with a null `shot_img` and a warning in the log.
  auto fashion = invoke("player_lookup", R"({"query":"demo-fashion-status-404"})");
  ASSERT_EQ(fashion.exit_code, 0) << fashion.err;
  EXPECT_TRUE(Json::parse(fashion.out)["shot_img"].is_null());
  EXPECT_THAT(fashion.err,
              HasSubstr("[Zyphor_lib::api::player][WARN] Fashion plan returned status 404"));
}

TEST_F(AgainstDemoServices, ASlowServiceFailsAtTheConfiguredTimeOut) {
  // The override sets a limit of 300 ms for this call only.
  auto result = invoke("fetch_plan", R"({"planId":"ARTdemo-slow-5000"})",
                       {{"ZYPHOR_REQUEST_TIMEOUT_MS", "300"}});
  EXPECT_EQ(result.exit_code, 1);
  // Stops at "after" because libcurl goes on with the measured time, which differs from run to
  // run.
  EXPECT_THAT(result.err,
              HasSubstr("\nNetwork error: Timeout was reached: Operation timed out after"));
  EXPECT_THAT(result.err,
              HasSubstr("[ERROR] Failed to fetch ART plan demo-slow-5000: Timeout was reached"));
}

TEST_F(AgainstDemoServices, TheServicesFileConfiguresEverythingAndVariablesOverrideIt) {
  const std::string& url = services_->url();
  // Written where `ZYPHOR_RESOURCE_DIR` points. Besides the addresses it sets a 300 ms limit,
  // which the slow plan below runs into.
  write_file(home / "resources" / "services.toml",
             "face_plan_url = \"" + url + "\"\nface_file_url = \"" + url +
                 "\"\ncommunity_url = \"" + url + "\"\nplayer_url = \"" + url +
                 "\"\nrequest_timeout_ms = 300\n");
  // Blanks the addresses that `environment()` fills in; otherwise the calls would succeed without
  // the file being read.
  const std::map<std::string, std::string> no_variables{{"ZYPHOR_FACE_PLAN_URL", ""},
                                                        {"ZYPHOR_FACE_FILE_URL", ""},
                                                        {"ZYPHOR_COMMUNITY_URL", ""},
                                                        {"ZYPHOR_PLAYER_URL", ""}};
  auto page =
      invoke("community_faces", R"({"tag":1,"bodyType":-1,"recType":3,"pageNum":1,"pageSize":12})",
             no_variables);
  ASSERT_EQ(page.exit_code, 0) << page.err;
  auto slow = invoke("fetch_plan", R"({"planId":"ARTdemo-slow-5000"})", no_variables);
  EXPECT_THAT(slow.err, HasSubstr("Network error: Timeout was reached"));

  auto overridden = no_variables;
  // The file still names the working server, so a refused connection shows that the variable was
  // preferred. This counts on nothing listening on port 1 of the loopback address.
  overridden["ZYPHOR_COMMUNITY_URL"] = "http://127.0.0.1:1";
  auto refused =
      invoke("community_faces", R"({"tag":1,"bodyType":-1,"recType":3,"pageNum":1,"pageSize":12})",
             overridden);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.err, HasSubstr("Network error: Couldn't connect to server"));

  // With the file gone and the address variables still blank, neither source has an address, and
  // the error has to name both.
  std::filesystem::remove(home / "resources" / "services.toml");
  auto unconfigured = invoke("player_lookup", R"({"query":"Abc"})", no_variables);
  EXPECT_EQ(unconfigured.exit_code, 1);
  EXPECT_THAT(
      unconfigured.err,
      HasSubstr("\nNetwork error: no address is configured for the player service: set player_url "
                "in services.toml or the environment variable ZYPHOR_PLAYER_URL\n"));
}

}  // namespace
}  // namespace zyphor
