/*
 * Writes the favorites to a JSON document and merges such a document back into the store. Export
 * runs from the store through backup_text to the file. Import goes the other way in stages: the
 * file's kind and size, then the JSON, then the header, then each record, and only after that a
 * comparison with the saved favorites. The store is not written to until all of these have passed,
 * so a bad record at the end of a file stops the whole import.
 */
#include "modules/backup.hpp"

#include <system_error>
#include <unordered_set>

#include <fmt/format.h>

#include "core/files.hpp"
#include "core/logging.hpp"

namespace zyphor::modules::backup {
namespace {

namespace fs = std::filesystem;
using cache::FaceMetadata;

constexpr logging::Log log{"Zyphor_lib::modules::backup"};

// Stands alone when the format does not match; elsewhere a colon and the reason follow it.
constexpr std::string_view kNotABackup = "This file is not a favorites backup";
// A backup is three levels deep; anything far deeper is not one.
constexpr int kMaxDepth = 16;

std::expected<Json, std::string> parse_document(std::string_view text) {
  struct TooDeep {};
  try {
    return Json::parse(text, [](int depth, Json::parse_event_t event, Json&) {
      // The parser reports the depth before entering a container, so the outermost object has
      // depth 0, the favorites list 1 and a record 2. Sixteen nested containers pass and the
      // seventeenth throws, which abandons the parse at once; returning false would merely drop
      // that value and carry on.
      if ((event == Json::parse_event_t::object_start ||
           event == Json::parse_event_t::array_start) &&
          depth >= kMaxDepth) {
        throw TooDeep{};
      }
      return true;
    });
  } catch (const TooDeep&) {
    return std::unexpected(fmt::format("{}: it nests too deeply", kNotABackup));
  } catch (const std::exception& error) {
    return std::unexpected(fmt::format("{}: {}", kNotABackup, codec::error_text(error)));
  }
}

}  // namespace

std::expected<std::string, std::string> backup_text(const std::vector<FaceMetadata>& records) {
  // The ordered type keeps the keys as inserted, so format and version stand at the top of the
  // file.
  OrderedJson document = OrderedJson::object();
  document["format"] = kFormat;
  document["version"] = kVersion;
  OrderedJson favorites = OrderedJson::array();
  for (const auto& record : records) {
    // A local copy's address means nothing on another machine, nor here once
    // the image cache lets the copy go: the backup carries where the picture
    // came from, in both keys, so older readers show it too.
    if (record.remote_image_url.empty()) {
      favorites.push_back(encode(record));
      continue;
    }
    FaceMetadata portable = record;
    portable.image_url = record.remote_image_url;
    favorites.push_back(encode(portable));
  }
  document["favorites"] = std::move(favorites);
  try {
    // dump throws when a string is not valid UTF-8, which a stored record could hold.
    return document.dump(2);
  } catch (const std::exception& error) {
    return std::unexpected(codec::error_text(error));
  }
}

std::expected<std::vector<FaceMetadata>, std::string> read_backup(std::string_view text) {
  auto document = parse_document(text);
  if (!document) return std::unexpected(document.error());
  // The object test must come first, because value() throws on any other JSON type. A missing key
  // yields null, which does not equal kFormat.
  if (!document->is_object() || document->value("format", Json()) != kFormat) {
    return std::unexpected(std::string(kNotABackup));
  }
  const Json& version = document->value("version", Json());
  // A version written as 1.0 is a floating-point number and is refused, as are 0 and a missing
  // version.
  if (!version.is_number_integer() || version.get<std::int64_t>() < 1) {
    return std::unexpected(
        fmt::format("{}: its format version is not a positive whole number", kNotABackup));
  }
  // Checked before the list is looked at, so a later format that arranges its favorites
  // differently gets the advice to update and not a complaint about its content.
  if (version.get<std::int64_t>() > kVersion) {
    return std::unexpected(fmt::format(
        "This backup was made by a newer version of Vexra Toolkit (format version {}); update "
        "the program to import it",
        version.get<std::int64_t>()));
  }
  const Json& favorites = document->value("favorites", Json());
  if (!favorites.is_array()) {
    return std::unexpected(fmt::format("{}: it holds no list of favorites", kNotABackup));
  }
  if (favorites.size() > kMaxRecords) {
    return std::unexpected(fmt::format("This backup holds more than {} favorites", kMaxRecords));
  }
  std::vector<FaceMetadata> records;
  records.reserve(favorites.size());
  for (std::size_t i = 0; i < favorites.size(); ++i) {
    auto record = decode<FaceMetadata>(favorites[i]);
    if (!record) {
      return std::unexpected(
          fmt::format("Favorite {} in this backup cannot be read: {}", i + 1, record.error()));
    }
    // The import tells favorites apart by face code, so records without one would all count as the
    // same favorite.
    if (record->face_code.empty()) {
      return std::unexpected(fmt::format("Favorite {} in this backup has no face code", i + 1));
    }
    records.push_back(std::move(*record));
  }
  return records;
}

Result<std::uint64_t> export_favorites(const Paths& paths, const fs::path& file) {
  auto records = cache::get_all_favorites(paths);
  if (!records) return std::unexpected(records.error());
  auto text = backup_text(*records);
  if (!text) {
    log.error("Failed to serialize the favorites backup: {}", text.error());
    return std::unexpected(AppError::json(text.error()));
  }
  auto written = files::write_whole_file(file, *text);
  if (!written) {
    log.error("Failed to write the favorites backup to {}: {}", file.string(), written.error());
    return std::unexpected(AppError::io(written.error()));
  }
  return records->size();
}

Result<ImportOutcome> import_favorites(const Paths& paths, const fs::path& file) {
  std::error_code error;
  const auto status = fs::status(file, error);
  if (error) return std::unexpected(AppError::io(files::os_error_text(error)));
  // status follows symbolic links, so a link to a regular file is accepted, while a folder or a
  // pipe is turned away before anything tries to read it.
  if (!fs::is_regular_file(status)) {
    return std::unexpected(AppError::general(fmt::format("{}: it is not a file", kNotABackup)));
  }
  // The size is tested before the text is loaded into memory. The shift turns bytes into MiB for
  // the message: 67108864 >> 20 is 64.
  if (fs::file_size(file, error) > kMaxFileBytes) {
    return std::unexpected(AppError::general(
        fmt::format("{}: it is larger than {} MiB", kNotABackup, kMaxFileBytes >> 20)));
  }
  auto text = files::read_text_file(file, kMaxFileBytes);
  if (!text) return std::unexpected(AppError::io(text.error().text));
  auto records = read_backup(*text);
  if (!records) return std::unexpected(AppError::general(records.error()));

  auto existing = cache::get_all_favorites(paths);
  if (!existing) return std::unexpected(existing.error());
  std::unordered_set<std::string> saved;
  for (const auto& record : *existing) saved.insert(record.face_code);

  ImportOutcome outcome;
  std::vector<FaceMetadata> added;
  for (auto& record : *records) {
    // insert reports false for a code already in the set, and a new code joins it at once, which
    // also catches repeats within the file. With B saved, a backup of A, B, A gives one imported
    // and two already saved. The set takes its own copy of the code, so moving the record
    // afterwards is harmless.
    if (!saved.insert(record.face_code).second) {
      ++outcome.already_saved;
      continue;
    }
    added.push_back(std::move(record));
  }
  // When every record is already saved, the store is not written to at all and the outcome is
  // still a success with 0 imported.
  if (!added.empty()) {
    auto restored = cache::restore_favorites(paths, added);
    if (!restored) return std::unexpected(restored.error());
  }
  outcome.imported = added.size();
  return outcome;
}

}  // namespace zyphor::modules::backup
