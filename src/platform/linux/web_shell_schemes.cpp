#include "platform/linux/web_shell.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>

#include "core/files.hpp"
#include "core/logging.hpp"
#include "platform/asset_scope.hpp"

#include <fmt/format.h>

// The two schemes of the window: the private origin serving the UI
// document, and the asset protocol serving pictures of the image cache.
namespace zyphor::platform::linux_desktop {
namespace {

constexpr logging::Log log{"Zyphor_lib::platform::window"};

// `policy` is the content security policy to send, or null for none.
void finish_with_bytes(WebKitURISchemeRequest* request, std::string bytes, const std::string& type,
                       const char* policy) {
  auto* owned = new std::string(std::move(bytes));
  GBytes* data = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (policy != nullptr) soup_message_headers_append(headers, "Content-Security-Policy", policy);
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

// A picture of the image cache may be as large as a download may be.
constexpr off_t kMaxAssetBytes = 64 * 1024 * 1024;

// One asset request while its file is opened on a worker thread: resolving
// the path, opening and checking the file may all wait on the disk, and the
// window's thread must never wait. Only the finished request goes back to it.
struct AssetOpening {
  WebKitURISchemeRequest* request;  // a reference of its own
  std::string url_path;
  std::filesystem::path scope;
  // What the worker found: an open regular file, or why there is none.
  int fd = -1;
  off_t size = 0;
  std::string type;
  GIOErrorEnum code = G_IO_ERROR_FAILED;
  std::string error;
  bool refused = false;  // outside the scope, or not a picture file: worth a warning

  ~AssetOpening() {
    if (fd >= 0) ::close(fd);
    g_object_unref(request);
  }
};

void open_asset(AssetOpening& asset) {
  auto file = resolve_asset(asset.url_path, asset.scope);
  if (!file) {
    asset.code = G_IO_ERROR_PERMISSION_DENIED;
    asset.error = file.error();
    asset.refused = true;
    return;
  }
  // Without waiting, then checked, as the stores open their files: a pipe
  // put in the cache's place never holds a thread.
  const int fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    asset.error = files::os_error_text(errno);
    return;
  }
  asset.fd = fd;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    asset.error = files::os_error_text(errno);
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    asset.code = G_IO_ERROR_PERMISSION_DENIED;
    asset.error = "not a file";
    asset.refused = true;
    return;
  }
  if (info.st_size > kMaxAssetBytes) {
    asset.code = G_IO_ERROR_PERMISSION_DENIED;
    asset.error = fmt::format("the picture is larger than {} bytes", kMaxAssetBytes);
    asset.refused = true;
    return;
  }
  asset.size = info.st_size;
  char head[16];
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  asset.type =
      sniff_content_type(std::string_view(head, got > 0 ? static_cast<std::size_t>(got) : 0));
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

// Back on the window's thread: the response streams the file. WebKit reads
// the stream asynchronously, and a regular file cannot be polled, so GLib
// reads it on its own worker threads too.
void finish_asset(GObject*, GAsyncResult* result, gpointer) {
  auto* asset = static_cast<AssetOpening*>(g_task_get_task_data(G_TASK(result)));
  WebKitURISchemeRequest* request = asset->request;
  if (!asset->error.empty()) {
    if (asset->refused) {
      log.warn("Refused the asset {}: {}", webkit_uri_scheme_request_get_uri(request),
               asset->error);
    }
    return finish_with_error(request, asset->code, asset->error);
  }
  GInputStream* stream = g_unix_input_stream_new(asset->fd, TRUE);
  asset->fd = -1;  // the stream closes it
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, asset->size);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, asset->type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kPrivateOrigin);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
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
                    served->mime_type == "text/html" ? self->policy_.c_str() : nullptr);
}

void WebShell::serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<WebShell*>(data);
  const auto& data_dir = self->app_.paths.app_data_dir();
  if (!data_dir) return finish_with_error(request, G_IO_ERROR_NOT_FOUND, data_dir.error());
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto* asset = new AssetOpening{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                                 path != nullptr ? path : "", *data_dir / "image_cache"};
  GTask* task = g_task_new(nullptr, nullptr, &finish_asset, nullptr);
  g_task_set_task_data(task, asset, [](gpointer p) { delete static_cast<AssetOpening*>(p); });
  g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer task_data, GCancellable*) {
    open_asset(*static_cast<AssetOpening*>(task_data));
    g_task_return_boolean(task, TRUE);
  });
  g_object_unref(task);
}

}  // namespace zyphor::platform::linux_desktop
