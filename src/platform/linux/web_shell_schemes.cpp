#include "platform/linux/web_shell.hpp"

#include <libsoup/soup.h>

#include "core/files.hpp"
#include "core/logging.hpp"
#include "platform/asset_scope.hpp"

// The two schemes of the window: the private origin serving the UI
// document, and the asset protocol serving pictures of the image cache.
namespace zyphor::platform::linux_desktop {
namespace {

constexpr logging::Log log{"Zyphor_lib::platform::window"};

void finish_with_bytes(WebKitURISchemeRequest* request, std::string bytes, const std::string& type,
                       bool with_policy) {
  auto* owned = new std::string(std::move(bytes));
  GBytes* data = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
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

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code,
                       const std::string& text) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace

void WebShell::register_schemes(WebKitWebContext* context) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {"zyphor", "asset"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  webkit_web_context_register_uri_scheme(context, "zyphor", &WebShell::serve_document, this,
                                         nullptr);
  webkit_web_context_register_uri_scheme(context, "asset", &WebShell::serve_asset, this, nullptr);
}

void WebShell::serve_document(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<WebShell*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = self->document_.serve(path != nullptr ? path : "/");
  if (!served)
    return finish_with_error(request, G_IO_ERROR_NOT_FOUND, "The program's page is missing");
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
