#include "modules/cache.hpp"

#include <mutex>
#include <set>
#include <system_error>
#include <unordered_map>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/files.hpp"
#include "core/logging.hpp"
#include "modules/settings.hpp"
#include "modules/siphash.hpp"

namespace zyphor::modules::cache {
namespace {

namespace fs = std::filesystem;

constexpr logging::Log log{"Zyphor_lib::modules::cache"};

// Letters and numbers of every script count, including letter-like marks
// and numerals such as "Ⅻ" or "²", not only what ASCII calls alphanumeric.
bool is_alphanumeric(UChar32 c) {
  constexpr std::uint32_t kNumeric = U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK;
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & kNumeric) != 0;
}

// Whether anything can be found at `path` (following links), as a stat
// call sees it.
bool metadata_readable(const fs::path& path) {
  std::error_code error;
  auto status = fs::status(path, error);
  return !error && status.type() != fs::file_type::not_found;
}

std::uint64_t now_timestamp() { return unix_timestamp(std::chrono::system_clock::now()); }

// A record too large to read is passed over like any other file that holds
// no record, but said once in the log, since the player may wonder where a
// favorite went. Once per file for the life of the program: the favorites
// are listed again and again.
void report_too_large(const fs::path& path, const std::string& reason) {
  static std::mutex mutex;
  static std::set<fs::path> reported;
  constexpr std::size_t kMostRemembered = 1000;
  {
    std::lock_guard lock(mutex);
    if (reported.size() >= kMostRemembered || !reported.insert(path).second) return;
  }
  log.warn("Skipping {}: {}", path.string(), reason);
}

// The record in a file, or nothing when the file cannot be read as UTF-8
// text or does not hold a record. A symbolic link is no record: the stores
// read only their own files.
std::optional<FaceMetadata> read_record_file(const fs::path& path) {
  auto text = files::read_text_file(path, kMaxRecordBytes, files::Links::Ignore);
  if (!text) {
    if (text.error().kind == files::ReadFailure::Kind::TooLarge) {
      report_too_large(path, text.error().text);
    }
    return std::nullopt;
  }
  auto json = codec::parse_json<Json>(*text);
  if (!json) return std::nullopt;
  auto record = decode<FaceMetadata>(*json);
  if (!record) return std::nullopt;
  return *record;
}

// Only regular files are records: folders (even one named "x.json"),
// symbolic links and special files such as pipes are passed over.
std::optional<FaceMetadata> read_record(const fs::directory_entry& entry) {
  std::error_code error;
  if (!entry.is_regular_file(error) || entry.is_symlink(error)) return std::nullopt;
  return read_record_file(entry.path());
}

// Creates a store's folder with its parents; `log_failure` writes the
// store's own line for the reason.
template <class LogFailure>
Result<Unit> create_folder(const fs::path& dir, LogFailure log_failure) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (!error) return Unit{};
  auto reason = files::os_error_text(error);
  log_failure(reason);
  return std::unexpected(AppError::io(reason));
}

// Writes the record to `path`; the two collections log their failures in
// their own words.
template <class SerializeFailed, class WriteFailed>
Result<Unit> write_record(const fs::path& path, const FaceMetadata& record,
                          SerializeFailed serialize_failed, WriteFailed write_failed) {
  auto text = record_text(record);
  if (!text) {
    serialize_failed(text.error());
    return std::unexpected(AppError::json(text.error()));
  }
  auto written = files::write_whole_file(path, *text, files::Links::Ignore);
  if (!written) {
    write_failed(written.error());
    return std::unexpected(AppError::io(written.error()));
  }
  return Unit{};
}

// Walks the favorites folder in listing order, passing each record and its
// file to `visit` until it returns true. Entries that cannot be listed or
// hold no record are skipped.
template <class Visit>
Result<Unit> walk_favorites(const fs::path& dir, Visit visit) {
  std::error_code error;
  fs::directory_iterator listing(dir, error);
  if (error) {
    auto reason = files::os_error_text(error);
    log.error("Failed to read directory {}: {}", dir.string(), reason);
    return std::unexpected(AppError::io(reason));
  }
  for (auto& it = listing; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    if (auto record = read_record(*it); record && visit(it->path(), *record)) break;
  }
  return Unit{};
}

// The first part of a favorite's file name: the plan's stem and the second
// it was saved.
std::string favorite_name_base(const FaceMetadata& record) {
  return fmt::format("{}_{}", file_stem(record.plan_id), record.timestamp);
}

// Writes a favorite under a name of its own: the plan's stem and the second
// it was saved, then "_2", "_3" and so on for further saves of the same plan
// in the same second. Never writes over a file. `copy` is the first number
// to try and on success holds the one taken, so that a caller writing many
// records of one plan and second carries on from there instead of trying
// every earlier name again.
Result<fs::path> create_favorite_file(const fs::path& dir, const std::string& base,
                                      std::string_view text, std::uint64_t& copy) {
  for (;; ++copy) {
    fs::path path = dir / (copy == 1 ? base + ".json" : fmt::format("{}_{}.json", base, copy));
    auto written = files::create_new_file(path, text);
    if (!written) {
      log.error("Failed to write favorite to {}: {}", path.string(), written.error());
      return std::unexpected(AppError::io(written.error()));
    }
    if (*written) return path;
  }
}

}  // namespace

std::string file_stem(std::string_view plan_id) {
  std::string stem;
  stem.reserve(plan_id.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(plan_id.data());
  const auto length = static_cast<std::int32_t>(plan_id.size());
  std::int32_t offset = 0;
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 c = 0;
    U8_NEXT(bytes, offset, length, c);
    // A byte sequence that is not UTF-8 is not a letter either.
    if (c >= 0 && is_alphanumeric(c)) {
      stem.append(plan_id.substr(static_cast<std::size_t>(start),
                                 static_cast<std::size_t>(offset - start)));
    } else {
      stem.push_back('_');
    }
  }
  if (stem.size() <= kMaxStemBytes) return stem;
  // A stem this long would make a file name the file system refuses
  // (255 bytes on most): keep its start, cut between characters, and tell
  // plan IDs that share that start apart by a hash of the whole ID.
  constexpr std::size_t kHashedLength = 16;
  std::size_t keep = kMaxStemBytes - kHashedLength - 1;
  while (keep > 0 && (static_cast<std::uint8_t>(stem[keep]) & 0xC0U) == 0x80U) --keep;
  stem.resize(keep);
  stem.append(fmt::format("_{:016x}", siphash::siphash13(plan_id)));
  return stem;
}

std::string path_text(const fs::path& path) {
  const std::string& native = path.native();
  if (files::is_valid_utf8(native)) return native;
  std::string text;
  text.reserve(native.size() + 8);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(native.data());
  const auto length = static_cast<std::int32_t>(native.size());
  std::int32_t offset = 0;
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 c = 0;
    U8_NEXT(bytes, offset, length, c);
    if (c < 0) {
      text.append("\xEF\xBF\xBD");
    } else {
      text.append(native, static_cast<std::size_t>(start),
                  static_cast<std::size_t>(offset - start));
    }
  }
  return text;
}

std::expected<std::string, std::string> record_text(const FaceMetadata& record) {
  std::string text;
  try {
    text = encode(record).dump(2, ' ', false);
  } catch (const Json::exception& error) {
    return std::unexpected(codec::error_text(error));
  }
  // Never write a record the stores would not read back.
  if (text.size() > kMaxRecordBytes) {
    return std::unexpected(fmt::format("the face is too large to keep: {}, more than {}",
                                       files::size_text(text.size()),
                                       files::size_text(kMaxRecordBytes)));
  }
  return text;
}

std::uint64_t unix_timestamp(std::chrono::system_clock::time_point now) {
  const auto since_epoch = now.time_since_epoch();
  if (since_epoch < std::chrono::system_clock::duration::zero()) {
    auto behind = std::chrono::duration<double>(-since_epoch).count();
    log.warn("System clock error: {}",
             fmt::format("the clock reads {:.3} seconds before 1970-01-01T00:00:00Z", behind));
    return 0;
  }
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

Result<std::string> save_face_to_cache(const Paths& paths, FaceMetadata record) {
  auto current = settings::load_settings(paths);
  if (!current) return std::unexpected(current.error());
  if (!current->cache.offline_save_face_codes)
    return std::string("Offline cache is disabled in settings");

  auto data_dir = store_data_dir(paths, log);
  if (!data_dir) return std::unexpected(data_dir.error());
  const fs::path dir = *data_dir / kFaceCacheDir;
  auto created = create_folder(dir, [](const std::string& reason) {
    log.error("Failed to create face_cache directory: {}", reason);
  });
  if (!created) return std::unexpected(created.error());

  record.timestamp = now_timestamp();
  const fs::path path = dir / (file_stem(record.plan_id) + ".json");
  auto written = write_record(
      path, record,
      [](const std::string& reason) {
        log.error("Failed to serialize face cache metadata: {}", reason);
      },
      [&](const std::string& reason) {
        log.error("Failed to write face cache to {}: {}", path.string(), reason);
      });
  if (!written) return std::unexpected(written.error());
  return fmt::format("Cached to {}", path_text(path));
}

Result<std::optional<FaceMetadata>> get_face_from_cache(const Paths& paths,
                                                        std::string_view plan_id) {
  auto data_dir = store_data_dir(paths, log);
  if (!data_dir) return std::unexpected(data_dir.error());
  const fs::path path = *data_dir / kFaceCacheDir / (file_stem(plan_id) + ".json");
  // Every way of not finding a usable record is the same answer: not cached.
  if (!metadata_readable(path)) return std::optional<FaceMetadata>{};
  return read_record_file(path);
}

Result<std::string> save_favorite(const Paths& paths, FaceMetadata record) {
  auto data_dir = store_data_dir(paths, log);
  if (!data_dir) return std::unexpected(data_dir.error());
  const fs::path dir = *data_dir / kFavoritesDir;
  auto created = create_folder(dir, [&](const std::string& reason) {
    log.error("Failed to create saved_faces directory {}: {}", dir.string(), reason);
  });
  if (!created) return std::unexpected(created.error());

  record.timestamp = now_timestamp();
  auto text = record_text(record);
  if (!text) {
    log.error("Failed to serialize face metadata: {}", text.error());
    return std::unexpected(AppError::json(text.error()));
  }
  std::uint64_t copy = 1;
  auto path = create_favorite_file(dir, favorite_name_base(record), *text, copy);
  if (!path) return std::unexpected(path.error());
  return fmt::format("Saved favorite to {}", path_text(*path));
}

Result<Unit> restore_favorites(const Paths& paths, const std::vector<FaceMetadata>& records) {
  auto data_dir = store_data_dir(paths, log);
  if (!data_dir) return std::unexpected(data_dir.error());
  const fs::path dir = *data_dir / kFavoritesDir;
  auto created = create_folder(dir, [&](const std::string& reason) {
    log.error("Failed to create saved_faces directory {}: {}", dir.string(), reason);
  });
  if (!created) return std::unexpected(created.error());

  // Every record is serialized before the first file is written, so a
  // record that cannot be kept stops the whole batch with nothing written.
  std::vector<std::string> texts;
  texts.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    auto text = record_text(records[i]);
    if (!text) {
      log.error("Failed to serialize face metadata: {}", text.error());
      return std::unexpected(AppError::json(
          fmt::format("favorite {} of {}: {}", i + 1, records.size(), text.error())));
    }
    texts.push_back(std::move(*text));
  }

  // The next number to try for each name already used in this batch.
  std::unordered_map<std::string, std::uint64_t> next_copy;
  std::vector<fs::path> written;
  written.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    auto slot = next_copy.try_emplace(favorite_name_base(records[i]), 1).first;
    auto path = create_favorite_file(dir, slot->first, texts[i], slot->second);
    if (!path) {
      // Take back what this batch wrote: a failed restore adds nothing.
      for (const auto& done : written) {
        std::error_code ignored;
        fs::remove(done, ignored);
      }
      return std::unexpected(AppError::io(
          fmt::format("favorite {} of {}: {}", i + 1, records.size(), path.error().detail)));
    }
    ++slot->second;
    written.push_back(std::move(*path));
  }
  if (auto synced = files::sync_filesystem(dir); !synced) {
    log.error("Failed to write favorites to {}: {}", dir.string(), synced.error());
    return std::unexpected(AppError::io(synced.error()));
  }
  return Unit{};
}

Result<std::vector<FaceMetadata>> get_all_favorites(const Paths& paths) {
  auto data_dir = store_data_dir(paths, log);
  if (!data_dir) return std::unexpected(data_dir.error());
  const fs::path dir = *data_dir / kFavoritesDir;
  if (!metadata_readable(dir)) return std::vector<FaceMetadata>{};
  std::vector<FaceMetadata> records;
  auto walked = walk_favorites(dir, [&](const fs::path&, FaceMetadata& record) {
    records.push_back(std::move(record));
    return false;
  });
  if (!walked) return std::unexpected(walked.error());
  return records;
}

Result<FavoritesPage> list_favorites(const Paths& paths, std::uint64_t start, std::uint64_t count) {
  auto data_dir = store_data_dir(paths, log);
  if (!data_dir) return std::unexpected(data_dir.error());
  const fs::path dir = *data_dir / kFavoritesDir;
  if (!metadata_readable(dir)) return FavoritesPage{};

  // Only the names are listed here (the folder's own entry types, no file
  // opened), so the count of a large collection is known at once; the
  // records are read for the asked stretch alone. Name order keeps the
  // stretches of one collection apart from one call to the next. A large
  // collection is listed once per stretch, so only the stretch is put in
  // order: the names before it are set apart, then the stretch is sorted.
  auto listed = files::regular_file_names(dir);
  if (!listed) {
    log.error("Failed to read directory {}: {}", dir.string(), listed.error());
    return std::unexpected(AppError::io(listed.error()));
  }
  auto& names = *listed;

  FavoritesPage page{.total = names.size(), .records = {}};
  if (start >= names.size()) return page;
  const auto end = start + std::min({count, kMostFavoritesPerPage, names.size() - start});
  const auto first = names.begin() + static_cast<std::ptrdiff_t>(start);
  std::ranges::nth_element(names, first);
  std::ranges::partial_sort(first, names.begin() + static_cast<std::ptrdiff_t>(end), names.end());
  page.records.reserve(end - start);
  for (auto i = start; i < end; ++i) {
    // Read as the full listing reads: a file that became something else
    // since it was listed (a link, a folder, a pipe), or holds no record,
    // is passed over; the reader opens no link and only regular files.
    if (auto record = read_record_file(dir / names[i])) page.records.push_back(std::move(*record));
  }
  return page;
}

Result<std::string> remove_favorite(const Paths& paths, std::string_view face_code) {
  auto data_dir = store_data_dir(paths, log);
  if (!data_dir) return std::unexpected(data_dir.error());
  const fs::path dir = *data_dir / kFavoritesDir;
  if (!metadata_readable(dir)) {
    log.warn("No saved faces directory exists at {}", dir.string());
    return std::unexpected(AppError::general("No saved faces exist"));
  }

  // Only the first favorite with the code goes, even when there are several.
  std::optional<fs::path> match;
  auto walked = walk_favorites(dir, [&](const fs::path& path, const FaceMetadata& record) {
    if (record.face_code == face_code) match = path;
    return match.has_value();
  });
  if (!walked) return std::unexpected(walked.error());
  if (match) {
    std::error_code error;
    fs::remove(*match, error);
    if (error) {
      auto reason = files::os_error_text(error);
      log.error("Failed to remove favorite file {}: {}", match->string(), reason);
      return std::unexpected(AppError::io(reason));
    }
    return std::string("Removed successfully");
  }
  log.warn("Face code not found in {}: {}", kFavoritesDir, face_code);
  return std::unexpected(AppError::general("Face code not found in offline storage"));
}

std::string image_file_name(std::string_view url) {
  // The URL's bytes and a 0xFF terminator: how the name has always been
  // derived, so existing caches keep their hits.
  std::string input(url);
  input.push_back('\xff');
  return fmt::format("{}.jpg", siphash::siphash13(input));
}

Result<fs::path> image_path(const Paths& paths, std::string_view url) {
  auto data_dir = store_data_dir(paths, log);
  if (!data_dir) return std::unexpected(data_dir.error());
  return *data_dir / kImageCacheDir / image_file_name(url);
}

Result<std::optional<fs::path>> find_cached_image(const Paths& paths, std::string_view url) {
  auto path = image_path(paths, url);
  if (!path) return std::unexpected(path.error());
  if (!metadata_readable(*path)) return std::optional<fs::path>{};
  return std::optional<fs::path>(std::move(*path));
}

Result<fs::path> store_cached_image(const Paths& paths, std::string_view url,
                                    std::string_view bytes) {
  auto data_dir = store_data_dir(paths, log);
  if (!data_dir) return std::unexpected(data_dir.error());
  const fs::path dir = *data_dir / kImageCacheDir;
  auto created = create_folder(dir, [](const std::string& reason) {
    log.error("Failed to create image_cache directory: {}", reason);
  });
  if (!created) return std::unexpected(created.error());
  fs::path path = dir / image_file_name(url);
  // Written whole through a temporary file: a picture cut short by a crash
  // would otherwise be served as a hit for ever.
  auto written = files::write_whole_file(path, bytes);
  if (!written) {
    log.error("Failed to write cached image to {}: {}", path.string(), written.error());
    return std::unexpected(AppError::io(written.error()));
  }
  return path;
}

}  // namespace zyphor::modules::cache
