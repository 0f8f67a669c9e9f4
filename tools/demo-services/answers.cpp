/*
 * Turns IDs such as "demo-status-503" into deliberately awkward HTTP answers and writes the
 * ordinary JSON, MessagePack and HTML ones. A handler passes its ID to common_switch, which tries
 * each switch in turn and fills the response when one matches. On false the handler must still
 * answer the ID itself. Nothing is remembered between requests: the progress of a redirect chain
 * travels in the "demo_hop" query parameter.
 */
#include "answers.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <thread>

#include <fmt/format.h>

namespace zyphor::demo {
namespace {

constexpr std::string_view kSwitchPrefix = "demo-";
constexpr long kMaxDelayMs = 120'000;
constexpr long kMaxHops = 50;
constexpr long kMaxDepth = 100'000;

constexpr std::string_view kHtmlPage =
    "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>\n"
    "<body><h1>Bad Gateway</h1><p>The upstream service did not answer.</p></body></html>\n";

}  // namespace

// The number of "demo-<name>-<number>", if the ID is one.
std::optional<long> switch_number(std::string_view id, std::string_view name) {
  std::string prefix = fmt::format("{}{}-", kSwitchPrefix, name);
  if (!id.starts_with(prefix)) return std::nullopt;
  std::string_view digits = id.substr(prefix.size());
  long value = 0;
  // from_chars stops at the first character that is no digit, so the end is compared too:
  // "demo-status-503" gives 503, "demo-status-503x" gives none. It accepts a minus sign, hence the
  // check for negative values.
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || value < 0) {
    return std::nullopt;
  }
  return value;
}

bool is_switch(std::string_view id, std::string_view name) {
  return id == fmt::format("{}{}", kSwitchPrefix, name);
}

void delay(long ms) {
  // Blocks the thread that handles the request. A negative time returns at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, kMaxDelayMs)));
}

// Sends the next hop of a redirect chain of `hops` hops, counting in the
// query; false once the chain is done.
bool redirect_hop(const Request& request, Response& response, long hops, int status) {
  long hop = 0;
  if (request.has_param("demo_hop")) {
    auto text = request.get_param_value("demo_hop");
    // Text that is no number leaves the hop at 0, which starts the chain afresh.
    std::from_chars(text.data(), text.data() + text.size(), hop);
  }
  // With two hops, the request without a count is sent to demo_hop=1, that one to demo_hop=2, and
  // the third request gets false.
  if (hop >= std::min(hops, kMaxHops)) return false;
  std::string location = request.path + "?";
  for (const auto& [key, value] : request.params) {
    if (key != "demo_hop") location += fmt::format("{}={}&", key, value);
  }
  location += fmt::format("demo_hop={}", hop + 1);
  response.set_redirect(location, status);
  return true;
}

std::string base_url(const Request& request) {
  return "http://" + request.get_header_value("Host");
}

std::string nested_json(long depth) {
  // Depth 2 gives "[[0]]". The depth must not be negative, since the cast would make it a huge
  // length; switch_number already refuses such values.
  depth = std::min(depth, kMaxDepth);
  return std::string(static_cast<std::size_t>(depth), '[') + "0" +
         std::string(static_cast<std::size_t>(depth), ']');
}

std::string nested_msgpack(long depth) {
  depth = std::min(depth, kMaxDepth);
  // fixarray of one element, depth times, around the integer 0
  std::string bytes(static_cast<std::size_t>(depth), '\x91');
  bytes.push_back('\0');
  return bytes;
}

void answer_json(Response& response, int status, const Json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json");
}

void answer_msgpack(Response& response, int status, const Json& body) {
  auto bytes = Json::to_msgpack(body);
  response.status = status;
  response.set_content(std::string(bytes.begin(), bytes.end()), "application/msgpack");
}

void answer_html(Response& response) {
  response.status = 200;
  response.set_content(std::string(kHtmlPage), "text/html; charset=utf-8");
}

// Clamps before narrowing, so a number too large for int becomes 599 instead of wrapping.
int clamp_status(long status) { return static_cast<int>(std::clamp(status, 200L, 599L)); }

bool common_switch(const Request& request, Response& response, std::string_view id, bool msgpack,
                   int redirect_status) {
  if (auto status = switch_number(id, "status")) {
    // The body keeps the number as asked: "demo-status-700" answers HTTP 599 with code 700.
    Json body{{"code", *status}, {"msg", fmt::format("demo failure with status {}", *status)}};
    msgpack ? answer_msgpack(response, clamp_status(*status), body)
            : answer_json(response, clamp_status(*status), body);
    return true;
  }
  if (is_switch(id, "html")) {
    answer_html(response);
    return true;
  }
  if (is_switch(id, "empty")) {
    response.status = 200;
    response.set_content("", msgpack ? "application/msgpack" : "application/json");
    return true;
  }
  if (auto depth = switch_number(id, "deep")) {
    response.status = 200;
    if (msgpack) {
      response.set_content(nested_msgpack(*depth), "application/msgpack");
    } else {
      response.set_content(nested_json(*depth), "application/json");
    }
    return true;
  }
  if (auto hops = switch_number(id, "redirect")) {
    // A finished chain falls through, and the handler then looks up "demo-redirect-3" like an
    // ordinary ID.
    if (redirect_hop(request, response, *hops, redirect_status)) return true;
  }
  if (auto ms = switch_number(id, "slow")) delay(*ms);
  return false;
}

}  // namespace zyphor::demo
