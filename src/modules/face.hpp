#pragma once

// Reading face IDs and face codes: which service an ID belongs to, the
// face-file ID inside the text of a QR code, and the face code inside a face
// plan.

#include <expected>
#include <string>
#include <string_view>

#include "core/codec.hpp"

namespace zyphor::modules::face {

// An ART code: the argument as received, untrimmed, begins with "ART".
bool is_art_code(std::string_view face_id);

// The face-file ID inside any other text: the piece after the first
// "face_url:" (up to the next one), else the last "_"-separated piece of a
// "kelvar_facedata_" text, else the whole text; white space (Unicode) is
// trimmed around the text and around the piece.
std::string face_file_id(std::string_view text);

// The text without the Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

// Why a face plan holds no face code.
struct MissingFaceCode {
  enum class Reason {
    NoViewData,       // no "view_data" text in the plan
    ViewDataNotJson,  // "view_data" is not JSON; `detail` says why
    NoFaceData,       // the view data has no "face_data" text
  };
  Reason reason;
  std::string detail;
};

// The face code of a listed face's plan: the non-empty "face_data" text of the
// object whose JSON text is the plan's "view_data" (an empty "view_data" is
// none). The Community Faces and Favorites pages read a plan by the same
// rule (ui/src/lib/faceCode.ts); tests/fixtures/face_codes.json holds the
// cases both sides check.
std::expected<std::string, MissingFaceCode> face_code_of(const OrderedJson& plan);

}  // namespace zyphor::modules::face
