/*
 * Fetches the plan behind an ID, optionally copying its face code to the clipboard, and fetches
 * pages of community faces. The ID's form picks between two service calls. Copying builds on the
 * plain fetch: plan, then face code, then clipboard, stopping at the first step that fails, so the
 * clipboard is written only once a face code was found.
 */
#include "commands/face.hpp"

#include <utility>

#include "api/community.hpp"
#include "api/face.hpp"
#include "core/logging.hpp"
#include "modules/face.hpp"

namespace zyphor::commands::face {
namespace {

constexpr logging::Log log{"Zyphor_lib::commands::face"};

}  // namespace

Result<OrderedJson> fetch_plan(App& app, const std::string& plan_id) {
  // An art code loses its first three characters before the request. substr throws on a text
  // shorter than three, so this relies on is_art_code accepting only longer ones. The view points
  // into plan_id, which outlives the call.
  if (modules::face::is_art_code(plan_id)) {
    return api::face::fetch_art_plan(app.services, std::string_view(plan_id).substr(3));
  }
  return api::face::fetch_face_file(app.services, modules::face::face_file_id(plan_id));
}

Result<Unit> fetch_plan_and_copy(App& app, const std::string& plan_id) {
  auto plan = fetch_plan(app, plan_id);
  if (!plan) return std::unexpected(plan.error());

  auto face_code = modules::face::face_code_of(*plan);
  if (!face_code) {
    using enum modules::face::MissingFaceCode::Reason;
    // Only the unparsable case carries a detail, which becomes a JSON error; the other two answer
    // with fixed texts.
    switch (face_code.error().reason) {
      case NoViewData:
        log.error("view_data missing from fetch_plan response");
        return std::unexpected(AppError::general("view_data missing"));
      case ViewDataNotJson:
        log.error("Failed to parse view_data: {}", face_code.error().detail);
        return std::unexpected(AppError::json(face_code.error().detail));
      case NoFaceData:
        log.error("face_data missing from view_data");
        return std::unexpected(AppError::general("face_data missing"));
    }
    // Each case above returns. A new Reason needs its own case, since reaching this line is
    // undefined behavior.
    std::unreachable();
  }

  auto written = app.clipboard ? app.clipboard->write_text(*face_code)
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
