#pragma once

// Reading the X11 clipboard with a bound on what is taken. GTK 3 hands a
// selection over only once it has all of it: it gathers an incremental
// transfer to its end, however large the owner makes it. This reader speaks
// to the X server on a connection of its own, from the calling thread, so
// it needs no main loop, never holds up the window, and stops taking bytes
// at the caller's limit.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <xcb/xcb.h>

#include "platform/services.hpp"

namespace zyphor::platform::linux_desktop {

// The picture formats the program decodes, in the order they are asked for:
// the clipboard's owner usually offers one picture in several of them.
inline constexpr const char* kClipboardPictureTargets[] = {"image/png", "image/jpeg", "image/webp",
                                                           "image/gif", "image/tiff"};

// How a read that outlasts its limit of time is refused.
inline constexpr std::string_view kClipboardNoAnswer = "the clipboard did not answer in time";

// What the clipboard of X display `display` holds: a picture in one of the
// formats above, else a text, else nothing; within the limits of
// services.hpp and within `limit` of time, whatever its owner does.
std::expected<ClipboardContent, std::string> read_x11_clipboard(const std::string& display,
                                                                std::chrono::milliseconds limit);

// Why a conversion brought nothing usable.
struct SelectionFailure {
  enum class Kind {
    // More bytes than the caller takes: `bytes` is what the owner announced
    // or, when it announced nothing, more than the limit already arrived.
    too_large,
    // The owner did not finish before the deadline.
    no_answer,
    // The X server or the owner broke off; `detail` says how.
    broken,
  };
  Kind kind;
  std::uint64_t bytes = 0;
  bool announced = false;
  std::string detail;
};

class X11Selection {
 public:
  using Clock = std::chrono::steady_clock;

  // A connection to `display` (as in $DISPLAY) with a small unmapped window
  // that receives the clipboard's content.
  static std::expected<X11Selection, std::string> open(const std::string& display);

  X11Selection(X11Selection&& other) noexcept;
  X11Selection& operator=(X11Selection&&) = delete;
  X11Selection(const X11Selection&) = delete;
  X11Selection& operator=(const X11Selection&) = delete;
  ~X11Selection();

  // The formats the clipboard's owner offers; none when nobody holds the
  // clipboard. Compared with atom(name), one request per format asked for
  // rather than one per format an owner may list.
  std::expected<std::vector<xcb_atom_t>, SelectionFailure> targets(Clock::time_point deadline);

  // The X atom of a format's name.
  xcb_atom_t atom(std::string_view name);

  // The clipboard's content in `target`, at most `max_bytes` of it. Null
  // when the owner declines to give it in that format.
  std::expected<std::optional<std::string>, SelectionFailure> convert(std::string_view target,
                                                                      std::size_t max_bytes,
                                                                      Clock::time_point deadline);

 private:
  X11Selection(xcb_connection_t* connection, xcb_window_t window);

  // Waits for the next event that `wanted` accepts; null at the deadline or
  // when the connection breaks.
  template <typename Wanted>
  xcb_generic_event_t* wait_for(Wanted wanted, Clock::time_point deadline);
  std::expected<std::optional<std::string>, SelectionFailure> take_incrementally(
      std::size_t max_bytes, Clock::time_point deadline);
  void drop_property();
  // Why no event came: the deadline passed, or the connection broke.
  SelectionFailure unanswered();

  xcb_connection_t* connection_;
  xcb_window_t window_;
  xcb_atom_t clipboard_;
  xcb_atom_t property_;
  xcb_atom_t incr_;
};

}  // namespace zyphor::platform::linux_desktop
