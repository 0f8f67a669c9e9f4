#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zyphor::files {

// The system's text for a failure, with its number, e.g.
// "Permission denied (os error 13)".
std::string os_error_text(int error_number);
std::string os_error_text(const std::error_code& error);

// What a symbolic link at a file's path is: the way to its target (the
// settings file a player keeps elsewhere), or, in the program's own stores,
// no file at all: never read, and replaced rather than written through.
enum class Links { Follow, Ignore };

// Why a file could not be read.
struct ReadFailure {
  enum class Kind {
    Unreachable,  // it could not be opened or read, or is no regular file
    TooLarge,     // it holds more than the reader takes
    NotText,      // read_text_file only: it is not UTF-8 text
  };
  Kind kind = Kind::Unreachable;
  // For messages and the log, e.g. "Permission denied (os error 13)" or
  // "config.toml is too large: 3.0 GiB, more than 1.0 MiB".
  std::string text;
  std::uint64_t size = 0;  // TooLarge: the file's size in bytes
};

// Reads a regular file whole, when it holds at most `max_bytes`. The size is
// checked before anything is read or kept, so a huge (or sparse) file is
// refused at once, whatever it claims to hold. Anything else is refused
// without waiting on it: a folder with "Is a directory", a named pipe, socket
// or device with "<name> is a named pipe, not a regular file" and the like;
// with Links::Ignore, a symbolic link with "Too many levels of symbolic
// links".
std::expected<std::string, ReadFailure> read_whole_file(const std::filesystem::path& path,
                                                        std::uint64_t max_bytes,
                                                        Links links = Links::Follow);
// The same, for files that must hold UTF-8 text.
std::expected<std::string, ReadFailure> read_text_file(const std::filesystem::path& path,
                                                       std::uint64_t max_bytes,
                                                       Links links = Links::Follow);

// The names of the regular files in a folder (no links, folders or special
// files), in the order the folder lists them. Only the folder itself is
// read: the entry types come with the listing, and a file is looked at on
// its own only where the file system leaves its type out.
std::expected<std::vector<std::string>, std::string> regular_file_names(
    const std::filesystem::path& dir);

// A size for messages: "512 bytes", "12.0 KiB", "3.0 GiB".
std::string size_text(std::uint64_t bytes);

bool is_valid_utf8(std::string_view bytes);

// Replaces the file at `path` with `bytes`, whole. The bytes go to a temporary
// file beside the target, which is then renamed over it, so a reader (or a
// crash) sees either the old contents or the new ones, never half a file.
// Otherwise it behaves like a plain rewrite: a target without write
// permission is refused with "Permission denied", the new file keeps the old
// one's permission bits, a symbolic link is written through (with
// Links::Ignore, the link itself is replaced by the new file), and the parent
// folder must already exist. A folder, pipe, socket or device at `path` is
// refused, not replaced. Nothing is left behind when it fails.
//
// Its temporary is named ".<name>.zyphor-<process id>-XXXXXX". A process
// killed half-way leaves it behind; the next read or write in that folder
// (at most once a minute per folder) removes it once it is stale.
std::expected<void, std::string> write_whole_file(const std::filesystem::path& requested,
                                                  std::string_view bytes,
                                                  Links links = Links::Follow);

// Creates the file at `path` with `bytes`, only when nothing is there yet:
// false when the name is taken, and the file there is left alone. For writing
// many new files at once: they reach the disk with sync_filesystem, once.
std::expected<bool, std::string> create_new_file(const std::filesystem::path& path,
                                                 std::string_view bytes);

// Waits until everything written to the file system that holds `path` is
// on the disk.
std::expected<void, std::string> sync_filesystem(const std::filesystem::path& path);

// Removes the program's temporaries in `dir` that are stale: older than a
// minute, or left by a process that is no longer running. Nothing else is
// touched. Answers how many were removed.
std::size_t remove_stale_temporaries(const std::filesystem::path& dir);

}  // namespace zyphor::files
