#pragma once

// The one HTTP layer of the program (libcurl). A Client owns one connection
// cache and lives for one call of a command; TLS certificates and host names
// are always verified, redirects are followed up to a limit, and every
// request has a connect time-out and an overall time-out so that a silent
// service ends in a clear "Network error" instead of a page that waits for
// ever.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyphor::api::http {

struct Header {
  std::string name;
  std::string value;  // an empty value is sent as an empty header
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;  // sent in this order, after libcurl's own
  std::string body;
  long max_redirects = 10;
  // The headers or the body hold a service credential. Its redirects are
  // then followed only within the request's own origin (scheme, host and
  // port): a redirect anywhere else fails with a Send failure before
  // anything is sent there, so the credential never reaches another host,
  // nor plain http outside loopback.
  bool carries_credential = false;
  // When set, checks every address the request goes to, the first and each
  // redirect's, before anything is sent there; redirects are then followed
  // one at a time. A refused address fails with a Send failure that gives
  // the check's reason.
  std::function<std::expected<void, std::string>(const std::string& url)> check_address;
};

// The scheme, host and port of an absolute URL as libcurl reads it: letters
// in lower case, an IPv4 address in dotted decimal, an IPv6 one in brackets,
// the scheme's default port filled in.
struct UrlParts {
  std::string scheme;
  std::string host;
  std::string port;
};
// Empty when `url` is not an absolute URL libcurl would fetch, or libcurl
// cannot be loaded.
std::optional<UrlParts> url_parts(const std::string& url);

struct Response {
  long status = 0;
  std::string body;
};

struct Limits {
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{60'000};
  std::size_t max_body_bytes = 64 * 1024 * 1024;
};

struct Failure {
  enum class Stage {
    Send,      // no answer came back: bad URL, name, connection, TLS, redirects, time-out
    ReadBody,  // the answer's status and headers arrived, its whole body did not
               // (broken off, over the size cap, or out of time)
  };
  Stage stage;
  std::string text;
  long status = 0;  // the answer's status when its body could not be read
};

class Client {
 public:
  explicit Client(Limits limits = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  std::expected<Response, Failure> send(const Request& request);

 private:
  // One exchange; libcurl follows up to `max_redirects` itself. The address
  // of a redirect that was not followed goes to `redirect_url`.
  std::expected<Response, Failure> perform(const Request& request, long max_redirects,
                                           std::chrono::milliseconds timeout,
                                           std::string* redirect_url);

  struct Handle;
  std::unique_ptr<Handle> handle_;
  Limits limits_;
};

// One request on a client of its own.
std::expected<Response, Failure> send(const Request& request, const Limits& limits = {});

// "404 Not Found"; the code and "<unknown status code>" for codes without a
// standard reason phrase.
std::string status_text(long status);

}  // namespace zyphor::api::http
