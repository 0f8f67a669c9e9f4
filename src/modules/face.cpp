/*
 * Cuts face identifiers out of free text and a face code out of a plan's JSON, keeping no state
 * between calls. Text is cut as views into the caller's bytes and copied only on return. The plan
 * is read in two stages, since its view data is a string that is itself JSON, and the first stage
 * that fails decides the reason given.
 */
#include "modules/face.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "api/wire.hpp"

namespace zyphor::modules::face {
namespace {

constexpr std::string_view kFaceUrlMarker = "face_url:";
constexpr std::string_view kFaceDataMarker = "kelvar_facedata_";

}  // namespace

bool is_art_code(std::string_view face_id) { return face_id.starts_with("ART"); }

std::string_view trim_white_space(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t start = 0;
  while (start < length) {
    // U8_NEXT moves its index even over a character that must stay, so it works on a copy.
    // Malformed UTF-8 gives a negative value and ends the trim, which keeps those bytes.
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
    // Without a second marker find gives npos and substr takes the rest; "face_url: 12
    // face_url:34" gives "12".
    piece = piece.substr(0, piece.find(kFaceUrlMarker));
    return std::string(trim_white_space(piece));
  }
  if (trimmed.find(kFaceDataMarker) != std::string_view::npos) {
    // The marker ends in "_", so rfind cannot miss: "kelvar_facedata_7_42" gives "42".
    return std::string(trim_white_space(trimmed.substr(trimmed.rfind('_') + 1)));
  }
  return std::string(trimmed);
}

std::expected<std::string, MissingFaceCode> face_code_of(const OrderedJson& plan) {
  using enum MissingFaceCode::Reason;
  auto view_data = plan.is_object() ? plan.find("view_data") : plan.end();
  // The type test must precede get_ref, which throws on a value that is not a string.
  if (!plan.is_object() || view_data == plan.end() || !view_data->is_string() ||
      view_data->get_ref<const std::string&>().empty()) {
    return std::unexpected(MissingFaceCode{NoViewData, {}});
  }
  auto view = api::wire::parse_json(view_data->get_ref<const std::string&>());
  if (!view) return std::unexpected(MissingFaceCode{ViewDataNotJson, std::move(view.error())});
  auto face_data = view->is_object() ? view->find("face_data") : view->end();
  // An empty text is no face code: nothing could be pasted into the editor.
  if (!view->is_object() || face_data == view->end() || !face_data->is_string() ||
      face_data->get_ref<const std::string&>().empty()) {
    return std::unexpected(MissingFaceCode{NoFaceData, {}});
  }
  return face_data->get<std::string>();
}

}  // namespace zyphor::modules::face
