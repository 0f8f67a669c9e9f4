#include "modules/settings.hpp"

#include <sstream>
#include <system_error>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "core/files.hpp"
#include "core/logging.hpp"

namespace zyphor::modules::settings {
namespace {

namespace fs = std::filesystem;

constexpr logging::Log log{"Zyphor_lib::modules::settings"};

// The TOML document as a JSON value, so the file is held to exactly the same
// rules (and described in the same words) as the command's argument.
Json to_json(const toml::node& node) {
  if (auto table = node.as_table()) {
    Json out = Json::object();
    for (const auto& [key, value] : *table) out[std::string(key.str())] = to_json(value);
    return out;
  }
  if (auto array = node.as_array()) {
    Json out = Json::array();
    for (const auto& value : *array) out.push_back(to_json(value));
    return out;
  }
  if (auto value = node.as_integer()) return value->get();
  if (auto value = node.as_floating_point()) return value->get();
  if (auto value = node.as_boolean()) return value->get();
  if (auto value = node.as_string()) return value->get();
  // Dates and times have no JSON form; their text is enough to be refused.
  std::ostringstream text;
  node.visit([&](const auto& leaf) { text << leaf; });
  return text.str();
}

}  // namespace

std::string to_toml(const AppSettings& settings) {
  // Written by hand because toml++ orders a table's keys alphabetically, and
  // the file keeps the order users see on the Settings page.
  return fmt::format(
      "[cache]\n"
      "clear_cache = {}\n"
      "cache_size_limit_mb = {}\n"
      "offline_save_face_codes = {}\n"
      "\n"
      "[general]\n"
      "dense_mode = {}\n",
      settings.cache.clear_cache, settings.cache.cache_size_limit_mb,
      settings.cache.offline_save_face_codes, settings.general.dense_mode);
}

Decoded<AppSettings> from_toml(std::string_view text) {
  toml::table table;
  try {
    table = toml::parse(text);
  } catch (const toml::parse_error& error) {
    const auto& where = error.source().begin;
    return std::unexpected(
        fmt::format("{} at line {} column {}", error.description(), where.line, where.column));
  }
  return decode<AppSettings>(to_json(table));
}

Result<fs::path> settings_path(const Paths& paths) {
  const auto& dir = paths.app_data_dir();
  if (!dir) {
    log.error("Failed to get app local data dir for settings: {}", dir.error());
    return std::unexpected(AppError::general(dir.error()));
  }
  std::error_code error;
  fs::create_directories(*dir, error);
  if (error) {
    auto reason = files::os_error_text(error);
    log.error("Failed to create settings directory {}: {}", dir->string(), reason);
    return std::unexpected(AppError::io(reason));
  }
  return *dir / kFileName;
}

Result<AppSettings> load_settings(const Paths& paths) {
  auto path = settings_path(paths);
  if (!path) return std::unexpected(path.error());

  std::error_code error;
  if (!fs::exists(*path, error)) {
    const AppSettings defaults{};
    auto written = files::write_whole_file(*path, to_toml(defaults));
    if (!written) {
      log.error("Failed to write default settings to {}: {}", path->string(), written.error());
      return std::unexpected(AppError::io(written.error()));
    }
    return defaults;
  }

  auto text = files::read_text_file(*path);
  if (!text) {
    log.error("Failed to read settings from {}: {}", path->string(), text.error());
    return std::unexpected(AppError::io(text.error()));
  }
  auto settings = from_toml(*text);
  if (!settings) {
    // A broken file reads as the defaults and stays as it is until the
    // next update replaces it.
    log.warn("Failed to parse settings, using defaults: {}", settings.error());
    return AppSettings{};
  }
  return *settings;
}

Result<Unit> save_settings(const Paths& paths, const AppSettings& settings) {
  auto path = settings_path(paths);
  if (!path) return std::unexpected(path.error());
  auto written = files::write_whole_file(*path, to_toml(settings));
  if (!written) {
    log.error("Failed to write settings to {}: {}", path->string(), written.error());
    return std::unexpected(AppError::io(written.error()));
  }
  return Unit{};
}

}  // namespace zyphor::modules::settings
