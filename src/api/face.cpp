/*
 * Turns an ID into one HTTP request and gives back the decoded JSON body. Both fetches take the
 * same path: look up the endpoint, build the request, send it, decode the body. The first step
 * that fails writes a log line and ends the call with a network AppError. No state is kept between
 * calls, so each fetch depends only on its arguments.
 */
#include "api/face.hpp"

#include <fmt/format.h>

#include "api/http.hpp"
#include "api/wire.hpp"
#include "core/logging.hpp"

namespace zyphor::api::face {
namespace {

constexpr logging::Log log{"Zyphor_lib::api::face"};

// What the player reads when an answer cannot be decoded: the decoder's own
// words (line, column, the bytes last read) go to the log line only.
constexpr std::string_view kNotAFacePlan =
    "the face-plan service answered with something that is not a face plan (the details are in "
    "the log)";
constexpr std::string_view kNotAFaceFile =
    "the face-file host answered with something that is not a face file (the details are in the "
    "log)";

// Bytes from 0x80 up match no case and end in the default, so non-ASCII text gets encoded. "%" is
// not accepted either: an ID that already holds "%2F" goes out as "%252F" and decodes back to the
// same ID.
bool is_url_safe(unsigned char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  switch (c) {
    // what RFC 3986 allows in a path segment as it is
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string url_path_text(std::string_view text) {
  // "." and ".." would be read as "this folder" and "the folder above".
  if (text == "." || text == "..") return text == "." ? "%2E" : "%2E%2E";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // A plain char may be signed; as an unsigned byte the value stays within 0 to 255 and formats
    // as exactly two hex digits: "a/b" becomes "a%2Fb", and the UTF-8 bytes C3 A9 become "%C3%A9".
    auto byte = static_cast<unsigned char>(c);
    if (is_url_safe(byte)) {
      out.push_back(c);
    } else {
      out += fmt::format("%{:02X}", byte);
    }
  }
  return out;
}

Result<OrderedJson> fetch_art_plan(const ServiceConfig& config, std::string_view plan_id) {
  auto endpoint = endpoint_of(config, Service::FacePlan);
  if (!endpoint) {
    log.error("Failed to fetch ART plan {}: {}", plan_id, endpoint.error());
    return std::unexpected(AppError::network(endpoint.error()));
  }

  OrderedJson body = OrderedJson::object();
  body["plan_id"] = std::string(plan_id);
  body["uid"] = config.face_plan_uid;

  // The uid travels in both a header and the body, so the request is marked as carrying a
  // credential, which keeps its redirects on this origin; the fixed Host header therefore stays
  // right on every hop. The replace handler swaps invalid UTF-8 in the plan ID for U+FFFD, where
  // the default handler would throw.
  http::Request request{
      .method = "POST",
      .url = endpoint->base_url() + std::string(kFacePlanPath),
      .headers = {{"Host", endpoint->host_header()},
                  {"Connection", "close"},
                  {"h72-ms-uid", config.face_plan_uid},
                  {"Content-Type", "application/json"}},
      .body = body.dump(-1, ' ', false, OrderedJson::error_handler_t::replace),
      .carries_credential = true,
  };
  auto response = http::send(request, config.limits);
  // The two failure branches differ only in the log wording: here no answer came back, below one
  // arrived but its body could not be read.
  if (!response && response.error().stage == http::Failure::Stage::Send) {
    log.error("Failed to fetch ART plan {}: {}", plan_id, response.error().text);
    return std::unexpected(AppError::network(response.error().text));
  }
  if (!response) {
    log.error("Failed to parse ART plan response for {}: {}", plan_id, response.error().text);
    return std::unexpected(AppError::network(response.error().text));
  }
  // The status is not looked at, so a 404 with a JSON body is returned as a result too.
  auto plan = wire::parse_json_body(response->body);
  if (!plan) {
    log.error("Failed to parse ART plan response for {}: {}", plan_id, plan.error());
    return std::unexpected(AppError::network(std::string(kNotAFacePlan)));
  }
  return std::move(*plan);
}

Result<OrderedJson> fetch_face_file(const ServiceConfig& config, std::string_view face_file_id) {
  auto endpoint = endpoint_of(config, Service::FaceFile);
  if (!endpoint) {
    log.error("Failed to fetch face file {}: {}", face_file_id, endpoint.error());
    return std::unexpected(AppError::network(endpoint.error()));
  }

  // With no credential and no address check, libcurl follows the redirects itself, up to the
  // default of 10, to other hosts as well.
  http::Request request{
      .method = "GET",
      .url = endpoint->base_url() + std::string(kFaceFilePath) + url_path_text(face_file_id),
  };
  auto response = http::send(request, config.limits);
  if (!response && response.error().stage == http::Failure::Stage::Send) {
    log.error("Failed to fetch face file {}: {}", face_file_id, response.error().text);
    return std::unexpected(AppError::network(response.error().text));
  }
  if (!response) {
    log.error("Failed to parse face file response for {}: {}", face_file_id, response.error().text);
    return std::unexpected(AppError::network(response.error().text));
  }
  auto file = wire::parse_json_body(response->body);
  if (!file) {
    log.error("Failed to parse face file response for {}: {}", face_file_id, file.error());
    return std::unexpected(AppError::network(std::string(kNotAFaceFile)));
  }
  return std::move(*file);
}

}  // namespace zyphor::api::face
