/*
 * Answers page requests from a table of zstd-compressed files, and builds the MIME types and the
 * content security policy for them. UiDocument::serve normalises the requested path, tries a few
 * spellings of it, falls back to the index page and decompresses the match into a new buffer on
 * each call.
 */
#include "platform/ui_document.hpp"

#include <zstd.h>

#include <fmt/format.h>

namespace zyphor::platform {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

}  // namespace

std::string mime_type_for(std::string_view path) {
  struct Entry {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr Entry kTypes[] = {
      {".html", "text/html"},       {".js", "text/javascript"}, {".mjs", "text/javascript"},
      {".css", "text/css"},         {".svg", "image/svg+xml"},  {".png", "image/png"},
      {".jpg", "image/jpeg"},       {".jpeg", "image/jpeg"},    {".gif", "image/gif"},
      {".webp", "image/webp"},      {".ico", "image/x-icon"},   {".json", "application/json"},
      {".map", "application/json"}, {".woff2", "font/woff2"},   {".woff", "font/woff"},
      {".ttf", "font/ttf"},         {".txt", "text/plain"},     {".wasm", "application/wasm"},
  };
  // Compares the end of the path, case included: ".js" does not catch "a.json", and "A.PNG" gets
  // the fallback type.
  for (const auto& entry : kTypes) {
    if (ends_with(path, entry.extension)) return std::string(entry.type);
  }
  return "application/octet-stream";
}

std::string content_security_policy(bool loopback_frames) {
  std::string frames;
  for (std::string_view site : kFramedSites) {
    const auto host = site.substr(site.find("://") + 3);
    const auto domain = host.starts_with("www.") ? host.substr(4) : host;
    frames += fmt::format(" {} https://*.{}", site, domain);
  }
  if (loopback_frames) frames += " http://127.0.0.1:* http://localhost:*";
  return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
         "img-src 'self' asset: data: blob: https: http:; font-src 'self' data:; "
         "connect-src 'self' asset: data: blob:; media-src 'self' asset: data: blob:; "
         "worker-src 'self' blob:; frame-src" +
         frames +
         "; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

const EmbeddedFile* UiDocument::find(std::string_view path) const {
  for (const auto& file : files_) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

std::optional<ServedFile> UiDocument::serve(std::string_view request_path) const {
  std::string path(request_path);
  // Table paths are compared exactly, so "docs/" is first brought to the form "/docs"; a lone "/"
  // stays.
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  while (path.size() > 1 && path.back() == '/') path.pop_back();

  const EmbeddedFile* file = nullptr;
  if (path != "/") {
    file = find(path);
    // "/about" is thus looked up as "/about", "/about.html" and "/about/index.html", in that
    // order.
    if (file == nullptr) file = find(path + ".html");
    if (file == nullptr) file = find(path + "/index.html");
  }
  // An unknown path gets the index page rather than an error, so a mistyped asset name comes back
  // as HTML.
  if (file == nullptr) file = find("/index.html");
  if (file == nullptr) return std::nullopt;

  ServedFile served{std::string(file->path), mime_type_for(file->path),
                    std::string(file->size, '\0')};
  // The buffer has exactly the size the table states. Longer content makes zstd report an error,
  // shorter content fails the comparison, and either way nothing is served.
  std::size_t got = ZSTD_decompress(served.bytes.data(), served.bytes.size(),
                                    file->compressed.data(), file->compressed.size());
  if (ZSTD_isError(got) || got != file->size) return std::nullopt;
  return served;
}

}  // namespace zyphor::platform
