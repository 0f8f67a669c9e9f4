#pragma once

// Getting the face behind an ID, and one page of the community's faces.

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/app.hpp"
#include "lib/app_error.hpp"
#include "lib/codec.hpp"

namespace zyphor::commands::face {

// An ART code: the argument as received, untrimmed, begins with "ART".
bool is_art_code(std::string_view face_id);

// The face-file ID inside any other text: the piece after the first
// "face_url:" (up to the next one), else the last "_"-separated piece of a
// "kelvar_facedata_" text, else the whole text; white space (Unicode) is
// trimmed around the text and around the piece.
std::string face_file_id(std::string_view text);

// The text without the Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

// The service's answer for the ID, untouched.
Result<OrderedJson> fetch_plan(App& app, std::string plan_id);

// Fetches the plan and puts its face code (the "face_data" inside the JSON
// text of "view_data") on the clipboard.
Result<Unit> fetch_plan_and_copy(App& app, std::string plan_id);

Result<OrderedJson> community_faces(App& app, std::int32_t tag, std::int32_t body_type,
                                    std::int32_t rec_type, std::int32_t page_num,
                                    std::int32_t page_size);

}  // namespace zyphor::commands::face
