#include "modules/settings.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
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

namespace {

// Written by hand because toml++ orders a table's keys alphabetically, and
// the file keeps the order users see on the pages.
std::string settings_tables(const AppSettings& settings) {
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
      "start_at_login = {}\n",
      settings.cache.clear_cache, settings.cache.cache_size_limit_mb,
      settings.cache.offline_save_face_codes, settings.general.dense_mode,
      settings.general.graphics_acceleration, settings.general.keep_running,
      settings.general.start_at_login);
}

std::string reminders_table(const ReminderSettings& reminders) {
  toml::array muted;
  for (const auto& id : reminders.muted_timers) muted.push_back(id);
  std::ostringstream muted_text;
  muted_text << toml::toml_formatter{muted, toml::format_flags::none};
  return fmt::format(
      "[notifications]\n"
      "minutes_before = {}\n"
      "muted_timers = {}\n",
      reminders.minutes_before, muted_text.str());
}

// The tables each page owns; a save rewrites its own and no other.
constexpr std::array<std::string_view, 2> kSettingsTables{"cache", "general"};
constexpr std::array<std::string_view, 1> kRemindersTables{"notifications"};

}  // namespace

std::string to_toml(const AppSettings& settings, const ReminderSettings& reminders) {
  return settings_tables(settings) + "\n" + reminders_table(reminders);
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

Decoded<AppSettings> decode_settings(const toml::table& table) {
  auto settings = decode<AppSettings>(to_json(table));
  if (!settings) return settings;
  if (auto checked = check_settings(*settings); !checked) return std::unexpected(checked.error());
  return settings;
}

Decoded<ReminderSettings> decode_reminders(const toml::table& table) {
  const toml::node* section = table.get("notifications");
  if (section == nullptr) return ReminderSettings{};
  auto reminders = decode<ReminderSettings>(to_json(*section));
  if (!reminders) return std::unexpected("notifications: " + reminders.error());
  if (auto checked = check_reminders(*reminders); !checked) {
    return std::unexpected("notifications: " + checked.error());
  }
  return reminders;
}

}  // namespace

Decoded<AppSettings> from_toml(std::string_view text) {
  auto table = parse(text);
  if (!table) return std::unexpected(table.error());
  return decode_settings(*table);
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
  return decode_reminders(*table);
}

namespace {

bool is_blank_or_comment(std::string_view line) {
  const auto start = line.find_first_not_of(" \t\r\n");
  return start == std::string_view::npos || line[start] == '#';
}

bool is_header_line(std::string_view line) {
  const auto start = line.find_first_not_of(" \t");
  return start != std::string_view::npos && line[start] == '[';
}

// Notes the line of every table header ("[name]", "[name.sub]",
// "[[name]]") under one top-level table. The parser tells where each table
// began; tables made by dotted keys or written inline begin elsewhere than
// at a header and are part of the section around them.
void note_headers(const toml::node& node, const std::string& owner,
                  const std::vector<std::string_view>& lines,
                  std::map<std::size_t, std::string>& owners) {
  if (const auto* table = node.as_table()) {
    if (table->is_inline()) return;
    const std::size_t line = table->source().begin.line;
    if (line >= 1 && line <= lines.size() && is_header_line(lines[line - 1])) {
      owners.emplace(line - 1, owner);
    }
    for (const auto& [key, child] : *table) note_headers(child, owner, lines, owners);
  } else if (const auto* array = node.as_array(); array && array->is_array_of_tables()) {
    for (const auto& element : *array) note_headers(element, owner, lines, owners);
  }
}

toml::table without(toml::table table, std::span<const std::string_view> names, bool keep) {
  std::vector<std::string> gone;
  for (const auto& [key, value] : table) {
    const bool named = std::ranges::find(names, key.str()) != names.end();
    if (named != keep) gone.emplace_back(key.str());
  }
  for (const auto& key : gone) table.erase(key);
  return table;
}

}  // namespace

std::expected<std::string, std::string> replace_tables(std::string_view document,
                                                       std::span<const std::string_view> names,
                                                       std::string_view tables) {
  auto before = parse(document);
  if (!before) return std::unexpected(before.error());
  auto wanted = parse(tables);
  if (!wanted) return std::unexpected(wanted.error());

  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < document.size();) {
    const auto end = document.find('\n', at);
    const std::size_t next = end == std::string_view::npos ? document.size() : end + 1;
    lines.push_back(document.substr(at, next - at));
    at = next;
  }
  std::map<std::size_t, std::string> owners;  // header line (from 0) -> its top-level table
  for (const auto& [key, node] : *before) note_headers(node, std::string(key.str()), lines, owners);
  auto owned = [&](std::size_t line) {
    auto found = owners.find(line);
    return found != owners.end() && std::ranges::find(names, found->second) != names.end();
  };

  std::string out;
  out.reserve(document.size() + tables.size());
  bool placed = false;
  bool gap_due = false;  // a blank line between the new tables and what follows
  for (std::size_t i = 0; i < lines.size();) {
    if (!owned(i)) {
      if (gap_due && lines[i].find_first_not_of(" \t\r\n") != std::string_view::npos) {
        out.push_back('\n');
      }
      gap_due = false;
      out.append(lines[i++]);
      continue;
    }
    // The section runs to the next header. The comments and blank lines just
    // before another table's header belong to that table, and stay.
    auto next = owners.upper_bound(i);
    std::size_t end = next == owners.end() ? lines.size() : next->first;
    if (next == owners.end() || !owned(next->first)) {
      while (end > i + 1 && is_blank_or_comment(lines[end - 1])) --end;
    }
    if (!placed) {
      if (!out.empty() && !out.ends_with('\n')) out.push_back('\n');
      out.append(tables);
      placed = true;
      gap_due = true;
    }
    i = end;
  }
  if (!placed) {
    if (!out.empty() && !out.ends_with('\n')) out.push_back('\n');
    if (!out.empty() && !out.ends_with("\n\n")) out.push_back('\n');
    out.append(tables);
  }

  // Kept only when it says what was meant: the other tables as they were and
  // these as written. Dotted keys of these tables outside their sections can
  // defeat the splice; the file is then written from its values instead, the
  // other tables' comments and key order aside.
  if (auto after = parse(out); after &&
                               without(*after, names, false) == without(*before, names, false) &&
                               without(*after, names, true) == *wanted) {
    return out;
  }
  std::ostringstream rebuilt;
  rebuilt << toml::toml_formatter{without(*before, names, false)};
  std::string text = rebuilt.str();
  if (!text.empty()) text += "\n\n";
  return text + std::string(tables);
}

Result<fs::path> settings_path(const Paths& paths) {
  auto dir = store_data_dir(paths, log, " for settings");
  if (!dir) return std::unexpected(dir.error());
  std::error_code error;
  fs::create_directories(*dir, error);
  if (error) {
    auto reason = files::os_error_text(error);
    log.error("Failed to create settings directory {}: {}", dir->string(), reason);
    return std::unexpected(AppError::io(reason));
  }
  return *dir / kFileName;
}

namespace {

// Every rewrite reads the file, changes its own tables and writes it back;
// two at once would lose one of them. Reads that may create the file hold it
// too, so the defaults never land over a save.
std::mutex file_mutex;

// What a reader finds at the file: its text, nothing at all, or a file whose
// contents cannot be used (too large, not text): `failure` says which.
struct Found {
  std::optional<std::string> text;
  std::optional<files::ReadFailure> failure;
};

Result<Found> find_file(const fs::path& path) {
  std::error_code error;
  if (!fs::exists(path, error)) return Found{};
  auto text = files::read_text_file(path, kMaxFileBytes);
  if (text) return Found{.text = std::move(*text)};
  if (text.error().kind == files::ReadFailure::Kind::Unreachable) {
    log.error("Failed to read settings from {}: {}", path.string(), text.error().text);
    return std::unexpected(AppError::io(text.error().text));
  }
  return Found{.failure = std::move(text.error())};
}

// `saving` says what replaces the file on the page that shows the note.
std::string too_large_note(const files::ReadFailure& failure, std::string_view saving) {
  return fmt::format("{}. The defaults are shown; {} replaces the whole file.", failure.text,
                     saving);
}

Result<Unit> write_file(const fs::path& path, const std::string& text) {
  auto written = files::write_whole_file(path, text);
  if (!written) {
    log.error("Failed to write settings to {}: {}", path.string(), written.error());
    return std::unexpected(AppError::io(written.error()));
  }
  return Unit{};
}

// Rewrites the tables `names` with `tables`. A file that is not there yet,
// or whose contents cannot be used, is written whole as `whole`.
Result<Unit> save_tables(const fs::path& path, std::span<const std::string_view> names,
                         const std::string& tables, const std::string& whole) {
  std::lock_guard lock(file_mutex);
  auto found = find_file(path);
  if (!found) return std::unexpected(found.error());
  if (found->failure) {
    log.warn("Replacing {}: {}", path.string(), found->failure->text);
    return write_file(path, whole);
  }
  if (!found->text) return write_file(path, whole);
  auto replaced = replace_tables(*found->text, names, tables);
  if (!replaced) {
    log.warn("Replacing {}: it is not TOML: {}", path.string(), replaced.error());
    return write_file(path, whole);
  }
  return write_file(path, *replaced);
}

// How a page reads its part of the file: the part decoded, or the defaults
// with a note for the page when the file cannot be used. A broken file
// stays as it is until the next save replaces it. Null when there is no
// file yet.
struct PagePart {
  std::string_view logged;  // "settings", "the reminders"
  std::string_view noted;   // "settings", "reminders"
  std::string_view saving;  // what replaces the file: "saving", ...
};

template <class Settings>
Result<std::optional<std::pair<Settings, std::string>>> read_page_part(
    const fs::path& path, const PagePart& part, Decoded<Settings> (*decode)(const toml::table&)) {
  using Shown = std::optional<std::pair<Settings, std::string>>;
  auto found = find_file(path);
  if (!found) return std::unexpected(found.error());
  if (found->failure && found->failure->kind == files::ReadFailure::Kind::NotText) {
    log.error("Failed to read settings from {}: {}", path.string(), found->failure->text);
    return std::unexpected(AppError::io(found->failure->text));
  }
  if (found->failure) {
    log.warn("Failed to read {}, using defaults: {}", part.logged, found->failure->text);
    return Shown{{Settings{}, too_large_note(*found->failure, part.saving)}};
  }
  if (!found->text) return Shown{};
  auto table = parse(*found->text);
  if (!table) {
    log.warn("Failed to parse {}, using defaults: {}", part.logged, table.error());
    return Shown{
        {Settings{}, fmt::format("config.toml is not valid TOML ({}). The defaults are shown; {} "
                                 "replaces the whole file.",
                                 table.error(), part.saving)}};
  }
  auto decoded = decode(*table);
  if (!decoded) {
    log.warn("Failed to parse {}, using defaults: {}", part.logged, decoded.error());
    return Shown{
        {Settings{}, fmt::format("The {} in config.toml could not be read ({}). The defaults are "
                                 "shown; {} replaces them.",
                                 part.noted, decoded.error(), part.saving)}};
  }
  return Shown{{std::move(*decoded), std::string()}};
}

}  // namespace

Result<LoadedSettings> load_settings_for_page(const Paths& paths) {
  auto path = settings_path(paths);
  if (!path) return std::unexpected(path.error());
  std::lock_guard lock(file_mutex);
  auto read = read_page_part<AppSettings>(
      *path, {.logged = "settings", .noted = "settings", .saving = "saving"}, &decode_settings);
  if (!read) return std::unexpected(read.error());
  if (*read) {
    auto& [settings, unreadable] = **read;
    return LoadedSettings{settings.cache, settings.general, std::move(unreadable)};
  }
  // No file yet: the defaults are written, for the player to find and edit.
  AppSettings defaults{};
  auto written = files::write_whole_file(*path, to_toml(defaults));
  if (!written) {
    log.error("Failed to write default settings to {}: {}", path->string(), written.error());
    return std::unexpected(AppError::io(written.error()));
  }
  return LoadedSettings{defaults.cache, defaults.general, {}};
}

Result<AppSettings> load_settings(const Paths& paths) {
  auto loaded = load_settings_for_page(paths);
  if (!loaded) return std::unexpected(loaded.error());
  return loaded->settings();
}

AppSettings peek_settings(const Paths& paths) {
  const auto& dir = paths.app_data_dir();
  if (!dir) return {};
  const fs::path path = *dir / kFileName;
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return {};
  auto text = files::read_text_file(path, kMaxFileBytes);
  if (!text) {
    log.warn("Failed to read settings from {}: {}", path.string(), text.error().text);
    return {};
  }
  auto settings = from_toml(*text);
  if (!settings) {
    log.warn("Failed to parse settings, using defaults: {}", settings.error());
    return {};
  }
  return *settings;
}

Result<Unit> save_settings(const Paths& paths, const AppSettings& settings) {
  if (auto checked = check_settings(settings); !checked) {
    return std::unexpected(AppError::general(checked.error()));
  }
  auto path = settings_path(paths);
  if (!path) return std::unexpected(path.error());
  return save_tables(*path, kSettingsTables, settings_tables(settings), to_toml(settings));
}

Result<LoadedReminders> load_reminders(const Paths& paths) {
  auto path = settings_path(paths);
  if (!path) return std::unexpected(path.error());
  auto read = read_page_part<ReminderSettings>(
      *path, {.logged = "the reminders", .noted = "reminders", .saving = "changing a reminder"},
      &decode_reminders);
  if (!read) return std::unexpected(read.error());
  // No file yet: the defaults, written by the first save.
  auto [reminders, unreadable] = read->value_or(std::pair{ReminderSettings{}, std::string()});
  return LoadedReminders{reminders.minutes_before, reminders.muted_timers, std::move(unreadable)};
}

Result<Unit> save_reminders(const Paths& paths, const ReminderSettings& reminders) {
  if (auto checked = check_reminders(reminders); !checked) {
    return std::unexpected(AppError::general(checked.error()));
  }
  auto path = settings_path(paths);
  if (!path) return std::unexpected(path.error());
  return save_tables(*path, kRemindersTables, reminders_table(reminders),
                     to_toml(AppSettings{}, reminders));
}

}  // namespace zyphor::modules::settings
