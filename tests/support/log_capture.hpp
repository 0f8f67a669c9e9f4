#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

namespace zyphor::testing {

// Collects every log line written while it lives, as the log file shows them.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Lines without the "[date][time]" stamp, e.g.
  // "[Zyphor_lib::modules::settings][WARN] Failed to parse settings, ...".
  std::vector<std::string> lines() const;

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace zyphor::testing
