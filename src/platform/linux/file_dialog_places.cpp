/*
 * Picks the folder and the size for a file dialog from values the caller passes in; the one
 * outside thing it looks at is whether a folder exists. The filters' extensions decide the kind of
 * dialog, and that kind then selects both the remembered folder and the usual one to try. The size
 * is worked out separately, from the parent window alone.
 */
#include "platform/linux/file_dialog_places.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace zyphor::platform::linux_desktop {
namespace {

constexpr std::array<std::string_view, 8> kPictureExtensions = {"png",  "jpg", "jpeg", "gif",
                                                                "webp", "bmp", "tif",  "tiff"};

// Extensions are compared without a leading dot and in lower case, so "PNG" matches.
bool is_picture_extension(std::string extension) {
  for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::ranges::find(kPictureExtensions, extension) != kPictureExtensions.end();
}

// With the error_code overload a failed lookup gives false instead of throwing, so a folder that
// cannot be examined is skipped like a missing one.
bool is_folder(const std::filesystem::path& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

// Room left round the dialog inside the window, and the sizes beyond which a
// larger dialog shows nothing more.
constexpr int kMargin = 48;
constexpr DialogSize kLargest{900, 640};
constexpr DialogSize kSmallest{480, 360};

}  // namespace

DialogPlace place_for(const FileDialogOptions& options) {
  // Without this flag a dialog with no extensions would pass the loop and count as Pictures.
  bool any = false;
  for (const auto& filter : options.filters) {
    for (const auto& extension : filter.extensions) {
      if (!is_picture_extension(extension)) return DialogPlace::Documents;
      any = true;
    }
  }
  return any ? DialogPlace::Pictures : DialogPlace::Documents;
}

std::filesystem::path start_folder(const FileDialogOptions& options,
                                   const std::map<DialogPlace, std::filesystem::path>& last_used,
                                   const std::optional<std::filesystem::path>& pictures,
                                   const std::optional<std::filesystem::path>& documents,
                                   const std::filesystem::path& home) {
  const std::filesystem::path proposed(options.default_path);
  // A bare file name such as "card.png" has no parent path, so it falls through to the remembered
  // folder.
  if (proposed.has_parent_path() && is_folder(proposed.parent_path())) {
    return proposed.parent_path();
  }
  const DialogPlace place = place_for(options);
  if (auto last = last_used.find(place); last != last_used.end() && is_folder(last->second)) {
    return last->second;
  }
  const auto& usual = place == DialogPlace::Pictures ? pictures : documents;
  if (usual && is_folder(*usual)) return *usual;
  return home;
}

DialogSize dialog_size_within(DialogSize parent) {
  // A parent of 1000 by 700 leaves 904 by 604, which is clamped to 900 by 604. Below 576 wide or
  // 456 high the smallest size holds and the margin gives way.
  return {std::clamp(parent.width - 2 * kMargin, kSmallest.width, kLargest.width),
          std::clamp(parent.height - 2 * kMargin, kSmallest.height, kLargest.height)};
}

}  // namespace zyphor::platform::linux_desktop
