#pragma once

// An X display of the test's own (Xvfb), and a clipboard owner on it that
// hands its content over as the test tells it to: whole, in pieces, without
// end, never, or not at all.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

namespace zyphor::testing {

// Xvfb on the first free display number, stopped with the object.
class PrivateDisplay {
 public:
  PrivateDisplay();
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // ":N", as in $DISPLAY; empty when Xvfb could not start (see failure()).
  const std::string& name() const { return name_; }
  const std::string& failure() const { return failure_; }

 private:
  int pid_ = -1;
  std::string name_;
  std::string failure_;
};

struct ClipboardOffer {
  enum class Delivery {
    whole,        // written into the property at once
    incremental,  // an INCR transfer in pieces of `piece` bytes
    endless,      // an INCR transfer that never ends
    stalled,      // an INCR transfer that stops after its first piece
    silent,       // the request is never answered
    declined,     // answered with "no such format"
  };
  std::string target;  // "UTF8_STRING", "image/png", ...
  std::string bytes;
  Delivery delivery = Delivery::whole;
  // The size an INCR transfer announces; none announces nothing.
  std::optional<std::uint32_t> announced;
  std::size_t piece = 4096;
};

// Owns the display's CLIPBOARD from a thread of its own until destroyed.
class ClipboardOwner {
 public:
  ClipboardOwner(const std::string& display, std::vector<ClipboardOffer> offers);
  ~ClipboardOwner();
  ClipboardOwner(const ClipboardOwner&) = delete;
  ClipboardOwner& operator=(const ClipboardOwner&) = delete;

  // Whether it holds the clipboard; false when it could not take it.
  bool owns() const { return owns_; }
  // Pieces of incremental transfers written so far.
  std::size_t pieces_sent() const { return pieces_; }

 private:
  void serve(xcb_connection_t* connection);

  std::vector<ClipboardOffer> offers_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> owns_{false};
  std::atomic<std::size_t> pieces_{0};
  std::thread thread_;
};

}  // namespace zyphor::testing
