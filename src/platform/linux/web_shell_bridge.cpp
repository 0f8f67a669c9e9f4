#include "platform/linux/web_shell.hpp"

#include <random>
#include <thread>

#include <fmt/format.h>

#include "core/logging.hpp"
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

  if (!jsc_value_is_string(value)) return refuse(std::string(bridge::kNotAMessage));
  if (!on_the_private_origin()) {
    log.warn("Refused a bridge call from outside the program's page");
    return refuse(std::string(bridge::kForeignCaller));
  }
  char* text = jsc_value_to_string(value);
  auto message = bridge::read_message(text, token_);
  g_free(text);
  if (!message) {
    if (message.error() == bridge::kForeignCaller) {
      log.warn("Refused a bridge call from outside the program's page");
    }
    return refuse(message.error());
  }

  // Commands and the window's operations are decoded, run and answered by
  // the same dispatcher; only the table they are looked up in differs.
  dispatcher_.dispatch(
      message->surface, message->name, message->args, [this, call](bridge::Reply result) {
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

}  // namespace zyphor::platform::linux_desktop
