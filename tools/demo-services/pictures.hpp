#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zyphor::demo {

enum class PictureKind {
  Face,    // a square portrait for face plans and community entries
  Banner,  // a 3:1 picture of a player's current look
};

enum class PictureFormat { Png, Jpeg };

// The same seed always gives the same bytes.
std::string render_picture(PictureKind kind, PictureFormat format, std::string_view seed);

}  // namespace zyphor::demo
