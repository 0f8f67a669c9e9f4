#pragma once

// The two requests behind a face ID: the face-plan service, asked with the
// plan ID of an ART code, and the face-file host, asked with a face-file ID.
// Both hand back the service's JSON answer as it came, whatever its status.

#include <string_view>

#include "api/config.hpp"
#include "core/app_error.hpp"
#include "core/codec.hpp"

namespace zyphor::api::face {

inline constexpr std::string_view kFacePlanPath = "/flk/face_community/get_face_plan_data";
inline constexpr std::string_view kFaceFilePath = "/file/";

Result<OrderedJson> fetch_art_plan(const ServiceConfig& config, std::string_view plan_id);
Result<OrderedJson> fetch_face_file(const ServiceConfig& config, std::string_view face_file_id);

// The face-file ID as one segment of the URL path, so the host is asked for
// exactly that ID: every byte that a path segment cannot hold as it is
// ("/", "?", "#", "%", blanks, control characters, non-ASCII, ...) is
// percent-encoded, and so are the dots of "." and "..".
std::string url_path_text(std::string_view text);

}  // namespace zyphor::api::face
