#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/codec.hpp"
#include "core/paths.hpp"
#include "modules/cache.hpp"

// Backups of the favorites: every record in one JSON file the player keeps or
// gives to a friend, and the way back into the store.
//
//   {"format": "vexra-favorites", "version": 1,
//    "favorites": [{"plan_id", "author_name", "face_code", "image_url", "remote_image_url",
//                   "timestamp"}, …]}
//
// A favorite whose picture has a remote address is written with that address
// in "image_url" as well; the pictures are fetched into the image cache again
// where the backup is read.
namespace zyphor::modules::backup {

inline constexpr std::string_view kFormat = "vexra-favorites";
inline constexpr std::int64_t kVersion = 1;
// Far above any player's favorites (a record is a few kilobytes).
inline constexpr std::uintmax_t kMaxFileBytes = 64ULL * 1024 * 1024;
inline constexpr std::size_t kMaxRecords = 100'000;

// The backup document of `records`, two-space indented.
std::expected<std::string, std::string> backup_text(
    const std::vector<cache::FaceMetadata>& records);

// Every record of a backup document, or why the text is not one this version
// can take. Nothing is accepted in part.
std::expected<std::vector<cache::FaceMetadata>, std::string> read_backup(std::string_view text);

struct ImportOutcome {
  std::uint64_t imported = 0;
  std::uint64_t already_saved = 0;
};

// Writes every favorite to `file`; answers how many.
Result<std::uint64_t> export_favorites(const Paths& paths, const std::filesystem::path& file);

// Reads the whole backup and checks every record before anything is written,
// then adds each record whose face code is not a favorite yet (nor earlier
// in the same file).
Result<ImportOutcome> import_favorites(const Paths& paths, const std::filesystem::path& file);

}  // namespace zyphor::modules::backup

namespace zyphor {

template <>
struct Schema<modules::backup::ImportOutcome> {
  using T = modules::backup::ImportOutcome;
  static constexpr std::string_view name = "ImportOutcome";
  static constexpr auto fields =
      std::tuple{field("imported", &T::imported), field("already_saved", &T::already_saved)};
};

}  // namespace zyphor
