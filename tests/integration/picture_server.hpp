#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <httplib.h>

#include "api/config.hpp"

namespace zyphor::testing {

// The start of a PNG file of `width` × `height` pixels (signature and header
// chunk), then `tail`: enough for the image cache to keep it as a picture,
// with `tail` telling pictures apart.
inline std::string png_picture(std::string_view tail = "", std::uint32_t width = 1,
                               std::uint32_t height = 1) {
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  for (std::uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(value >> shift));
  }
  bytes.append(std::string("\x08\x06\0\0\0\0\0\0\0", 9));  // RGBA, 8 bits; no CRC check
  bytes.append(tail);
  return bytes;
}

// A picture host on 127.0.0.1 for the length of a test. It answers what the
// test registers and records every request it saw.
class PictureServer {
 public:
  PictureServer() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    // Recorded before the answer is written, so a test that has its answer
    // also sees the request.
    server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      return httplib::Server::HandlerResponse::Unhandled;
    });
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only reaches a server that is already running.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PictureServer() {
    server_.stop();
    thread_.join();
  }
  PictureServer(const PictureServer&) = delete;
  PictureServer& operator=(const PictureServer&) = delete;

  httplib::Server& server() { return server_; }

  // Serves `body` with status 200 at `path`.
  void serve(const std::string& path, std::string body, std::string type = "image/png") {
    server_.Get(
        path, [body = std::move(body), type](const httplib::Request&, httplib::Response& response) {
          response.set_content(body, type);
        });
  }
  void answer(const std::string& path, int status, std::string body = "") {
    server_.Get(path, [status, body = std::move(body)](const httplib::Request&,
                                                       httplib::Response& response) {
      response.status = status;
      response.set_content(body, "text/html");
    });
  }
  // /hop/N redirects to /hop/N-1; /hop/0 serves `body`.
  void serve_redirect_chain(std::string body) {
    server_.Get(R"(/hop/(\d+))", [body = std::move(body)](const httplib::Request& request,
                                                          httplib::Response& response) {
      const int left = std::stoi(request.matches[1]);
      if (left == 0) {
        response.set_content(body, "image/png");
      } else {
        response.set_redirect(fmt::format("/hop/{}", left - 1));
      }
    });
  }

  // Game services on this host, as the substitute services are: picture
  // addresses from their answers may then be on loopback and plain http.
  api::ServiceConfig as_services() const {
    api::ServiceConfig services;
    services.face_plan = services.face_file = services.community = services.player = api::Endpoint{
        .scheme = "http", .host = "127.0.0.1", .port = static_cast<std::uint16_t>(port_)};
    return services;
  }

  std::string url(const std::string& path) const {
    return fmt::format("http://127.0.0.1:{}{}", port_, path);
  }

  std::vector<httplib::Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<httplib::Request> requests_;
};

// Answers one connection with a fixed response and keeps the request's raw
// bytes (headers included exactly as sent, even empty ones).
class RawHttpServer {
 public:
  explicit RawHttpServer(std::string response) : response_(std::move(response)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve_one(); });
  }
  ~RawHttpServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  std::string url(const std::string& path) const {
    return fmt::format("http://127.0.0.1:{}{}", port_, path);
  }
  std::string request() const {
    std::lock_guard lock(mutex_);
    return request_;
  }

 private:
  void serve_one() {
    int connection = ::accept(listener_, nullptr, nullptr);
    if (connection < 0) return;
    std::string received;
    char buffer[4096];
    while (received.find("\r\n\r\n") == std::string::npos) {
      ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      received.append(buffer, static_cast<std::size_t>(got));
    }
    {
      std::lock_guard lock(mutex_);
      request_ = received;
    }
    ::send(connection, response_.data(), response_.size(), MSG_NOSIGNAL);
    ::shutdown(connection, SHUT_RDWR);
    ::close(connection);
  }

  std::string response_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::string request_;
};

}  // namespace zyphor::testing
