// What every substitute service answers with: the failure switches a test
// names as an ID, and the JSON, MessagePack and HTML answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace zyphor::demo {

using Json = nlohmann::ordered_json;
using httplib::Request;
using httplib::Response;

// The number after "demo-<name>-" in an ID, when the ID is that switch.
std::optional<long> switch_number(std::string_view id, std::string_view name);
// Whether the ID is the switch "demo-<name>".
bool is_switch(std::string_view id, std::string_view name);
// Waits, at most two minutes.
void delay(long ms);
// One hop of a redirect chain; true when the response is the redirect.
bool redirect_hop(const Request& request, Response& response, long hops, int status);
// The origin the request was sent to, for addresses in answers.
std::string base_url(const Request& request);
std::string nested_json(long depth);
std::string nested_msgpack(long depth);
void answer_json(Response& response, int status, const Json& body);
void answer_msgpack(Response& response, int status, const Json& body);
// The page of a proxy whose upstream did not answer.
void answer_html(Response& response);
// An HTTP status a switch asks for, kept within 200..599.
int clamp_status(long status);
// The switches every service shares. True when the answer is complete;
// a delay or a finished redirect chain lets the request go on normally.
bool common_switch(const Request& request, Response& response, std::string_view id, bool msgpack,
                   int redirect_status);

}  // namespace zyphor::demo
