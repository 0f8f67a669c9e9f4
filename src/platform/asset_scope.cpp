/*
 * Turns the path of an image request into a real file inside one folder, and names a picture's
 * type from its leading bytes. A request is decoded, checked as text, then resolved on disk, and
 * only the resolved path is compared with the resolved folder. Failures in decoding or resolving
 * come back as short texts rather than a path.
 */
#include "platform/asset_scope.hpp"

#include <system_error>

namespace zyphor::platform {
namespace {

namespace fs = std::filesystem;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Compares whole components, so /a/bc is not inside /a/b although the text matches. Both paths
// must already be canonical, because ".." is not interpreted here. A component has to remain after
// the last match, so a folder is not inside itself.
bool is_inside(const fs::path& file, const fs::path& dir) {
  auto f = file.begin();
  for (auto d = dir.begin(); d != dir.end(); ++d, ++f) {
    if (d->empty()) continue;  // a trailing separator
    if (f == file.end() || *f != *d) return false;
  }
  return f != file.end();
}

}  // namespace

std::expected<std::string, std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // "%2F" at i = 0 has size 3, so i + 2 = 2 still fits; a text ending in "%2" stops here.
    if (i + 2 >= text.size()) return std::unexpected("malformed escape");
    int high = hex_value(text[i + 1]);
    int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::unexpected("malformed escape");
    // For "%2F" this is 2 * 16 + 15 = 47, the slash.
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

std::expected<fs::path, std::string> resolve_asset(std::string_view url_path,
                                                   const fs::path& scope) {
  // Only the URL's own slash goes: "/%2Fhome" becomes "%2Fhome", which decodes to "/home".
  if (url_path.starts_with('/')) url_path.remove_prefix(1);
  auto decoded = percent_decode(url_path);
  if (!decoded) return std::unexpected(decoded.error());
  // "%00" decodes to a NUL, which would cut the name short once the system reads it as a C string.
  if (decoded->find('\0') != std::string::npos) return std::unexpected("malformed path");
  fs::path requested(*decoded);
  if (!requested.is_absolute()) return std::unexpected("not an absolute path");

  std::error_code error;
  fs::path allowed = fs::canonical(scope, error);
  if (error) return std::unexpected("the image cache does not exist");
  fs::path resolved = fs::canonical(requested, error);
  if (error) return std::unexpected("no such file");
  if (!is_inside(resolved, allowed)) return std::unexpected("outside the image cache");
  if (!fs::is_regular_file(resolved, error)) return std::unexpected("not a file");
  return resolved;
}

std::string sniff_content_type(std::string_view bytes) {
  auto starts = [&](std::string_view magic) { return bytes.starts_with(magic); };
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("\xff\xd8\xff")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  if (bytes.size() >= 12 && starts("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
  if (starts("BM")) return "image/bmp";
  // The explicit length keeps the NUL byte, where a plain literal would end at it.
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)))
    return "image/tiff";
  if (bytes.size() >= 12 && bytes.substr(4, 4) == "ftyp" &&
      (bytes.substr(8, 4) == "avif" || bytes.substr(8, 4) == "avis")) {
    return "image/avif";
  }
  if (starts(std::string_view("\0\0\1\0", 4))) return "image/x-icon";
  if (starts("<svg") || starts("<?xml")) return "image/svg+xml";
  return "application/octet-stream";
}

}  // namespace zyphor::platform
