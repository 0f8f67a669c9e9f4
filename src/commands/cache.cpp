#include "commands/cache.hpp"

#include "api/image_cache.hpp"

namespace zyphor::commands::cache {

namespace store = modules::cache;

Result<std::string> save_face_to_cache(App& app, FaceMetadata metadata) {
  return store::save_face_to_cache(app.paths, std::move(metadata));
}

Result<std::optional<FaceMetadata>> get_face_from_cache(App& app, const std::string& plan_id) {
  return store::get_face_from_cache(app.paths, plan_id);
}

Result<std::string> save_favorite(App& app, FaceMetadata metadata) {
  return store::save_favorite(app.paths, std::move(metadata));
}

Result<std::vector<FaceMetadata>> get_all_favorites(App& app) {
  return store::get_all_favorites(app.paths);
}

Result<std::string> remove_favorite(App& app, const std::string& face_code) {
  return store::remove_favorite(app.paths, face_code);
}

Result<std::string> download_and_cache_image(App& app, const std::string& url) {
  auto hit = store::find_cached_image(app.paths, url);
  if (!hit) return std::unexpected(hit.error());
  if (*hit) return store::path_text(**hit);

  auto bytes = api::image_cache::download(app.services.limits, url);
  if (!bytes) return std::unexpected(bytes.error());
  auto path = store::store_cached_image(app.paths, url, *bytes);
  if (!path) return std::unexpected(path.error());
  return store::path_text(*path);
}

Result<std::uint64_t> export_favorites(App& app, const std::string& path) {
  return modules::backup::export_favorites(app.paths, path);
}

Result<modules::backup::ImportOutcome> import_favorites(App& app, const std::string& path) {
  return modules::backup::import_favorites(app.paths, path);
}

}  // namespace zyphor::commands::cache
