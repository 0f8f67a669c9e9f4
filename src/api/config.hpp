#pragma once

// Where the game's services are and how to reach them. None of their
// addresses is compiled in: they come from the installation's services file
// and from environment variables that override it (docs/services.md). The
// two service credentials are settings too, with the values the services
// expect as defaults; they are sent only where the services ask for them and
// never logged or shown.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "api/http.hpp"

namespace zyphor {
class Paths;
}

namespace zyphor::api {

// A service's base address: scheme, host and optional port.
struct Endpoint {
  std::string scheme;  // "https", or "http" for a loopback host
  std::string host;    // lower case; an IPv6 address keeps its brackets
  std::optional<std::uint16_t> port;

  // "https://host" or "http://127.0.0.1:8080", without a trailing slash.
  std::string base_url() const;
  // The host with its port when the port is not the scheme's default.
  std::string host_header() const;

  bool operator==(const Endpoint&) const = default;
};

// Reads "https://host[:port]" (one trailing "/" is allowed; a path, query,
// fragment or user part is refused). Plain http is accepted only for
// loopback hosts: localhost, 127.0.0.0/8 and [::1].
std::expected<Endpoint, std::string> parse_endpoint(std::string_view url);

inline constexpr std::string_view kDefaultFacePlanUid = "Qm7tRbX3pLcW9hZe";
inline constexpr std::string_view kDefaultPlayerUid = "Hd4+wEu8RsNy2Lk";

enum class Service { FacePlan, FaceFile, Community, Player };

struct ServiceConfig {
  // Each is empty when not configured; a call to that service then fails
  // with a message naming the setting to fill in.
  std::optional<Endpoint> face_plan;
  std::optional<Endpoint> face_file;
  std::optional<Endpoint> community;
  std::optional<Endpoint> player;

  std::string face_plan_uid{kDefaultFacePlanUid};
  std::string player_uid{kDefaultPlayerUid};

  http::Limits limits;

  const std::optional<Endpoint>& endpoint(Service service) const;
};

// Whether any configured service is on this machine: the substitute game
// services (or a test server), whose data is not the game's.
bool uses_local_services(const ServiceConfig& config);

// The configured address of a service, or the text that says which setting
// is missing.
std::expected<Endpoint, std::string> endpoint_of(const ServiceConfig& config, Service service);

inline constexpr std::string_view kServicesFileName = "services.toml";

// Looks up one environment variable; empty when it is not set.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment.
Environment process_environment();

// Reads the services files and then the ZYPHOR_* variables over them: the
// file named by ZYPHOR_SERVICES_FILE alone, else services.toml in the
// resource folder (the installation's) and then the one in the user's
// settings folder, whose keys win. A value that cannot be used is reported by
// one warning naming the setting and counts as not given; a missing default
// file is not a fault.
ServiceConfig load_service_config(const Paths& paths, const Environment& environment);
ServiceConfig load_service_config(const Paths& paths);

}  // namespace zyphor::api
