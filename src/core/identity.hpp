#pragma once

#include <string_view>

// Who the program is. These values name the per-user directories and the
// window, so changing one moves the user's files.
namespace zyphor::identity {

inline constexpr std::string_view kShortName = "Zyphor";
inline constexpr std::string_view kLongName = "Vexra Face Converter";
inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr std::string_view kIdentifier = "com.talwick.vexra-face-converter";
inline constexpr std::string_view kWindowTitle = "Vexra Toolkit";
// The project's web site, named in the share card's watermark.
inline constexpr std::string_view kWebsiteDomain = "vexra-toolkit.app";

}  // namespace zyphor::identity
