/*
 * Takes the clipboard from an X server over a connection of its own, stopping at a byte limit or
 * at a deadline that all its conversions share. read_x11_clipboard asks the owner for its formats,
 * then converts to the best picture format offered and, failing that, to a text. Each conversion
 * has the owner write into the same property of one window, so conversions must run one after
 * another, and each starts by clearing that property. Content is measured before it is fetched,
 * and a property of type INCR leads to taking it in pieces. Failures travel as SelectionFailure
 * and are put into words by failure_text at the end.
 */
#include "platform/linux/x11_clipboard.hpp"

#include <poll.h>
#include <cstring>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <ranges>
#include <utility>

#include <fmt/format.h>

#include "core/files.hpp"

namespace zyphor::platform::linux_desktop {
namespace {

// xcb allocates replies with malloc and leaves them to the caller, so they are released with free,
// not delete.
struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using Owned = std::unique_ptr<Reply, FreeReply>;

// The property the owner writes the content into, on our own window.
constexpr std::string_view kProperty = "ZYPHOR_CLIPBOARD";

// The list of formats an owner offers is short; 16,384 of them is plenty.
constexpr std::size_t kMaxTargetsBytes = 64 * 1024;

// An X property is read in units of four bytes.
constexpr std::uint32_t four_byte_units(std::uint64_t bytes) {
  // Rounds up, so 5 bytes ask for 2 units. The cap comes before the cast, which would otherwise
  // wrap a huge size to a small one.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>((bytes + 3) / 4, UINT32_MAX));
}

// Owners announce a conversion through SendEvent, which sets the top bit of the type. Without the
// mask such an event would not equal XCB_SELECTION_NOTIFY.
std::uint8_t event_type(const xcb_generic_event_t* event) { return event->response_type & 0x7f; }

using PropertyReply = Owned<xcb_get_property_reply_t>;

// With `bytes` 0, the property's type and size and none of its content;
// else up to `bytes` of its content, deleting it (which tells an owner
// sending in pieces to write the next).
PropertyReply read_property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                            std::uint64_t bytes) {
  // The server honours the delete flag only when the read leaves no bytes behind, so callers pass
  // the full size they have just measured.
  return PropertyReply(
      xcb_get_property_reply(connection,
                             xcb_get_property(connection, bytes > 0 ? 1 : 0, window, property,
                                              XCB_GET_PROPERTY_TYPE_ANY, 0, four_byte_units(bytes)),
                             nullptr));
}

// The view points into the reply's memory and must not outlive it; callers copy from it at once.
std::string_view content_of(const PropertyReply& reply) {
  return {static_cast<const char*>(xcb_get_property_value(reply.get())),
          static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
}

SelectionFailure no_answer() { return {.kind = SelectionFailure::Kind::no_answer}; }

SelectionFailure broken(std::string detail) {
  return {.kind = SelectionFailure::Kind::broken, .detail = std::move(detail)};
}

SelectionFailure too_large(std::uint64_t bytes, bool announced) {
  return {.kind = SelectionFailure::Kind::too_large, .bytes = bytes, .announced = announced};
}

// The text formats asked for, best first. STRING is Latin-1.
constexpr const char* kTextTargets[] = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING"};

using Read = std::expected<ClipboardContent, std::string>;

// Only the too_large wording depends on `picture`. An announced size is quoted as it came; without
// one, the count is merely what had arrived so far, so the limit is named instead.
std::string failure_text(const SelectionFailure& failure, bool picture) {
  switch (failure.kind) {
    case SelectionFailure::Kind::too_large:
      if (!picture) return std::string(kClipboardTextTooLong);
      return failure.announced
                 ? fmt::format("{} ({} bytes)", kClipboardPictureTooLarge, failure.bytes)
                 : fmt::format("{} (more than {} bytes)", kClipboardPictureTooLarge,
                               kMaxClipboardPictureBytes);
    case SelectionFailure::Kind::no_answer:
      return std::string(kClipboardNoAnswer);
    case SelectionFailure::Kind::broken:
      break;
  }
  return failure.detail;
}

// A text as the page takes it: up to its first NUL, in UTF-8.
Read text_content(std::string bytes, bool latin1) {
  bytes.resize(strnlen(bytes.data(), bytes.size()));
  if (latin1) {
    std::string converted;
    converted.reserve(bytes.size());
    for (const unsigned char c : bytes) {
      if (c < 0x80) {
        converted += static_cast<char>(c);
      } else {
        // Latin-1 bytes from 0x80 up become two bytes of UTF-8: 0xE9 gives 0xC0 | 3 = 0xC3, then
        // 0x80 | 0x29 = 0xA9.
        converted += static_cast<char>(0xc0 | (c >> 6));
        converted += static_cast<char>(0x80 | (c & 0x3f));
      }
    }
    bytes = std::move(converted);
  }
  // Measured after the conversion because Latin-1 can double: 40,000 accented letters pass
  // convert's limit but are 80,000 bytes here.
  if (bytes.size() > kMaxClipboardTextBytes)
    return std::unexpected(std::string(kClipboardTextTooLong));
  if (!files::is_valid_utf8(bytes)) {
    return std::unexpected(std::string("the text on the clipboard is not valid UTF-8"));
  }
  return ClipboardContent{.text = std::move(bytes)};
}

}  // namespace

std::expected<X11Selection, std::string> X11Selection::open(const std::string& display) {
  int screen_number = 0;
  // xcb_connect returns an object even when it fails, so the error is asked for separately and the
  // object still has to be disconnected.
  xcb_connection_t* connection = xcb_connect(display.c_str(), &screen_number);
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    return std::unexpected("cannot open display " + display);
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  // Screens can only be stepped through: a display name ending in ".1" gives screen number 1 and
  // takes one step. Running out of screens leaves rem at 0.
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    xcb_disconnect(connection);
    return std::unexpected("display " + display + " has no such screen");
  }
  const xcb_screen_t* screen = screens.data;
  const xcb_window_t window = xcb_generate_id(connection);
  // take_incrementally learns of each new piece from property events; without this mask it would
  // wait until the deadline.
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
  return X11Selection(connection, window);
}

// atom() already uses connection_, so that member must stay declared before the atoms: members are
// initialised in order of declaration.
X11Selection::X11Selection(xcb_connection_t* connection, xcb_window_t window)
    : connection_(connection),
      window_(window),
      clipboard_(atom("CLIPBOARD")),
      property_(atom(kProperty)),
      incr_(atom("INCR")) {}

// The null left in `other` keeps its destructor from closing the connection, and with it the
// window that this object now uses.
X11Selection::X11Selection(X11Selection&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)),
      window_(other.window_),
      clipboard_(other.clipboard_),
      property_(other.property_),
      incr_(other.incr_) {}

X11Selection::~X11Selection() {
  // Closing the connection destroys the window: an owner still sending an
  // incremental transfer to it gets an error and gives up.
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

xcb_atom_t X11Selection::atom(std::string_view name) {
  // The 0 lets the server create a name it does not know yet, so XCB_ATOM_NONE comes back only
  // when the request fails. Each call waits for a reply from the server.
  Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection_,
      xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Events that `wanted` turns down are freed and gone for later waits. The accepted one belongs to
// the caller, who must free it.
template <typename Wanted>
xcb_generic_event_t* X11Selection::wait_for(Wanted wanted, Clock::time_point deadline) {
  // Requests may still sit in xcb's buffer; unsent, they could never bring the event waited for.
  xcb_flush(connection_);
  for (;;) {
    // The queue is emptied before polling, because reading an earlier reply may already have
    // pulled events off the socket, and poll would not report those.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      if (wanted(event)) return event;
      std::free(event);
    }
    if (xcb_connection_has_error(connection_) != 0) return nullptr;
    // Rounded up, so that 0.4 ms left still waits 1 ms instead of counting as expired. One poll
    // lasts at most a second, then the loop looks at the clock again.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return nullptr;
    pollfd ready{.fd = xcb_get_file_descriptor(connection_), .events = POLLIN, .revents = 0};
    ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, 1000)));
  }
}

SelectionFailure X11Selection::unanswered() {
  if (xcb_connection_has_error(connection_) != 0) {
    return broken("the connection to the display broke");
  }
  return no_answer();
}

void X11Selection::drop_property() {
  // Deleting brings no reply whose wait would send the request, hence the flush. During an
  // incremental transfer this deletion is what asks for the next piece.
  xcb_delete_property(connection_, window_, property_);
  xcb_flush(connection_);
}

std::expected<std::vector<xcb_atom_t>, SelectionFailure> X11Selection::targets(
    Clock::time_point deadline) {
  auto listed = convert("TARGETS", kMaxTargetsBytes, deadline);
  if (!listed) return std::unexpected(listed.error());
  std::vector<xcb_atom_t> atoms;
  // A declined request and a clipboard without owner both give an empty list, which
  // read_x11_clipboard takes as "unknown" and still asks for text.
  if (!*listed) return atoms;
  const std::string& bytes = **listed;
  // A tail shorter than an atom is ignored: 10 bytes give two atoms.
  for (std::size_t at = 0; at + sizeof(xcb_atom_t) <= bytes.size(); at += sizeof(xcb_atom_t)) {
    xcb_atom_t atom = XCB_ATOM_NONE;
    std::copy_n(bytes.data() + at, sizeof atom, reinterpret_cast<char*>(&atom));
    // Dropping empty atoms also keeps a failed atom() lookup, which yields the same value, from
    // matching an offered format.
    if (atom != XCB_ATOM_NONE) atoms.push_back(atom);
  }
  return atoms;
}

std::expected<std::optional<std::string>, SelectionFailure> X11Selection::convert(
    std::string_view target, std::size_t max_bytes, Clock::time_point deadline) {
  const xcb_atom_t wanted = atom(target);
  // Content left by an earlier conversion must go first, or it could be taken for the answer to
  // this one.
  drop_property();
  xcb_convert_selection(connection_, window_, clipboard_, wanted, property_, XCB_CURRENT_TIME);
  xcb_generic_event_t* event = wait_for(
      [&](const xcb_generic_event_t* e) {
        if (event_type(e) != XCB_SELECTION_NOTIFY) return false;
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
        return notify->requestor == window_ && notify->selection == clipboard_;
      },
      deadline);
  if (event == nullptr) return std::unexpected(unanswered());
  const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
  // Noted before the event is freed, since `notify` points into it.
  const bool declined = notify->property == XCB_ATOM_NONE;
  std::free(event);
  if (declined) return std::nullopt;

  // First only the size and type: nothing is taken before it is known.
  const PropertyReply head = read_property(connection_, window_, property_, 0);
  if (!head) return std::unexpected(broken("the clipboard's content could not be read"));
  // The owner said yes but the property is absent; this counts as declining.
  if (head->type == XCB_ATOM_NONE) return std::nullopt;
  // Tested before the size: an INCR property holds just the announcement, whose few bytes would
  // otherwise pass for the content.
  if (head->type == incr_) return take_incrementally(max_bytes, deadline);
  if (head->bytes_after > max_bytes) {
    drop_property();
    return std::unexpected(too_large(head->bytes_after, true));
  }
  const PropertyReply body = read_property(connection_, window_, property_, head->bytes_after);
  if (!body) return std::unexpected(broken("the clipboard's content could not be read"));
  // The length was rounded up to four-byte units, and the property may have been rewritten since
  // it was measured, so the copy is cut to the limit.
  return std::string(content_of(body).substr(0, max_bytes));
}

// An incremental transfer: the owner announces it (usually with a lower
// bound of its size), and after each deletion of the property writes the
// next piece there, ending with an empty one. It is refused from the size
// announced, or as soon as more than the limit has arrived.
std::expected<std::optional<std::string>, SelectionFailure> X11Selection::take_incrementally(
    std::size_t max_bytes, Clock::time_point deadline) {
  // Read with delete 0, because deleting the property would already start the transfer. A missing
  // or short announcement is no failure; the running count below still holds the limit.
  Owned<xcb_get_property_reply_t> announcement(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window_, property_, incr_, 0, 1), nullptr));
  if (announcement && xcb_get_property_value_length(announcement.get()) >= 4) {
    std::uint32_t announced = 0;
    std::copy_n(static_cast<const char*>(xcb_get_property_value(announcement.get())), 4,
                reinterpret_cast<char*>(&announced));
    // The transfer is not started: the owner is left waiting for a
    // deletion that never comes, and gives up when the window goes.
    if (announced > max_bytes) return std::unexpected(too_large(announced, true));
  }

  std::string content;
  drop_property();  // asks for the first piece
  for (;;) {
    // Our own deletions raise property events too. Accepting one would lead to reading an absent
    // property, whose size of 0 looks like the closing empty piece.
    xcb_generic_event_t* event = wait_for(
        [&](const xcb_generic_event_t* e) {
          if (event_type(e) != XCB_PROPERTY_NOTIFY) return false;
          const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(e);
          return change->window == window_ && change->atom == property_ &&
                 change->state == XCB_PROPERTY_NEW_VALUE;
        },
        deadline);
    if (event == nullptr) return std::unexpected(unanswered());
    std::free(event);

    const PropertyReply size = read_property(connection_, window_, property_, 0);
    if (!size) return std::unexpected(broken("the clipboard's content could not be read"));
    if (size->bytes_after == 0) {
      drop_property();
      return content;
    }
    // Counted before the piece is fetched: with a limit of 100, 90 bytes taken and 20 waiting,
    // this fails with 110 and the 20 stay on the server.
    if (content.size() + size->bytes_after > max_bytes) {
      return std::unexpected(too_large(content.size() + size->bytes_after, false));
    }
    // Taking the piece deletes it, which asks the owner for the next.
    const PropertyReply piece = read_property(connection_, window_, property_, size->bytes_after);
    if (!piece) return std::unexpected(broken("the clipboard's content could not be read"));
    // The check above keeps content.size() within max_bytes, so the subtraction cannot wrap.
    content.append(content_of(piece).substr(0, max_bytes - content.size()));
    xcb_flush(connection_);
  }
}

std::expected<ClipboardContent, std::string> read_x11_clipboard(const std::string& display,
                                                                std::chrono::milliseconds limit) {
  // Fixed once, so a slow answer to one conversion leaves less time for the next.
  const auto deadline = X11Selection::Clock::now() + limit;
  auto selection = X11Selection::open(display);
  if (!selection) return std::unexpected(selection.error());
  auto offered = selection->targets(deadline);
  if (!offered) return std::unexpected(failure_text(offered.error(), false));
  const auto offers = [&](std::string_view target) {
    return std::ranges::find(*offered, selection->atom(target)) != offered->end();
  };

  // The order of kClipboardPictureTargets decides, not the owner's: JPEG listed ahead of PNG is
  // still taken as PNG.
  const auto picture = std::ranges::find_if(kClipboardPictureTargets, offers);
  if (picture != std::end(kClipboardPictureTargets)) {
    auto bytes = selection->convert(*picture, kMaxClipboardPictureBytes, deadline);
    if (!bytes) return std::unexpected(failure_text(bytes.error(), true));
    // A picture declined or empty after all falls through to the texts, without trying another
    // picture format. A failed conversion ends the whole read instead.
    if (*bytes && !(*bytes)->empty()) return ClipboardContent{.picture = std::move(*bytes)};
  }
  // An owner that lists no formats may still answer for a text.
  for (const std::string_view target : kTextTargets) {
    if (!offered->empty() && !offers(target)) continue;
    auto bytes = selection->convert(target, kMaxClipboardTextBytes, deadline);
    if (!bytes) return std::unexpected(failure_text(bytes.error(), false));
    // The first format answered settles the result, even if its text is empty or text_content
    // refuses it.
    if (*bytes) return text_content(std::move(**bytes), target == "STRING");
  }
  return ClipboardContent{};
}

}  // namespace zyphor::platform::linux_desktop
