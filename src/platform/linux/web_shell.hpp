#pragma once

// The one window of the program: a frameless GTK window holding the web
// view, the private origin that serves the UI document, the asset protocol
// for cached pictures, and the bridge transport between the page and the
// command dispatcher.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bridge/app.hpp"
#include "bridge/bridge.hpp"
#include "platform/linux/file_dialog_places.hpp"
#include "platform/linux/graphics_path.hpp"
#include "platform/services.hpp"
#include "platform/ui_document.hpp"

namespace zyphor::platform::linux_desktop {

inline constexpr const char* kPrivateOrigin = "zyphor://localhost";
inline constexpr const char* kDevOrigin = "http://localhost:1420";

struct ShellConfig {
  std::string origin = kPrivateOrigin;  // the only origin the window shows and answers
  bool automation = false;
};

// Also the program's platform::Window while it lives: the window's
// operations of the command bridge reach it through the App.
class WebShell final : public Window {
 public:
  WebShell(App& app, bridge::Dispatcher& dispatcher, UiDocument document, ShellConfig config);
  WebShell(const WebShell&) = delete;
  WebShell& operator=(const WebShell&) = delete;
  ~WebShell() override;

  GtkWindow* window() const { return GTK_WINDOW(window_); }
  WebKitWebView* view() const { return view_; }
  WebKitWebContext* context() const { return context_; }
  const std::string& origin() const { return config_.origin; }

  // Composites on the graphics card or draws in software; before `open`.
  void draw_with(GraphicsPath path);

  // Opens the page at `route` of the UI document (a hash route such as
  // "/timers"), and shows the window unless asked not to.
  void open(const std::string& route, bool show = true);

  void minimize() override;
  void toggle_maximize() override;
  void close() override;
  bool is_maximized() override;
  void start_dragging() override;
  void save_dialog(const FileDialogOptions& options,
                   std::function<void(std::optional<std::string>)> done) override;
  void open_dialog(const FileDialogOptions& options,
                   std::function<void(std::optional<std::string>)> done) override;

 private:
  struct Call;

  void register_schemes(WebKitWebContext* context);
  void install_bridge(WebKitUserContentManager* manager);
  bool on_the_private_origin() const;
  bool on_own_page(std::string_view uri) const;
  bool may_load(std::string_view uri) const;
  void set_window_icon();
  std::optional<GdkWindowEdge> edge_at(GtkWidget* widget, double x, double y) const;
  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
  void answer_from_worker(Call* call, std::string envelope);
  void deliver_answers();

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                                 gpointer data);
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer);
  static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer data);
  static gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer data);
  static gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data);
  static void serve_document(WebKitURISchemeRequest* request, gpointer data);
  static void serve_asset(WebKitURISchemeRequest* request, gpointer data);

  App& app_;
  bridge::Dispatcher& dispatcher_;
  UiDocument document_;
  ShellConfig config_;
  std::string token_;
  std::string policy_;  // the content security policy of the UI document
  std::thread::id main_thread_;
  // Answers finished on worker threads wait here for the main thread, which
  // takes them all at once: a burst of calls costs one wake-up, not one each.
  std::mutex answers_mutex_;
  std::vector<std::pair<Call*, std::string>> answers_;
  // A press on a drag region arms a window move; it starts when the
  // pointer moves far enough with the button held.
  bool drag_armed_ = false;
  double press_x_ = 0;
  double press_y_ = 0;
  // The folder last chosen in a file dialog, for each kind of file; shared
  // with a dialog that is open, which may outlive the window.
  std::shared_ptr<std::map<DialogPlace, std::filesystem::path>> last_folders_ =
      std::make_shared<std::map<DialogPlace, std::filesystem::path>>();
  WebKitWebContext* context_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace zyphor::platform::linux_desktop
