#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "core/codec.hpp"
#include "core/paths.hpp"

// The user's settings in "config.toml" in the application data folder. There
// is no copy in memory: every read goes to the file, every update rewrites it.
namespace zyphor::modules::settings {

struct CacheSettings {
  bool clear_cache = false;
  std::uint32_t cache_size_limit_mb = 500;
  bool offline_save_face_codes = false;
  bool operator==(const CacheSettings&) const = default;
};

// How the window draws: "automatic" lets the program use the graphics card
// when the machine has one, "off" always draws in software (for a driver that
// misbehaves). Read once when the program starts.
inline constexpr std::string_view kGraphicsAutomatic = "automatic";
inline constexpr std::string_view kGraphicsOff = "off";

struct GeneralSettings {
  bool dense_mode = false;
  std::string graphics_acceleration{kGraphicsAutomatic};
  // Closing the window leaves the program in the tray, reminders and all
  // (only where the desktop has a tray).
  bool keep_running = false;
  // The program starts hidden in the tray when the player logs in.
  bool start_at_login = false;
  bool operator==(const GeneralSettings&) const = default;
};

struct AppSettings {
  CacheSettings cache;
  GeneralSettings general;
  bool operator==(const AppSettings&) const = default;
};

// The Timers page's reminders, kept in the same file in a table of their own
// that the Settings page never touches: how many minutes before a start they
// come, and the timers whose bell is off.
struct ReminderSettings {
  std::uint32_t minutes_before = 0;
  std::vector<std::string> muted_timers;
  bool operator==(const ReminderSettings&) const = default;
};

// The lead times a player can choose.
inline constexpr std::array<std::uint32_t, 5> kReminderLeadMinutes{0, 5, 10, 15, 30};
// Bounds on the muted list, far above the page's catalogue.
inline constexpr std::size_t kMaxMutedTimers = 256;
inline constexpr std::size_t kMaxTimerIdBytes = 128;

inline constexpr std::string_view kFileName = "config.toml";
// The most of the file that is read: it holds a few dozen short lines.
inline constexpr std::uint64_t kMaxFileBytes = 1024 * 1024;

// The Settings page's tables as the page is shown them: the file's values,
// or the defaults and, in `unreadable`, why the file's could not be used and
// what saving will do about it.
struct LoadedSettings {
  CacheSettings cache;
  GeneralSettings general;
  std::string unreadable;
  AppSettings settings() const { return {cache, general}; }
};

// The same for the Timers page's reminders.
struct LoadedReminders {
  std::uint32_t minutes_before = 0;
  std::vector<std::string> muted_timers;
  std::string unreadable;
  ReminderSettings reminders() const { return {minutes_before, muted_timers}; }
};

// The file's text: the cache table, then the general table, then the
// notifications table, the keys in declaration order. `settings` holds values
// that check_settings accepts.
std::string to_toml(const AppSettings& settings, const ReminderSettings& reminders = {});
// Reads any valid TOML with both tables and all four keys (a file without
// graphics_acceleration, written by an older version, means "automatic"); the
// text of the failure otherwise.
Decoded<AppSettings> from_toml(std::string_view text);
// The text of the failure when the settings cannot be kept as they are.
std::expected<void, std::string> check_settings(const AppSettings& settings);
// Reads the notifications table; a file without one (written by an older
// version) holds the defaults. The text of the failure when it is malformed.
Decoded<ReminderSettings> reminders_from_toml(std::string_view text);
// The text of the failure when the reminders cannot be kept as they are.
std::expected<void, std::string> check_reminders(const ReminderSettings& reminders);

// The TOML document `document` with its top-level tables `names` (each with
// its sub-tables) replaced by `tables`, the new text of those tables. Every
// other line stays as it was, comments included; the new text takes the
// place of the first table it replaces, or goes at the end. Fails with the
// parser's text when `document` is not TOML.
std::expected<std::string, std::string> replace_tables(std::string_view document,
                                                       std::span<const std::string_view> names,
                                                       std::string_view tables);

Result<std::filesystem::path> settings_path(const Paths& paths);
Result<AppSettings> load_settings(const Paths& paths);
// What the Settings page shows: as load_settings, with the reason when the
// file's values could not be used.
Result<LoadedSettings> load_settings_for_page(const Paths& paths);
// The settings as the file holds them, without creating or writing anything:
// the defaults when there is no file or it cannot be read or parsed. For the
// start of the program, before any page asks.
AppSettings peek_settings(const Paths& paths);
// Rewrites the Settings page's tables, keeping the rest of the file as it
// is. A file that cannot be parsed (or is too large to read) is replaced.
Result<Unit> save_settings(const Paths& paths, const AppSettings& settings);
// The reminders as the file holds them; the defaults, with the reason, when
// the file is too large or they cannot be parsed (one warning in the log).
Result<LoadedReminders> load_reminders(const Paths& paths);
// Rewrites the notifications table, keeping the rest of the file as it is.
Result<Unit> save_reminders(const Paths& paths, const ReminderSettings& reminders);

}  // namespace zyphor::modules::settings

namespace zyphor {

template <>
struct Schema<modules::settings::CacheSettings> {
  using T = modules::settings::CacheSettings;
  static constexpr std::string_view name = "CacheSettings";
  static constexpr auto fields = std::tuple{
      field("clear_cache", &T::clear_cache),
      field("cache_size_limit_mb", &T::cache_size_limit_mb),
      field("offline_save_face_codes", &T::offline_save_face_codes),
  };
};

template <>
struct Schema<modules::settings::GeneralSettings> {
  using T = modules::settings::GeneralSettings;
  static constexpr std::string_view name = "GeneralSettings";
  static constexpr auto fields = std::tuple{
      field("dense_mode", &T::dense_mode),
      optional_field("graphics_acceleration", &T::graphics_acceleration),
      optional_field("keep_running", &T::keep_running),
      optional_field("start_at_login", &T::start_at_login),
  };
};

template <>
struct Schema<modules::settings::ReminderSettings> {
  using T = modules::settings::ReminderSettings;
  static constexpr std::string_view name = "ReminderSettings";
  static constexpr auto fields = std::tuple{
      field("minutes_before", &T::minutes_before),
      field("muted_timers", &T::muted_timers),
  };
};

template <>
struct Schema<modules::settings::LoadedSettings> {
  using T = modules::settings::LoadedSettings;
  static constexpr std::string_view name = "LoadedSettings";
  static constexpr auto fields = std::tuple{
      field("cache", &T::cache),
      field("general", &T::general),
      added_field("unreadable", &T::unreadable),
  };
};

template <>
struct Schema<modules::settings::LoadedReminders> {
  using T = modules::settings::LoadedReminders;
  static constexpr std::string_view name = "LoadedReminders";
  static constexpr auto fields = std::tuple{
      field("minutes_before", &T::minutes_before),
      field("muted_timers", &T::muted_timers),
      added_field("unreadable", &T::unreadable),
  };
};

template <>
struct Schema<modules::settings::AppSettings> {
  using T = modules::settings::AppSettings;
  static constexpr std::string_view name = "AppSettings";
  static constexpr auto fields = std::tuple{
      field("cache", &T::cache),
      field("general", &T::general),
  };
};

}  // namespace zyphor
