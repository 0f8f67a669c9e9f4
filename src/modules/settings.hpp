#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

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

struct GeneralSettings {
  bool dense_mode = false;
  bool operator==(const GeneralSettings&) const = default;
};

struct AppSettings {
  CacheSettings cache;
  GeneralSettings general;
  bool operator==(const AppSettings&) const = default;
};

inline constexpr std::string_view kFileName = "config.toml";

// The file's text for `settings`: the cache table, then the general table,
// the keys in declaration order.
std::string to_toml(const AppSettings& settings);
// Reads any valid TOML with both tables and all four keys; the text of the
// failure otherwise.
Decoded<AppSettings> from_toml(std::string_view text);

Result<std::filesystem::path> settings_path(const Paths& paths);
Result<AppSettings> load_settings(const Paths& paths);
Result<Unit> save_settings(const Paths& paths, const AppSettings& settings);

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
  static constexpr auto fields = std::tuple{field("dense_mode", &T::dense_mode)};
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
