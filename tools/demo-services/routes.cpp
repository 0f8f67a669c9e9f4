#include "routes.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "catalogue.hpp"
#include "pictures.hpp"

namespace zyphor::demo {
namespace {

using Json = nlohmann::ordered_json;
using httplib::Request;
using httplib::Response;

constexpr std::string_view kSwitchPrefix = "demo-";
constexpr long kMaxDelayMs = 120'000;
constexpr long kMaxHops = 50;
constexpr long kMaxDepth = 100'000;
constexpr std::int32_t kMaxPageSize = 50;
constexpr std::uint32_t kSearchHostnum = 10401;

constexpr std::string_view kHtmlPage =
    "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>\n"
    "<body><h1>Bad Gateway</h1><p>The upstream service did not answer.</p></body></html>\n";

// ---- switches ---------------------------------------------------------------

// The number of "demo-<name>-<number>", if the ID is one.
std::optional<long> switch_number(std::string_view id, std::string_view name) {
  std::string prefix = fmt::format("{}{}-", kSwitchPrefix, name);
  if (!id.starts_with(prefix)) return std::nullopt;
  std::string_view digits = id.substr(prefix.size());
  long value = 0;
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
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, kMaxDelayMs)));
}

// Sends the next hop of a redirect chain of `hops` hops, counting in the
// query; false once the chain is done.
bool redirect_hop(const Request& request, Response& response, long hops, int status) {
  long hop = 0;
  if (request.has_param("demo_hop")) {
    auto text = request.get_param_value("demo_hop");
    std::from_chars(text.data(), text.data() + text.size(), hop);
  }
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

int clamp_status(long status) { return static_cast<int>(std::clamp(status, 200L, 599L)); }

// The switches every service shares. True when the answer is complete;
// a delay or a finished redirect chain lets the request go on normally.
bool common_switch(const Request& request, Response& response, std::string_view id, bool msgpack,
                   int redirect_status) {
  if (auto status = switch_number(id, "status")) {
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
    if (redirect_hop(request, response, *hops, redirect_status)) return true;
  }
  if (auto ms = switch_number(id, "slow")) delay(*ms);
  return false;
}

// ---- face plans and face files ------------------------------------------------

Json face_plan_json(const Face& face, const Request& request) {
  Json view{{"face_data", face_code(face.plan_id)}, {"version", 3}};
  Json plan = Json::object();
  plan["plan_id"] = face.plan_id;
  plan["name"] = face.author;
  plan["msg"] = face.message;
  plan["picture_url"] = fmt::format("{}/pictures/face/{}.png", base_url(request), face.plan_id);
  plan["like_num"] = face.like_num;
  plan["heat_val"] = face.heat_total;
  // The service sends the server sometimes as a number, sometimes as text.
  if (face.hostnum % 2 == 0) {
    plan["hostnum"] = face.hostnum;
  } else {
    plan["hostnum"] = std::to_string(face.hostnum);
  }
  plan["body_type"] = face.body_type;
  plan["view_data"] = view.dump();
  return plan;
}

// Plans with a broken "view_data", for the copy command's failure paths.
std::optional<Json> view_data_switch(std::string_view id, Json plan) {
  if (is_switch(id, "noview")) {
    plan.erase("view_data");
  } else if (is_switch(id, "viewobject")) {
    plan["view_data"] = Json{{"face_data", face_code(id)}};
  } else if (is_switch(id, "badview")) {
    plan["view_data"] = "{face_data: not json";
  } else if (is_switch(id, "noface")) {
    plan["view_data"] = Json{{"version", 3}}.dump();
  } else {
    return std::nullopt;
  }
  return plan;
}

void answer_face(const Request& request, Response& response, std::string_view id,
                 std::string_view not_found) {
  auto face = face_for(id);
  if (!face) {
    answer_json(response, 404, Json{{"code", 404}, {"msg", not_found}});
    return;
  }
  Json plan = face_plan_json(*face, request);
  if (auto broken = view_data_switch(id, plan)) plan = std::move(*broken);
  answer_json(response, 200, plan);
}

void face_plan(const Options& options, const Request& request, Response& response) {
  if (!request.get_header_value("Content-Type").starts_with("application/json")) {
    answer_json(response, 415, Json{{"code", 415}, {"msg", "the body must be application/json"}});
    return;
  }
  Json body;
  try {
    body = Json::parse(request.body);
  } catch (const Json::exception&) {
    answer_json(response, 400, Json{{"code", 400}, {"msg", "the body is not JSON"}});
    return;
  }
  if (!body.is_object() || !body.contains("plan_id") || !body["plan_id"].is_string() ||
      !body.contains("uid") || !body["uid"].is_string()) {
    answer_json(response, 400, Json{{"code", 400}, {"msg", "plan_id and uid are required"}});
    return;
  }
  if (request.get_header_value("h72-ms-uid") != options.face_plan_uid ||
      body["uid"].get<std::string>() != options.face_plan_uid) {
    answer_json(response, 403, Json{{"code", 403}, {"msg", "invalid uid"}});
    return;
  }
  const auto id = body["plan_id"].get<std::string>();
  if (common_switch(request, response, id, false, 307)) return;
  answer_face(request, response, id, "face plan not found");
}

void face_file(const Request& request, Response& response) {
  const std::string id = request.matches[1];
  if (common_switch(request, response, id, false, 302)) return;
  answer_face(request, response, id, "face file not found");
}

// ---- community faces -------------------------------------------------------------

Json community_entry(const Face& face, const Request& request) {
  Json entry = Json::object();
  entry["planId"] = face.plan_id;
  entry["name"] = face.author;
  entry["pictureUrl"] = fmt::format("{}/pictures/face/{}.jpg", base_url(request), face.plan_id);
  entry["bodyType"] = face.body_type;
  entry["heatVal"] = face.heat_total;
  entry["likeNum"] = face.like_num;
  entry["tag"] = face.tag;
  entry["createTime"] = face.created;
  return entry;
}

std::optional<std::int32_t> int32_member(const Json& body, const char* key) {
  auto found = body.find(key);
  if (found == body.end() || !found->is_number_integer()) return std::nullopt;
  auto value = found->get<std::int64_t>();
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

void community(const Request& request, Response& response) {
  if (!request.has_param("access_token")) {
    answer_json(response, 401, Json{{"code", 401}, {"msg", "access_token is required"}});
    return;
  }
  if (!request.get_header_value("Content-Type").starts_with("application/json")) {
    answer_json(response, 415, Json{{"code", 415}, {"msg", "the body must be application/json"}});
    return;
  }
  Json body;
  try {
    body = Json::parse(request.body);
  } catch (const Json::exception&) {
    answer_json(response, 400, Json{{"code", 400}, {"msg", "the body is not JSON"}});
    return;
  }
  auto tag = body.is_object() ? int32_member(body, "tag") : std::nullopt;
  auto body_type = body.is_object() ? int32_member(body, "bodyType") : std::nullopt;
  auto rec_type = body.is_object() ? int32_member(body, "recType") : std::nullopt;
  auto page_num = body.is_object() ? int32_member(body, "pageNum") : std::nullopt;
  auto page_size = body.is_object() ? int32_member(body, "pageSize") : std::nullopt;
  if (!tag || !body_type || !rec_type || !page_num || !page_size ||
      !body.contains("access_token") || !body["access_token"].is_string()) {
    answer_json(
        response, 400,
        Json{{"code", 400},
             {"msg", "tag, bodyType, recType, pageNum, pageSize and access_token are required"}});
    return;
  }

  // Failure switches, chosen by the tag.
  if (*tag >= 400 && *tag <= 599) {
    answer_json(response, *tag,
                Json{{"code", *tag}, {"msg", fmt::format("demo failure with status {}", *tag)}});
    return;
  }
  if (*tag == 900) return answer_html(response);
  if (*tag == 901) {
    response.status = 200;
    response.set_content("", "application/json");
    return;
  }
  if (*tag == 902) {
    delay(*page_size);
    *tag = 1;
    *page_size = 12;
  }
  if (*tag == 903) {
    if (redirect_hop(request, response, *page_num, 307)) return;
    *tag = 1;
    *page_num = 1;
  }

  if (*tag != 1 && *tag != kTagFace && *tag != kTagMakeup) {
    answer_json(response, 400, Json{{"code", 400}, {"msg", "unknown tag"}});
    return;
  }
  if (*body_type != -1 && *body_type != 0 && *body_type != 1) {
    answer_json(response, 400, Json{{"code", 400}, {"msg", "unknown bodyType"}});
    return;
  }
  if (*rec_type < 1 || *rec_type > 4) {
    answer_json(response, 400, Json{{"code", 400}, {"msg", "unknown recType"}});
    return;
  }

  std::vector<const Face*> list;
  for (const auto& face : faces()) {
    if (*tag != 1 && face.tag != *tag) continue;
    if (*body_type != -1 && face.body_type != *body_type) continue;
    list.push_back(&face);
  }
  auto key = [&](const Face* face) {
    switch (*rec_type) {
      case 1:
        return face->created;
      case 2:
        return face->heat_today;
      case 3:
        return face->heat_week;
      default:
        return face->heat_total;
    }
  };
  // Equal figures keep the catalogue's order (the entries of one vector).
  std::ranges::sort(list, [&](const Face* a, const Face* b) {
    return key(a) != key(b) ? key(a) > key(b) : a < b;
  });

  Json data = Json::array();
  const std::int64_t size = std::min(*page_size, kMaxPageSize);
  if (*page_num >= 1 && size >= 1) {
    const std::int64_t first = (static_cast<std::int64_t>(*page_num) - 1) * size;
    for (std::int64_t i = first; i < first + size && i < static_cast<std::int64_t>(list.size());
         ++i) {
      data.push_back(community_entry(*list[static_cast<std::size_t>(i)], request));
    }
  }
  Json answer = Json::object();
  answer["code"] = 0;
  answer["msg"] = "success";
  answer["total"] = list.size();
  answer["data"] = std::move(data);
  answer_json(response, 200, answer);
}

// ---- players -----------------------------------------------------------------------

// The payload, or an answer already sent.
std::optional<Json> player_payload(const Options& options, const Request& request,
                                   Response& response) {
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
  if (!payload.is_object() || !payload.contains("uid") || !payload["uid"].is_string()) {
    answer_msgpack(response, 400, Json{{"code", 400}, {"msg", "uid is required"}});
    return std::nullopt;
  }
  if (request.get_header_value("h72-ms-uid") != options.player_uid ||
      payload["uid"].get<std::string>() != options.player_uid) {
    answer_msgpack(response, 403, Json{{"code", 403}, {"msg", "invalid uid"}});
    return std::nullopt;
  }
  return payload;
}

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
  if (common_switch(request, response, text, true, 307)) return true;
  if (is_switch(text, "binary")) {
    Json result{{"id", "b1"}, {"base", Json::binary({0x01, 0x02, 0x03})}};
    answer_msgpack(response, 200, Json{{"code", 0}, {"result", result}});
    return true;
  }
  if (is_switch(text, "null-base")) {
    answer_msgpack(response, 200,
                   Json{{"code", 0}, {"result", Json{{"id", "n1"}, {"base", nullptr}}}});
    return true;
  }
  if (text.starts_with("demo-fashion-")) {
    Player player = switch_player(text);
    answer_player(response, &player);
    return true;
  }
  return false;
}

void by_nickname(const Options& options, const Request& request, Response& response) {
  auto payload = player_payload(options, request, response);
  if (!payload) return;
  if (payload->size() != 2 || !payload->contains("nickname") ||
      !(*payload)["nickname"].is_string()) {
    answer_msgpack(response, 400, Json{{"code", 400}, {"msg", "nickname is required"}});
    return;
  }
  const auto nickname = (*payload)["nickname"].get<std::string>();
  if (search_switch(request, response, nickname)) return;
  answer_player(response, player_by_nickname(nickname));
}

void by_number_id(const Options& options, const Request& request, Response& response) {
  auto payload = player_payload(options, request, response);
  if (!payload) return;
  if (payload->size() != 3 || !payload->contains("number_id") ||
      !(*payload)["number_id"].is_string() || !payload->contains("hostnum") ||
      !(*payload)["hostnum"].is_number_unsigned()) {
    answer_msgpack(response, 400,
                   Json{{"code", 400}, {"msg", "number_id and hostnum are required"}});
    return;
  }
  if ((*payload)["hostnum"].get<std::uint64_t>() != kSearchHostnum) {
    answer_msgpack(response, 200,
                   Json{{"code", 2}, {"msg", "unknown server"}, {"result", nullptr}});
    return;
  }
  const auto number_id = (*payload)["number_id"].get<std::string>();
  if (search_switch(request, response, number_id)) return;
  answer_player(response, player_by_number_id(number_id));
}

std::string shot_url(const Request& request, std::string_view pid) {
  return fmt::format("{}/pictures/player/{}.png", base_url(request), pid);
}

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
    const std::string rest = "demo-" + pid.substr(std::string_view("demo-fashion-").size());
    if (common_switch(request, response, rest, true, 307)) return;
    if (is_switch(rest, "shot-number")) {
      answer_msgpack(response, 200, Json{{"code", 0}, {"result", Json{{"shot_img", 12345}}}});
      return;
    }
    if (auto code = switch_number(rest, "code")) {
      answer_msgpack(response, 200,
                     Json{{"code", *code}, {"result", Json{{"shot_img", shot_url(request, pid)}}}});
      return;
    }
    if (is_switch(rest, "odd-keys")) {
      // A map with an integer key before the usual members: the client must
      // still find "code" and "result".
      std::string bytes = "\x83\x01\xa1x";
      auto rest_bytes = Json::to_msgpack(
          Json{{"code", 0}, {"result", Json{{"shot_img", shot_url(request, pid)}}}});
      bytes.append(rest_bytes.begin() + 1, rest_bytes.end());  // without its own map header
      response.status = 200;
      response.set_content(bytes, "application/msgpack");
      return;
    }
    answer_msgpack(response, 200,
                   Json{{"code", 0}, {"result", Json{{"shot_img", shot_url(request, pid)}}}});
    return;
  }

  const Player* player = player_by_pid(pid);
  if (player == nullptr) {
    answer_msgpack(response, 200, Json{{"code", 1}, {"msg", "no fashion plan for this player"}});
    return;
  }
  if (hostnum != player->hostnum) {
    answer_msgpack(response, 200, Json{{"code", 3}, {"msg", "the player is on another server"}});
    return;
  }
  Json result = Json::object();
  result["shot_img"] = shot_url(request, pid);
  result["plan_id"] = fmt::format("FP{}", player->pid.substr(0, 8));
  answer_msgpack(response, 200, Json{{"code", 0}, {"msg", "ok"}, {"result", result}});
}

// ---- pictures -----------------------------------------------------------------------

void picture(const Request& request, Response& response) {
  const std::string kind = request.matches[1];
  const std::string seed = request.matches[2];
  const std::string extension = request.matches[3];
  const auto format = extension == "png" ? PictureFormat::Png : PictureFormat::Jpeg;
  response.status = 200;
  response.set_content(
      render_picture(kind == "face" ? PictureKind::Face : PictureKind::Banner, format, seed),
      format == PictureFormat::Png ? "image/png" : "image/jpeg");
}

void picture_redirect(const Request& request, Response& response) {
  long hops = std::stol(request.matches[1]);
  const std::string rest = request.matches[2];
  std::string location =
      hops <= 1 ? "/pictures/" + rest : fmt::format("/pictures/redirect/{}/{}", hops - 1, rest);
  response.set_redirect(location, 302);
}

}  // namespace

std::string usage_text() {
  return R"(Substitute game services (all on this one origin)

POST /flk/face_community/get_face_plan_data   face plans (JSON; header and body uid checked)
GET  /file/<id>                               face files (JSON)
POST /d45f2fa1df674fb9/dress/face/plan?access_token=
                                              community faces (JSON; 144 faces, filters honoured)
POST /flk/find_people/by_nickname             people search by nickname (MessagePack)
POST /flk/find_people/by_number_id            people search by number ID (MessagePack, hostnum 10401)
POST /flk/fashion_service/get_fashion_plan    fashion plans (MessagePack)
GET  /pictures/face/<seed>.png|.jpg           a generated face picture
GET  /pictures/player/<seed>.png|.jpg         a generated 3:1 player picture

Players: Abc (123456), Lumi (42), Kestrel (20240101), 星河 (88886666) and 26 more;
  Quill (31415926, a formatted signature), Mallory (66666666, a hostile signature),
  Numa (17171717, the Steam ID as a number).
Any plan or face-file ID of letters, digits, "-" and "_" has a face.

Failure switches, used as a plan ID, face-file ID, nickname or number ID:
  demo-status-<code>   an error answer with that HTTP status
  demo-html            an HTML page
  demo-empty           an empty body
  demo-deep-<n>        a value nested n levels deep
  demo-slow-<ms>       the normal answer, after a delay
  demo-redirect-<n>    the normal answer, after a chain of n redirects
Plans only: demo-noview, demo-viewobject, demo-badview, demo-noface (broken "view_data").
People search only: demo-binary (binary data), demo-null-base (found code, no record),
  demo-fashion-<switch> (a found player whose fashion plan request fails by <switch>:
  status-<code>, html, empty, slow-<ms>, redirect-<n>, deep-<n>, shot-number, code-<n>, odd-keys).
Community: tag 400..599 an error with that status; 900 HTML; 901 empty body;
  902 normal page after pageSize milliseconds; 903 normal page after pageNum redirects.
Pictures: /pictures/status/<code>, /pictures/empty.png, /pictures/html,
  /pictures/redirect/<n>/<picture path>, /pictures/slow/<ms>/<picture path>.
)";
}

void install_routes(httplib::Server& server, const Options& options) {
  server.Get("/", [](const Request&, Response& response) {
    response.set_content(usage_text(), "text/plain; charset=utf-8");
  });
  server.Post("/flk/face_community/get_face_plan_data",
              [options](const Request& request, Response& response) {
                face_plan(options, request, response);
              });
  server.Get(R"(/file/(.*))", face_file);
  server.Post("/d45f2fa1df674fb9/dress/face/plan", community);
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

  server.Get(R"(/pictures/(face|player)/([A-Za-z0-9_.\-]+)\.(png|jpg))", picture);
  server.Get(R"(/pictures/status/(\d{3}))", [](const Request& request, Response& response) {
    response.status = clamp_status(std::stol(request.matches[1]));
    response.set_content(fmt::format("demo picture failure {}", response.status), "text/plain");
  });
  server.Get("/pictures/empty.png", [](const Request&, Response& response) {
    response.status = 200;
    response.set_content("", "image/png");
  });
  server.Get("/pictures/html", [](const Request&, Response& response) { answer_html(response); });
  server.Get(R"(/pictures/redirect/(\d{1,3})/(.+))", picture_redirect);
  server.Get(R"(/pictures/slow/(\d{1,6})/(.+))", [](const Request& request, Response& response) {
    delay(std::stol(request.matches[1]));
    response.set_redirect("/pictures/" + std::string(request.matches[2]), 302);
  });

  // Answers of the services' own failures keep their bodies; only paths
  // that no service knows get this one.
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const Request&, Response& response) {
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        Json body{{"code", response.status}, {"msg", "no such service path"}};
        response.set_content(body.dump(), "application/json");
        return httplib::Server::HandlerResponse::Handled;
      }));
  server.set_exception_handler([](const Request&, Response& response, std::exception_ptr error) {
    std::string text = "unknown failure";
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::exception& failure) {
      text = failure.what();
    } catch (...) {
    }
    response.status = 500;
    response.set_content(Json{{"code", 500}, {"msg", text}}.dump(), "application/json");
  });
  if (options.verbose) {
    server.set_logger([](const Request& request, const Response& response) {
      std::fprintf(stderr, "%s %s %d\n", request.method.c_str(), request.path.c_str(),
                   response.status);
    });
  }
}

}  // namespace zyphor::demo
