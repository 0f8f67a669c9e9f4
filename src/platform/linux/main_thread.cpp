/*
 * Settles which thread counts as the main one, hands closures to GLib's default main context and
 * initializes GTK once per process. A posted closure moves to the heap, is run by that context and
 * then freed; a caller that needs the result blocks on a promise meanwhile. The thread id and the
 * display name live in function-local statics that the functions here share.
 */
#include "platform/linux/main_thread.hpp"

#include <future>
#include <mutex>
#include <string>
#include <thread>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace zyphor::platform::linux_desktop {
namespace {

std::string& x11_display() {
  static std::string name;
  return name;
}

// Holds the id of whichever thread asks first until claim_main_thread overwrites it, so the claim
// has to come before worker threads ask.
std::thread::id& main_thread_id() {
  static std::thread::id id = std::this_thread::get_id();
  return id;
}

gboolean run_posted(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  (*work)();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void claim_main_thread() { main_thread_id() = std::this_thread::get_id(); }

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id(); }

void post_to_main(std::function<void()> work) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &run_posted,
                             new std::function<void()>(std::move(work)), &free_posted);
}

void run_on_main(const std::function<void()>& work) {
  // Waiting below on the main thread would block the very loop that has to run the work.
  if (on_main_thread()) {
    work();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  post_to_main([&work, &done] {
    work();
    done.set_value();
  });
  finished.wait();
}

bool ensure_gtk(std::string* reason) {
  static std::once_flag once;
  static bool ready = false;
  // A failed start is remembered too: later calls return false without trying again.
  std::call_once(once, [] {
    ready = gtk_init_check(nullptr, nullptr);
    GdkDisplay* display = ready ? gdk_display_get_default() : nullptr;
    if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
      x11_display() = gdk_display_get_name(display);
    }
  });
  if (!ready && reason != nullptr) {
    const char* display = g_getenv("DISPLAY");
    *reason = display == nullptr || *display == '\0'
                  ? "no display is available (DISPLAY is not set)"
                  : std::string("cannot open display ") + display;
  }
  return ready;
}

const std::string& gtk_x11_display() { return x11_display(); }

}  // namespace zyphor::platform::linux_desktop
