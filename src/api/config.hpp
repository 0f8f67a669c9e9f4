#pragma once

// Where the game's services are and how to reach them. None of their
// addresses is compiled in: they come from the installation settings file
// and from environment variables that override it (see README.md). The two
// service credentials are settings too, with the defaults the services
// expect; they are sent only where the services ask for them and never
// logged or shown.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "api/http.hpp"

namespace zyphor::api {

// A service's base address: scheme, host and optional port.
struct Endpoint {
  std::string scheme;  // "https", or "http" for a loopback host
  std::string host;
  std::optional<std::uint16_t> port;

  // "https://host" or "http://127.0.0.1:8080", without a trailing slash.
  std::string base_url() const;
  // The host with its port when the port is not the scheme's default.
  std::string host_header() const;
};

// Reads "https://host[:port]" (a path, query or user part is refused). Plain
// http is accepted only for loopback hosts.
std::expected<Endpoint, std::string> parse_endpoint(std::string_view url);

struct ServiceConfig {
  // Each is empty when not configured; a call to that service then fails
  // with a message naming the setting to fill in.
  std::optional<Endpoint> face_plan;
  std::optional<Endpoint> face_file;
  std::optional<Endpoint> community;
  std::optional<Endpoint> player;

  std::string face_plan_uid;
  std::string player_uid;

  http::Limits limits;
};

}  // namespace zyphor::api
