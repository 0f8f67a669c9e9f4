// The services' answers, as the real clients receive them: one loopback
// server answers every request of the run with the current input (after
// its first byte, which chooses the command), and the command goes through
// the real dispatcher, HTTP layer, decoders and the answer's handling.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>

#include "api/config.hpp"
#include "app/startup.hpp"
#include "bridge/bridge.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace zyphor;

// A loopback HTTP server on a thread of its own. body_ and type_ are written by the fuzzing thread
// and read by the server's handlers, so both sides take mutex_. The constructor returns once the
// server is running.
class Service {
 public:
  Service() {
    auto answer = [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      response.set_content(body_, type_);
    };
    server_.Get(".*", answer);
    server_.Post(".*", answer);
    // Binding happens before the thread starts, so port_ is already known when url() reads it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop() makes the listening call return; without it join() would wait forever.
  ~Service() {
    server_.stop();
    thread_.join();
  }

  // Must come before the command is dispatched, as whatever is stored here answers each GET or
  // POST, whatever its path.
  void answer_with(std::string body, std::string type) {
    std::lock_guard lock(mutex_);
    body_ = std::move(body);
    type_ = std::move(type);
  }
  std::string url() const { return fmt::format("http://127.0.0.1:{}", port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string body_;
  std::string type_;
};

Service& service() {
  static Service instance;
  return instance;
}

// Calling service() inside the initializer completes that static first, so it is destroyed after
// the program and the server outlives its clients.
startup::Program& program() {
  static startup::Program instance = [] {
    App app{.paths = Paths::under(fuzzing::scratch_folder())};
    auto endpoint = api::parse_endpoint(service().url());
    app.services.face_plan = app.services.face_file = app.services.community = app.services.player =
        *endpoint;
    app.services.limits = {.connect_timeout = std::chrono::milliseconds(2000),
                           .total_timeout = std::chrono::milliseconds(5000)};
    return startup::Program(std::move(app), {.workers = 1});
  }();
  return instance;
}

}  // namespace

// An empty input has no byte to choose with. A first byte of 6 gives 6 % 4 = 2, the community
// list. Replies are dropped: no particular answer is expected.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::silence_log();
  if (size == 0) return 0;
  const std::string body(fuzzing::text_of(data + 1, size - 1));
  auto& dispatcher = program().dispatcher();
  switch (data[0] % 4) {
    case 0:
      service().answer_with(body, "application/json");
      (void)dispatcher.call("fetch_plan", Json{{"planId", "ART1"}});
      break;
    case 1:
      service().answer_with(body, "application/json");
      (void)dispatcher.call("fetch_plan", Json{{"planId", "F1"}});
      break;
    case 2:
      service().answer_with(body, "application/json");
      (void)dispatcher.call(
          "community_faces",
          Json{{"tag", 0}, {"bodyType", 0}, {"recType", 0}, {"pageNum", 1}, {"pageSize", 20}});
      break;
    case 3:
      service().answer_with(body, "application/octet-stream");
      (void)dispatcher.call("player_lookup", Json{{"query", "Someone"}});
      break;
  }
  return 0;
}
