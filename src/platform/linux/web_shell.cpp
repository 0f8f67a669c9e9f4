#include "platform/linux/web_shell.hpp"

#include <array>
#include <cstdio>
#include <random>
#include <thread>

#include <fmt/format.h>
#include <libsoup/soup.h>

#include "lib/files.hpp"
#include "lib/identity.hpp"
#include "lib/logging.hpp"
#include "platform/asset_scope.hpp"
#include "platform/linux/main_thread.hpp"
#include "platform/linux/opener.hpp"

namespace zyphor::platform::linux_desktop {
namespace {

constexpr logging::Log log{"Zyphor_lib::platform::window"};
constexpr const char* kHandlerName = "zyphor";

std::string new_token() {
  std::random_device random;  // the kernel's generator
  std::string token;
  for (int i = 0; i < 8; ++i) token += fmt::format("{:08x}", random());
  return token;
}

// Defines window.__zyphorIpc in the top frame only. The secret stays in this
// closure: frames of other origins (the map sites) can reach the message
// handler but never learn the token, so their calls are refused.
std::string bridge_script(const std::string& token) {
  return fmt::format(R"JS((() => {{
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.{0};
  if (!handler) return;
  const token = "{1}";
  const post = (kind, name, args) =>
    handler.postMessage(JSON.stringify({{ token, kind, name, args: args === undefined ? {{}} : args }}));
  Object.defineProperty(window, "__zyphorIpc", {{
    value: Object.freeze({{ post }}), writable: false, configurable: false, enumerable: false
  }});
}})();)JS",
                     kHandlerName, token);
}

std::string ok_envelope(const std::string& value_json) {
  return R"({"ok":true,"value":)" + value_json + "}";
}

std::string error_envelope(const std::string& message) {
  return R"({"ok":false,"error":)" + Json(message).dump(-1, ' ', false, Json::error_handler_t::replace) + "}";
}

void finish_with_bytes(WebKitURISchemeRequest* request, std::string bytes, const std::string& type,
                       bool with_policy) {
  auto* owned = new std::string(std::move(bytes));
  GBytes* data = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                            [](gpointer p) { delete static_cast<std::string*>(p); },
                                            owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (with_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  }
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kPrivateOrigin);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(data);
}

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& text) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace

// One call from the page, answered exactly once.
struct WebShell::Call {
  WebKitScriptMessageReply* reply;
  JSCContext* context;

  Call(WebKitScriptMessageReply* r, JSCContext* c) : reply(r), context(c) {
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
  }
  ~Call() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  void answer(const std::string& envelope) {
    JSCValue* value = jsc_value_new_string(context, envelope.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
};

WebShell::WebShell(App& app, bridge::Dispatcher& dispatcher, UiDocument document, ShellConfig config)
    : app_(app),
      dispatcher_(dispatcher),
      document_(document),
      config_(std::move(config)),
      token_(new_token()),
      main_thread_(std::this_thread::get_id()) {
  WebKitWebContext* context = webkit_web_context_get_default();
  register_schemes(context);

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  install_bridge(manager);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, config_.origin == kDevOrigin);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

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

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window_, "main");
  gtk_window_set_title(GTK_WINDOW(window_), std::string(identity::kWindowTitle).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), 800, 600);
  gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  set_window_icon();
  // window.close() from the page, or an automation session that ends.
  g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_window_close), window_);
}

WebShell::~WebShell() {
  if (window_ != nullptr) gtk_widget_destroy(window_);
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

void WebShell::open(const std::string& route) {
  std::string uri = config_.origin + "/#" + route;
  webkit_web_view_load_uri(view_, uri.c_str());
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

void WebShell::register_schemes(WebKitWebContext* context) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {"zyphor", "asset"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  webkit_web_context_register_uri_scheme(context, "zyphor", &WebShell::serve_document, this, nullptr);
  webkit_web_context_register_uri_scheme(context, "asset", &WebShell::serve_asset, this, nullptr);
}

void WebShell::install_bridge(WebKitUserContentManager* manager) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName,
                                                                        nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::zyphor",
                   G_CALLBACK(&WebShell::on_script_message), this);
  WebKitUserScript* script = webkit_user_script_new(
      bridge_script(token_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

bool WebShell::on_the_private_origin() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr && std::string_view(uri).starts_with(config_.origin + "/");
}

gboolean WebShell::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                     WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<WebShell*>(self)->handle_message(value, reply);
  return TRUE;
}

void WebShell::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  auto* call = new Call(reply, jsc_value_get_context(value));
  auto refuse = [&](const std::string& why) {
    call->answer(error_envelope(why));
    delete call;
  };

  if (!jsc_value_is_string(value)) return refuse("The command bridge expects a JSON message");
  char* text = jsc_value_to_string(value);
  Json message = Json::parse(text, nullptr, false);
  g_free(text);
  if (message.is_discarded() || !message.is_object()) {
    return refuse("The command bridge expects a JSON message");
  }
  auto token = message.find("token");
  if (token == message.end() || !token->is_string() || token->get<std::string>() != token_ ||
      !on_the_private_origin()) {
    log.warn("Refused a bridge call from outside the program's page");
    return refuse("The command bridge answers only the program's own page");
  }
  auto kind = message.find("kind");
  auto name = message.find("name");
  if (kind == message.end() || !kind->is_string() || name == message.end() || !name->is_string()) {
    return refuse("The command bridge message names no command");
  }
  Json args = message.value("args", Json::object());

  if (*kind == "shell") return run_shell_operation(name->get<std::string>(), args, call);
  if (*kind != "command") return refuse("The command bridge message names no command");

  dispatcher_.dispatch(name->get<std::string>(), args, [this, call](bridge::Reply result) {
    std::string envelope = result ? ok_envelope(*result) : error_envelope(result.error());
    answer_from_worker(call, std::move(envelope));
  });
}

// Commands on the main thread answer at once; the others end on a worker
// thread, and their answers are carried to the main thread, where the web
// view lives.
void WebShell::answer_from_worker(Call* call, std::string envelope) {
  if (std::this_thread::get_id() == main_thread_) {
    call->answer(envelope);
    delete call;
    return;
  }
  bool first = false;
  {
    std::lock_guard lock(answers_mutex_);
    first = answers_.empty();
    answers_.emplace_back(call, std::move(envelope));
  }
  if (first) post_to_main([this] { deliver_answers(); });
}

void WebShell::deliver_answers() {
  std::vector<std::pair<Call*, std::string>> ready;
  {
    std::lock_guard lock(answers_mutex_);
    ready.swap(answers_);
  }
  for (auto& [call, envelope] : ready) {
    call->answer(envelope);
    delete call;
  }
}

void WebShell::run_shell_operation(const std::string& name, const Json& args, Call* call) {
  auto done = [call](const std::string& envelope) {
    call->answer(envelope);
    delete call;
  };
  GtkWindow* window = GTK_WINDOW(window_);
  if (name == "minimize") {
    gtk_window_iconify(window);
    return done(ok_envelope("null"));
  }
  if (name == "toggle_maximize") {
    if (gtk_window_is_maximized(window)) {
      gtk_window_unmaximize(window);
    } else {
      gtk_window_maximize(window);
    }
    return done(ok_envelope("null"));
  }
  if (name == "is_maximized") return done(ok_envelope(gtk_window_is_maximized(window) ? "true" : "false"));
  if (name == "close") {
    done(ok_envelope("null"));
    gtk_window_close(window);
    return;
  }
  if (name == "start_dragging") {
    // The move starts once the pointer travels with the button held, as in
    // a title bar GTK draws itself; starting it at the press would hand the
    // pointer to the window manager and swallow the second press of a
    // double click.
    drag_armed_ = true;
    return done(ok_envelope("null"));
  }
  if (name == "open_url") {
    std::string url = args.value("url", std::string());
    auto opened = app_.opener ? app_.opener->open(url)
                              : Outcome(std::unexpected("no URL opener is available"));
    if (!opened) {
      log.error("Failed to open {}: {}", url, opened.error());
      return done(error_envelope(opened.error()));
    }
    return done(ok_envelope("null"));
  }
  if (name == "save_dialog") {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        "Save", window, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    std::string proposed = args.value("defaultPath", std::string());
    if (!proposed.empty()) {
      std::filesystem::path path(proposed);
      if (path.has_parent_path()) {
        gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
      }
      gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
    }
    for (const auto& filter : args.value("filters", Json::array())) {
      if (!filter.is_object()) continue;
      GtkFileFilter* gtk_filter = gtk_file_filter_new();
      gtk_file_filter_set_name(gtk_filter, filter.value("name", std::string()).c_str());
      for (const auto& extension : filter.value("extensions", Json::array())) {
        if (extension.is_string()) {
          gtk_file_filter_add_pattern(gtk_filter, ("*." + extension.get<std::string>()).c_str());
        }
      }
      gtk_file_chooser_add_filter(chooser, gtk_filter);
    }
    struct Pending {
      Call* call;
    };
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
                       auto* pending = static_cast<Pending*>(data);
                       std::string result = "null";  // a cancel is an answer, not an error
                       if (response == GTK_RESPONSE_ACCEPT) {
                         char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(native));
                         if (file != nullptr) result = Json(std::string(file)).dump();
                         g_free(file);
                       }
                       pending->call->answer(ok_envelope(result));
                       delete pending->call;
                       delete pending;
                       g_object_unref(native);
                     }),
                     new Pending{call});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return;
  }
  done(error_envelope("Unknown window operation " + name));
}

gboolean WebShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<WebShell*>(data);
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
      const char* uri =
          webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response_decision));
      if (uri == nullptr || !std::string_view(uri).starts_with(self->config_.origin + "/")) {
        // The window shows the program and nothing else.
        log.warn("Refused to leave the program's page for {}", uri ? uri : "");
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
  }
  return FALSE;
}

gboolean WebShell::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<WebShell*>(data);
  if (event->button == GDK_BUTTON_PRIMARY) {
    self->drag_armed_ = false;
    self->press_x_ = event->x_root;
    self->press_y_ = event->y_root;
  }
  return FALSE;
}

gboolean WebShell::on_button_release(GtkWidget*, GdkEventButton*, gpointer data) {
  static_cast<WebShell*>(data)->drag_armed_ = false;
  return FALSE;
}

gboolean WebShell::on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
  auto* self = static_cast<WebShell*>(data);
  if (!self->drag_armed_ || (event->state & GDK_BUTTON1_MASK) == 0) return FALSE;
  if (gtk_drag_check_threshold(widget, static_cast<int>(self->press_x_), static_cast<int>(self->press_y_),
                               static_cast<int>(event->x_root), static_cast<int>(event->y_root))) {
    self->drag_armed_ = false;
    gtk_window_begin_move_drag(GTK_WINDOW(self->window_), GDK_BUTTON_PRIMARY, static_cast<int>(self->press_x_),
                               static_cast<int>(self->press_y_), event->time);
    return TRUE;
  }
  return FALSE;
}

gboolean WebShell::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  // Nothing the page or the embedded map sites ask for is granted: location,
  // camera, notifications and the like belong to the native side.
  webkit_permission_request_deny(request);
  return TRUE;
}

void WebShell::serve_document(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<WebShell*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = self->document_.serve(path != nullptr ? path : "/");
  if (!served) return finish_with_error(request, G_IO_ERROR_NOT_FOUND, "The program's page is missing");
  finish_with_bytes(request, std::move(served->bytes), served->mime_type,
                    served->mime_type == "text/html");
}

void WebShell::serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<WebShell*>(data);
  const auto& data_dir = self->app_.paths.app_data_dir();
  if (!data_dir) return finish_with_error(request, G_IO_ERROR_NOT_FOUND, data_dir.error());
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto file = resolve_asset(path != nullptr ? path : "", *data_dir / "image_cache");
  if (!file) {
    log.warn("Refused the asset {}: {}", webkit_uri_scheme_request_get_uri(request), file.error());
    return finish_with_error(request, G_IO_ERROR_PERMISSION_DENIED, file.error());
  }
  auto bytes = files::read_whole_file(*file);
  if (!bytes) return finish_with_error(request, G_IO_ERROR_FAILED, bytes.error());
  std::string type = sniff_content_type(*bytes);
  finish_with_bytes(request, std::move(*bytes), type, false);
}

}  // namespace zyphor::platform::linux_desktop
