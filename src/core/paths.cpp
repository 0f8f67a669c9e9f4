#include "core/paths.hpp"

#include <unistd.h>
#include <cstdlib>
#include <system_error>

#include "core/identity.hpp"
#include "core/logging.hpp"

namespace zyphor {
namespace {

namespace fs = std::filesystem;

// The user's settings folder is named after the command, as the user types
// it to start the program, not after the identifier of the data folders.
constexpr const char* kConfigFolder = "zyphor";

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string{} : std::string{value};
}

// An XDG variable counts only when it holds an absolute path; otherwise the
// default below $HOME applies.
Paths::Resolved base_dir(const char* variable, const char* home_relative) {
  std::string value = env(variable);
  if (!value.empty() && fs::path(value).is_absolute()) return fs::path(value);
  std::string home = env("HOME");
  if (home.empty() || !fs::path(home).is_absolute()) {
    return std::unexpected(std::string("cannot locate the user's folders: neither ") + variable +
                           " nor HOME is set to an absolute path");
  }
  return fs::path(home) / home_relative;
}

}  // namespace

Paths::Resolved executable_dir() {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("cannot locate the program file: " + error.message());
  return exe.parent_path();
}

namespace {

// Installed, the resources sit in ../share/zyphor beside bin/; in the build
// tree they are copied next to the executable.
Paths::Resolved find_resource_dir() {
  std::string override_dir = env("ZYPHOR_RESOURCE_DIR");
  if (!override_dir.empty()) return fs::absolute(override_dir);
  auto exe_dir = executable_dir();
  if (!exe_dir) return exe_dir;
  fs::path installed = exe_dir->parent_path() / "share" / "zyphor";
  std::error_code error;
  if (fs::is_directory(installed / "resources", error)) return installed;
  return *exe_dir;
}

}  // namespace

Paths Paths::from_environment() {
  Paths paths;
  const std::string id{identity::kIdentifier};
  auto data = base_dir("XDG_DATA_HOME", ".local/share");
  paths.app_data_dir_ = data ? Resolved(*data / id) : data;
  auto state = base_dir("XDG_STATE_HOME", ".local/state");
  paths.log_dir_ = state ? Resolved(*state / id / "logs") : state;
  auto cache = base_dir("XDG_CACHE_HOME", ".cache");
  paths.cache_dir_ = cache ? Resolved(*cache / id) : cache;
  auto config = base_dir("XDG_CONFIG_HOME", ".config");
  paths.config_dir_ = config ? Resolved(*config / kConfigFolder) : config;
  paths.resource_dir_ = find_resource_dir();
  return paths;
}

Paths Paths::under(const std::filesystem::path& root) {
  Paths paths;
  const std::string id{identity::kIdentifier};
  paths.app_data_dir_ = root / "data" / id;
  paths.log_dir_ = root / "state" / id / "logs";
  paths.cache_dir_ = root / "cache" / id;
  paths.config_dir_ = root / "config" / kConfigFolder;
  paths.resource_dir_ = root / "resources-root";
  return paths;
}

Result<std::filesystem::path> store_data_dir(const Paths& paths, const logging::Log& log,
                                             std::string_view purpose) {
  const auto& dir = paths.app_data_dir();
  if (!dir) {
    log.error("Failed to get app local data dir{}: {}", purpose, dir.error());
    return std::unexpected(AppError::general(dir.error()));
  }
  return *dir;
}

}  // namespace zyphor
