// What hostile answers cost: a service answer of 26 MB and 2 million
// members, how long a short command waits while four such answers are being
// handled, a clipboard picture whose header announces 40,000 x 40,000
// pixels, and 300 MB of text offered on the clipboard of an X display of the
// benchmark's own. Each figure is printed next to a floor measured in the same run.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <asio/thread_pool.hpp>

#include "api/wire.hpp"
#include "app/command_table.hpp"
#include "app/startup.hpp"
#include "bridge/bridge.hpp"
#include "core/logging.hpp"
#include "platform/linux/x11_clipboard.hpp"
#include "support/pictures.hpp"
#include "support/recording_clipboard.hpp"
#include "support/x11_display.hpp"

namespace {

using namespace zyphor;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// On Linux ru_maxrss is the highest resident size the process has had, in KiB, and it never falls.
// A difference of two readings shows only growth beyond the earlier peak: 50 MB used after a step
// that used 80 MB can read as 0.
long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// `objects` objects of `members` members each, "k<i>": i, in one array.
std::string answer_of(std::size_t objects, std::size_t members) {
  std::string text = "[";
  for (std::size_t o = 0; o < objects; ++o) {
    text += o ? ",{" : "{";
    for (std::size_t i = 0; i < members; ++i)
      text += fmt::format("{}\"k{}\":{}", i ? "," : "", i, i);
    text += "}";
  }
  return text + "]";
}

// hostile_service receives just the App, so the text reaches it through this global. Several pool
// threads may read it at once without a lock, so it must be set before the first hostile dispatch
// and stay unchanged until the pool has finished.
std::string the_answer;

Result<std::string> hostile_service(App&) {
  auto parsed = api::wire::parse_json_body(the_answer);
  return parsed ? std::string("parsed") : parsed.error();
}
Result<std::string> short_command(App&) { return std::string("short"); }

// The clock covers the wait for a pool thread as well as the command itself. The callback holds
// the promise by reference, so the function has to block on the future before it returns.
double short_command_wait(bridge::Dispatcher& dispatcher) {
  std::promise<void> answered;
  const auto start = Clock::now();
  dispatcher.dispatch("short", Json::object(), [&](bridge::Reply) { answered.set_value(); });
  answered.get_future().wait();
  return seconds_since(start);
}

void service_answers() {
  // The floor: the same text read by the library's own reader into sorted
  // objects, which search nothing in order either.
  const std::string spread = answer_of(40, 50'000);
  const std::string one_object = answer_of(1, 2'000'000);
  auto start = Clock::now();
  // The parsed results stay in named variables until the function ends, so freeing them falls in
  // none of the timed spans.
  auto floor = Json::parse(spread);
  const double floor_s = seconds_since(start);
  start = Clock::now();
  auto parsed = api::wire::parse_json_body(spread);
  const double spread_s = seconds_since(start);
  start = Clock::now();
  auto refused = api::wire::parse_json_body(one_object);
  const double one_s = seconds_since(start);
  fmt::print(
      "service answer, {:.1f} MB, 2,000,000 members in 40 objects: {:.2f} s ({}; "
      "floor {:.2f} s, ratio {:.2f}; goal under 2 s)\n",
      spread.size() / 1e6, spread_s, parsed ? "parsed" : parsed.error(), floor_s,
      spread_s / floor_s);
  fmt::print("service answer, {:.1f} MB, 2,000,000 members in one object: {:.2f} s ({})\n",
             one_object.size() / 1e6, one_s, refused ? "parsed" : refused.error());
}

void short_command_under_load() {
  App app{.paths = Paths::under("/nonexistent")};
  const unsigned workers = startup::window_workers();
  asio::thread_pool pool(workers);
  bridge::Dispatcher dispatcher(
      app,
      {bridge::command("hostile", bridge::RunsOn::ServiceTask, &hostile_service),
       bridge::command("short", bridge::RunsOn::Task, &short_command)},
      {}, pool, workers - 1);
  the_answer = answer_of(40, 50'000);
  // Scheduling noise can only lengthen a wait, so the floor is the smallest of 20; the first
  // reading replaces the 1e9. Under load the largest counts instead, starting from 0.
  double idle = 1e9;
  for (int i = 0; i < 20; ++i) idle = std::min(idle, short_command_wait(dispatcher));
  // Nothing waits for these four, so the short commands below are timed while the parsing is under
  // way. Those that run after it has ended cannot lower the maximum.
  for (int i = 0; i < 4; ++i) dispatcher.dispatch("hostile", Json::object(), [](bridge::Reply) {});
  double worst = 0;
  for (int i = 0; i < 20; ++i) worst = std::max(worst, short_command_wait(dispatcher));
  // Joins the pool's threads once the queued work is done. Locals are destroyed in reverse order,
  // dispatcher before pool, so work still running at the end would outlive the dispatcher.
  pool.wait();
  fmt::print(
      "short command while four hostile answers are handled ({} workers): worst of 20 "
      "{:.1f} ms (idle floor {:.3f} ms; goal under 100 ms)\n",
      workers, worst * 1e3, idle * 1e3);
}

void clipboard_picture() {
  auto clipboard = std::make_shared<testing::RecordingClipboard>();
  startup::Program program{App{.paths = Paths::under("/nonexistent"), .clipboard = clipboard}, {}};
  auto read = [&](std::string file) {
    // The program shares ownership of this clipboard, so replacing its content changes what the
    // next read_clipboard call finds. The file is moved in before the peak is read, which keeps
    // its own bytes out of the growth.
    clipboard->content = {.picture = std::move(file)};
    const long before = peak_kib();
    const auto start = Clock::now();
    auto reply = program.dispatcher().call("read_clipboard", Json::object());
    const double took = seconds_since(start);
    return std::tuple{took, peak_kib() - before, reply ? std::string("read") : reply.error()};
  };
  auto [floor_s, floor_kib, floor_reply] = read(testing::png_bytes(testing::solid(1, 1, 0, 0, 0)));
  // 40,000 x 40,000 is 1.6 billion pixels, 6.4 GB at four bytes each, so filling memory for them
  // would show in the peak. The floor read goes first, so memory taken by a first call is already
  // counted.
  auto [huge_s, huge_kib, huge_reply] = read(testing::png_announcing(40'000, 40'000));
  fmt::print(
      "clipboard picture of 40000 x 40000 pixels: {:.3f} ms, peak grew {} KiB ({}); "
      "floor (1 x 1 picture) {:.3f} ms, ratio {:.1f}\n",
      huge_s * 1e3, huge_kib, huge_reply, floor_s * 1e3, huge_s / floor_s);
  (void)floor_kib;
  (void)floor_reply;
}

// The owner either announces 300 MB or sends pieces without end; the floor
// is a short code read from the same display.
void clipboard_text() {
  testing::PrivateDisplay display;
  if (!display.failure().empty()) {
    fmt::print("clipboard text: no display ({})\n", display.failure());
    return;
  }
  using testing::ClipboardOffer;
  auto read = [&](const ClipboardOffer& offer) {
    testing::ClipboardOwner owner(display.name(), {offer});
    const long before = peak_kib();
    const auto start = Clock::now();
    auto content =
        platform::linux_desktop::read_x11_clipboard(display.name(), std::chrono::seconds(5));
    const double took = seconds_since(start);
    return std::tuple{took, peak_kib() - before, content ? std::string("read") : content.error(),
                      owner.pieces_sent()};
  };
  auto [floor_s, floor_kib, floor_reply, floor_pieces] =
      read({.target = "UTF8_STRING", .bytes = "ARTpasted0001"});
  auto [told_s, told_kib, told_reply, told_pieces] =
      read({.target = "UTF8_STRING",
            .delivery = ClipboardOffer::Delivery::endless,
            .announced = 300'000'000});
  // With 64 KiB pieces the count tells how much was sent before the read ended: 100 pieces are
  // 6,400 KiB.
  auto [endless_s, endless_kib, endless_reply, endless_pieces] = read(
      {.target = "UTF8_STRING", .delivery = ClipboardOffer::Delivery::endless, .piece = 65'536});
  fmt::print(
      "clipboard text announcing 300 MB: {:.2f} ms, peak grew {} KiB, {} pieces taken ({})\n"
      "clipboard text without end (64 KiB pieces): {:.2f} ms, peak grew {} KiB, {} pieces taken "
      "({})\n"
      "floor (a 13-byte code): {:.2f} ms ({}); ratios {:.1f} and {:.1f}\n",
      told_s * 1e3, told_kib, told_pieces, told_reply, endless_s * 1e3, endless_kib, endless_pieces,
      endless_reply, floor_s * 1e3, floor_reply, told_s / floor_s, endless_s / floor_s);
  (void)floor_kib;
  (void)floor_pieces;
}

}  // namespace

int main() {
  logging::init({.console = logging::Console::None});
  // The memory figures come first, because the peak never falls: the texts of service_answers,
  // tens of megabytes each, and the values parsed from them would raise it and hide later growth.
  clipboard_picture();
  clipboard_text();
  service_answers();
  short_command_under_load();
  return 0;
}
