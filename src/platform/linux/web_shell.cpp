#include "platform/linux/web_shell.hpp"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "core/identity.hpp"
#include "core/logging.hpp"
#include "platform/linux/file_dialog_places.hpp"
#include "platform/linux/opener.hpp"

// The window and its web view: configuration, where the page may go, what it
// may ask for, and moving the frameless window by its drag regions.
namespace zyphor::platform::linux_desktop {
namespace {

constexpr logging::Log log{"Zyphor_lib::platform::window"};

// The smallest window in which the title bar, the rail and the status bar are
// whole.
constexpr int kMinimumWidth = 720;
constexpr int kMinimumHeight = 520;

// The web view keeps its storage (the pages' local storage, HSTS list, media
// keys) in the program's own data folder and its disposable caches in the
// program's cache folder. Earlier versions let WebKit put it in a folder
// named after the executable beside the program's own; it moves over once,
// so what the pages stored there is kept.
WebKitWebContext* new_web_context(const Paths& paths) {
  std::string data_dir;
  std::string cache_dir;
  if (paths.app_data_dir()) {
    const std::filesystem::path target = *paths.app_data_dir() / "webview";
    const std::filesystem::path earlier = paths.app_data_dir()->parent_path() / "zyphor";
    std::error_code error;
    if (!std::filesystem::exists(target, error) &&
        std::filesystem::is_directory(earlier / "localstorage", error)) {
      std::filesystem::create_directories(target.parent_path(), error);
      std::filesystem::rename(earlier, target, error);
      if (error)
        log.warn("Could not move the web view's storage from {}: {}", earlier.string(),
                 error.message());
    }
    data_dir = target.string();
  }
  if (paths.cache_dir()) cache_dir = (*paths.cache_dir() / "webview").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.empty() ? nullptr : data_dir.c_str(), "base-cache-directory",
      cache_dir.empty() ? nullptr : cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  return context;
}

// Only editable text gets a context menu, and only the editing actions in
// it: Back, Forward, Reload and the link actions would throw the pages' state
// away behind the native side's back or leave the program's window.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer) {
  if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* item = items; item != nullptr; item = item->next) {
    auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
    switch (webkit_context_menu_item_get_stock_action(entry)) {
      case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        break;
      default:
        webkit_context_menu_remove(menu, entry);
    }
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

WebShell::WebShell(App& app, bridge::Dispatcher& dispatcher, UiDocument document,
                   ShellConfig config)
    : app_(app),
      dispatcher_(dispatcher),
      document_(document),
      config_(std::move(config)),
      policy_(content_security_policy(config_.automation)),
      main_thread_(std::this_thread::get_id()) {
  context_ = new_web_context(app_.paths);
  WebKitWebContext* context = context_;
  register_schemes(context);

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  install_bridge(manager);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, config_.origin == kDevOrigin);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // Software until the graphics check has spoken (draw_with).
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", manager, "settings", settings,
                                       "is-controlled-by-automation", config_.automation, nullptr));
  g_object_unref(manager);
  g_object_unref(settings);
  GdkRGBA background{0.039, 0.039, 0.059, 1.0};  // the theme's background, no white flash
  webkit_web_view_set_background_color(view_, &background);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebShell::on_decide_policy), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(&WebShell::on_permission_request), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(&WebShell::on_button_press), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(&WebShell::on_button_release), this);
  g_signal_connect(view_, "motion-notify-event", G_CALLBACK(&WebShell::on_motion), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(&on_context_menu), nullptr);
  g_signal_connect(view_, "load-failed", G_CALLBACK(&WebShell::on_load_failed), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window_, "main");
  gtk_window_set_title(GTK_WINDOW(window_), std::string(identity::kWindowTitle).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), 800, 600);
  GdkGeometry minimum{.min_width = kMinimumWidth, .min_height = kMinimumHeight};
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  set_window_icon();
  // window.close() from the page, or an automation session that ends.
  g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_window_close), window_);
  // The App does not own the window: this shell outlives every call that
  // reaches it, and clears the pointer when it goes.
  app_.window = std::shared_ptr<Window>(std::shared_ptr<void>(), this);
}

WebShell::~WebShell() {
  if (app_.window.get() == this) app_.window.reset();
  if (window_ != nullptr) gtk_widget_destroy(window_);
  if (context_ != nullptr) g_object_unref(context_);
}

// The window's icon is the page's own favicon, so the two never drift apart.
void WebShell::set_window_icon() {
  auto icon = document_.serve("/favicon.svg");
  if (!icon || icon->path != "/favicon.svg") return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_set_size(loader, 128, 128);
  const bool written = gdk_pixbuf_loader_write(
      loader, reinterpret_cast<const guchar*>(icon->bytes.data()), icon->bytes.size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  if (GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) {
    gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
  }
  g_object_unref(loader);
}

// Compositing on the graphics card when the machine has one; on a software
// rasterizer, compositing costs more than WebKit's painting without it.
void WebShell::draw_with(GraphicsPath path) {
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_),
                                                   path == GraphicsPath::Hardware
                                                       ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                       : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

void WebShell::open(const std::string& route, bool show) {
  std::string uri = config_.origin + "/#" + route;
  webkit_web_view_load_uri(view_, uri.c_str());
  // Hidden, the page still loads and runs: its timers reach the tray.
  gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(window_)));
  if (!show) return;
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

void WebShell::minimize() { gtk_window_iconify(GTK_WINDOW(window_)); }

void WebShell::toggle_maximize() {
  if (gtk_window_is_maximized(GTK_WINDOW(window_))) {
    gtk_window_unmaximize(GTK_WINDOW(window_));
  } else {
    gtk_window_maximize(GTK_WINDOW(window_));
  }
}

// The window closes once this call has been answered: GTK delivers the close
// from the main loop.
void WebShell::close() { gtk_window_close(GTK_WINDOW(window_)); }

bool WebShell::is_maximized() { return gtk_window_is_maximized(GTK_WINDOW(window_)); }

// The move starts once the pointer travels with the button held, as in a
// title bar GTK draws itself; starting it at the press would hand the pointer
// to the window manager and swallow the second press of a double click.
void WebShell::start_dragging() { drag_armed_ = true; }

namespace {

// One file dialog while it is open. The answer is given exactly once: on the
// dialog's response, or when the dialog goes away without one (its window
// closing).
struct OpenDialog {
  std::function<void(std::optional<std::string>)> done;
  std::shared_ptr<std::map<DialogPlace, std::filesystem::path>> last_folders;
  DialogPlace place;
  bool answered = false;

  void answer(std::optional<std::string> chosen) {
    if (answered) return;
    answered = true;
    if (chosen) (*last_folders)[place] = std::filesystem::path(*chosen).parent_path();
    done(std::move(chosen));
  }
};

// The user's folder of a kind as the desktop names it (XDG user dirs), else
// the usual one in the home folder; start_folder skips it when it is missing.
std::optional<std::filesystem::path> user_folder(GUserDirectory kind, const char* usual) {
  const char* folder = g_get_user_special_dir(kind);
  if (folder != nullptr) return std::filesystem::path(folder);
  const char* home = g_get_home_dir();
  if (home == nullptr) return std::nullopt;
  return std::filesystem::path(home) / usual;
}

// The file dialog for saving or for opening, with the name filters given;
// `done` receives the chosen path, or nothing on cancel. It opens in the
// folder that fits the file (start_folder) and fits inside the window.
void show_file_dialog(GtkWindow* parent, GtkFileChooserAction action,
                      const FileDialogOptions& options,
                      std::shared_ptr<std::map<DialogPlace, std::filesystem::path>> last_folders,
                      std::function<void(std::optional<std::string>)> done) {
  const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      saving ? "Save" : "Open", parent, action, "_Cancel", GTK_RESPONSE_CANCEL,
      saving ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);

  const char* home = g_get_home_dir();
  const auto folder = start_folder(
      options, *last_folders, user_folder(G_USER_DIRECTORY_PICTURES, "Pictures"),
      user_folder(G_USER_DIRECTORY_DOCUMENTS, "Documents"), home != nullptr ? home : "/");
  gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  if (saving) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!options.default_path.empty()) {
      gtk_file_chooser_set_current_name(
          chooser, std::filesystem::path(options.default_path).filename().c_str());
    }
  }
  for (const auto& filter : options.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }

  // GTK sizes a file dialog from the size the last one had, or from its
  // font (over 1000 pixels wide), whatever the window's size: it resizes the
  // dialog itself as it is shown, so the dialog is sized to fit the window
  // once that is done.
  int parent_width = 0;
  int parent_height = 0;
  gtk_window_get_size(parent, &parent_width, &parent_height);
  const auto size = dialog_size_within({parent_width, parent_height});
  gtk_window_set_default_size(GTK_WINDOW(dialog), size.width, size.height);
  g_object_set_data(G_OBJECT(dialog), "zyphor-width", GINT_TO_POINTER(size.width));
  g_object_set_data(G_OBJECT(dialog), "zyphor-height", GINT_TO_POINTER(size.height));
  g_signal_connect_after(
      dialog, "map", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            +[](gpointer data) -> gboolean {
              auto* window = static_cast<GtkWidget*>(data);
              if (gtk_widget_get_mapped(window)) {
                const int width =
                    GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), "zyphor-width"));
                const int height =
                    GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), "zyphor-height"));
                // Over the middle of the program's window, as it would have
                // been placed at this size.
                if (GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(window))) {
                  int x = 0;
                  int y = 0;
                  int parent_width = 0;
                  int parent_height = 0;
                  gtk_window_get_position(parent, &x, &y);
                  gtk_window_get_size(parent, &parent_width, &parent_height);
                  gtk_window_move(GTK_WINDOW(window), x + (parent_width - width) / 2,
                                  y + (parent_height - height) / 2);
                }
                gtk_window_resize(GTK_WINDOW(window), width, height);
              }
              return G_SOURCE_REMOVE;
            },
            g_object_ref(widget), g_object_unref);
      }),
      nullptr);

  auto* open = new OpenDialog{std::move(done), std::move(last_folders), place_for(options)};
  g_signal_connect(dialog, "response",
                   G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
                     auto* open = static_cast<OpenDialog*>(data);
                     std::optional<std::string> chosen;  // a cancel is an answer, not an error
                     if (response == GTK_RESPONSE_ACCEPT) {
                       char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self));
                       if (file != nullptr) chosen = std::string(file);
                       g_free(file);
                     }
                     open->answer(std::move(chosen));
                     gtk_widget_destroy(GTK_WIDGET(self));
                   }),
                   open);
  g_signal_connect_data(
      dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        static_cast<OpenDialog*>(data)->answer(std::nullopt);
      }),
      open, +[](gpointer data, GClosure*) { delete static_cast<OpenDialog*>(data); },
      GConnectFlags{});
  gtk_widget_show(dialog);
}

}  // namespace

void WebShell::save_dialog(const FileDialogOptions& options,
                           std::function<void(std::optional<std::string>)> done) {
  show_file_dialog(GTK_WINDOW(window_), GTK_FILE_CHOOSER_ACTION_SAVE, options, last_folders_,
                   std::move(done));
}

void WebShell::open_dialog(const FileDialogOptions& options,
                           std::function<void(std::optional<std::string>)> done) {
  show_file_dialog(GTK_WINDOW(window_), GTK_FILE_CHOOSER_ACTION_OPEN, options, last_folders_,
                   std::move(done));
}

namespace {

bool has_scheme(std::string_view uri, std::string_view scheme) {
  return uri.size() > scheme.size() && uri[scheme.size()] == ':' &&
         std::equal(scheme.begin(), scheme.end(), uri.begin(), [](char a, char b) {
           return a == static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
         });
}

}  // namespace

bool WebShell::on_own_page(std::string_view uri) const {
  return uri.starts_with(config_.origin + "/") || uri == config_.origin;
}

// Where a document may be loaded: the program's page in the window, and in
// the map's frame what the content security policy lets it frame. WebKit
// does not tell the window's navigations from its frames' here, so what no
// frame of the program ever shows is refused for both: the asset protocol
// (its pictures are loaded by the page, never navigated to), local files,
// other custom schemes, and the blank and data documents that would replace
// the page without any answer to check. A frame's srcdoc stays allowed. The
// window's own navigations to other sites are refused when their answer
// arrives, below.
bool WebShell::may_load(std::string_view uri) const {
  if (on_own_page(uri)) return true;
  if (uri == "about:srcdoc") return true;
  return has_scheme(uri, "https") || has_scheme(uri, "http");
}

gboolean WebShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<WebShell*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr || !self->may_load(uri)) {
      log.warn("Refused to leave the program's page for {}", uri ? uri : "");
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Links that ask for a new window go to the user's browser; the window
    // itself keeps showing the program.
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    webkit_policy_decision_ignore(decision);
    if (uri != nullptr && may_open_externally(uri) && self->app_.opener) {
      if (auto opened = self->app_.opener->open(uri); !opened) {
        log.error("Failed to open {}: {}", uri, opened.error());
      }
    } else if (uri != nullptr) {
      log.warn("Refused to open {}", uri);
    }
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) {
      const char* uri = webkit_uri_request_get_uri(
          webkit_response_policy_decision_get_request(response_decision));
      if (uri == nullptr || !self->on_own_page(uri)) {
        // The window shows the program and nothing else.
        log.warn("Refused to leave the program's page for {}", uri ? uri : "");
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
  }
  return FALSE;
}

// A refused or failed load of anything but the program's own page leaves the
// page as it was: WebKit would otherwise show its error page in its place,
// and the window would have left the program.
gboolean WebShell::on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                                  gpointer data) {
  auto* self = static_cast<WebShell*>(data);
  if (uri != nullptr && self->on_own_page(uri)) return FALSE;
  log.warn("The window stays on the program's page; loading {} failed: {}", uri ? uri : "",
           error != nullptr ? error->message : "");
  return TRUE;
}

namespace {

// How close to the window's border the pointer must be to resize it: the
// window has no frame of its own, so its outermost pixels serve as one.
constexpr int kResizeBorder = 5;

std::optional<GdkWindowEdge> resize_edge(GtkWidget* widget, double x, double y) {
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  const bool left = x < kResizeBorder;
  const bool right = x >= width - kResizeBorder;
  const bool top = y < kResizeBorder;
  const bool bottom = y >= height - kResizeBorder;
  if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

const char* cursor_name(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST:
      return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST:
      return "ne-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST:
      return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST:
      return "se-resize";
    case GDK_WINDOW_EDGE_NORTH:
      return "n-resize";
    case GDK_WINDOW_EDGE_SOUTH:
      return "s-resize";
    case GDK_WINDOW_EDGE_WEST:
      return "w-resize";
    case GDK_WINDOW_EDGE_EAST:
      return "e-resize";
  }
  return "default";
}

}  // namespace

// A maximized window has no border to pull.
std::optional<GdkWindowEdge> WebShell::edge_at(GtkWidget* widget, double x, double y) const {
  if (gtk_window_is_maximized(GTK_WINDOW(window_))) return std::nullopt;
  return resize_edge(widget, x, y);
}

gboolean WebShell::on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<WebShell*>(data);
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  if (event->type == GDK_BUTTON_PRESS) {
    if (auto edge = self->edge_at(widget, event->x, event->y)) {
      gtk_window_begin_resize_drag(GTK_WINDOW(self->window_), *edge, GDK_BUTTON_PRIMARY,
                                   static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                                   event->time);
      return TRUE;
    }
  }
  self->drag_armed_ = false;
  self->press_x_ = event->x_root;
  self->press_y_ = event->y_root;
  return FALSE;
}

gboolean WebShell::on_button_release(GtkWidget*, GdkEventButton*, gpointer data) {
  static_cast<WebShell*>(data)->drag_armed_ = false;
  return FALSE;
}

gboolean WebShell::on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
  auto* self = static_cast<WebShell*>(data);
  if ((event->state & GDK_BUTTON1_MASK) == 0) {
    // Over the border the resize cursor shows, and the page is not told,
    // so it does not put its own cursor back.
    auto edge = self->edge_at(widget, event->x, event->y);
    if (!edge) return FALSE;
    GdkWindow* window = gtk_widget_get_window(widget);
    GdkCursor* cursor =
        gdk_cursor_new_from_name(gdk_window_get_display(window), cursor_name(*edge));
    gdk_window_set_cursor(window, cursor);
    if (cursor != nullptr) g_object_unref(cursor);
    return TRUE;
  }
  if (!self->drag_armed_) return FALSE;
  if (gtk_drag_check_threshold(widget, static_cast<int>(self->press_x_),
                               static_cast<int>(self->press_y_), static_cast<int>(event->x_root),
                               static_cast<int>(event->y_root))) {
    self->drag_armed_ = false;
    gtk_window_begin_move_drag(GTK_WINDOW(self->window_), GDK_BUTTON_PRIMARY,
                               static_cast<int>(self->press_x_), static_cast<int>(self->press_y_),
                               event->time);
    return TRUE;
  }
  return FALSE;
}

gboolean WebShell::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                         gpointer) {
  // Nothing the page or the embedded map sites ask for is granted: location,
  // camera, notifications and the like belong to the native side.
  webkit_permission_request_deny(request);
  return TRUE;
}

}  // namespace zyphor::platform::linux_desktop
