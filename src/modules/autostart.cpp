/*
 * Turns start at login on or off by writing or deleting one desktop entry in the user's autostart
 * folder. The entry's text is built from the program's path, which is checked and escaped first,
 * because a desktop entry is line-based and gives some characters a meaning of their own. Failures
 * in writing or removing the entry are logged here and also returned to the caller.
 */
#include "modules/autostart.hpp"

#include <system_error>

#include <fmt/format.h>

#include "core/files.hpp"
#include "core/logging.hpp"

namespace zyphor::modules::autostart {
namespace {

namespace fs = std::filesystem;

constexpr logging::Log log{"Zyphor_lib::modules::autostart"};

// One argument of an Exec key: quoted, with the characters a desktop entry
// reserves inside quotes escaped, then the backslashes of that
// escaping escaped again as the value is a string, and "%" doubled so it is
// not read as a field code.
std::expected<std::string, std::string> exec_argument(const std::string& argument) {
  std::string out = "\"";
  for (const char c : argument) {
    // A line break would end the Exec line and let the rest of the path be read as further keys.
    // The cast keeps bytes from 0x80 up, which are parts of UTF-8 characters, from comparing as
    // negative.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return std::unexpected("the program's path holds a control character");
    }
    switch (c) {
      case '"':
      case '`':
      case '$':
        // The literal is two backslashes in the file: reading the value as a string leaves one,
        // and that one escapes the character inside the quotes. So /opt/a$b 5% is written as
        // "/opt/a\\$b 5%%", and a single backslash becomes four.
        out += "\\\\";
        out += c;
        break;
      case '\\':
        out += "\\\\\\\\";
        break;
      case '%':
        out += "%%";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

}  // namespace

Result<fs::path> entry_path(const Paths& paths) {
  const auto& config = paths.config_dir();
  if (!config) return std::unexpected(AppError::io(config.error()));
  // config_dir is the program's own folder, so its parent is the shared one: ~/.config/zyphor
  // leads to ~/.config/autostart.
  return config->parent_path() / "autostart" / std::string(kEntryName);
}

std::expected<std::string, std::string> entry_text(const fs::path& program) {
  auto exec = exec_argument(program.string());
  if (!exec) return std::unexpected(exec.error());
  if (!files::is_valid_utf8(program.string())) {
    return std::unexpected("the program's path is not UTF-8");
  }
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Vexra Toolkit\n"
      "Comment=Starts Vexra Toolkit in the tray, for its timer reminders\n"
      "Exec={} {}\n"
      "Icon=zyphor\n"
      "Terminal=false\n"
      "Categories=Game;\n"
      "X-GNOME-Autostart-enabled=true\n",
      *exec, kHiddenSwitch);
}

Result<Unit> set_start_at_login(const Paths& paths, bool on, const fs::path& program) {
  auto path = entry_path(paths);
  if (!path) return std::unexpected(path.error());
  std::error_code error;
  if (!on) {
    // remove sets no error for a file that does not exist, so switching off twice succeeds.
    fs::remove(*path, error);
    if (error) {
      log.error("Failed to remove the login entry {}: {}", path->string(),
                files::os_error_text(error));
      return std::unexpected(AppError::io(files::os_error_text(error)));
    }
    return Unit{};
  }
  // The text comes before any change on disk, so a path that cannot be written as an entry leaves
  // no empty folder behind and keeps an existing entry as it was.
  auto text = entry_text(program);
  if (!text) {
    log.error("Failed to write the login entry: {}", text.error());
    return std::unexpected(AppError::general("Start at login is unavailable: " + text.error()));
  }
  fs::create_directories(path->parent_path(), error);
  if (error) {
    log.error("Failed to create {}: {}", path->parent_path().string(), files::os_error_text(error));
    return std::unexpected(AppError::io(files::os_error_text(error)));
  }
  auto written = files::write_whole_file(*path, *text);
  if (!written) {
    log.error("Failed to write the login entry {}: {}", path->string(), written.error());
    return std::unexpected(AppError::io(written.error()));
  }
  return Unit{};
}

fs::path running_program() {
  std::error_code error;
  auto program = fs::read_symlink("/proc/self/exe", error);
  // The bare name leaves it to the desktop to find the program through PATH.
  return error ? fs::path("zyphor") : program;
}

}  // namespace zyphor::modules::autostart
