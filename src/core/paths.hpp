#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace zyphor {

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

}  // namespace zyphor
