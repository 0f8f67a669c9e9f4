#include "api/http.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <expected>
#include <string_view>

#include <curl/curl.h>
#include <fmt/format.h>

namespace zyphor::api::http {
namespace {

// libcurl is loaded on the first request rather than with the program: it
// brings TLS, Kerberos, LDAP and their libraries, whose loading and set-up
// cost more than most commands, so a command that sends nothing (and the
// command line running one) never pays for them.
struct Curl {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_free) free;
};

std::expected<Curl, std::string> open_curl() {
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::unexpected(std::string(dlerror()));
  std::string missing;
  auto find = [&]<class F>(F& function, const char* name) {
    function = reinterpret_cast<F>(dlsym(library, name));
    if (function == nullptr) missing = name;
  };
  Curl curl{};
  find(curl.global_init, "curl_global_init");
  find(curl.easy_init, "curl_easy_init");
  find(curl.easy_reset, "curl_easy_reset");
  find(curl.easy_setopt, "curl_easy_setopt");
  find(curl.easy_perform, "curl_easy_perform");
  find(curl.easy_getinfo, "curl_easy_getinfo");
  find(curl.easy_strerror, "curl_easy_strerror");
  find(curl.easy_cleanup, "curl_easy_cleanup");
  find(curl.slist_append, "curl_slist_append");
  find(curl.slist_free_all, "curl_slist_free_all");
  find(curl.url, "curl_url");
  find(curl.url_set, "curl_url_set");
  find(curl.url_get, "curl_url_get");
  find(curl.url_cleanup, "curl_url_cleanup");
  find(curl.free, "curl_free");
  if (!missing.empty()) return std::unexpected("libcurl has no " + missing);
  curl.global_init(CURL_GLOBAL_DEFAULT);
  return curl;  // the library stays loaded for the life of the process
}

// Loaded once, by whichever thread sends the first request.
const std::expected<Curl, std::string>& loaded_curl() {
  static const auto curl = open_curl();
  return curl;
}

// Only reached once a client holds a handle, so the library is loaded.
const Curl& curl_api() { return *loaded_curl(); }

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_api().slist_free_all(list); }
  void add(const std::string& line) { list = curl_api().slist_append(list, line.c_str()); }
};

struct Sink {
  std::string* body;
  std::size_t cap;
  bool overflow = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t bytes = size * count;
  if (bytes > sink->cap - sink->body->size()) {
    sink->overflow = true;
    return 0;  // makes libcurl stop with a write error
  }
  sink->body->append(data, bytes);
  return bytes;
}

// What the header lines tell about the latest answer, so that a failure can
// be put on the right side of "the answer arrived": a body that breaks off
// is not the same fault as a service that never answered.
struct Progress {
  long status = 0;
  bool has_location = false;
  bool headers_complete = false;
};

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::size_t read_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* progress = static_cast<Progress*>(user);
  std::size_t bytes = size * count;
  std::string_view line(data, bytes);
  if (line.starts_with("HTTP/")) {
    *progress = Progress{};
    auto space = line.find(' ');
    if (space != std::string_view::npos) {
      long status = 0;
      for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        status = status * 10 + (line[i] - '0');
        if (status > 999) break;
      }
      progress->status = status;
    }
  } else if (line == "\r\n" || line == "\n") {
    progress->headers_complete = true;
  } else if (starts_with_ignoring_case(line, "location:")) {
    progress->has_location = true;
  }
  return bytes;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// "scheme://host:port" of an absolute URL, with the scheme's default port
// filled in and the letters in lower case; empty when it is not one.
std::string origin_of(const std::string& url) {
  auto parts = url_parts(url);
  if (!parts) return {};
  return fmt::format("{}://{}:{}", parts->scheme, parts->host, parts->port);
}

}  // namespace

std::optional<UrlParts> url_parts(const std::string& url) {
  if (!loaded_curl()) return std::nullopt;
  const Curl& api = curl_api();
  CURLU* parsed = api.url();
  if (parsed == nullptr) return std::nullopt;
  std::optional<UrlParts> parts;
  if (api.url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (api.url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        api.url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        api.url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      auto lowered = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
      };
      parts = UrlParts{lowered(scheme), lowered(host), port};
    }
    api.free(scheme);
    api.free(host);
    api.free(port);
  }
  api.url_cleanup(parsed);
  return parts;
}

struct Client::Handle {
  CURL* curl = nullptr;
  std::string failure;  // why there is no handle
  ~Handle() {
    if (curl != nullptr) curl_api().easy_cleanup(curl);
  }
};

Client::Client(Limits limits) : handle_(std::make_unique<Handle>()), limits_(limits) {
  const auto& curl = loaded_curl();
  if (!curl) {
    handle_->failure = "cannot load libcurl: " + curl.error();
    return;
  }
  handle_->curl = curl->easy_init();
  if (handle_->curl == nullptr) handle_->failure = "cannot create an HTTP client";
}

Client::~Client() = default;

std::expected<Response, Failure> Client::send(const Request& request) {
  const long max_redirects = request.max_redirects > 0 ? request.max_redirects : 0;
  if (request.check_address) {
    if (auto allowed = request.check_address(request.url); !allowed) {
      return std::unexpected(Failure{Failure::Stage::Send, allowed.error()});
    }
  }
  if ((!request.carries_credential && !request.check_address) || max_redirects == 0) {
    return perform(request, max_redirects, limits_.total_timeout, nullptr);
  }

  // A request with a credential or an address check follows its redirects
  // here, one at a time, so that each address is checked before anything is
  // sent to it.
  if (handle_->curl == nullptr) {
    return std::unexpected(Failure{Failure::Stage::Send, handle_->failure});
  }
  const std::string origin = origin_of(request.url);
  const auto deadline = std::chrono::steady_clock::now() + limits_.total_timeout;
  Request hop = request;
  for (long followed = 0;; ++followed) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    std::string redirect_url;
    auto response = perform(hop, 0, std::max(left, std::chrono::milliseconds(1)), &redirect_url);
    if (!response || !is_redirect(response->status) || redirect_url.empty()) return response;
    if (followed == max_redirects) {
      return std::unexpected(
          Failure{Failure::Stage::Send,
                  fmt::format("{}: Maximum ({}) redirects followed",
                              curl_api().easy_strerror(CURLE_TOO_MANY_REDIRECTS), max_redirects)});
    }
    if (request.check_address) {
      if (auto allowed = request.check_address(redirect_url); !allowed) {
        return std::unexpected(Failure{Failure::Stage::Send, allowed.error()});
      }
    }
    const std::string target = request.carries_credential ? origin_of(redirect_url) : origin;
    if (request.carries_credential && (origin.empty() || target != origin)) {
      return std::unexpected(Failure{
          Failure::Stage::Send,
          fmt::format("the service redirected the request to {}, another address than {}; its "
                      "credentials are not sent there",
                      target.empty() ? redirect_url : target, origin)});
    }
    // As libcurl does: 303 always, and 301 and 302 after a POST, go on as a
    // GET without a body; 307 and 308 repeat the request as it was.
    const long status = response->status;
    if (status == 303 || ((status == 301 || status == 302) && hop.method == "POST")) {
      hop.method = "GET";
      hop.body.clear();
    }
    hop.url = std::move(redirect_url);
  }
}

std::expected<Response, Failure> Client::perform(const Request& request, long max_redirects,
                                                 std::chrono::milliseconds timeout,
                                                 std::string* redirect_url) {
  CURL* curl = handle_->curl;
  if (curl == nullptr) return std::unexpected(Failure{Failure::Stage::Send, handle_->failure});
  // Forget the previous request's options; the connection cache stays, so a
  // second request of the same call may reuse the first one's connection.
  curl_api().easy_reset(curl);

  char error_buffer[CURL_ERROR_SIZE] = {};
  Response response;
  Sink sink{&response.body, limits_.max_body_bytes};
  Progress progress;
  HeaderList headers;
  for (const auto& header : request.headers) {
    // "Name;" is libcurl's way of sending a header with an empty value;
    // "Name:" would remove the header instead.
    headers.add(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }
  // No "Expect: 100-continue" round trip for larger bodies.
  headers.add("Expect:");

  curl_api().easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_api().easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_api().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_api().easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_api().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, max_redirects > 0 ? 1L : 0L);
  curl_api().easy_setopt(curl, CURLOPT_MAXREDIRS, max_redirects);
  curl_api().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_api().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_api().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_api().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(limits_.connect_timeout.count()));
  curl_api().easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  // Refuses an announced oversized body before any of it is read; the sink
  // catches bodies that do not announce their length.
  curl_api().easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(limits_.max_body_bytes));
  curl_api().easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
  curl_api().easy_setopt(curl, CURLOPT_WRITEFUNCTION, &write_body);
  curl_api().easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_api().easy_setopt(curl, CURLOPT_HEADERFUNCTION, &read_header);
  curl_api().easy_setopt(curl, CURLOPT_HEADERDATA, &progress);
  if (request.method == "GET") {
    curl_api().easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    if (request.method == "POST") {
      curl_api().easy_setopt(curl, CURLOPT_POST, 1L);
    } else {
      curl_api().easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    curl_api().easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_api().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                           static_cast<curl_off_t>(request.body.size()));
  }

  CURLcode code = curl_api().easy_perform(curl);
  curl_api().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  if (redirect_url != nullptr) {
    char* location = nullptr;
    curl_api().easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    if (location != nullptr) *redirect_url = location;
  }
  // Nothing of this call's stack may stay reachable from the handle.
  curl_api().easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_api().easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_api().easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
  curl_api().easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
  if (code == CURLE_OK) return response;

  std::string text;
  bool too_large = sink.overflow || code == CURLE_FILESIZE_EXCEEDED;
  if (too_large) {
    text = fmt::format("the response body is larger than the limit of {} bytes",
                       limits_.max_body_bytes);
  } else if (error_buffer[0] != '\0') {
    text = fmt::format("{}: {}", curl_api().easy_strerror(code), error_buffer);
  } else {
    text = curl_api().easy_strerror(code);
  }
  // The answer arrived once the header block of a status that is not being
  // followed elsewhere is complete; whatever fails after that is its body.
  bool answered = progress.headers_complete && progress.status >= 200 &&
                  code != CURLE_TOO_MANY_REDIRECTS &&
                  !(max_redirects > 0 && is_redirect(progress.status) && progress.has_location);
  if (answered || too_large) {
    return std::unexpected(Failure{Failure::Stage::ReadBody, text, progress.status});
  }
  return std::unexpected(Failure{Failure::Stage::Send, text});
}

std::expected<Response, Failure> send(const Request& request, const Limits& limits) {
  Client client(limits);
  return client.send(request);
}

namespace {

struct StatusReason {
  long status;
  std::string_view reason;
};

// The registered reason phrases, by status.
constexpr StatusReason kStatusReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

}  // namespace

std::string status_text(long status) {
  for (const auto& [code, reason] : kStatusReasons) {
    if (code == status) return fmt::format("{} {}", status, reason);
  }
  return fmt::format("{} <unknown status code>", status);
}

}  // namespace zyphor::api::http
