#pragma once

// Real HTTP servers on 127.0.0.1 for the network tests.
//
// HttpServer is cpp-httplib with handlers written by the test. RawServer
// speaks HTTP by hand so a test can see a request exactly as it arrived
// (header order included, which cpp-httplib does not keep) and can answer
// in ways a well-behaved server never would: not at all, or with a body
// that breaks off.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

namespace zyphor::testing {

class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Register handlers before start().
  httplib::Server& routes() { return server_; }
  void start();

  std::uint16_t port() const { return port_; }
  std::string url() const;  // http://127.0.0.1:PORT

 private:
  httplib::Server server_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

struct RawRequest {
  std::string request_line;          // "POST /path?query HTTP/1.1"
  std::vector<std::string> headers;  // "Name: value", in the order sent
  std::string body;

  std::vector<std::string> header_names() const;
  // The value of the first header of that name (case-insensitive), or "".
  std::string header(std::string_view name) const;
};

struct RawReply {
  std::string bytes;  // written as they are after the request was read
  bool hang = false;  // read the request, then never answer
};

// A whole answer: status line, Content-Type, Content-Length, Connection: close.
RawReply http_reply(int status, std::string_view content_type, std::string_view body);

class RawServer {
 public:
  // The n-th connection gets the n-th reply; the last one is repeated.
  explicit RawServer(std::vector<RawReply> replies);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url() const;
  std::vector<RawRequest> requests() const;

 private:
  void serve();
  void handle(int connection, const RawReply& reply);

  std::vector<RawReply> replies_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<RawRequest> requests_;
  std::thread thread_;
};

}  // namespace zyphor::testing
