#include "platform/desktop/module.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <csignal>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/identity.hpp"
#include "core/logging.hpp"
#include "platform/linux/clipboard.hpp"
#include "platform/linux/main_thread.hpp"
#include "platform/linux/notifier.hpp"
#include "platform/linux/opener.hpp"
#include "platform/linux/single_instance.hpp"
#include "platform/linux/tray.hpp"
#include "platform/linux/web_shell.hpp"
#include "platform/ui_document.hpp"

namespace zyphor::platform {
namespace {

using namespace linux_desktop;

constexpr logging::Log log{"Zyphor_lib::platform::window"};

// Closing the window: with "keep running" on and a tray to come back from,
// the window only hides and the reminders go on; otherwise the program ends.
struct Closing {
  App* app;
  Tray* tray;
  GtkWindow* window;

  static gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer data) {
    auto* self = static_cast<Closing*>(data);
    if (!self->tray->available()) return FALSE;
    if (!self->app->keep_running->load()) return FALSE;
    gtk_widget_hide(window);
    log.info("The window was closed: the program keeps running in the tray");
    return TRUE;
  }

  // Ctrl+Q ends the program, hidden window or not.
  static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer) {
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (modifiers == static_cast<guint>(GDK_CONTROL_MASK) &&
        (event->keyval == GDK_KEY_q || event->keyval == GDK_KEY_Q)) {
      gtk_main_quit();
      return TRUE;
    }
    return FALSE;
  }
};

// How long a hidden start waits for the desktop's tray to answer.
constexpr guint kTrayWaitSeconds = 2;

void show_window(GtkWindow* window) {
  gtk_widget_show(GTK_WIDGET(window));
  gtk_window_present(window);
}

// --screenshot: once the page has loaded and its first fades have run, the
// visible window is written as a PNG and the program ends.
struct Screenshot {
  WebShell* shell;
  std::filesystem::path file;
  int exit_code = 1;

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    g_timeout_add(1500, &Screenshot::take, data);
  }
  static gboolean take(gpointer data) {
    auto* self = static_cast<Screenshot*>(data);
    webkit_web_view_get_snapshot(
        self->shell->view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<Screenshot*>(data);
          GError* error = nullptr;
          cairo_surface_t* surface =
              webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
          if (surface == nullptr) {
            std::fprintf(stderr, "Screenshot failed: %s\n", error->message);
            g_error_free(error);
          } else {
            cairo_status_t status = cairo_surface_write_to_png(surface, self->file.c_str());
            cairo_surface_destroy(surface);
            if (status == CAIRO_STATUS_SUCCESS) {
              self->exit_code = 0;
            } else {
              std::fprintf(stderr, "Screenshot failed: %s\n", cairo_status_to_string(status));
            }
          }
          gtk_main_quit();
        },
        data);
    return G_SOURCE_REMOVE;
  }
};

// --report-first-frame: the start-up benchmark's finish line.
void report_first_frame(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(
      view, "return await new Promise((r) => requestAnimationFrame(() => r('first-frame')));", -1,
      nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer) {
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(view), result, nullptr);
        if (value == nullptr) return;
        std::printf("first-frame\n");
        std::fflush(stdout);
        g_object_unref(value);
      },
      nullptr);
}

WebKitWebView* on_automation_web_view(WebKitAutomationSession*, gpointer shell) {
  return static_cast<WebShell*>(shell)->view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer shell) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(identity::kShortName).c_str());
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&on_automation_web_view), shell);
}

DesktopServices make_services() {
  return {.clipboard = std::make_shared<GtkClipboard>(),
          .notifier = std::make_shared<LibnotifyNotifier>(),
          .opener = std::make_shared<DesktopOpener>()};
}

// How long the window waits for the graphics check before it draws in
// software. Loading a driver takes tens of milliseconds and overlaps GTK's
// start; one that hangs must not keep the window from opening.
constexpr std::chrono::milliseconds kGraphicsCheckLimit{400};

int run_window(App& app, bridge::Dispatcher& dispatcher, const WindowOptions& options) {
  claim_main_thread();
  g_set_prgname("zyphor");
  g_set_application_name(std::string(identity::kWindowTitle).c_str());

  std::string reason;
  if (!ensure_gtk(&reason)) {
    std::fprintf(stderr, "Fatal: failed to run application: %s\n", reason.c_str());
    return 1;
  }

  if (!kDevelopmentSwitches && (options.dev || options.automation)) {
    std::fputs(
        "Fatal: --dev and --automation are development switches, which this build does "
        "not accept\n",
        stderr);
    return 2;
  }

  SingleInstance instance(app.paths, options);
  if (instance.role() == SingleInstance::Role::Second) return 0;

  // The check runs while the window and the web view are made.
  std::optional<std::string> graphics_variable;
  if (const char* value = g_getenv(std::string(kGraphicsVariable).c_str())) {
    graphics_variable = value;
  }
  GraphicsCheck graphics(options.graphics_off, std::move(graphics_variable));

  ShellConfig config{.origin = options.dev ? kDevOrigin : kPrivateOrigin,
                     .automation = options.automation};
  WebShell shell(app, dispatcher, UiDocument(embedded_ui_files()), config);
  g_signal_connect(shell.window(), "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  instance.show_on_second_start(shell.window());

  GtkWindow* window = shell.window();
  // A reminder's "Open Timers" button shows the window on the Timers page.
  if (auto notifier = std::dynamic_pointer_cast<LibnotifyNotifier>(app.notifier)) {
    notifier->on_open_timers([window, view = shell.view()] {
      webkit_web_view_evaluate_javascript(view, "location.hash = '#/timers'", -1, nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
      show_window(window);
    });
  }
  Tray tray(app, {.open = [window] { show_window(window); }, .quit = [] { gtk_main_quit(); }},
            options.tray);
  Closing closing{&app, &tray, window};
  g_signal_connect(window, "delete-event", G_CALLBACK(&Closing::on_delete), &closing);
  g_signal_connect(window, "key-press-event", G_CALLBACK(&Closing::on_key), nullptr);
  // The session's end (or a plain kill) ends the program as Quit does.
  g_unix_signal_add(
      SIGTERM,
      +[](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);

  if (options.automation) {
    WebKitWebContext* context = shell.context();
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(&on_automation_started), &shell);
  }

  Screenshot screenshot{&shell, options.screenshot.value_or("")};
  if (options.screenshot) {
    g_signal_connect(shell.view(), "load-changed", G_CALLBACK(&Screenshot::on_load_changed),
                     &screenshot);
  }

  if (options.report_first_frame) {
    g_signal_connect(shell.view(), "load-changed", G_CALLBACK(&report_first_frame), nullptr);
  }

  shell.draw_with(graphics.wait(kGraphicsCheckLimit).path);
  // Started hidden (at login), the window stays in the tray; a desktop that
  // shows no tray soon after start gets the window after all.
  const bool hidden = options.hidden && !options.screenshot && !options.automation;
  shell.open(options.route, !hidden);
  if (hidden) {
    g_timeout_add_seconds(
        kTrayWaitSeconds,
        +[](gpointer data) -> gboolean {
          auto* closing = static_cast<Closing*>(data);
          if (!closing->tray->available()) {
            log.info("Started hidden, but there is no tray: showing the window");
            show_window(closing->window);
          }
          return G_SOURCE_REMOVE;
        },
        &closing);
  }
  gtk_main();
  if (auto notifier = std::dynamic_pointer_cast<LibnotifyNotifier>(app.notifier)) {
    notifier->on_open_timers(nullptr);
  }

  int exit_code = options.screenshot ? screenshot.exit_code : 0;
  // Commands still in flight and the scheduler end with the process; nothing
  // is left to save because every store writes its file when its command runs.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(exit_code);
}

}  // namespace
}  // namespace zyphor::platform

// The module's one entry, found by name when the executable loads it.
extern "C" {
[[gnu::visibility(
    "default")]] extern const zyphor::platform::DesktopEntryPoints zyphor_desktop_entry_points;
const zyphor::platform::DesktopEntryPoints zyphor_desktop_entry_points{
    .make_services = &zyphor::platform::make_services,
    .run_window = &zyphor::platform::run_window,
};
}
