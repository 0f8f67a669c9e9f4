/*
 * Loads and saves one JSON document, with both directions resolving the file through the same
 * helper, which also creates the data folder. Nothing is held between calls and a save merges
 * nothing, so a caller must pass the whole document, not just the part that changed.
 */
#include "modules/checklist.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "core/files.hpp"
#include "core/logging.hpp"

namespace zyphor::modules::checklist {
namespace {

namespace fs = std::filesystem;

constexpr logging::Log log{"Zyphor_lib::modules::checklist"};

// Creates the folder on loads too, so a load can fail here before any file is looked for.
Result<fs::path> prefs_path(const Paths& paths) {
  auto dir = store_data_dir(paths, log);
  if (!dir) return std::unexpected(dir.error());
  std::error_code error;
  fs::create_directories(*dir, error);
  if (error) {
    auto reason = files::os_error_text(error);
    log.error("Failed to create checklist directory {}: {}", dir->string(), reason);
    return std::unexpected(AppError::io(reason));
  }
  return *dir / kFileName;
}

}  // namespace

Json default_prefs() {
  return Json{{"pinned", Json::object()},
              {"hidden", Json::object()},
              {"completionCounts", Json::object()},
              {"defaultPinsApplied", false}};
}

Result<Json> load_prefs(const Paths& paths) {
  auto path = prefs_path(paths);
  if (!path) return std::unexpected(path.error());
  std::error_code error;
  // The error code overload answers false when the lookup itself fails, so that case yields the
  // defaults as well and leaves no log line.
  if (!fs::exists(*path, error)) return default_prefs();

  auto text = files::read_text_file(*path, kMaxFileBytes);
  if (!text) {
    log.error("Failed to read checklist prefs from {}: {}", path->string(), text.error().text);
    return std::unexpected(AppError::io(text.error().text));
  }
  auto prefs = codec::parse_json<Json>(*text);
  if (!prefs) {
    // The file stays as it is; the next save replaces it.
    log.error("Failed to parse checklist prefs JSON: {}", prefs.error());
    return std::unexpected(AppError::json(prefs.error()));
  }
  // The move is spelled out because a dereferenced result is not moved implicitly on return, and
  // the whole document would be copied.
  return std::move(*prefs);
}

Result<Unit> save_prefs(const Paths& paths, const Json& prefs) {
  auto path = prefs_path(paths);
  if (!path) return std::unexpected(path.error());
  std::string text;
  try {
    // Serializing throws on a string that is not valid UTF-8; it happens before the file is
    // touched, so the earlier document survives.
    text = prefs.dump(2);
  } catch (const Json::exception& dump_error) {
    auto reason = codec::error_text(dump_error);
    log.error("Failed to serialize checklist prefs: {}", reason);
    return std::unexpected(AppError::json(reason));
  }
  // Never write what could not be read back.
  if (text.size() > kMaxFileBytes) {
    // The limit is inclusive: 16777216 bytes are still written, one more is refused.
    auto reason = fmt::format("the checklist is too large to keep: {}, more than {}",
                              files::size_text(text.size()), files::size_text(kMaxFileBytes));
    log.error("Failed to write checklist prefs to {}: {}", path->string(), reason);
    return std::unexpected(AppError::general(reason));
  }
  auto written = files::write_whole_file(*path, text);
  if (!written) {
    log.error("Failed to write checklist prefs to {}: {}", path->string(), written.error());
    return std::unexpected(AppError::io(written.error()));
  }
  return Unit{};
}

}  // namespace zyphor::modules::checklist
