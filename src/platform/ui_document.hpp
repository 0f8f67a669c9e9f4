#pragma once

// The UI document the window shows: the built Vue app, kept compressed
// inside the executable and unpacked when the web view asks for a file.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zyphor::platform {

struct EmbeddedFile {
  std::string_view path;        // "/index.html", "/assets/index-1a2b.js", ...
  std::string_view compressed;  // zstd
  std::size_t size;             // unpacked
};

// The files of the built UI, generated into the program by tools/embed_assets.
std::span<const EmbeddedFile> embedded_ui_files();

struct ServedFile {
  std::string path;  // the file actually served
  std::string mime_type;
  std::string bytes;
};

class UiDocument {
 public:
  explicit UiDocument(std::span<const EmbeddedFile> files) : files_(files) {}

  // A path that is not in the document is answered with the same path plus
  // ".html", else plus "/index.html", else with index.html, so every route
  // of the single-page app loads the app.
  std::optional<ServedFile> serve(std::string_view request_path) const;

 private:
  const EmbeddedFile* find(std::string_view path) const;
  std::span<const EmbeddedFile> files_;
};

std::string mime_type_for(std::string_view path);

// The web sites the Map page shows in its frame (ui/src/pages/map/mapSources.ts),
// the only pages the window frames.
inline constexpr std::string_view kFramedSites[] = {"https://mapgenie.io",
                                                    "https://www.gamekee.com"};

// The content security policy the UI document is served with. Scripts come
// only from the program's own files: no inline script, no eval, no other
// origin. Styles may be inline (Vue binds them); pictures may come from
// anywhere the services point to; frames only from the map sites (and their
// subdomains). `loopback_frames` also lets frames come from http servers on
// 127.0.0.1 or localhost: the end-to-end tests frame a page of their own to
// check the bridge refuses it, and only --automation turns it on.
std::string content_security_policy(bool loopback_frames = false);

}  // namespace zyphor::platform
