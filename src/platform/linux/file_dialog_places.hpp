#pragma once

// Where a file dialog opens and how large it is. A share card is a picture,
// so its dialog starts in the user's Pictures folder; a favorites backup is a
// document. Each kind then returns to the folder last chosen for it, and the
// dialog is sized to fit inside the program's window, not to GTK's last
// remembered size.

#include <filesystem>
#include <map>
#include <optional>

#include "platform/services.hpp"

namespace zyphor::platform::linux_desktop {

enum class DialogPlace { Pictures, Documents };

// Pictures when every extension of the filters is a picture's (and there is
// at least one), else Documents.
DialogPlace place_for(const FileDialogOptions& options);

// The folder a dialog opens in: the folder of the proposed path when it has
// one, else the folder last chosen for the same kind, else the user's folder
// for that kind (XDG), else the home folder. A folder that is no longer there
// is skipped.
std::filesystem::path start_folder(const FileDialogOptions& options,
                                   const std::map<DialogPlace, std::filesystem::path>& last_used,
                                   const std::optional<std::filesystem::path>& pictures,
                                   const std::optional<std::filesystem::path>& documents,
                                   const std::filesystem::path& home);

struct DialogSize {
  int width;
  int height;
  bool operator==(const DialogSize&) const = default;
};

// A dialog that fits inside a parent window of the given size, with a margin
// round it, and no larger than is useful.
DialogSize dialog_size_within(DialogSize parent);

}  // namespace zyphor::platform::linux_desktop
