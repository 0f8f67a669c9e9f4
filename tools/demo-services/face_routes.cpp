// The face-plan and face-file services.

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

// Builds the plan that both services answer with. The face code sits in "view_data", which is
// itself JSON written as text, so a client has to parse twice to reach "face_data".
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
  // These IDs are well formed, so face_for has already made a complete face for them, and only
  // "view_data" differs from a normal answer. The plan is a copy, so changing it leaves the
  // caller's untouched.
  if (is_switch(id, "noview")) {
    plan.erase("view_data");
  } else if (is_switch(id, "viewobject")) {
    plan["view_data"] = Json{{"face_data", face_code(id)}};
  } else if (is_switch(id, "badview")) {
    plan["view_data"] = "{face_data: not json";
  } else if (is_switch(id, "noface")) {
    plan["view_data"] = Json{{"version", 3}}.dump();
  } else {
    // None tells answer_face to send the plan as it is.
    return std::nullopt;
  }
  return plan;
}

void answer_face(const Request& request, Response& response, std::string_view id,
                 std::string_view not_found) {
  // An ID that is empty, too long or has other characters than face_for accepts ends in 404; any
  // other ID gets a face.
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
  // The types are checked first because get<std::string>() below throws on a value that is not
  // text.
  if (!body.is_object() || !body.contains("plan_id") || !body["plan_id"].is_string() ||
      !body.contains("uid") || !body["uid"].is_string()) {
    answer_json(response, 400, Json{{"code", 400}, {"msg", "plan_id and uid are required"}});
    return;
  }
  // The uid has to match the configured one in both the header and the body; either one alone gets
  // 403.
  if (request.get_header_value("h72-ms-uid") != options.face_plan_uid ||
      body["uid"].get<std::string>() != options.face_plan_uid) {
    answer_json(response, 403, Json{{"code", 403}, {"msg", "invalid uid"}});
    return;
  }
  const auto id = body["plan_id"].get<std::string>();
  // Switches are looked at only after the uid check, so a test of a failure still needs a valid
  // request. Status 307 keeps the method and body, and with them the plan_id, on each hop.
  if (common_switch(request, response, id, false, 307)) return;
  answer_face(request, response, id, "face plan not found");
}

void face_file(const Request& request, Response& response) {
  // The ID is whatever follows "/file/", including nothing or further slashes, which face_for
  // turns into a 404. A GET has no body to preserve, so 302 is enough for its redirects.
  const std::string id = request.matches[1];
  if (common_switch(request, response, id, false, 302)) return;
  answer_face(request, response, id, "face file not found");
}

}  // namespace

void install_face_routes(httplib::Server& server, const Options& options) {
  // The handler runs long after this function has returned, so it holds its own copy of the
  // options instead of a reference.
  server.Post("/flk/face_community/get_face_plan_data",
              [options](const Request& request, Response& response) {
                face_plan(options, request, response);
              });
  server.Get(R"(/file/(.*))", face_file);
}

}  // namespace zyphor::demo
