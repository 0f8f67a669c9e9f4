#pragma once

// The asset protocol lets the page show pictures from the image cache, and
// nothing else: every requested path is resolved (symbolic links and ".."
// included) before it is compared with the cache folder.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zyphor::platform {

inline constexpr std::string_view kAssetScheme = "asset";

// "%2Fhome%2Fme%2F..." → "/home/me/...". Malformed escapes are refused.
std::expected<std::string, std::string> percent_decode(std::string_view text);

// The file behind an asset URL's path (the percent-encoded absolute path
// after the first "/"), if it is a regular file inside `scope`.
std::expected<std::filesystem::path, std::string> resolve_asset(std::string_view url_path,
                                                                const std::filesystem::path& scope);

// The picture type from the leading bytes (cached pictures are named ".jpg"
// whatever they hold).
std::string sniff_content_type(std::string_view bytes);

}  // namespace zyphor::platform
