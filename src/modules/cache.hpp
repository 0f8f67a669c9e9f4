#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/codec.hpp"
#include "core/paths.hpp"

// The face library on disk: the offline face cache ("face_cache", one file
// per plan), the favorites ("saved_faces", one file per save) and the
// picture files of the image cache ("image_cache"). Nothing is kept in
// memory; every call reads and writes the folders afresh.
namespace zyphor::modules::cache {

struct FaceMetadata {
  std::string plan_id;
  std::string author_name;
  std::string face_code;
  std::string image_url;
  // Where the picture came from, when "image_url" holds the local copy in
  // the image cache: the picture can be fetched again from here once that
  // copy is gone (cleared, trimmed, or another machine). Empty when unknown.
  std::string remote_image_url;
  std::uint64_t timestamp = 0;  // seconds since 1970; absent in a record means 0
  bool operator==(const FaceMetadata&) const = default;
};

inline constexpr std::string_view kFaceCacheDir = "face_cache";
inline constexpr std::string_view kFavoritesDir = "saved_faces";
inline constexpr std::string_view kImageCacheDir = "image_cache";

// The most one face record's file may hold. A face code is a few kilobytes;
// records are refused above this when written and passed over when read.
inline constexpr std::uint64_t kMaxRecordBytes = 1024 * 1024;

// The longest stem a file name is built from: room is left for a favorite's
// "_<seconds>_<copy>.json" within the 255 bytes a file name may take.
inline constexpr std::size_t kMaxStemBytes = 200;

// A plan ID as a file-name stem: every Unicode letter or number is kept,
// everything else becomes "_", so a stem can never leave its folder. A stem
// longer than kMaxStemBytes keeps its start and ends in "_" and sixteen hex
// digits of SipHash-1-3 over the whole plan ID.
std::string file_stem(std::string_view plan_id);

// A path as text for answers and messages: invalid UTF-8 in a folder name
// becomes U+FFFD instead of making the answer unencodable.
std::string path_text(const std::filesystem::path& path);

// The record as it is written to its file: two-space indented JSON, fields
// in declaration order, non-ASCII text as UTF-8, no line feed at the end.
// Fails with the serializer's text (for example on invalid UTF-8), or when
// the text would be larger than kMaxRecordBytes.
std::expected<std::string, std::string> record_text(const FaceMetadata& record);

// Whole seconds since 1970 at `now`; a clock set before 1970 is logged and
// reads as 0.
std::uint64_t unix_timestamp(std::chrono::system_clock::time_point now);

// Answers "Cached to <path>", or "Offline cache is disabled in settings"
// (writing nothing) when the settings say not to keep face codes.
Result<std::string> save_face_to_cache(const Paths& paths, FaceMetadata record);
// The record cached for the plan's stem; empty when there is none or it
// cannot be read.
Result<std::optional<FaceMetadata>> get_face_from_cache(const Paths& paths,
                                                        std::string_view plan_id);

// Answers "Saved favorite to <path>". Duplicates are kept, each in a file of
// its own, even two saves of the same plan within one second.
Result<std::string> save_favorite(const Paths& paths, FaceMetadata record);
// Every readable favorite, in the order the folder lists them.
Result<std::vector<FaceMetadata>> get_all_favorites(const Paths& paths);
// A stretch of the favorites listing: the record files in name order, of
// which `records` holds the readable ones from `start` on. `total` is the
// number of record files in the folder, known before they are all read, so
// a large collection can be shown a page at a time.
struct FavoritesPage {
  std::uint64_t total = 0;
  std::vector<FaceMetadata> records;
};
inline constexpr std::uint64_t kMostFavoritesPerPage = 5000;
// Up to `count` record files (at most kMostFavoritesPerPage) from `start`.
Result<FavoritesPage> list_favorites(const Paths& paths, std::uint64_t start, std::uint64_t count);
// Adds favorites as they were backed up, each keeping its timestamp, under
// the store's file names; a second record of the same plan and second takes
// "_2", "_3" and so on. Never writes over a file. The files reach the disk
// together, once all are written.
Result<Unit> restore_favorites(const Paths& paths, const std::vector<FaceMetadata>& records);
// Deletes the first favorite (in listing order) holding exactly `face_code`.
Result<std::string> remove_favorite(const Paths& paths, std::string_view face_code);

// The image cache's file name for a picture URL: SipHash-1-3 (zero key) of
// the URL bytes and a 0xFF terminator, in decimal, with ".jpg".
std::string image_file_name(std::string_view url);
// Where the picture of `url` is (or would be) kept.
Result<std::filesystem::path> image_path(const Paths& paths, std::string_view url);
// The cached copy of `url` if one exists, whatever its size.
Result<std::optional<std::filesystem::path>> find_cached_image(const Paths& paths,
                                                               std::string_view url);
// Keeps `bytes` as the picture of `url`, creating the folder when needed.
Result<std::filesystem::path> store_cached_image(const Paths& paths, std::string_view url,
                                                 std::string_view bytes);

}  // namespace zyphor::modules::cache

namespace zyphor {

template <>
struct Schema<modules::cache::FaceMetadata> {
  using T = modules::cache::FaceMetadata;
  static constexpr std::string_view name = "FaceMetadata";
  static constexpr auto fields = std::tuple{
      field("plan_id", &T::plan_id),
      field("author_name", &T::author_name),
      field("face_code", &T::face_code),
      field("image_url", &T::image_url),
      added_field("remote_image_url", &T::remote_image_url),
      optional_field("timestamp", &T::timestamp),
  };
};

template <>
struct Schema<modules::cache::FavoritesPage> {
  using T = modules::cache::FavoritesPage;
  static constexpr std::string_view name = "FavoritesPage";
  static constexpr auto fields =
      std::tuple{field("total", &T::total), field("records", &T::records)};
};

}  // namespace zyphor
