#include "platform/linux/clipboard.hpp"

#include <string>

#include <gtk/gtk.h>

#include "platform/linux/main_thread.hpp"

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

}  // namespace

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
