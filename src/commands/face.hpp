#pragma once

// Getting the face behind an ID, and one page of the community's faces.

#include <cstdint>
#include <string>

#include "bridge/app.hpp"
#include "core/app_error.hpp"
#include "core/codec.hpp"

namespace zyphor::commands::face {

// The service's answer for the ID, untouched.
Result<OrderedJson> fetch_plan(App& app, const std::string& plan_id);

// Fetches the plan and puts its face code (the "face_data" inside the JSON
// text of "view_data") on the clipboard.
Result<Unit> fetch_plan_and_copy(App& app, const std::string& plan_id);

Result<OrderedJson> community_faces(App& app, std::int32_t tag, std::int32_t body_type,
                                    std::int32_t rec_type, std::int32_t page_num,
                                    std::int32_t page_size);

}  // namespace zyphor::commands::face
