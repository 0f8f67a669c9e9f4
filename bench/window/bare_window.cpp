// The yardstick for the desktop figures: the smallest program that opens the
// same frameless 800 × 600 WebKitGTK window and loads a 2 KB page from a
// custom scheme. It prints "first-frame" at the first animation frame after
// the load, as `zyphor --report-first-frame` does, and answers one script
// message handler with the value it was sent (the raw round trip).
//
//   bare_window [--roundtrip N] [--burst N] [--automation]

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

// Zero leaves the round-trip measurement out; main sets it before the load that on_load_changed
// waits for.
int roundtrip_calls = 0;
bool automation = false;
// The one view, handed to an automation session that asks for it; main sets it before the main
// loop can run that callback.
WebKitWebView* main_view = nullptr;
int burst_calls = 0;

// The size is tested before each append, so the text ends a little past 2000 bytes and no
// paragraph is cut.
std::string page() {
  std::string html =
      "<!doctype html><html><head><meta charset=utf-8><title>bare</title></head><body>";
  while (html.size() < 2000) html += "<p>The quick brown fox jumps over the lazy dog.</p>";
  return html + "</body></html>";
}

// The text is static because the memory stream reads these bytes without copying them and is given
// no function to free them: they must outlive every request. The request keeps its own reference
// to the stream, so the local one is dropped here.
void serve(WebKitURISchemeRequest* request, gpointer) {
  static const std::string html = page();
  GInputStream* stream = g_memory_input_stream_new_from_data(html.data(), html.size(), nullptr);
  webkit_uri_scheme_request_finish(request, stream, html.size(), "text/html");
  g_object_unref(stream);
}

// Replies before returning, so the page's promise resolves with the value it posted. TRUE tells
// WebKit that the message has been answered.
gboolean echo(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
              gpointer) {
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

// Ends what run_script began. A script that throws or rejects yields null, and then nothing is
// printed.
void on_result(GObject* view, GAsyncResult* result, gpointer) {
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (value != nullptr) {
    char* text = jsc_value_to_string(value);
    std::printf("%s\n", text);
    // Output to a pipe is buffered in blocks; without the flush a waiting reader would not see the
    // line while the window stays open.
    std::fflush(stdout);
    g_free(text);
    g_object_unref(value);
  }
}

// The text becomes the body of an async function, so "return await" passes on_result the value the
// promise resolves to, not the promise. The -1 marks the text as null-terminated.
void run_script(WebKitWebView* view, const std::string& script) {
  webkit_web_view_call_async_javascript_function(view, ("return await " + script + ";").c_str(), -1,
                                                 nullptr, nullptr, nullptr, nullptr, &on_result,
                                                 nullptr);
}

// Runs at each stage of a load, hence the test for the last one. Scripts are started without
// waiting for one another, so lines are printed in the order the scripts finish.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  run_script(view, "new Promise((r) => requestAnimationFrame(() => r('first-frame')))");
  if (roundtrip_calls > 0) {
    // Fifty untimed calls warm the path up, then n calls run one after another and the mean is
    // returned: 1000 calls in 250 ms give "roundtrip-ms 0.25".
    run_script(
        view,
        "(async () => { const h = window.webkit.messageHandlers.bench; const n = " +
            std::to_string(roundtrip_calls) +
            "; for (let i = 0; i < 50; i++) await h.postMessage('{}');"
            " const t = performance.now(); for (let i = 0; i < n; i++) await h.postMessage('{}');"
            " return 'roundtrip-ms ' + (performance.now() - t) / n; })()");
  }
  if (burst_calls > 0) {
    // Here all n messages are posted before any reply is awaited, which measures throughput, not
    // latency: 1000 messages in 50 ms give 1000 / 0.05 = 20000 per second.
    run_script(view, "(async () => { const h = window.webkit.messageHandlers.bench; const n = " +
                         std::to_string(burst_calls) +
                         "; const t = performance.now(); const all = [];"
                         " for (let i = 0; i < n; i++) all.push(h.postMessage('{}'));"
                         " await Promise.all(all); return 'burst-per-s ' + n / ((performance.now() "
                         "- t) / 1000); })()");
  }
}

// Returns the existing view, so the session drives the page already on screen and no second one is
// opened.
WebKitWebView* automation_view(WebKitAutomationSession*, gpointer) { return main_view; }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  g_signal_connect(session, "create-web-view", G_CALLBACK(&automation_view), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--automation") automation = true;
  }
  // Stops one short of the end because these options read the argument after them; "--automation"
  // takes no value and may come last, hence its own loop. Text that is not a number becomes 0,
  // which leaves the measurement off.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--roundtrip") roundtrip_calls = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--burst") burst_calls = std::atoi(argv[i + 1]);
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "bare");
  webkit_web_context_register_uri_scheme(context, "bare", &serve, nullptr, nullptr);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bench", nullptr);
  // The part after "::" must equal the name registered above, which is also the name the scripts
  // look up in messageHandlers.
  g_signal_connect(manager, "script-message-with-reply-received::bench", G_CALLBACK(&echo),
                   nullptr);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(&on_automation_started), nullptr);
  }
  // These properties can be set only at construction, so the context and the manager have to be
  // ready by now.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", manager,
                                            "is-controlled-by-automation", automation, nullptr));
  main_view = view;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), nullptr);
  webkit_web_view_load_uri(view, "bare://page/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
