// The player services: people search and fashion plans.

#include <algorithm>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "answers.hpp"
#include "catalogue.hpp"
#include "pictures.hpp"
#include "routes.hpp"

namespace zyphor::demo {
namespace {

// The one server number by_number_id accepts; other values get code 2.
constexpr std::uint32_t kSearchHostnum = 10401;

// The payload, or an answer already sent.
std::optional<Json> player_payload(const Options& options, const Request& request,
                                   Response& response) {
  // The checks run in order: media type, parsing, shape, then identity. Each failure fills the
  // response itself, so a caller only has to return on nullopt. The comparison is exact, so a
  // Content-Type with added parameters is refused too.
  if (request.get_header_value("Content-Type") != "application/octet-stream") {
    answer_msgpack(response, 415,
                   Json{{"code", 415}, {"msg", "the body must be application/octet-stream"}});
    return std::nullopt;
  }
  Json payload;
  try {
    payload = Json::from_msgpack(request.body);
  } catch (const Json::exception&) {
    answer_msgpack(response, 400, Json{{"code", 400}, {"msg", "the body is not MessagePack"}});
    return std::nullopt;
  }
  // The string check has to come before the get below, which would throw on another type.
  if (!payload.is_object() || !payload.contains("uid") || !payload["uid"].is_string()) {
    answer_msgpack(response, 400, Json{{"code", 400}, {"msg", "uid is required"}});
    return std::nullopt;
  }
  // The uid must match in both the header and the body; one mismatch is enough for a 403.
  if (request.get_header_value("h72-ms-uid") != options.player_uid ||
      payload["uid"].get<std::string>() != options.player_uid) {
    answer_msgpack(response, 403, Json{{"code", 403}, {"msg", "invalid uid"}});
    return std::nullopt;
  }
  return payload;
}

// A missing player is still HTTP 200: the outcome is in "code", 1 with a null result or 0 with the
// record. Callers can therefore pass a lookup's result straight in without testing it for null.
void answer_player(Response& response, const Player* player) {
  if (player == nullptr) {
    answer_msgpack(response, 200,
                   Json{{"code", 1}, {"msg", "player not found"}, {"result", nullptr}});
    return;
  }
  Json result = Json::object();
  result["id"] = player->pid;
  result["base"] = player->base;
  answer_msgpack(response, 200, Json{{"code", 0}, {"msg", "ok"}, {"result", result}});
}

// Answers the search switches; true when done.
bool search_switch(const Request& request, Response& response, std::string_view text) {
  // A true return means the response is already filled, so nothing more may be written to it.
  if (common_switch(request, response, text, true, 307)) return true;
  if (is_switch(text, "binary")) {
    // Here "base" goes out as MessagePack's binary type, three raw bytes instead of a player's
    // record.
    Json result{{"id", "b1"}, {"base", Json::binary({0x01, 0x02, 0x03})}};
    answer_msgpack(response, 200, Json{{"code", 0}, {"result", result}});
    return true;
  }
  if (is_switch(text, "null-base")) {
    answer_msgpack(response, 200,
                   Json{{"code", 0}, {"result", Json{{"id", "n1"}, {"base", nullptr}}}});
    return true;
  }
  // Finds a player for whatever follows the prefix. fashion_plan recognises the same prefix in
  // "pid" and acts on the rest there, so the search succeeds and the failure comes one request
  // later.
  if (text.starts_with("demo-fashion-")) {
    // A local copy is enough, because answer_player has finished with the pointer before it goes
    // out of scope.
    Player player = switch_player(text);
    answer_player(response, &player);
    return true;
  }
  return false;
}

void by_nickname(const Options& options, const Request& request, Response& response) {
  auto payload = player_payload(options, request, response);
  if (!payload) return;
  // uid is already known to be present, so a size of 2 with a nickname means exactly these two
  // members; an extra one is refused.
  if (payload->size() != 2 || !payload->contains("nickname") ||
      !(*payload)["nickname"].is_string()) {
    answer_msgpack(response, 400, Json{{"code", 400}, {"msg", "nickname is required"}});
    return;
  }
  const auto nickname = (*payload)["nickname"].get<std::string>();
  // Switches are tried before the catalogue, so a switch text is never looked up as a nickname.
  if (search_switch(request, response, nickname)) return;
  answer_player(response, player_by_nickname(nickname));
}

void by_number_id(const Options& options, const Request& request, Response& response) {
  auto payload = player_payload(options, request, response);
  if (!payload) return;
  // number_id must be a string even though it holds digits, and hostnum must be an unsigned
  // integer: "10401" in quotes, -1 or 1.5 all get the 400.
  if (payload->size() != 3 || !payload->contains("number_id") ||
      !(*payload)["number_id"].is_string() || !payload->contains("hostnum") ||
      !(*payload)["hostnum"].is_number_unsigned()) {
    answer_msgpack(response, 400,
                   Json{{"code", 400}, {"msg", "number_id and hostnum are required"}});
    return;
  }
  // Tested before the switches, so a failure switch sent as a number ID works only along with the
  // accepted hostnum.
  if ((*payload)["hostnum"].get<std::uint64_t>() != kSearchHostnum) {
    answer_msgpack(response, 200,
                   Json{{"code", 2}, {"msg", "unknown server"}, {"result", nullptr}});
    return;
  }
  const auto number_id = (*payload)["number_id"].get<std::string>();
  if (search_switch(request, response, number_id)) return;
  answer_player(response, player_by_number_id(number_id));
}

// The link leads to the picture route, where the pid becomes the seed, so a player keeps the same
// picture from one request to the next.
std::string shot_url(const Request& request, std::string_view pid) {
  return fmt::format("{}/pictures/player/{}.png", base_url(request), pid);
}

// Unlike the two searches, this does not count the members, so extra ones are accepted. A pid with
// the switch prefix is answered first; others go through the catalogue.
void fashion_plan(const Options& options, const Request& request, Response& response) {
  auto payload = player_payload(options, request, response);
  if (!payload) return;
  if (!payload->contains("pid") || !(*payload)["pid"].is_string() ||
      !payload->contains("hostnum") || !(*payload)["hostnum"].is_number_unsigned()) {
    answer_msgpack(response, 400, Json{{"code", 400}, {"msg", "pid and hostnum are required"}});
    return;
  }
  const auto pid = (*payload)["pid"].get<std::string>();
  const auto hostnum = (*payload)["hostnum"].get<std::uint64_t>();
  Json answer = Json::object();

  if (pid.starts_with("demo-fashion-")) {
    // Rebuilds the plain switch name so that the shared helpers understand it:
    // "demo-fashion-status-503" becomes "demo-status-503". The hostnum's value plays no part in
    // this branch, only its type.
    const std::string rest = "demo-" + pid.substr(std::string_view("demo-fashion-").size());
    if (common_switch(request, response, rest, true, 307)) return;
    // Sends the link member as a number where a string is usual.
    if (is_switch(rest, "shot-number")) {
      answer_msgpack(response, 200, Json{{"code", 0}, {"result", Json{{"shot_img", 12345}}}});
      return;
    }
    // Combines the chosen code with a complete result: "demo-fashion-code-7" answers code 7 and
    // still carries a picture link.
    if (auto code = switch_number(rest, "code")) {
      answer_msgpack(response, 200,
                     Json{{"code", *code}, {"result", Json{{"shot_img", shot_url(request, pid)}}}});
      return;
    }
    if (is_switch(rest, "odd-keys")) {
      // A map with an integer key before the usual members: the client must
      // still find "code" and "result".
      std::string bytes = "\x83\x01\xa1x";
      // A map this small has a one-byte header in MessagePack. The prefix above already brings a
      // header that counts three entries, its own and these two, so adding a member here means
      // raising that count as well.
      auto rest_bytes = Json::to_msgpack(
          Json{{"code", 0}, {"result", Json{{"shot_img", shot_url(request, pid)}}}});
      bytes.append(rest_bytes.begin() + 1, rest_bytes.end());  // without its own map header
      response.status = 200;
      response.set_content(bytes, "application/msgpack");
      return;
    }
    // A suffix that matches no switch gets the normal answer, not an error.
    answer_msgpack(response, 200,
                   Json{{"code", 0}, {"result", Json{{"shot_img", shot_url(request, pid)}}}});
    return;
  }

  const Player* player = player_by_pid(pid);
  if (player == nullptr) {
    answer_msgpack(response, 200, Json{{"code", 1}, {"msg", "no fashion plan for this player"}});
    return;
  }
  // Checked only once the player is known, so code 1 means no such player and code 3 means the
  // right player with the wrong server.
  if (hostnum != player->hostnum) {
    answer_msgpack(response, 200, Json{{"code", 3}, {"msg", "the player is on another server"}});
    return;
  }
  Json result = Json::object();
  result["shot_img"] = shot_url(request, pid);
  // substr stops at the end of the string, so a pid shorter than eight characters is used whole.
  result["plan_id"] = fmt::format("FP{}", player->pid.substr(0, 8));
  answer_msgpack(response, 200, Json{{"code", 0}, {"msg", "ok"}, {"result", result}});
}

}  // namespace

// Each handler captures its own copy of the options. They run long after this call returns, so a
// reference to the caller's object could dangle, and later changes to that object have no effect
// here.
void install_player_routes(httplib::Server& server, const Options& options) {
  server.Post("/flk/find_people/by_nickname",
              [options](const Request& request, Response& response) {
                by_nickname(options, request, response);
              });
  server.Post("/flk/find_people/by_number_id",
              [options](const Request& request, Response& response) {
                by_number_id(options, request, response);
              });
  server.Post("/flk/fashion_service/get_fashion_plan",
              [options](const Request& request, Response& response) {
                fashion_plan(options, request, response);
              });
}

}  // namespace zyphor::demo
