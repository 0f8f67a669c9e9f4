/*
 * Builds the service configuration: four addresses, two credentials and two time-outs. Loader
 * writes settings into one ServiceConfig in layers, files first and the environment last, and a
 * later layer replaces just the values it sets. Each value is checked before it is stored; a
 * refused one is logged and leaves the earlier value in place, so a bad setting does not stop the
 * load. Clients later ask endpoint_of for an address and get either the endpoint or a message
 * naming the settings that would supply it.
 */
#include "api/config.hpp"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "core/files.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"

namespace zyphor::api {
namespace {

namespace fs = std::filesystem;

constexpr logging::Log log{"Zyphor_lib::api::config"};

// Names a file that is read in place of both default files.
constexpr std::string_view kServicesFileVariable = "ZYPHOR_SERVICES_FILE";

// Generous upper bound: a day. Also keeps the milliseconds inside curl's long.
constexpr std::int64_t kMaxTimeoutMs = 24LL * 60 * 60 * 1000;
constexpr std::size_t kMaxUidLength = 256;
// A services file holds a few addresses and keys; one far larger is not
// read, and the start is not held up by it.
constexpr std::uint64_t kMaxServicesFileBytes = 1024 * 1024;

// One row ties a service to its key in the file, its environment variable and the words that error
// messages use for it.
struct EndpointSetting {
  Service service;
  std::string_view key;
  std::string_view variable;
  std::string_view what;
};

// Drives the file reader, the environment reader and the message of endpoint_of. A new service
// needs a row here, a case in slot() and a place in the list of uses_local_services.
constexpr std::array<EndpointSetting, 4> kEndpointSettings{{
    {Service::FacePlan, "face_plan_url", "ZYPHOR_FACE_PLAN_URL", "face-plan service"},
    {Service::FaceFile, "face_file_url", "ZYPHOR_FACE_FILE_URL", "face-file host"},
    {Service::Community, "community_url", "ZYPHOR_COMMUNITY_URL", "community service"},
    {Service::Player, "player_url", "ZYPHOR_PLAYER_URL", "player service"},
}};

// A service without a row would get the first one, so its messages would speak of the face-plan
// service.
const EndpointSetting& setting_of(Service service) {
  for (const auto& setting : kEndpointSettings) {
    if (setting.service == service) return setting;
  }
  return kEndpointSettings[0];
}

// The single mapping from a service to its field: apply_endpoint writes through it and
// ServiceConfig::endpoint reads through it.
std::optional<Endpoint>& slot(ServiceConfig& config, Service service) {
  switch (service) {
    case Service::FacePlan:
      return config.face_plan;
    case Service::FaceFile:
      return config.face_file;
    case Service::Community:
      return config.community;
    case Service::Player:
      return config.player;
  }
  return config.face_plan;
}

// ASCII only and independent of the locale; other bytes pass unchanged, and is_host_char refuses
// them later.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string to_lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = lower(c);
  return out;
}

// Expects text already in lower case; a capital letter would be refused.
bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Expects the host as parse_endpoint stores it: lower case, with an IPv6 address in its brackets.
// The IPv6 loopback is compared as text, so only the spelling [::1] counts.
bool is_loopback(std::string_view host) {
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  if (host == "[::1]") return true;
  in_addr v4{};
  std::string text(host);
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  return false;
}

// The messages never quote the value, because callers write them to the log.
std::expected<std::string, std::string> check_uid(std::string_view value) {
  if (value.empty() || value.size() > kMaxUidLength) {
    return std::unexpected(
        fmt::format("a credential must be 1 to {} characters long", kMaxUidLength));
  }
  // Bytes beyond ASCII fail either way: where char is signed they are negative and fall below the
  // blank, otherwise they lie above '~'.
  for (char c : value) {
    // Sent as a header value: no blanks, no control characters, ASCII only.
    if (c <= ' ' || c > '~') {
      return std::unexpected(std::string(
          "a credential may hold only visible ASCII characters (no blanks or line breaks)"));
    }
  }
  return std::string(value);
}

std::expected<std::int64_t, std::string> check_timeout(std::int64_t value) {
  if (value < 1 || value > kMaxTimeoutMs) {
    return std::unexpected(fmt::format(
        "a time-out must be a whole number of milliseconds from 1 to {}", kMaxTimeoutMs));
  }
  return value;
}

// The parser stops at the first character that is not a digit, so the end is compared too: "500ms"
// is refused and not read as 500. Empty text is an error, and "-5" parses but fails the range
// check.
std::expected<std::int64_t, std::string> parse_timeout_text(std::string_view text) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) {
    return std::unexpected(fmt::format(
        "a time-out must be a whole number of milliseconds from 1 to {}", kMaxTimeoutMs));
  }
  return check_timeout(value);
}

// The settings as read so far; each step overrides what it sets.
class Loader {
 public:
  explicit Loader(ServiceConfig& config) : config_(config) {}

  // With must_exist false a missing file is skipped silently; with true the read is tried anyway,
  // so its failure is logged. Nothing is applied until the whole text has parsed, so a syntax
  // error on the last line discards the file's earlier settings as well.
  void read_file(const fs::path& path, bool must_exist) {
    std::error_code error;
    // The overload with an error code does not throw when the path cannot be examined; it returns
    // false, and the file counts as absent.
    if (!must_exist && !fs::exists(path, error)) return;
    auto text = files::read_text_file(path, kMaxServicesFileBytes);
    if (!text) {
      log.warn("Ignoring the services file {}: {}", path.string(), text.error().text);
      return;
    }
    toml::table table;
    try {
      table = toml::parse(*text, path.string());
    } catch (const toml::parse_error& failure) {
      const auto& where = failure.source().begin;
      log.warn("Ignoring the services file {}: {} at line {} column {}", path.string(),
               failure.description(), where.line, where.column);
      return;
    }
    const std::string source = path.string();
    for (const auto& [key, node] : table) {
      apply_file_value(std::string(key.str()), node, source);
    }
  }

  // Has to run after the files for the environment to win. If the file sets a time-out of 3000 and
  // the variable holds "abc", the variable is logged and 3000 stays.
  void read_environment(const Environment& environment) {
    for (const auto& setting : kEndpointSettings) {
      if (auto value = present(environment, setting.variable)) {
        apply_endpoint(setting, *value, setting.variable);
      }
    }
    if (auto value = present(environment, "ZYPHOR_FACE_PLAN_UID")) {
      apply_uid(config_.face_plan_uid, *value, "ZYPHOR_FACE_PLAN_UID");
    }
    if (auto value = present(environment, "ZYPHOR_PLAYER_UID")) {
      apply_uid(config_.player_uid, *value, "ZYPHOR_PLAYER_UID");
    }
    if (auto value = present(environment, "ZYPHOR_CONNECT_TIMEOUT_MS")) {
      apply_timeout(config_.limits.connect_timeout, parse_timeout_text(*value),
                    "ZYPHOR_CONNECT_TIMEOUT_MS");
    }
    if (auto value = present(environment, "ZYPHOR_REQUEST_TIMEOUT_MS")) {
      apply_timeout(config_.limits.total_timeout, parse_timeout_text(*value),
                    "ZYPHOR_REQUEST_TIMEOUT_MS");
    }
  }

 private:
  // An empty variable counts as unset, so it cannot clear a value that a file supplied.
  static std::optional<std::string> present(const Environment& environment, std::string_view name) {
    auto value = environment(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
  }

  // Each known key returns from its own branch, even when its value has the wrong type, so the
  // warning at the end is reached by unknown keys alone. The name carries the source, which tells
  // the two default files apart in the log.
  void apply_file_value(const std::string& key, const toml::node& node, const std::string& source) {
    const std::string name = fmt::format("{} in {}", key, source);
    for (const auto& setting : kEndpointSettings) {
      if (key != setting.key) continue;
      if (auto text = node.as_string()) {
        apply_endpoint(setting, text->get(), name);
      } else {
        log.warn("Ignoring the service setting {}: it must be a text such as \"https://host\"",
                 name);
      }
      return;
    }
    if (key == "face_plan_uid" || key == "player_uid") {
      auto& target = key == "face_plan_uid" ? config_.face_plan_uid : config_.player_uid;
      if (auto text = node.as_string()) {
        apply_uid(target, text->get(), name);
      } else {
        log.warn("Ignoring the service setting {}: it must be a text", name);
      }
      return;
    }
    if (key == "connect_timeout_ms" || key == "request_timeout_ms") {
      auto& target = key == "connect_timeout_ms" ? config_.limits.connect_timeout
                                                 : config_.limits.total_timeout;
      // Takes TOML integers only: 5000 passes, while "5000" and 5000.0 go to the other branch,
      // which hands apply_timeout a ready-made error so that it logs the refusal as usual.
      if (auto number = node.as_integer()) {
        apply_timeout(target, check_timeout(number->get()), name);
      } else {
        apply_timeout(
            target,
            std::unexpected(fmt::format(
                "a time-out must be a whole number of milliseconds from 1 to {}", kMaxTimeoutMs)),
            name);
      }
      return;
    }
    log.warn("Ignoring the unknown service setting {}", name);
  }

  // The slot is written after the address has parsed, so a refused one leaves the previous layer's
  // endpoint.
  void apply_endpoint(const EndpointSetting& setting, std::string_view value,
                      std::string_view name) {
    auto endpoint = parse_endpoint(value);
    if (!endpoint) {
      log.warn("Ignoring the service setting {}: {}", name, endpoint.error());
      return;
    }
    slot(config_, setting.service) = std::move(*endpoint);
  }

  // The value itself never reaches the log.
  void apply_uid(std::string& target, std::string_view value, std::string_view name) {
    auto uid = check_uid(value);
    if (!uid) {
      log.warn("Ignoring the service setting {}: {}", name, uid.error());
      return;
    }
    target = std::move(*uid);
  }

  // Takes the outcome of a check and not a bare number, so file and environment values share one
  // place that logs or stores.
  void apply_timeout(std::chrono::milliseconds& target,
                     const std::expected<std::int64_t, std::string>& value, std::string_view name) {
    if (!value) {
      log.warn("Ignoring the service setting {}: {}", name, value.error());
      return;
    }
    target = std::chrono::milliseconds(*value);
  }

  // Refers to the caller's object, which must outlive the loader.
  ServiceConfig& config_;
};

}  // namespace

// Ends without a slash, so a path appended to it must begin with one.
std::string Endpoint::base_url() const {
  if (port) return fmt::format("{}://{}:{}", scheme, host, *port);
  return fmt::format("{}://{}", scheme, host);
}

// Leaves out the port that the scheme implies: https with 443 gives the bare host, while http with
// 443 keeps ":443".
std::string Endpoint::host_header() const {
  const std::uint16_t standard = scheme == "https" ? 443 : 80;
  if (port && *port != standard) return fmt::format("{}:{}", host, *port);
  return host;
}

std::expected<Endpoint, std::string> parse_endpoint(std::string_view url) {
  auto separator = url.find("://");
  if (separator == std::string_view::npos) {
    return std::unexpected(
        std::string("a service address must look like https://host or https://host:port"));
  }
  Endpoint endpoint;
  endpoint.scheme = to_lower(url.substr(0, separator));
  if (endpoint.scheme != "https" && endpoint.scheme != "http") {
    return std::unexpected(
        std::string("the scheme must be https:// (or http:// for a loopback host)"));
  }
  std::string_view rest = url.substr(separator + 3);
  auto authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  // A lone closing slash is accepted and dropped; "/api" or "/?x" is refused.
  if (authority_end != std::string_view::npos && rest.substr(authority_end) != "/") {
    return std::unexpected(
        std::string("a service address holds only the scheme, host and port, without a path, query "
                    "or fragment"));
  }
  // Checked before the split at the colon, which would otherwise take the user name in
  // "user:word@host" for the host.
  if (authority.find('@') != std::string_view::npos) {
    return std::unexpected(std::string("a service address must not hold a user name or password"));
  }

  std::string_view host;
  std::string_view port_text;
  bool has_port = false;
  // An IPv6 address contains colons itself, so the one before a port is looked for only after the
  // closing bracket.
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) {
      return std::unexpected(std::string("an IPv6 host must be closed with \"]\""));
    }
    // The brackets stay part of the host, so base_url can append ":port" without ambiguity.
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':')
        return std::unexpected(std::string("unexpected text after the IPv6 host"));
      has_port = true;
      port_text = after.substr(1);
    }
    // inet_pton wants the address without brackets and null-terminated. The host has at least its
    // two brackets here, so the subtraction cannot wrap; "[]" leaves an empty text, which is
    // refused.
    std::string inner(host.substr(1, host.size() - 2));
    in6_addr v6{};
    if (inet_pton(AF_INET6, inner.c_str(), &v6) != 1) {
      return std::unexpected(fmt::format("{} is not an IPv6 address", host));
    }
    endpoint.host = to_lower(host);
  } else {
    // Splits at the first colon, so an IPv6 address without brackets, such as "::1", ends up with
    // an empty host and is refused below.
    auto colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      has_port = true;
      port_text = authority.substr(colon + 1);
    }
    endpoint.host = to_lower(host);
    if (endpoint.host.empty()) return std::unexpected(std::string("the host is missing"));
    for (char c : endpoint.host) {
      if (!is_host_char(c)) {
        return std::unexpected(
            std::string("a host name may hold only letters, digits, \"-\" and \".\""));
      }
    }
    // Refuses names with an empty part: ".a", "a." and "a..b".
    if (endpoint.host.front() == '.' || endpoint.host.back() == '.' ||
        endpoint.host.find("..") != std::string::npos) {
      return std::unexpected(fmt::format("{} is not a valid host name", endpoint.host));
    }
  }

  // The flag tells "host:" from "host": the first has a colon but no number and is refused, the
  // second simply has no port.
  if (has_port) {
    // Wider than a port, so 70000 is read in full and refused by the range check; the cast alone
    // would have turned it into 4464.
    unsigned value = 0;
    auto [end, error] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    if (port_text.empty() || error != std::errc{} || end != port_text.data() + port_text.size() ||
        value < 1 || value > 65535) {
      return std::unexpected(std::string("the port must be a number from 1 to 65535"));
    }
    endpoint.port = static_cast<std::uint16_t>(value);
  }

  if (endpoint.scheme == "http" && !is_loopback(endpoint.host)) {
    return std::unexpected(fmt::format(
        "plain http:// is accepted only for loopback hosts (localhost, 127.0.0.1, [::1]); "
        "use https://{}",
        endpoint.host));
  }
  return endpoint;
}

// The cast lets a const config share slot(), which only picks a field; the reference returned is
// const again.
const std::optional<Endpoint>& ServiceConfig::endpoint(Service service) const {
  return slot(const_cast<ServiceConfig&>(*this), service);
}

// One loopback address is enough for true; services without an address are passed over.
bool uses_local_services(const ServiceConfig& config) {
  for (Service service :
       {Service::FacePlan, Service::FaceFile, Service::Community, Service::Player}) {
    const auto& endpoint = config.endpoint(service);
    if (endpoint && is_loopback(endpoint->host)) return true;
  }
  return false;
}

std::expected<Endpoint, std::string> endpoint_of(const ServiceConfig& config, Service service) {
  const auto& endpoint = config.endpoint(service);
  if (endpoint) return *endpoint;
  const auto& setting = setting_of(service);
  return std::unexpected(fmt::format(
      "no address is configured for the {}: set {} in {} or the environment variable {}",
      setting.what, setting.key, kServicesFileName, setting.variable));
}

// The name is copied because getenv needs a null-terminated string, and a view need not end in
// one. A variable that is not set gives nullopt, one set to nothing gives an empty string.
Environment process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

ServiceConfig load_service_config(const Paths& paths, const Environment& environment) {
  ServiceConfig config;
  Loader loader(config);
  auto chosen = environment(kServicesFileVariable);
  // A file named this way must exist, so a mistyped path is logged; the default files are then not
  // consulted, even if it cannot be read.
  if (chosen && !chosen->empty()) {
    loader.read_file(fs::path(*chosen), true);
  } else {
    // The installation's file first, then the user's own over it, key by key.
    if (const auto& resources = paths.resource_dir()) {
      loader.read_file(*resources / kServicesFileName, false);
    }
    if (const auto& user = paths.config_dir()) {
      loader.read_file(*user / kServicesFileName, false);
    }
  }
  loader.read_environment(environment);
  return config;
}

ServiceConfig load_service_config(const Paths& paths) {
  return load_service_config(paths, process_environment());
}

}  // namespace zyphor::api
