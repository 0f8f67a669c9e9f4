#include "platform/linux/clipboard.hpp"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include <fmt/format.h>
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

using Read = std::expected<ClipboardContent, std::string>;

// How long a worker waits for the clipboard's owner to hand its content over.
constexpr auto kReadTimeout = std::chrono::seconds(5);

// The picture's pixels as RGBA, whatever the pixbuf's channels and row stride.
Read content_of(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  if (width <= 0 || height <= 0 || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      (channels != 3 && channels != 4)) {
    return std::unexpected(
        std::string("the picture on the clipboard has a form that cannot be read"));
  }
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) >
      kMaxClipboardPixels) {
    return std::unexpected(
        fmt::format("the picture on the clipboard is too large ({} × {} pixels)", width, height));
  }
  RgbaImage image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  const guchar* rows = gdk_pixbuf_read_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  std::uint8_t* out = image.pixels.data();
  for (int y = 0; y < height; ++y) {
    const guchar* in = rows + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x, in += channels, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = channels == 4 ? in[3] : 255;
    }
  }
  return ClipboardContent{.picture = std::move(image)};
}

Read content_of(const gchar* text) {
  if (text == nullptr) return ClipboardContent{};
  std::string copy(text);
  if (copy.size() > kMaxClipboardTextBytes) {
    return std::unexpected(
        fmt::format("the text on the clipboard is longer than {} bytes", kMaxClipboardTextBytes));
  }
  return ClipboardContent{.text = std::move(copy)};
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

void on_image(::GtkClipboard* clipboard, GdkPixbuf* pixbuf, gpointer data) {
  if (pixbuf == nullptr) {
    // No picture: the same request goes on to ask for a text.
    gtk_clipboard_request_text(clipboard, &on_text, data);
    return;
  }
  std::unique_ptr<PendingHandle> pending(static_cast<PendingHandle*>(data));
  (*pending)->finish(content_of(pixbuf));
}

}  // namespace

Read GtkClipboard::read() {
  if (on_main_thread()) {
    // The command line has no window to keep responsive, and no main loop
    // running to deliver an answer: wait in place.
    std::string reason;
    ::GtkClipboard* clipboard = system_clipboard(&reason);
    if (clipboard == nullptr) return std::unexpected(reason);
    if (GdkPixbuf* pixbuf = gtk_clipboard_wait_for_image(clipboard)) {
      auto content = content_of(pixbuf);
      g_object_unref(pixbuf);
      return content;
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
    gtk_clipboard_request_image(clipboard, &on_image, new PendingHandle(pending));
  });
  std::unique_lock lock(pending->mutex);
  if (!pending->answered.wait_for(lock, kReadTimeout,
                                  [&] { return pending->result.has_value(); })) {
    return std::unexpected(std::string("the clipboard did not answer in time"));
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
