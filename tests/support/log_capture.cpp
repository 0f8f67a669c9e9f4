/*
 * Hooks an in-memory sink into the program's logging in the constructor and unhooks it in the
 * destructor, so lines gather between those two points and lines() hands out a copy.
 */
#include "support/log_capture.hpp"

#include "core/logging.hpp"

namespace zyphor::testing {

class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> lines() {
    // The base sink holds this same mutex while it calls sink_it_, so the copy cannot overlap a
    // push from another thread.
    std::lock_guard lock(mutex_);
    return lines_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    std::string line(formatted.data(), formatted.size());
    if (!line.empty() && line.back() == '\n') line.pop_back();
    // Drop "[YYYY-MM-DD][HH:MM:SS]".
    lines_.push_back(line.size() > 22 ? line.substr(22) : line);
  }
  void flush_() override {}

 private:
  std::vector<std::string> lines_;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) { logging::add_sink(sink_); }

LogCapture::~LogCapture() { logging::remove_sink(sink_); }

std::vector<std::string> LogCapture::lines() const { return sink_->lines(); }

}  // namespace zyphor::testing
