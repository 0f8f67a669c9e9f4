// The community service: pages of faces, filtered and sorted.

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

// A larger page size is cut to this, not refused: asking for 200 gives pages of 50.
constexpr std::int32_t kMaxPageSize = 50;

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

// Gives none for a missing member, a fraction such as 1.5, text, or a number outside 32 bits such
// as 3,000,000,000, which would otherwise be changed by the cast.
std::optional<std::int32_t> int32_member(const Json& body, const char* key) {
  auto found = body.find(key);
  if (found == body.end() || !found->is_number_integer()) return std::nullopt;
  auto value = found->get<std::int64_t>();
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Checks the token parameter, the content type, the JSON and the members in that order, and the
// first failure decides the status. The switches come next, before the tag is validated, because
// their numbers are not valid tags. Only then are the faces filtered, sorted and cut to one page.
void community(const Request& request, Response& response) {
  if (!request.has_param("access_token")) {
    answer_json(response, 401, Json{{"code", 401}, {"msg", "access_token is required"}});
    return;
  }
  // Comparing only the start lets "application/json; charset=utf-8" through. A missing header
  // reads as empty text and gets 415.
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
  // A body that is no object has left all five values empty, so the condition is settled before
  // body["access_token"], which would throw on an array.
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
    // The range check above already makes the tag a usable status, so clamp_status is not needed.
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
    // The page size serves as the delay in milliseconds: 3000 waits three seconds. The request
    // then goes on as tag 1 with twelve faces to a page, keeping its page number.
    delay(*page_size);
    *tag = 1;
    *page_size = 12;
  }
  if (*tag == 903) {
    // The page number serves as the length of the chain. Status 307 makes the client repeat the
    // POST with its body, which is needed because the tag that selects this switch is in there.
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

  // Pointers into the static catalogue avoid copying faces, and their addresses give the
  // catalogue's order for the sort below.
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
      // Stands for recType 4, the only other value the check above lets through.
      default:
        return face->heat_total;
    }
  };
  // Equal figures keep the catalogue's order (the entries of one vector).
  std::ranges::sort(list, [&](const Face* a, const Face* b) {
    // Larger figures come first. The address has to settle ties, since this sort does not promise
    // to keep equal elements in order.
    return key(a) != key(b) ? key(a) > key(b) : a < b;
  });

  Json data = Json::array();
  const std::int64_t size = std::min(*page_size, kMaxPageSize);
  if (*page_num >= 1 && size >= 1) {
    // Page 3 of size 12 starts at entry 24 and ends before 36. The product is taken in 64 bits
    // because a very large page number would overflow 32. A page past the end, or one below 1,
    // answers with empty data and not an error.
    const std::int64_t first = (static_cast<std::int64_t>(*page_num) - 1) * size;
    for (std::int64_t i = first; i < first + size && i < static_cast<std::int64_t>(list.size());
         ++i) {
      data.push_back(community_entry(*list[static_cast<std::size_t>(i)], request));
    }
  }
  Json answer = Json::object();
  answer["code"] = 0;
  answer["msg"] = "success";
  // Counts every face that passed the filters, not just those on this page.
  answer["total"] = list.size();
  answer["data"] = std::move(data);
  answer_json(response, 200, answer);
}

}  // namespace

void install_community_routes(httplib::Server& server) {
  server.Post("/d45f2fa1df674fb9/dress/face/plan", community);
}

}  // namespace zyphor::demo
