#include "platform/linux/web_shell.hpp"

#include <random>
#include <thread>

#include <fmt/format.h>

#include "lib/logging.hpp"
#include "platform/linux/main_thread.hpp"

// The bridge transport: the page's calls arrive as script messages with a
// reply; commands go to the dispatcher, shell operations run here.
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
  return R"({"ok":false,"error":)" +
         Json(message).dump(-1, ' ', false, Json::error_handler_t::replace) + "}";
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

void WebShell::install_bridge(WebKitUserContentManager* manager) {
  token_ = new_token();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName,
                                                                         nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::zyphor",
                   G_CALLBACK(&WebShell::on_script_message), this);
  WebKitUserScript* script =
      webkit_user_script_new(bridge_script(token_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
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
  if (name == "is_maximized")
    return done(ok_envelope(gtk_window_is_maximized(window) ? "true" : "false"));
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
    g_signal_connect(dialog, "response",
                     G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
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

}  // namespace zyphor::platform::linux_desktop
