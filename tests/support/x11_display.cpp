/*
 * Runs a private Xvfb server for a test and plays a clipboard owner on it. The server's display
 * number comes back over a pipe and becomes the name that clients connect to. The owner takes
 * CLIPBOARD on the calling thread, then hands its connection to a worker thread that answers
 * selection requests until told to stop. The display has to outlive the owner, since the worker
 * talks to it until it is joined.
 */
#include "support/x11_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

extern char** environ;

namespace zyphor::testing {

PrivateDisplay::PrivateDisplay() {
  int out[2];
  if (::pipe(out) != 0) {
    failure_ = "no pipe for Xvfb";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The write end becomes the child's standard output, which is the descriptor that "-displayfd 1"
  // names. Its error output is discarded.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Xvfb writes the display number it found free to standard output. It
  // stays up between clients instead of resetting when the last one leaves.
  const char* argv[] = {"Xvfb",     "-displayfd", "1", "-nolisten",  "tcp",
                        "-noreset", "-screen",    "0", "320x240x24", nullptr};
  const int spawned =
      posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  // The parent's write end has to be closed before reading. While it stays open, a server that
  // exits early gives no end of file, and the read loop would sit out its timeout.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // posix_spawnp returns the error number itself, so that value goes to strerror instead of errno.
  // Resetting pid_ keeps the destructor from signalling a process that was never started.
  if (spawned != 0) {
    pid_ = -1;
    ::close(out[0]);
    failure_ = std::string("Xvfb could not be started: ") + std::strerror(spawned);
    return;
  }
  std::string number;
  pollfd ready{.fd = out[0], .events = POLLIN, .revents = 0};
  // Reads a byte at a time up to the newline, end of file, or ten seconds without data; the limit
  // applies to each wait, not to the whole loop. Output of "99\n" gives "99" and the name ":99".
  while (::poll(&ready, 1, 10'000) > 0) {
    char c = 0;
    if (::read(out[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(out[0]);
  // pid_ stays set here, so the destructor still stops a server that started but reported nothing.
  if (number.empty()) {
    failure_ = "Xvfb named no display";
    return;
  }
  name_ = ":" + number;
}

PrivateDisplay::~PrivateDisplay() {
  // The guard matters because kill() with -1 addresses every process the caller may signal.
  // Waiting after SIGTERM reaps the child, so no zombie is left.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

namespace {

// Blocks for a round trip. The 0 asks the server to create the atom if it does not exist yet; a
// failed request yields XCB_ATOM_NONE. The caller owns the reply, hence the free.
xcb_atom_t intern(xcb_connection_t* c, const std::string& name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// Tells the requestor where its data is; XCB_ATOM_NONE as the property means the request was
// refused. Requests keep their order on the connection, so a property written before this call is
// there when the event arrives. Without the flush both could stay in the output buffer.
void notify(xcb_connection_t* c, const xcb_selection_request_event_t& request,
            xcb_atom_t property) {
  xcb_selection_notify_event_t event{};
  event.response_type = XCB_SELECTION_NOTIFY;
  event.time = request.time;
  event.requestor = request.requestor;
  event.selection = request.selection;
  event.target = request.target;
  event.property = property;
  xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c);
}

}  // namespace

ClipboardOwner::ClipboardOwner(const std::string& display, std::vector<ClipboardOffer> offers)
    : offers_(std::move(offers)) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  // xcb_connect returns an object even on failure, and it still has to be disconnected. owns_
  // stays false and no thread is started.
  if (xcb_connection_has_error(c) != 0) {
    xcb_disconnect(c);
    return;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  // A selection is owned by a window, so a 1x1 one is created and never mapped.
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  const xcb_atom_t clipboard = intern(c, "CLIPBOARD");
  xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
  // Setting the owner has no reply of its own. Asking back shows whether it worked, and the round
  // trip means the server has handled it before the constructor returns.
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
  owns_ = owner != nullptr && owner->owner == window;
  std::free(owner);
  // Comes last because the thread takes over the connection, including closing it.
  thread_ = std::thread([this, c] { serve(c); });
}

ClipboardOwner::~ClipboardOwner() {
  // The worker looks at the flag at least every 50 ms while idle, so the join is short. It must
  // finish before offers_ is destroyed.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void ClipboardOwner::serve(xcb_connection_t* c) {
  const xcb_atom_t targets = intern(c, "TARGETS");
  const xcb_atom_t incr = intern(c, "INCR");
  std::map<xcb_atom_t, const ClipboardOffer*> by_target;
  // The pointers stay valid because offers_ is not changed after construction. Of two offers with
  // the same target, the later one wins.
  for (const ClipboardOffer& offer : offers_) by_target[intern(c, offer.target)] = &offer;

  // The incremental transfer in progress: where it goes and how far it is.
  struct Transfer {
    xcb_window_t requestor = XCB_WINDOW_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;
    xcb_atom_t type = XCB_ATOM_NONE;
    // Null while no transfer is running.
    const ClipboardOffer* offer = nullptr;
    std::size_t sent = 0;
  } transfer;

  while (!stop_) {
    xcb_generic_event_t* event = xcb_poll_for_event(c);
    if (event == nullptr) {
      if (xcb_connection_has_error(c) != 0) break;
      // The bounded wait lets the loop notice stop_ even when no event arrives.
      pollfd ready{.fd = xcb_get_file_descriptor(c), .events = POLLIN, .revents = 0};
      ::poll(&ready, 1, 50);
      continue;
    }
    // The top bit marks events sent by another client; masking it lets them match the plain type.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_SELECTION_REQUEST) {
      const auto& request = *reinterpret_cast<const xcb_selection_request_event_t*>(event);
      // Older clients may leave the property unset; the convention is then to use the target's
      // atom as its name.
      const xcb_atom_t property =
          request.property != XCB_ATOM_NONE ? request.property : request.target;
      const auto found = by_target.find(request.target);
      if (request.target == targets) {
        std::vector<xcb_atom_t> list{targets};
        for (const auto& [atom, offer] : by_target) list.push_back(atom);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM,
                            32, static_cast<std::uint32_t>(list.size()), list.data());
        notify(c, request, property);
      } else if (found == by_target.end()) {
        notify(c, request, XCB_ATOM_NONE);
      } else {
        const ClipboardOffer& offer = *found->second;
        switch (offer.delivery) {
          case ClipboardOffer::Delivery::whole:
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                request.target, 8, static_cast<std::uint32_t>(offer.bytes.size()),
                                offer.bytes.data());
            notify(c, request, property);
            break;
          case ClipboardOffer::Delivery::incremental:
          case ClipboardOffer::Delivery::endless:
          case ClipboardOffer::Delivery::stalled: {
            // Must be selected before the notification goes out, or the requestor's first deletion
            // could be missed and the transfer would hang.
            const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &events);
            const std::uint32_t announced = offer.announced.value_or(0);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, incr, 32,
                                offer.announced ? 1 : 0, &announced);
            // There is one slot, so a new incremental request replaces a transfer still under way.
            transfer = {request.requestor, property, request.target, &offer, 0};
            notify(c, request, property);
            break;
          }
          case ClipboardOffer::Delivery::silent:
            break;
          case ClipboardOffer::Delivery::declined:
            notify(c, request, XCB_ATOM_NONE);
            break;
        }
      }
    } else if (type == XCB_PROPERTY_NOTIFY && transfer.offer != nullptr) {
      // Writing a piece raises a property event too, with another state. Reacting only to
      // deletions keeps the owner from answering its own writes.
      const auto& change = *reinterpret_cast<const xcb_property_notify_event_t*>(event);
      // Each deletion by the requestor asks for the next piece.
      if (change.window == transfer.requestor && change.atom == transfer.property &&
          change.state == XCB_PROPERTY_DELETE) {
        const ClipboardOffer& offer = *transfer.offer;
        if (offer.delivery == ClipboardOffer::Delivery::stalled && transfer.sent > 0) {
          // The continue skips the free at the end of the loop.
          std::free(event);
          continue;
        }
        // With 10000 bytes and pieces of 4096, the deletions bring 4096, 4096, 1808 and then 0
        // bytes.
        std::string piece;
        if (offer.delivery == ClipboardOffer::Delivery::endless) {
          piece.assign(offer.piece, 'a');
        } else if (transfer.sent < offer.bytes.size()) {
          piece = offer.bytes.substr(transfer.sent, offer.piece);
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property,
                            transfer.type, 8, static_cast<std::uint32_t>(piece.size()),
                            piece.data());
        xcb_flush(c);
        transfer.sent += piece.size();
        // An empty piece marks the end of an INCR transfer. It is written but not counted, so the
        // example above counts three.
        if (piece.empty()) {
          transfer.offer = nullptr;
        } else {
          ++pieces_;
        }
      }
    }
    std::free(event);
  }
  xcb_disconnect(c);
}

}  // namespace zyphor::testing
