#include "commands/face.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "api/community.hpp"
#include "api/face.hpp"
#include "api/wire.hpp"
#include "lib/logging.hpp"

namespace zyphor::commands::face {
namespace {

constexpr logging::Log log{"Zyphor_lib::commands::face"};

constexpr std::string_view kFaceUrlMarker = "face_url:";
constexpr std::string_view kFaceDataMarker = "kelvar_facedata_";

}  // namespace

bool is_art_code(std::string_view face_id) { return face_id.starts_with("ART"); }

std::string_view trim_white_space(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t start = 0;
  while (start < length) {
    std::int32_t next = start;
    UChar32 c = 0;
    U8_NEXT(bytes, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = next;
  }
  std::int32_t end = length;
  while (end > start) {
    std::int32_t previous = end;
    UChar32 c = 0;
    U8_PREV(bytes, start, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::string face_file_id(std::string_view text) {
  std::string_view trimmed = trim_white_space(text);
  if (auto first = trimmed.find(kFaceUrlMarker); first != std::string_view::npos) {
    std::string_view piece = trimmed.substr(first + kFaceUrlMarker.size());
    piece = piece.substr(0, piece.find(kFaceUrlMarker));
    return std::string(trim_white_space(piece));
  }
  if (trimmed.find(kFaceDataMarker) != std::string_view::npos) {
    return std::string(trim_white_space(trimmed.substr(trimmed.rfind('_') + 1)));
  }
  return std::string(trimmed);
}

Result<OrderedJson> fetch_plan(App& app, std::string plan_id) {
  if (is_art_code(plan_id)) {
    return api::face::fetch_art_plan(app.services, std::string_view(plan_id).substr(3));
  }
  return api::face::fetch_face_file(app.services, face_file_id(plan_id));
}

Result<Unit> fetch_plan_and_copy(App& app, std::string plan_id) {
  auto plan = fetch_plan(app, std::move(plan_id));
  if (!plan) return std::unexpected(plan.error());

  const OrderedJson* view_data = nullptr;
  if (plan->is_object()) {
    auto found = plan->find("view_data");
    if (found != plan->end() && found->is_string()) view_data = &*found;
  }
  if (view_data == nullptr) {
    log.error("view_data missing from fetch_plan response");
    return std::unexpected(AppError::general("view_data missing"));
  }

  auto parsed = api::wire::parse_json(view_data->get_ref<const std::string&>());
  if (!parsed) {
    log.error("Failed to parse view_data: {}", parsed.error());
    return std::unexpected(AppError::json(parsed.error()));
  }
  const OrderedJson& view = *parsed;

  auto face_data = view.is_object() ? view.find("face_data") : view.end();
  if (!view.is_object() || face_data == view.end() || !face_data->is_string()) {
    log.error("face_data missing from view_data");
    return std::unexpected(AppError::general("face_data missing"));
  }

  auto written = app.clipboard ? app.clipboard->write_text(face_data->get_ref<const std::string&>())
                               : std::unexpected(std::string("no clipboard is available"));
  if (!written) {
    log.error("Failed to copy face data to clipboard: {}", written.error());
    return std::unexpected(AppError::general("Clipboard write failed: " + written.error()));
  }
  return Unit{};
}

Result<OrderedJson> community_faces(App& app, std::int32_t tag, std::int32_t body_type,
                                    std::int32_t rec_type, std::int32_t page_num,
                                    std::int32_t page_size) {
  return api::community::fetch_community_faces(app.services, {.tag = tag,
                                                              .body_type = body_type,
                                                              .rec_type = rec_type,
                                                              .page_num = page_num,
                                                              .page_size = page_size});
}

}  // namespace zyphor::commands::face
