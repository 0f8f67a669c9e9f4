/*
 * Handlers over the face cache, the favorites, the picture cache and the backups. Each takes the
 * App and its decoded arguments, passes the paths it holds to a module and hands the module's
 * result or error back unchanged; only the picture download reshapes its answer. Nothing is kept
 * here between calls, so what lasts is in the modules and in the App's image cache.
 */
#include "commands/cache.hpp"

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

Result<modules::cache::FavoritesPage> list_favorites(App& app, std::uint64_t start,
                                                     std::uint64_t count) {
  return store::list_favorites(app.paths, start, count);
}

Result<std::string> remove_favorite(App& app, const std::string& face_code) {
  return store::remove_favorite(app.paths, face_code);
}

// A failure is wrapped again because the two results carry different value types; a success turns
// the path into text, the form the declared string result needs.
Result<std::string> download_and_cache_image(App& app, const std::string& url) {
  auto path = modules::image_cache::cached_picture(*app.image_cache, app.paths, app.services, url);
  if (!path) return std::unexpected(path.error());
  return store::path_text(*path);
}

Result<modules::image_cache::Usage> get_image_cache_usage(App& app) {
  return app.image_cache->usage(app.paths);
}

Result<modules::image_cache::Usage> clear_image_cache(App& app) {
  return app.image_cache->clear(app.paths);
}

Result<modules::image_cache::Usage> trim_image_cache(App& app) {
  return app.image_cache->trim_to_settings(app.paths);
}

Result<std::uint64_t> export_favorites(App& app, const std::string& path) {
  return modules::backup::export_favorites(app.paths, path);
}

Result<modules::backup::ImportOutcome> import_favorites(App& app, const std::string& path) {
  return modules::backup::import_favorites(app.paths, path);
}

}  // namespace zyphor::commands::cache
