#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bridge/app.hpp"
#include "core/app_error.hpp"
#include "modules/backup.hpp"
#include "modules/cache.hpp"
#include "modules/image_cache.hpp"

namespace zyphor::commands::cache {

using modules::cache::FaceMetadata;

Result<std::string> save_face_to_cache(App& app, FaceMetadata metadata);
Result<std::optional<FaceMetadata>> get_face_from_cache(App& app, const std::string& plan_id);
Result<std::string> save_favorite(App& app, FaceMetadata metadata);
Result<std::vector<FaceMetadata>> get_all_favorites(App& app);
Result<std::string> remove_favorite(App& app, const std::string& face_code);
// The favorites a stretch at a time, with the count of all of them.
Result<modules::cache::FavoritesPage> list_favorites(App& app, std::uint64_t start,
                                                     std::uint64_t count);

// Backups of the favorites, to and from a file the player chose in the
// native dialogs.
Result<std::uint64_t> export_favorites(App& app, const std::string& path);
Result<modules::backup::ImportOutcome> import_favorites(App& app, const std::string& path);

// The local path of the picture at `url`, downloading it on the first call.
Result<std::string> download_and_cache_image(App& app, const std::string& url);

// The image cache as the Settings page shows and empties it.
Result<modules::image_cache::Usage> get_image_cache_usage(App& app);
// Answers what was freed.
Result<modules::image_cache::Usage> clear_image_cache(App& app);
// Brings the cache under the settings' limit; answers what it holds after.
Result<modules::image_cache::Usage> trim_image_cache(App& app);

}  // namespace zyphor::commands::cache
