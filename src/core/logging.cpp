/*
 * Turns log records into single lines of UTC time, target, level and escaped text, and hands them
 * to a shared set of sinks. A record enters through write, which passes it under one lock to the
 * sinks that init set up and then to those added at run time. Each sink formats the record itself
 * with LineFormatter, which shares append_line with format_line, so both give the same layout. The
 * file sink also tracks its own size to keep the file under its cap.
 */
#include "core/logging.hpp"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <spdlog/details/log_msg.h>
#include <spdlog/formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace zyphor::logging {
namespace {

// Critical shares ERROR with err, so the two can't be told apart in the output.
std::string_view level_name(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
      return "TRACE";
    case spdlog::level::debug:
      return "DEBUG";
    case spdlog::level::info:
      return "INFO";
    case spdlog::level::warn:
      return "WARN";
    case spdlog::level::err:
    case spdlog::level::critical:
      return "ERROR";
    default:
      return "INFO";
  }
}

void append_escaped(spdlog::memory_buf_t& out, std::string_view text) {
  auto code = [&](unsigned value) {
    fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", value);
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Gives 0 past the end, which matches none of the ranges below, so a sequence cut off at the
    // end of the text is copied byte by byte.
    const auto next = [&](std::size_t k) {
      return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
    };
    if (byte == '\n') {
      out.append(std::string_view("\\n"));
    } else if (byte == '\r') {
      out.append(std::string_view("\\r"));
    } else if (byte == '\t') {
      out.append(std::string_view("\\t"));
    } else if (byte < 0x20 || byte == 0x7f) {
      code(byte);
    } else if (byte == 0xc2 && next(1) >= 0x80 && next(1) <= 0x9f) {
      code(next(1));  // U+0080..U+009F
      i += 1;
    } else if (byte == 0xe2 && next(1) == 0x80 && (next(2) == 0xa8 || next(2) == 0xa9)) {
      code(next(2) == 0xa8 ? 0x2028 : 0x2029);
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
}

void append_line(spdlog::memory_buf_t& out, std::string_view target,
                 spdlog::level::level_enum level, std::string_view text,
                 std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 print as 2024-03.
  fmt::format_to(std::back_inserter(out), "[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] ",
                 utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                 utc.tm_sec, target, level_name(level));
  append_escaped(out, text);
  out.push_back('\n');
}

class LineFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    append_line(dest, std::string_view(msg.logger_name.data(), msg.logger_name.size()), msg.level,
                std::string_view(msg.payload.data(), msg.payload.size()), msg.time);
  }
  std::unique_ptr<spdlog::formatter> clone() const override {
    return std::make_unique<LineFormatter>();
  }
};

// The log file never grows past its cap: when the next line would not fit,
// the file is deleted and started again, empty. No older lines are kept.
class CappedFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  CappedFileSink(std::filesystem::path path, std::size_t cap) : path_(std::move(path)), cap_(cap) {
    open("ab");
  }
  ~CappedFileSink() override {
    if (file_ != nullptr) std::fclose(file_);
  }

 protected:
  // base_sink calls this with its mutex held, so file_ and size_ need no lock of their own.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    // A line longer than the whole cap is cut to it, losing its newline, since it would not fit
    // even in an empty file.
    std::size_t length = std::min(line.size(), cap_);
    // With a cap of 100 and 90 bytes used, a 10-byte line still fits, while an 11-byte one starts
    // the file again.
    if (size_ + length > cap_) {
      if (file_ != nullptr) std::fclose(file_);
      file_ = nullptr;
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
      open("wb");
    }
    // When the file could not be opened, records for this sink are dropped and the other sinks
    // carry on.
    if (file_ == nullptr) return;
    size_ += std::fwrite(line.data(), 1, length, file_);
  }
  void flush_() override {
    if (file_ != nullptr) std::fflush(file_);
  }

 private:
  void open(const char* mode) {
    file_ = std::fopen(path_.c_str(), mode);
    size_ = 0;
    if (file_ != nullptr) {
      // Append mode need not start out positioned at the end, so seek there first: size_ must
      // count what earlier runs left in the file.
      std::fseek(file_, 0, SEEK_END);
      long at = std::ftell(file_);
      size_ = at > 0 ? static_cast<std::size_t>(at) : 0;
      // Line-buffered so every record is on disk as soon as it is written.
      std::setvbuf(file_, nullptr, _IOLBF, 4096);
    }
  }

  std::filesystem::path path_;
  std::size_t cap_;
  std::FILE* file_ = nullptr;
  std::size_t size_ = 0;
};

// The mutex guards both lists. They are kept apart so that init can replace its own sinks without
// losing those from add_sink.
struct Outputs {
  std::mutex mutex;
  std::vector<spdlog::sink_ptr> configured;
  std::vector<spdlog::sink_ptr> extra;
};

// Built on first use, so logging works even before init or during static initialization elsewhere.
Outputs& outputs() {
  static Outputs instance;
  return instance;
}

spdlog::sink_ptr with_line_format(spdlog::sink_ptr sink) {
  sink->set_formatter(std::make_unique<LineFormatter>());
  sink->set_level(spdlog::level::info);
  return sink;
}

}  // namespace

void init(const Options& options) {
  std::vector<spdlog::sink_ptr> sinks;
  if (options.console == Console::Stdout) {
    sinks.push_back(with_line_format(std::make_shared<spdlog::sinks::stdout_sink_mt>()));
  } else if (options.console == Console::Stderr) {
    sinks.push_back(with_line_format(std::make_shared<spdlog::sinks::stderr_sink_mt>()));
  }
  if (options.log_dir) {
    std::error_code error;
    std::filesystem::create_directories(*options.log_dir, error);
    // A folder that can't be created costs only the file sink; the console sink, if chosen, is
    // still installed.
    if (error) {
      std::fprintf(stderr, "Cannot create the log folder %s: %s\n", options.log_dir->c_str(),
                   error.message().c_str());
    } else {
      sinks.push_back(with_line_format(
          std::make_shared<CappedFileSink>(*options.log_dir / kLogFileName, kMaxLogFileBytes)));
    }
  }
  std::lock_guard lock(outputs().mutex);
  outputs().configured = std::move(sinks);
}

// Replaces the formatter and level the sink came with, before write can reach it.
void add_sink(spdlog::sink_ptr sink) {
  with_line_format(sink);
  std::lock_guard lock(outputs().mutex);
  outputs().extra.push_back(std::move(sink));
}

// Waits for a write in progress, so once this returns write no longer calls the sink. Removing one
// that was never added does nothing.
void remove_sink(const spdlog::sink_ptr& sink) {
  std::lock_guard lock(outputs().mutex);
  std::erase(outputs().extra, sink);
}

std::string escape_controls(std::string_view text) {
  spdlog::memory_buf_t out;
  append_escaped(out, text);
  return std::string(out.data(), out.size());
}

std::string format_line(std::string_view target, spdlog::level::level_enum level,
                        std::string_view text, std::chrono::system_clock::time_point when) {
  spdlog::memory_buf_t out;
  append_line(out, target, level, text, when);
  return std::string(out.data(), out.size());
}

void write(std::string_view target, spdlog::level::level_enum level, std::string_view text) {
  if (level < spdlog::level::info) return;
  spdlog::details::log_msg msg(spdlog::string_view_t(target.data(), target.size()), level,
                               spdlog::string_view_t(text.data(), text.size()));
  // Held while the sinks run, so a sink must not call write, add_sink or remove_sink from its log
  // method: the mutex is not recursive and the thread would deadlock.
  std::lock_guard lock(outputs().mutex);
  for (auto& sink : outputs().configured) sink->log(msg);
  for (auto& sink : outputs().extra) sink->log(msg);
}

}  // namespace zyphor::logging
