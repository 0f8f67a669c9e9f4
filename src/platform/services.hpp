#pragma once

// The desktop services the native side uses, behind small interfaces so the
// commands never see a toolkit. platform/linux implements them with GTK and
// libnotify; tests hand in their own.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyphor::platform {

// Width × height pixels, four bytes each (R, G, B, A), rows top to bottom.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

using Outcome = std::expected<void, std::string>;

// What the clipboard holds, as the program reads it: a picture when there is
// one, else a text, else nothing. The picture is the file its owner handed
// over (PNG, JPEG, ...), not yet decoded: its header is checked before any
// pixel is, and never on the window's thread.
struct ClipboardContent {
  std::optional<std::string> picture;
  std::optional<std::string> text;
};

// The largest picture and text the program takes from the clipboard: a
// screenshot of an 8K screen, and far more than any code a player pastes.
// A picture file larger than any such screenshot's is refused unread.
inline constexpr std::uint64_t kMaxClipboardPixels = 7680ULL * 4320;
inline constexpr std::size_t kMaxClipboardPictureBytes = 4 * kMaxClipboardPixels;
inline constexpr std::size_t kMaxClipboardTextBytes = 64 * 1024;

// How a picture or a text on the clipboard larger than the above is refused.
inline constexpr std::string_view kClipboardPictureTooLarge =
    "the picture on the clipboard is too large";
inline constexpr std::string_view kClipboardTextTooLong =
    "the text on the clipboard is longer than 65536 bytes";
static_assert(kMaxClipboardTextBytes == 65536, "the refusal names the limit");

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual Outcome write_text(std::string_view text) = 0;
  virtual Outcome write_image(const RgbaImage& image) = 0;
  virtual std::expected<ClipboardContent, std::string> read() = 0;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual Outcome show(std::string_view title, std::string_view body) = 0;
};

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual Outcome open(std::string_view url) = 0;
};

// A name filter of the save dialog: "PNG Image" with the extensions "png".
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FileDialogOptions {
  std::string default_path;  // proposed folder and file name (save only); empty for none
  std::vector<FileFilter> filters;
};

// The program's one window, as the page drives it from its own title bar.
// Called on the thread that owns the window only.
class Window {
 public:
  virtual ~Window() = default;
  virtual void minimize() = 0;
  virtual void toggle_maximize() = 0;
  virtual void close() = 0;
  virtual bool is_maximized() = 0;
  // Arms a window move that starts when the pointer travels with the
  // primary button still held.
  virtual void start_dragging() = 0;
  // Shows the native save dialog; `done` receives the chosen path, or
  // nothing when the user cancels. Called exactly once.
  virtual void save_dialog(const FileDialogOptions& options,
                           std::function<void(std::optional<std::string>)> done) = 0;
  // Shows the native dialog for opening one existing file; `done` as above.
  virtual void open_dialog(const FileDialogOptions& options,
                           std::function<void(std::optional<std::string>)> done) = 0;
};

}  // namespace zyphor::platform
