#include "platform/linux/clipboard.hpp"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "platform/linux/main_thread.hpp"
#include "platform/linux/x11_clipboard.hpp"

namespace zyphor::platform::linux_desktop {
namespace {

::GtkClipboard* system_clipboard(std::string* reason) {
  if (!ensure_gtk(reason)) return nullptr;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) {
    *reason = "no display is available";
    return nullptr;
  }
  return gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
}

using Read = std::expected<ClipboardContent, std::string>;

// How long a worker waits for the clipboard's owner to hand its content over.
constexpr auto kReadTimeout = std::chrono::seconds(5);

GdkAtom picture_target(const GdkAtom* targets, gint count) {
  for (const char* wanted : kClipboardPictureTargets) {
    const GdkAtom atom = gdk_atom_intern_static_string(wanted);
    for (gint i = 0; i < count; ++i) {
      if (targets[i] == atom) return atom;
    }
  }
  return GDK_NONE;
}

// The picture's file as it was handed over; it is decoded later, off the
// window's thread, once its header has been checked. Null when the owner
// sent nothing after all.
std::optional<Read> content_of(GtkSelectionData* data) {
  const gint length = data == nullptr ? -1 : gtk_selection_data_get_length(data);
  if (length <= 0) return std::nullopt;
  if (static_cast<std::size_t>(length) > kMaxClipboardPictureBytes) {
    return std::unexpected(fmt::format("{} ({} bytes)", kClipboardPictureTooLarge, length));
  }
  const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
  return ClipboardContent{.picture = std::string(bytes, static_cast<std::size_t>(length))};
}

// The length is checked before anything is copied, and without walking a
// text of hundreds of megabytes to its end.
Read content_of(const gchar* text) {
  if (text == nullptr) return ClipboardContent{};
  const std::size_t length = strnlen(text, kMaxClipboardTextBytes + 1);
  if (length > kMaxClipboardTextBytes) return std::unexpected(std::string(kClipboardTextTooLong));
  return ClipboardContent{.text = std::string(text, length)};
}

// One read in flight: the main loop's callbacks fill it in, the worker waits
// for it. Whoever lets go last frees it, so a late answer after the worker
// gave up lands nowhere harmful.
struct PendingRead {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<Read> result;

  void finish(Read read) {
    {
      std::lock_guard lock(mutex);
      if (result) return;
      result = std::move(read);
    }
    answered.notify_all();
  }
};

using PendingHandle = std::shared_ptr<PendingRead>;

void on_text(::GtkClipboard*, const gchar* text, gpointer data) {
  std::unique_ptr<PendingHandle> pending(static_cast<PendingHandle*>(data));
  (*pending)->finish(content_of(text));
}

void on_picture(::GtkClipboard* clipboard, GtkSelectionData* selection, gpointer data) {
  auto content = content_of(selection);
  if (!content) {
    // No picture after all: the same request goes on to ask for a text.
    gtk_clipboard_request_text(clipboard, &on_text, data);
    return;
  }
  std::unique_ptr<PendingHandle> pending(static_cast<PendingHandle*>(data));
  (*pending)->finish(std::move(*content));
}

// Asks for the picture in a format the program decodes, as raw bytes: GTK's
// own picture request would decode it here, on the window's thread, however
// many pixels its header announces.
void on_targets(::GtkClipboard* clipboard, GdkAtom* targets, gint count, gpointer data) {
  const GdkAtom picture = picture_target(targets, count);
  if (picture != GDK_NONE) {
    gtk_clipboard_request_contents(clipboard, picture, &on_picture, data);
    return;
  }
  gtk_clipboard_request_text(clipboard, &on_text, data);
}

}  // namespace

Read GtkClipboard::read() {
  std::string reason;
  if (!ensure_gtk(&reason)) return std::unexpected(reason);
  // On X11 the read is bounded and needs no main loop. Elsewhere GTK takes
  // the whole transfer before the limits above are checked.
  if (const std::string& display = gtk_x11_display(); !display.empty()) {
    return read_x11_clipboard(display, kReadTimeout);
  }

  if (on_main_thread()) {
    // The command line has no window to keep responsive, and no main loop
    // running to deliver an answer: wait in place.
    ::GtkClipboard* clipboard = system_clipboard(&reason);
    if (clipboard == nullptr) return std::unexpected(reason);
    GdkAtom* targets = nullptr;
    gint count = 0;
    GdkAtom picture = GDK_NONE;
    if (gtk_clipboard_wait_for_targets(clipboard, &targets, &count)) {
      picture = picture_target(targets, count);
      g_free(static_cast<gpointer>(targets));
    }
    if (picture != GDK_NONE) {
      GtkSelectionData* selection = gtk_clipboard_wait_for_contents(clipboard, picture);
      auto content = content_of(selection);
      if (selection != nullptr) gtk_selection_data_free(selection);
      if (content) return std::move(*content);
    }
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    auto content = content_of(text);
    g_free(text);
    return content;
  }

  auto pending = std::make_shared<PendingRead>();
  post_to_main([pending] {
    std::string reason;
    ::GtkClipboard* clipboard = system_clipboard(&reason);
    if (clipboard == nullptr) {
      pending->finish(std::unexpected(reason));
      return;
    }
    gtk_clipboard_request_targets(clipboard, &on_targets, new PendingHandle(pending));
  });
  std::unique_lock lock(pending->mutex);
  if (!pending->answered.wait_for(lock, kReadTimeout,
                                  [&] { return pending->result.has_value(); })) {
    return std::unexpected(std::string(kClipboardNoAnswer));
  }
  return std::move(*pending->result);
}

Outcome GtkClipboard::write_text(std::string_view text) {
  std::string reason;
  const std::string copy(text);
  run_on_main([&] {
    ::GtkClipboard* clipboard = system_clipboard(&reason);
    if (clipboard == nullptr) return;
    gtk_clipboard_set_text(clipboard, copy.data(), static_cast<gint>(copy.size()));
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    gtk_clipboard_store(clipboard);
  });
  if (!reason.empty()) return std::unexpected(reason);
  return {};
}

Outcome GtkClipboard::write_image(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return std::unexpected(std::string("the picture has no pixels or a wrong size"));
  }
  std::string reason;
  run_on_main([&] {
    ::GtkClipboard* clipboard = system_clipboard(&reason);
    if (clipboard == nullptr) return;
    // The pixbuf copies the pixels, so the clipboard owns its picture.
    GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(
        bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width) * 4);
    g_bytes_unref(bytes);
    if (pixbuf == nullptr) {
      reason = "cannot hold a picture of this size";
      return;
    }
    gtk_clipboard_set_image(clipboard, pixbuf);
    g_object_unref(pixbuf);
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    gtk_clipboard_store(clipboard);
  });
  if (!reason.empty()) return std::unexpected(reason);
  return {};
}

}  // namespace zyphor::platform::linux_desktop
