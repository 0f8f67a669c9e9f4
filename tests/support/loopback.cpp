/*
 * Runs two kinds of loopback server, each on its own thread and on a port the system picks.
 * HttpServer leaves the protocol to cpp-httplib and needs an explicit start(), while RawServer
 * listens as soon as it is constructed. Its thread takes one connection at a time through serve()
 * and handle(), which parses the request, stores it under the mutex and then sends the scripted
 * bytes. Both destructors end the loop before joining the thread.
 */
#include "support/loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include <fmt/format.h>

namespace zyphor::testing {

HttpServer::HttpServer() { server_.set_tcp_nodelay(true); }

HttpServer::~HttpServer() {
  server_.stop();
  // The thread exists only after a successful start(), so a server that was never started has
  // nothing to join.
  if (thread_.joinable()) thread_.join();
}

void HttpServer::start() {
  // Binding here rather than on the thread lets a failure reach the caller and makes port_ valid
  // by the time start() returns.
  int port = server_.bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("cannot bind a loopback port");
  port_ = static_cast<std::uint16_t>(port);
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // The socket already listens; connections wait in its queue until the
  // loop takes them.
}

std::string HttpServer::url() const { return fmt::format("http://127.0.0.1:{}", port_); }

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Reads whatever arrives within the time left; false once the peer is gone
// or the server stops.
bool read_some(int fd, std::string& into, const std::atomic<bool>& stopping) {
  while (!stopping) {
    pollfd p{fd, POLLIN, 0};
    // The 50 ms timeout bounds how long a silent peer can delay noticing the stop flag.
    int ready = ::poll(&p, 1, 50);
    if (ready < 0) return false;
    if (ready == 0) continue;
    char buffer[16384];
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> RawRequest::header_names() const {
  std::vector<std::string> names;
  // A line without a colon is returned whole, because find gives npos and substr then takes
  // everything.
  for (const auto& line : headers) names.push_back(line.substr(0, line.find(':')));
  return names;
}

std::string RawRequest::header(std::string_view name) const {
  for (const auto& line : headers) {
    auto colon = line.find(':');
    // Lines without a colon are skipped; for "Content-Length: 12" the name compared is the 14
    // characters before the colon and the result is "12".
    if (colon == std::string::npos || !same_name(std::string_view(line).substr(0, colon), name))
      continue;
    std::string_view value = std::string_view(line).substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    return std::string(value);
  }
  return "";
}

RawReply http_reply(int status, std::string_view content_type, std::string_view body) {
  return RawReply{
      fmt::format("HTTP/1.1 {} Status\r\nContent-Type: {}\r\nContent-Length: {}\r\n"
                  "Connection: close\r\n\r\n{}",
                  status, content_type, body.size(), body)};
}

RawServer::RawServer(std::vector<RawReply> replies) : replies_(std::move(replies)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the system for a free port; getsockname below reads back the one chosen, in
  // network byte order.
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0) {
    ::close(listener_);
    throw std::runtime_error("cannot listen on a loopback port");
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

RawServer::~RawServer() {
  // The flag must be set before the join, and the listener closed after it, so the thread never
  // polls a descriptor that is already closed.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
}

std::string RawServer::url() const { return fmt::format("http://127.0.0.1:{}", port_); }

std::vector<RawRequest> RawServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void RawServer::serve() {
  std::size_t served = 0;
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    int connection = ::accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    // With two replies, connections 0, 1, 2 and 3 get replies 0, 1, 1 and 1. An empty list gives
    // an empty reply, so the connection closes without an answer.
    const RawReply& reply =
        replies_.empty() ? RawReply{} : replies_[std::min(served, replies_.size() - 1)];
    ++served;
    handle(connection, reply);
    ::close(connection);
  }
}

void RawServer::handle(int connection, const RawReply& reply) {
  std::string data;
  std::size_t head_end = std::string::npos;
  // The blank line ending the headers may arrive split over several reads, so the whole buffer is
  // searched again after each one. A peer that leaves earlier is not recorded.
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    if (!read_some(connection, data, stopping_)) return;
  }
  RawRequest request;
  std::string_view head = std::string_view(data).substr(0, head_end);
  std::size_t start = 0;
  bool first = true;
  // For "GET / HTTP/1.1\r\nHost: a" (23 characters) the lines start at 0 and 16; the last has no
  // line break, so end becomes 23 and start 25, which ends the loop.
  while (start <= head.size()) {
    auto end = head.find("\r\n", start);
    if (end == std::string_view::npos) end = head.size();
    std::string line(head.substr(start, end - start));
    if (first) {
      request.request_line = line;
      first = false;
    } else if (!line.empty()) {
      request.headers.push_back(line);
    }
    start = end + 2;
  }
  std::size_t length = 0;
  if (auto text = request.header("Content-Length"); !text.empty()) length = std::stoul(text);
  // The reads above may already have taken in part of the body, so it starts with what follows the
  // four bytes of the blank line.
  request.body = data.substr(head_end + 4);
  while (request.body.size() < length) {
    if (!read_some(connection, request.body, stopping_)) break;
  }
  {
    // The request is stored before any reply goes out, so a client that has its answer will find
    // the request in requests().
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  // Holds the connection open until the client leaves or the server stops; later connections wait
  // meanwhile, since one thread serves them all.
  if (reply.hang) {
    std::string ignored;
    while (read_some(connection, ignored, stopping_)) {
    }
    return;
  }
  std::size_t sent = 0;
  while (sent < reply.bytes.size()) {
    // send may accept only part of the bytes, so the loop resumes at the offset reached.
    // MSG_NOSIGNAL turns a vanished client into an error return instead of a SIGPIPE that would
    // end the test process.
    ssize_t wrote =
        ::send(connection, reply.bytes.data() + sent, reply.bytes.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) return;
    sent += static_cast<std::size_t>(wrote);
  }
  ::shutdown(connection, SHUT_WR);
  // Let the client read everything before the connection goes.
  std::string ignored;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < deadline && read_some(connection, ignored, stopping_)) {
  }
}

}  // namespace zyphor::testing
