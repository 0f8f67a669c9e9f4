#include "modules/settings.hpp"

#include <algorithm>
#include <optional>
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

std::string to_toml(const AppSettings& settings, const ReminderSettings& reminders) {
  // Written by hand because toml++ orders a table's keys alphabetically, and
  // the file keeps the order users see on the pages.
  toml::array muted;
  for (const auto& id : reminders.muted_timers) muted.push_back(id);
  std::ostringstream muted_text;
  muted_text << toml::toml_formatter{muted, toml::format_flags::none};
  return fmt::format(
      "[cache]\n"
      "clear_cache = {}\n"
      "cache_size_limit_mb = {}\n"
      "offline_save_face_codes = {}\n"
      "\n"
      "[general]\n"
      "dense_mode = {}\n"
      "graphics_acceleration = \"{}\"\n"
      "keep_running = {}\n"
      "start_at_login = {}\n"
      "\n"
      "[notifications]\n"
      "minutes_before = {}\n"
      "muted_timers = {}\n",
      settings.cache.clear_cache, settings.cache.cache_size_limit_mb,
      settings.cache.offline_save_face_codes, settings.general.dense_mode,
      settings.general.graphics_acceleration, settings.general.keep_running,
      settings.general.start_at_login, reminders.minutes_before, muted_text.str());
}

namespace {

std::expected<toml::table, std::string> parse(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    const auto& where = error.source().begin;
    return std::unexpected(
        fmt::format("{} at line {} column {}", error.description(), where.line, where.column));
  }
}

}  // namespace

Decoded<AppSettings> from_toml(std::string_view text) {
  auto table = parse(text);
  if (!table) return std::unexpected(table.error());
  auto settings = decode<AppSettings>(to_json(*table));
  if (!settings) return settings;
  if (auto checked = check_settings(*settings); !checked) return std::unexpected(checked.error());
  return settings;
}

std::expected<void, std::string> check_settings(const AppSettings& settings) {
  const std::string& graphics = settings.general.graphics_acceleration;
  if (graphics != kGraphicsAutomatic && graphics != kGraphicsOff) {
    return std::unexpected(
        fmt::format("general.graphics_acceleration must be \"automatic\" or \"off\", not \"{}\"",
                    graphics.substr(0, 64)));
  }
  return {};
}

std::expected<void, std::string> check_reminders(const ReminderSettings& reminders) {
  if (std::ranges::find(kReminderLeadMinutes, reminders.minutes_before) ==
      kReminderLeadMinutes.end()) {
    return std::unexpected(
        fmt::format("minutes_before must be 0, 5, 10, 15 or 30, not {}", reminders.minutes_before));
  }
  if (reminders.muted_timers.size() > kMaxMutedTimers) {
    return std::unexpected(fmt::format("muted_timers holds more than {} timers", kMaxMutedTimers));
  }
  for (const auto& id : reminders.muted_timers) {
    if (id.empty() || id.size() > kMaxTimerIdBytes) {
      return std::unexpected(
          fmt::format("a timer ID in muted_timers must be 1 to {} bytes long", kMaxTimerIdBytes));
    }
  }
  return {};
}

Decoded<ReminderSettings> reminders_from_toml(std::string_view text) {
  auto table = parse(text);
  if (!table) return std::unexpected(table.error());
  const toml::node* section = table->get("notifications");
  if (section == nullptr) return ReminderSettings{};
  auto reminders = decode<ReminderSettings>(to_json(*section));
  if (!reminders) return std::unexpected("notifications: " + reminders.error());
  if (auto checked = check_reminders(*reminders); !checked) {
    return std::unexpected("notifications: " + checked.error());
  }
  return reminders;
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
    AppSettings defaults{};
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

AppSettings peek_settings(const Paths& paths) {
  const auto& dir = paths.app_data_dir();
  if (!dir) return {};
  const fs::path path = *dir / kFileName;
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return {};
  auto text = files::read_text_file(path);
  if (!text) {
    log.warn("Failed to read settings from {}: {}", path.string(), text.error());
    return {};
  }
  auto settings = from_toml(*text);
  if (!settings) {
    log.warn("Failed to parse settings, using defaults: {}", settings.error());
    return {};
  }
  return *settings;
}

namespace {

// What the file holds now, for an update that rewrites one part of it and
// keeps the other; nothing when there is no file yet.
Result<std::optional<std::string>> current_text(const fs::path& path) {
  std::error_code error;
  if (!fs::exists(path, error)) return std::optional<std::string>{};
  auto text = files::read_text_file(path);
  if (!text) {
    log.error("Failed to read settings from {}: {}", path.string(), text.error());
    return std::unexpected(AppError::io(text.error()));
  }
  return std::optional<std::string>(std::move(*text));
}

Result<Unit> write_settings(const fs::path& path, const AppSettings& settings,
                            const ReminderSettings& reminders) {
  auto written = files::write_whole_file(path, to_toml(settings, reminders));
  if (!written) {
    log.error("Failed to write settings to {}: {}", path.string(), written.error());
    return std::unexpected(AppError::io(written.error()));
  }
  return Unit{};
}

}  // namespace

Result<Unit> save_settings(const Paths& paths, const AppSettings& settings) {
  if (auto checked = check_settings(settings); !checked) {
    return std::unexpected(AppError::general(checked.error()));
  }
  auto path = settings_path(paths);
  if (!path) return std::unexpected(path.error());
  // The reminders stay as they are; a file that cannot be read or parsed is
  // replaced whole, as before there were reminders.
  ReminderSettings reminders;
  if (auto text = current_text(*path); text && *text) {
    reminders = reminders_from_toml(**text).value_or(ReminderSettings{});
  }
  return write_settings(*path, settings, reminders);
}

Result<ReminderSettings> load_reminders(const Paths& paths) {
  auto path = settings_path(paths);
  if (!path) return std::unexpected(path.error());
  auto text = current_text(*path);
  if (!text) return std::unexpected(text.error());
  if (!*text) return ReminderSettings{};
  auto reminders = reminders_from_toml(**text);
  if (!reminders) {
    log.warn("Failed to parse the reminders, using defaults: {}", reminders.error());
    return ReminderSettings{};
  }
  return *reminders;
}

Result<Unit> save_reminders(const Paths& paths, const ReminderSettings& reminders) {
  if (auto checked = check_reminders(reminders); !checked) {
    return std::unexpected(AppError::general(checked.error()));
  }
  auto path = settings_path(paths);
  if (!path) return std::unexpected(path.error());
  auto text = current_text(*path);
  if (!text) return std::unexpected(text.error());
  // The Settings page's tables stay as they are; a file that cannot be
  // parsed reads as the defaults, as it does on the Settings page.
  AppSettings settings;
  if (*text) settings = from_toml(**text).value_or(AppSettings{});
  return write_settings(*path, settings, reminders);
}

}  // namespace zyphor::modules::settings
