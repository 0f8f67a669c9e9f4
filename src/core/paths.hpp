#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/app_error.hpp"

namespace zyphor {

namespace logging {
class Log;
}

// The per-user folders of the program, resolved once at start from the XDG
// base-directory variables. A folder that cannot be resolved keeps the reason,
// which the stores report in their own words when they need it.
//
//   application data  $XDG_DATA_HOME/<identifier>     (default ~/.local/share)
//   logs              $XDG_STATE_HOME/<identifier>/logs (default ~/.local/state)
//   disposable caches $XDG_CACHE_HOME/<identifier>      (default ~/.cache)
//   user settings     $XDG_CONFIG_HOME/zyphor           (default ~/.config)
//   resources         ZYPHOR_RESOURCE_DIR, else found from the executable
class Paths {
 public:
  using Resolved = std::expected<std::filesystem::path, std::string>;

  static Paths from_environment();
  // For tests: everything below one folder.
  static Paths under(const std::filesystem::path& root);

  const Resolved& app_data_dir() const { return app_data_dir_; }
  const Resolved& log_dir() const { return log_dir_; }
  const Resolved& cache_dir() const { return cache_dir_; }
  // The user's own settings of the installation, such as services.toml.
  const Resolved& config_dir() const { return config_dir_; }
  const Resolved& resource_dir() const { return resource_dir_; }

  Paths with_resource_dir(Resolved dir) const {
    Paths copy = *this;
    copy.resource_dir_ = std::move(dir);
    return copy;
  }

 private:
  Resolved app_data_dir_;
  Resolved log_dir_;
  Resolved cache_dir_;
  Resolved config_dir_;
  Resolved resource_dir_;
};

// The folder of the running program file.
Paths::Resolved executable_dir();

// The application data folder, for a store that cannot go on without it.
// When it could not be resolved, logs "Failed to get app local data dir" +
// `purpose` + ": " + the reason under the store's own target, and fails
// with a General error carrying the reason.
Result<std::filesystem::path> store_data_dir(const Paths& paths, const logging::Log& log,
                                             std::string_view purpose = {});

}  // namespace zyphor
