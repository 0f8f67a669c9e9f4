#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "api/config.hpp"
#include "api/http.hpp"
#include "core/app_error.hpp"
#include "core/codec.hpp"
#include "core/paths.hpp"

// Keeping the image cache within the size the player allows. Pictures are
// removed least recently used first; when each was last used is kept in a
// use record beside the folder ("image_cache_uses.json"), not in the files'
// access times, which many mounts ("noatime", "relatime") never update.
// A hit is remembered in memory and reaches the record with the next trim or
// clear, or at most a minute later with the next use, so showing a page of
// cached pictures writes nothing.
namespace zyphor::modules::image_cache {

struct Usage {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  bool operator==(const Usage&) const = default;
};

inline constexpr std::string_view kUseRecordName = "image_cache_uses.json";
// The settings' limit is in MB of 1024 × 1024 bytes, as the page shows sizes.
inline constexpr std::uint64_t kBytesPerMb = 1024 * 1024;
// A record of ten thousand pictures is about 400 kB; anything near this is
// not one of ours and is rebuilt from the files.
inline constexpr std::uintmax_t kMaxUseRecordBytes = 32 * 1024 * 1024;
inline constexpr std::chrono::seconds kUseFlushInterval{60};
inline constexpr std::size_t kMaxPendingUses = 100'000;

// Whether a name in the image cache's folder is one of its pictures (the
// decimal hash and ".jpg"); the temporaries of a write in progress and
// anything else put there are not.
bool is_picture_name(std::string_view name);

// The image cache's bookkeeping in this process: the uses not yet in the
// record, and one lock so that a trim, a clear and a record write never
// interleave. One lives in the App for the whole process.
class ImageCache {
 public:
  using Now = std::function<std::chrono::system_clock::time_point()>;

  ImageCache();
  explicit ImageCache(Now now);

  // The picture `name` was just returned to a page.
  void note_use(const Paths& paths, std::string_view name);

  // How many pictures the cache holds and their bytes.
  Result<Usage> usage(const Paths& paths);

  // Deletes every picture of the cache (and nothing else); answers what was
  // freed. A picture that cannot be deleted is reported after the others are
  // gone.
  Result<Usage> clear(const Paths& paths);

  // Removes the least recently used pictures until the cache holds at most
  // `limit_bytes`; `keep` (a picture just returned) is never removed, even
  // when it alone is over the limit. Answers what the cache holds after.
  Result<Usage> trim(const Paths& paths, std::uint64_t limit_bytes, std::string_view keep = {});

  // The same, to the limit in the settings file.
  Result<Usage> trim_to_settings(const Paths& paths, std::string_view keep = {});

 private:
  std::int64_t now_ms() const;
  // Writes the pending uses into the record; the lock is held.
  void flush_locked(const std::filesystem::path& data_dir);

  Now now_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::int64_t> pending_;  // name → last use, ms since 1970
  std::chrono::steady_clock::time_point pending_since_{};
};

// The largest picture the image cache downloads and keeps, in bytes and in
// pixels: game faces are a few hundred kilobytes, and the page has to decode
// every picture it shows.
inline constexpr std::size_t kMaxPictureBytes = 16 * 1024 * 1024;
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{8192} * 8192;

// Whether `bytes` may be kept as a picture: a PNG, JPEG, GIF or WebP file
// (the formats the page shows) whose header reads, within kMaxPictureBytes
// and kMaxPicturePixels. Fails with the reason for the player.
std::expected<void, std::string> check_picture(std::string_view bytes);

// The local copy of the picture at `url`: the cached file when there is one,
// otherwise a fresh download that passes check_picture, stored and followed by a trim to the
// settings' limit that keeps it. A trim that fails is logged; the picture is still answered.
Result<std::filesystem::path> cached_picture(ImageCache& cache, const Paths& paths,
                                             const api::ServiceConfig& services,
                                             const std::string& url);

}  // namespace zyphor::modules::image_cache

namespace zyphor {

template <>
struct Schema<modules::image_cache::Usage> {
  using T = modules::image_cache::Usage;
  static constexpr std::string_view name = "ImageCacheUsage";
  static constexpr auto fields = std::tuple{field("files", &T::files), field("bytes", &T::bytes)};
};

}  // namespace zyphor
