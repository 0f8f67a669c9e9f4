/*
 * Serves pictures from a folder on disk and deletes the least recently used ones when the folder
 * outgrows its limit. A request first looks for the stored file; a miss downloads, checks and
 * stores the picture, notes its use and then trims. Uses gather in memory and are merged with the
 * record file and the files' write times whenever the record is rewritten or an order of removal
 * is needed. The folder itself decides which pictures exist, and the record only adds times. One
 * mutex covers the pending uses and each record write.
 */
#include "modules/image_cache.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "api/image_cache.hpp"
#include "core/files.hpp"
#include "core/logging.hpp"
#include "modules/cache.hpp"
#include "modules/settings.hpp"
#include "modules/share.hpp"

namespace zyphor::modules::image_cache {
namespace {

namespace fs = std::filesystem;

constexpr logging::Log log{"Zyphor_lib::modules::image_cache"};
// read_record accepts this number alone, so raising it discards older records and the order falls
// back to write times.
constexpr std::int64_t kRecordVersion = 1;

// One row of a folder listing. The name carries no folder and is the key used in the record and
// among the pending uses.
struct Picture {
  std::string name;
  std::uint64_t bytes = 0;
  std::int64_t last_use = 0;  // ms since 1970
};

template <class Duration>
std::int64_t to_ms(std::chrono::sys_time<Duration> when) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
}

// The pictures in the folder with their sizes; a picture's last use is its
// write time until the record says otherwise. A missing folder is an empty
// cache.
Result<std::vector<Picture>> list_pictures(const fs::path& dir) {
  std::vector<Picture> pictures;
  std::error_code error;
  fs::directory_iterator listing(dir, error);
  if (error == std::errc::no_such_file_or_directory) return pictures;
  if (error) {
    auto reason = files::os_error_text(error);
    log.error("Failed to read directory {}: {}", dir.string(), reason);
    return std::unexpected(AppError::io(reason));
  }
  for (auto& it = listing; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::string name = it->path().filename().string();
    if (!is_picture_name(name)) continue;
    // One lstat per picture gives its kind, size and write time; a trim
    // runs after every download, over folders of thousands of pictures.
    struct stat info {};
    // lstat does not follow links, so a link with a picture's name is left out. A file that
    // vanished since it was listed is skipped too, and does not fail the listing.
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // Seconds and nanoseconds join into milliseconds: 1700000000 s and 250000000 ns give
    // 1700000000250.
    const std::int64_t last_use =
        std::int64_t{info.st_mtim.tv_sec} * 1000 + info.st_mtim.tv_nsec / 1'000'000;
    pictures.push_back({std::move(name), size, last_use});
  }
  // A failed increment also turns the iterator into the end one, so only this test tells a broken
  // listing from a finished one. A partial list must not pass for the whole cache.
  if (error) {
    auto reason = files::os_error_text(error);
    log.error("Failed to read directory {}: {}", dir.string(), reason);
    return std::unexpected(AppError::io(reason));
  }
  return pictures;
}

using Uses = std::unordered_map<std::string, std::int64_t>;

// The record as written: {"version": 1, "uses": {"<picture>": <ms since 1970>, …}}.
// A missing record is empty; one that cannot be read is rebuilt from the
// pictures' write times, never an error.
Uses read_record(const fs::path& path) {
  Uses uses;
  std::error_code error;
  // symlink_status looks at the entry itself, so a link in the record's place is refused below as
  // not a regular file.
  const auto status = fs::symlink_status(path, error);
  if (error || status.type() == fs::file_type::not_found) return uses;
  auto rebuilt = [&](std::string_view reason) {
    log.warn(
        "The image cache's use record {} cannot be read ({}); it is rebuilt from the "
        "pictures' file times",
        path.string(), reason);
    return Uses{};
  };
  if (!fs::is_regular_file(status)) return rebuilt("it is not a regular file");
  auto text = files::read_whole_file(path, kMaxUseRecordBytes);
  if (!text) return rebuilt(text.error().text);
  auto json = codec::parse_json<Json>(*text, kMaxUseRecordBytes * 4);
  if (!json) return rebuilt(json.error());
  // The order matters: value() throws on anything but an object, and contains() keeps operator[]
  // from inserting a missing "uses". A missing version reads as null, which does not equal the
  // number.
  if (!json->is_object() || json->value("version", Json()) != kRecordVersion ||
      !json->contains("uses") || !(*json)["uses"].is_object()) {
    return rebuilt("it is not a use record of this version");
  }
  for (const auto& [name, when] : (*json)["uses"].items()) {
    // A bad entry is dropped by itself and the others still count.
    if (when.is_number_integer() && is_picture_name(name)) uses[name] = when.get<std::int64_t>();
  }
  return uses;
}

// Writes the whole record anew from the given pictures, so entries of deleted files disappear with
// each write. One picture gives {"version":1,"uses":{"12.jpg":5}}.
void write_record(const fs::path& path, const std::vector<Picture>& pictures) {
  std::string text = fmt::format("{{\"version\":{},\"uses\":{{", kRecordVersion);
  text.reserve(text.size() + pictures.size() * 40);
  bool first = true;
  for (const auto& picture : pictures) {
    // Picture names are digits and ".jpg": nothing in them needs escaping.
    fmt::format_to(std::back_inserter(text), "{}\"{}\":{}", first ? "" : ",", picture.name,
                   picture.last_use);
    first = false;
  }
  // This is a plain append, not a format string, so both braces stay: one closes "uses", the other
  // the record.
  text += "}}";
  if (auto written = files::write_whole_file(path, text); !written) {
    // Only the order of removal suffers: the next write tries again.
    log.warn("Failed to write the image cache's use record {}: {}", path.string(), written.error());
  }
}

// Folds the record and the uses not yet written into the pictures' last uses.
void apply_uses(std::vector<Picture>& pictures, const Uses& recorded, const Uses& pending) {
  // The latest of the three times wins: write time 100, recorded 300 and pending 200 give 300.
  // Uses of pictures no longer in the folder are ignored.
  for (auto& picture : pictures) {
    if (auto it = recorded.find(picture.name); it != recorded.end()) {
      picture.last_use = std::max(picture.last_use, it->second);
    }
    if (auto it = pending.find(picture.name); it != pending.end()) {
      picture.last_use = std::max(picture.last_use, it->second);
    }
  }
}

Usage usage_of(const std::vector<Picture>& pictures) {
  Usage usage{.files = pictures.size()};
  for (const auto& picture : pictures) usage.bytes += picture.bytes;
  return usage;
}

// Removes one cached picture; one already gone counts as removed. A failure
// is logged, and the first one's reason kept for the answer.
bool remove_picture(const fs::path& dir, const Picture& picture, std::string& first_failure) {
  std::error_code error;
  fs::remove(dir / picture.name, error);
  if (!error || error == std::errc::no_such_file_or_directory) return true;
  auto reason = files::os_error_text(error);
  log.error("Failed to remove cached image {}: {}", (dir / picture.name).string(), reason);
  // trim also takes a non-empty text here as the sign that a removal failed.
  if (first_failure.empty()) first_failure = reason;
  return false;
}

}  // namespace

bool is_picture_name(std::string_view name) {
  constexpr std::string_view kExtension = ".jpg";
  if (!name.ends_with(kExtension) || name.size() == kExtension.size()) return false;
  // A 64-bit number in decimal: at most 20 digits.
  const auto digits = name.substr(0, name.size() - kExtension.size());
  return digits.size() <= 20 &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

ImageCache::ImageCache() : ImageCache([] { return std::chrono::system_clock::now(); }) {}

// The given clock only stamps uses. The flush interval runs on the steady clock, which changes to
// the system time do not disturb.
ImageCache::ImageCache(Now now) : now_(std::move(now)) {}

std::int64_t ImageCache::now_ms() const { return to_ms(now_()); }

void ImageCache::note_use(const Paths& paths, std::string_view name) {
  std::lock_guard lock(mutex_);
  // Marks the first use of a batch, so it must run before the insert below. Later uses do not push
  // the flush back: with uses at 0, 59 and 61 seconds, the third writes them all.
  if (pending_.empty()) pending_since_ = std::chrono::steady_clock::now();
  pending_[std::string(name)] = now_ms();
  const bool due = std::chrono::steady_clock::now() - pending_since_ >= kUseFlushInterval ||
                   pending_.size() >= kMaxPendingUses;
  if (!due) return;
  // Without a data folder the uses simply stay in memory.
  if (const auto& dir = paths.app_data_dir(); dir) flush_locked(*dir);
}

void ImageCache::flush_locked(const fs::path& data_dir) {
  auto pictures = list_pictures(data_dir / cache::kImageCacheDir);
  // The pending uses survive a failed listing, and as their start time stays too, the next use
  // tries again at once.
  if (!pictures) return;
  // The record is replaced whole, so the times from earlier flushes must be read back first or
  // they would be lost.
  apply_uses(*pictures, read_record(data_dir / kUseRecordName), pending_);
  write_record(data_dir / kUseRecordName, *pictures);
  pending_.clear();
}

// Takes no lock and so never waits for a trim or a clear; a count made during one may fall in
// between.
Result<Usage> ImageCache::usage(const Paths& paths) {
  auto data_dir = store_data_dir(paths, log);
  if (!data_dir) return std::unexpected(data_dir.error());
  auto pictures = list_pictures(*data_dir / cache::kImageCacheDir);
  if (!pictures) return std::unexpected(pictures.error());
  return usage_of(*pictures);
}

Result<Usage> ImageCache::clear(const Paths& paths) {
  auto data_dir = store_data_dir(paths, log);
  if (!data_dir) return std::unexpected(data_dir.error());
  const fs::path dir = *data_dir / cache::kImageCacheDir;
  std::lock_guard lock(mutex_);
  auto pictures = list_pictures(dir);
  if (!pictures) return std::unexpected(pictures.error());

  Usage freed;
  std::vector<Picture> left;
  std::string first_failure;
  for (auto& picture : *pictures) {
    if (!remove_picture(dir, picture, first_failure)) {
      // The picture is moved from only on this path; the sums below still need its size.
      left.push_back(std::move(picture));
      continue;
    }
    ++freed.files;
    freed.bytes += picture.bytes;
  }
  pending_.clear();
  // Written before the failure is reported, so the record names only the pictures still there.
  write_record(*data_dir / kUseRecordName, left);
  if (!left.empty()) {
    return std::unexpected(
        AppError::io(fmt::format("{} of {} cached pictures could not be deleted: {}", left.size(),
                                 pictures->size(), first_failure)));
  }
  log.info("Cleared the image cache: {} pictures, {} bytes", freed.files, freed.bytes);
  return freed;
}

Result<Usage> ImageCache::trim(const Paths& paths, std::uint64_t limit_bytes,
                               std::string_view keep) {
  auto data_dir = store_data_dir(paths, log);
  if (!data_dir) return std::unexpected(data_dir.error());
  const fs::path dir = *data_dir / cache::kImageCacheDir;
  std::lock_guard lock(mutex_);
  auto pictures = list_pictures(dir);
  if (!pictures) return std::unexpected(pictures.error());
  Usage held = usage_of(*pictures);
  if (held.bytes <= limit_bytes) {
    // The mutex is already held and is not recursive, hence the variant that does not lock.
    // Flushing here lets uses reach the record even when nothing has to go.
    if (!pending_.empty()) flush_locked(*data_dir);
    return held;
  }

  // Must come before the sort; by write time alone, an old download still shown daily would go
  // first.
  apply_uses(*pictures, read_record(*data_dir / kUseRecordName), pending_);
  // Oldest use first; the name breaks ties so the order does not depend on
  // the listing.
  std::sort(pictures->begin(), pictures->end(), [](const Picture& a, const Picture& b) {
    return a.last_use != b.last_use ? a.last_use < b.last_use : a.name < b.name;
  });
  std::vector<Picture> kept;
  kept.reserve(pictures->size());
  std::string first_failure;
  Usage removed;
  for (auto& picture : *pictures) {
    // With a limit of 100 and sizes 60, 50 and 40 from oldest to newest, removing the first brings
    // 150 down to 90 and the other two stay. An empty `keep` matches no picture.
    if (held.bytes <= limit_bytes || picture.name == keep) {
      kept.push_back(std::move(picture));
      continue;
    }
    if (!remove_picture(dir, picture, first_failure)) {
      // The total is not lowered for a picture that could not be deleted, so the loop goes on to
      // newer ones to make up for it.
      kept.push_back(std::move(picture));
      continue;
    }
    held.bytes -= picture.bytes;
    --held.files;
    ++removed.files;
    removed.bytes += picture.bytes;
  }
  pending_.clear();
  write_record(*data_dir / kUseRecordName, kept);
  log.info("Trimmed the image cache to {} bytes: removed {} pictures, {} bytes", limit_bytes,
           removed.files, removed.bytes);
  // A failed removal matters only if the limit was missed. Being over it just because of `keep` is
  // not an error.
  if (!first_failure.empty() && held.bytes > limit_bytes) {
    return std::unexpected(AppError::io(
        fmt::format("The image cache could not be brought under its limit: {}", first_failure)));
  }
  return held;
}

Result<Usage> ImageCache::trim_to_settings(const Paths& paths, std::string_view keep) {
  // A settings file that is not valid TOML yields the defaults here, not an error, so the trim
  // then uses the default limit.
  auto current = settings::load_settings(paths);
  if (!current) return std::unexpected(current.error());
  // Widened before multiplying: 5000 MB is 5242880000 bytes, more than 32 bits hold.
  return trim(paths, std::uint64_t{current->cache.cache_size_limit_mb} * kBytesPerMb, keep);
}

std::expected<void, std::string> check_picture(std::string_view bytes) {
  using namespace std::string_view_literals;
  // In a WebP file, bytes 4 to 7 hold a length that varies, so only the parts around it are
  // compared. The size test comes first because substr(8) throws on a shorter text.
  const bool shown =
      bytes.starts_with("\x89PNG\r\n\x1a\n"sv) || bytes.starts_with("\xff\xd8\xff"sv) ||
      bytes.starts_with("GIF87a"sv) || bytes.starts_with("GIF89a"sv) ||
      (bytes.size() >= 12 && bytes.starts_with("RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv);
  if (!shown) {
    return std::unexpected(
        std::string("The address did not answer with a PNG, JPEG, GIF or WebP picture"));
  }
  if (bytes.size() > kMaxPictureBytes) {
    return std::unexpected(
        fmt::format("The picture is larger than {} MiB", kMaxPictureBytes >> 20));
  }
  auto info = share::inspect_picture(bytes);
  if (!info) return std::unexpected(info.error());
  // The limit is on the area, not the sides: 16384 × 4096 equals it and passes. In 32 bits, 65536
  // × 65536 would wrap to 0.
  if (std::uint64_t{info->width} * info->height > kMaxPicturePixels) {
    return std::unexpected(
        fmt::format("The picture is too large ({} × {} pixels)", info->width, info->height));
  }
  return {};
}

Result<fs::path> cached_picture(ImageCache& cache, const Paths& paths,
                                const api::ServiceConfig& services, const std::string& url) {
  const std::string name = cache::image_file_name(url);
  auto hit = cache::find_cached_image(paths, url);
  if (!hit) return std::unexpected(hit.error());
  if (*hit) {
    cache.note_use(paths, name);
    return std::move(**hit);
  }
  // No transfer runs past the largest picture the cache keeps.
  api::ServiceConfig bounded = services;
  // Changes a copy, so the caller's limits stay as they are, and a stricter configured limit still
  // holds.
  bounded.limits.max_body_bytes = std::min(services.limits.max_body_bytes, kMaxPictureBytes);
  auto bytes = api::image_cache::download(bounded, url, api::image_cache::Purpose::ImageCache);
  if (!bytes) return std::unexpected(bytes.error());
  // Checked before storing, so a refused download never enters the folder, where later calls would
  // return it as a hit without a check.
  if (auto checked = check_picture(*bytes); !checked) {
    log.error("Refused to keep the download from {}: {}", url, checked.error());
    return std::unexpected(AppError::image(checked.error()));
  }
  auto path = cache::store_cached_image(paths, url, *bytes);
  if (!path) return std::unexpected(path.error());
  // Noted before the trim, so the trim's record includes this use. Both calls take the cache's
  // mutex themselves, so it must not be held here.
  cache.note_use(paths, name);
  if (auto trimmed = cache.trim_to_settings(paths, name); !trimmed) {
    log.warn("The image cache was not trimmed after a download: {}", trimmed.error().message());
  }
  return path;
}

}  // namespace zyphor::modules::image_cache
