#pragma once

#include <filesystem>
#include <string>

#include "core/app_error.hpp"
#include "core/paths.hpp"

// "Start at login": an XDG autostart entry that starts the program hidden in
// the tray when the player logs in. It names the program that wrote it (the
// installed one, or the build tree's during development).
namespace zyphor::modules::autostart {

inline constexpr std::string_view kEntryName = "com.talwick.vexra_face_converter.desktop";
inline constexpr std::string_view kHiddenSwitch = "--hidden";

// $XDG_CONFIG_HOME/autostart/<entry name>.
Result<std::filesystem::path> entry_path(const Paths& paths);

// The entry's text for `program`; the failure's text when the path cannot be
// written in a desktop entry (a line break or another control character).
std::expected<std::string, std::string> entry_text(const std::filesystem::path& program);

// Writes the entry for `program` when `on`, removes it otherwise (nothing to
// remove is no failure).
Result<Unit> set_start_at_login(const Paths& paths, bool on, const std::filesystem::path& program);

// This process's executable.
std::filesystem::path running_program();

}  // namespace zyphor::modules::autostart
