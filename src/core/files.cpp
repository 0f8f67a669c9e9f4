#include "core/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <fmt/format.h>

namespace zyphor::files {
namespace {

namespace fs = std::filesystem;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  int close() {
    int result = 0;
    if (fd_ >= 0) result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

mode_t current_umask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The user made the file read-only when nobody may write it. Checked on the
// bits as well as with access(), since the superuser passes access() for
// every file and would otherwise overwrite files the user had locked.
bool is_read_only(const fs::path& path, const struct stat& info) {
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return ::access(path.c_str(), W_OK) != 0 && errno == EACCES;
}

std::string_view kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "a special file";
}

// What a store says of a special file where its file belongs.
std::string not_regular_text(const fs::path& path, mode_t mode) {
  return fmt::format("{} is {}, not a regular file", path.filename().string(), kind_of(mode));
}

// A temporary file of a whole-file write is named
//   .<target name>.zyphor-<process id>-<six random characters>
// so that the program can tell its own temporaries from anything else in a
// folder, and tell whether the process that wrote one is still running.
constexpr std::string_view kTemporaryMark = ".zyphor-";
constexpr std::size_t kLongestNameInTemporary = 200;  // leaves room below NAME_MAX
constexpr auto kStaleAfter = std::chrono::minutes(1);

std::string temporary_template(const fs::path& dir, const std::string& target_name) {
  return (dir / fmt::format(".{}{}{}-XXXXXX", target_name.substr(0, kLongestNameInTemporary),
                            kTemporaryMark, ::getpid()))
      .string();
}

// The process id in a temporary's name, or nothing when the name is not one
// of the program's temporaries.
std::optional<pid_t> temporary_owner(std::string_view name) {
  if (!name.starts_with('.')) return std::nullopt;
  const auto mark = name.rfind(kTemporaryMark);
  if (mark == std::string_view::npos || mark == 0) return std::nullopt;
  std::string_view rest = name.substr(mark + kTemporaryMark.size());
  const auto dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || rest.size() - dash - 1 != 6) {
    return std::nullopt;
  }
  long pid = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9' || pid > 100'000'000) return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  for (char c : rest.substr(dash + 1)) {
    const bool alphanumeric =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alphanumeric) return std::nullopt;
  }
  if (pid <= 0) return std::nullopt;
  return static_cast<pid_t>(pid);
}

bool process_is_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Each folder is looked over at most once a minute, when a store first uses
// it after that: a process killed half-way through a write leaves its
// temporary behind, and nothing else would ever remove it.
void tidy(const fs::path& dir) {
  static std::mutex mutex;
  static std::map<fs::path, std::chrono::steady_clock::time_point> last_tidied;
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex);
    auto [at, first] = last_tidied.try_emplace(dir, now);
    if (!first) {
      if (now - at->second < kStaleAfter) return;
      at->second = now;
    }
  }
  remove_stale_temporaries(dir);
}

}  // namespace

std::size_t remove_stale_temporaries(const fs::path& dir) {
  std::error_code error;
  fs::directory_iterator listing(dir, error);
  if (error) return 0;
  std::size_t removed = 0;
  const auto now = fs::file_time_type::clock::now();
  for (; listing != fs::directory_iterator(); listing.increment(error)) {
    if (error) break;
    const std::string name = listing->path().filename().string();
    auto owner = temporary_owner(name);
    if (!owner) continue;
    struct stat info {};
    if (::lstat(listing->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    std::error_code time_error;
    const auto written = fs::last_write_time(listing->path(), time_error);
    const bool old = !time_error && now - written > kStaleAfter;
    if ((old || process_is_gone(*owner)) && ::unlink(listing->path().c_str()) == 0) ++removed;
  }
  return removed;
}

std::string os_error_text(int error_number) {
  return fmt::format("{} (os error {})", std::strerror(error_number), error_number);
}

std::string os_error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return os_error_text(error.value());
  }
  return error.message();
}

std::string size_text(std::uint64_t bytes) {
  constexpr double kKiB = 1024.0;
  if (bytes < 10 * 1024) return fmt::format("{} bytes", bytes);
  const auto size = static_cast<double>(bytes);
  if (bytes < (std::uint64_t{1} << 20)) return fmt::format("{:.1f} KiB", size / kKiB);
  if (bytes < (std::uint64_t{1} << 30)) return fmt::format("{:.1f} MiB", size / (kKiB * kKiB));
  return fmt::format("{:.1f} GiB", size / (kKiB * kKiB * kKiB));
}

std::expected<std::string, ReadFailure> read_whole_file(const fs::path& path,
                                                        std::uint64_t max_bytes, Links links) {
  using Kind = ReadFailure::Kind;
  auto unreachable = [](std::string text) {
    return std::unexpected(ReadFailure{.kind = Kind::Unreachable, .text = std::move(text)});
  };
  auto too_large = [&](std::uint64_t size) {
    return std::unexpected(ReadFailure{
        .kind = Kind::TooLarge,
        .text = fmt::format("{} is too large: {}, more than {}", path.filename().string(),
                            size_text(size), size_text(max_bytes)),
        .size = size});
  };
  tidy(path.has_parent_path() ? path.parent_path() : fs::path("."));
  // Opened without waiting, then checked: a named pipe with no writer (or a
  // device) where a store's file belongs would otherwise hold the thread
  // that opened it, the window's own included, for good. Regular files
  // ignore the flag.
  const int no_links = links == Links::Ignore ? O_NOFOLLOW : 0;
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | no_links));
  if (fd.get() < 0) return unreachable(os_error_text(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return unreachable(os_error_text(errno));
  if (S_ISDIR(info.st_mode)) return unreachable(os_error_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return unreachable(not_regular_text(path, info.st_mode));
  const auto claimed = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
  if (claimed > max_bytes) return too_large(claimed);
  std::string contents;
  contents.reserve(static_cast<std::size_t>(claimed));
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return unreachable(os_error_text(errno));
    }
    if (got == 0) break;
    contents.append(buffer, static_cast<std::size_t>(got));
    // A file that grows while it is read is held to the same bound.
    if (contents.size() > max_bytes) {
      struct stat now {};
      const bool known = ::fstat(fd.get(), &now) == 0 && now.st_size > 0;
      return too_large(known ? static_cast<std::uint64_t>(now.st_size) : contents.size());
    }
  }
  return contents;
}

std::expected<std::vector<std::string>, std::string> regular_file_names(const fs::path& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
  if (fd.get() < 0) return std::unexpected(os_error_text(errno));
  DIR* listing = ::fdopendir(fd.get());
  if (listing == nullptr) return std::unexpected(os_error_text(errno));
  const int dir_fd = fd.get();
  // The listing owns the descriptor from here on.
  std::unique_ptr<DIR, int (*)(DIR*)> owned(listing, &::closedir);
  static_cast<void>(fd.release());
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(os_error_text(errno));
      break;
    }
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_REG) names.emplace_back(entry->d_name);
  }
  return names;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t extra;
    char32_t min;
    char32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= n) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::expected<std::string, ReadFailure> read_text_file(const fs::path& path,
                                                       std::uint64_t max_bytes, Links links) {
  auto bytes = read_whole_file(path, max_bytes, links);
  if (bytes && !is_valid_utf8(*bytes)) {
    return std::unexpected(ReadFailure{.kind = ReadFailure::Kind::NotText,
                                       .text = "stream did not contain valid UTF-8"});
  }
  return bytes;
}

std::expected<void, std::string> write_whole_file(const fs::path& requested, std::string_view bytes,
                                                  Links links) {
  fs::path target = requested;
  std::error_code error;
  if (links == Links::Follow && fs::is_symlink(target, error)) {
    fs::path resolved = fs::canonical(target, error);
    if (!error) target = resolved;
  }

  struct stat existing {};
  bool exists = links == Links::Follow ? ::stat(target.c_str(), &existing) == 0
                                       : ::lstat(target.c_str(), &existing) == 0;
  // A link where the file belongs goes, and the new file takes its place:
  // the rename below replaces the link, not what it points to.
  if (exists && S_ISLNK(existing.st_mode)) exists = false;
  if (exists) {
    if (S_ISDIR(existing.st_mode)) return std::unexpected(os_error_text(EISDIR));
    // A pipe, socket or device is not replaced by a file behind its owner's back.
    if (!S_ISREG(existing.st_mode)) {
      return std::unexpected(not_regular_text(target, existing.st_mode));
    }
    if (is_read_only(target, existing)) return std::unexpected(os_error_text(EACCES));
  }
  mode_t mode = exists ? (existing.st_mode & 07777) : (0666 & ~current_umask());

  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  tidy(dir);
  std::string temp = temporary_template(dir, target.filename().string());
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(os_error_text(errno));

  auto fail = [&](int error_number) -> std::expected<void, std::string> {
    fd.close();
    ::unlink(temp.c_str());
    return std::unexpected(os_error_text(error_number));
  };

  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(fd.get(), data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (::fchmod(fd.get(), mode) != 0) return fail(errno);
  if (exists && ::geteuid() == 0) {
    // Keep the owner of a file the superuser rewrites on someone's behalf.
    if (::fchown(fd.get(), existing.st_uid, existing.st_gid) != 0) return fail(errno);
  }
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (fd.close() != 0) return fail(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    return std::unexpected(os_error_text(saved));
  }
  return {};
}

std::expected<bool, std::string> create_new_file(const fs::path& path, std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (fd.get() < 0) {
    if (errno == EEXIST) return false;
    return std::unexpected(os_error_text(errno));
  }
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(fd.get(), data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      fd.close();
      ::unlink(path.c_str());
      return std::unexpected(os_error_text(saved));
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (fd.close() != 0) {
    int saved = errno;
    ::unlink(path.c_str());
    return std::unexpected(os_error_text(saved));
  }
  return true;
}

std::expected<void, std::string> sync_filesystem(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
  if (fd.get() < 0) return std::unexpected(os_error_text(errno));
  if (::syncfs(fd.get()) != 0) return std::unexpected(os_error_text(errno));
  return {};
}

}  // namespace zyphor::files
