/*
 * Words the decoding errors and reads JSON text into a value tree under limits on depth, members
 * and decoded size. The parser calls the builder for each token, and the builder puts the value
 * straight into the innermost open container. A callback that returns false stops the parse, and
 * the reason waits in the builder until parse_json picks it up. Sizes are charged before a value
 * is stored, so text that is too costly is refused part-way and not after it has filled memory.
 */
#include "core/codec.hpp"

#include <type_traits>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

namespace zyphor::codec {

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    // The parser gives whole numbers without a minus sign this type and negative ones the signed
    // type; both read as "integer" in a message.
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", value.get<double>());
    case Json::value_t::string:
      // dump adds the quotes and escapes, so a line break inside the text cannot split the
      // message.
      return fmt::format("string {}", value.dump());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      return "nothing";
  }
  return "value";
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

std::string invalid_value(const Json& value, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe(value), expected);
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string too_deep_text() {
  return fmt::format("the JSON text is nested deeper than {} levels", kMaxNesting);
}

std::string too_large_text(std::string_view what, std::size_t limit) {
  return fmt::format("the {} would take more than {} bytes once decoded", what, limit);
}

std::string too_many_members_text(std::string_view what, std::size_t limit) {
  return fmt::format("an object in the {} has more than {} members", what, limit);
}

std::string error_text(const std::exception& error) {
  std::string_view text = error.what();
  if (text.starts_with("[json.exception.")) {
    auto end = text.find("] ");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

namespace {

// Builds the value while the parser walks the text. Every value goes straight
// to its place: the end of its array, or the member slot its key opened. An
// ordered object finds a repeated key through its own index rather than by
// searching the members before it, so each member costs the same however
// many came first.
template <class J>
class TreeBuilder {
 public:
  using String = typename J::string_t;
  static constexpr bool kKeepsOrder = std::is_same_v<J, OrderedJson>;

  explicit TreeBuilder(std::size_t max_decoded_bytes) : max_decoded_bytes_(max_decoded_bytes) {}

  bool null() { return add(J(nullptr)); }
  bool boolean(bool value) { return add(J(value)); }
  bool number_integer(typename J::number_integer_t value) { return add(J(value)); }
  bool number_unsigned(typename J::number_unsigned_t value) { return add(J(value)); }
  bool number_float(typename J::number_float_t value, const String&) { return add(J(value)); }
  bool string(String& value) {
    // Text is charged here with its length, which is why add leaves strings out of its own charge.
    // Charging must come before the move, which may empty the value.
    return charge(kValueBytes + value.size()) && add(J(std::move(value)));
  }
  bool binary(typename J::binary_t& value) { return add(J(std::move(value))); }

  bool start_object(std::size_t) { return open(J::object()); }
  bool start_array(std::size_t) { return open(J::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  // Opens the slot that the next value will fill. The parser always sends a key before a member's
  // value, so place can rely on pending being set.
  bool key(String& key) {
    if (!charge(kMemberBytes + key.size())) return false;
    Open& object = open_.back();
    auto& members = *object.value->template get_ptr<typename J::object_t*>();
    if constexpr (kKeepsOrder) {
      // The index copies the key, leaving the original whole for the move below. The size is read
      // before the member is added, so it is the new member's position. For {"a":1,"b":2,"a":3}
      // the index holds a at 0 and b at 1; the second a finds 0, and the result is a 3, b 2.
      auto [seen, added] = object.index.try_emplace(key, members.size());
      if (added) {
        members.emplace_back(std::move(key), J());
        object.pending = &members.back().second;
      } else {
        object.pending = &(members.begin() + static_cast<std::ptrdiff_t>(seen->second))->second;
      }
    } else {
      // A sorted map finds or creates the slot itself, so a repeated key also ends with its last
      // value.
      object.pending = &members[std::move(key)];
    }
    // Checked after the insert: 65536 different keys pass and the next one fails. A repeated key
    // adds no member and so does not count.
    if (members.size() > kMaxMembers) {
      failure_ = too_many_members_text("JSON text", kMaxMembers);
      return false;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    failure_ = error_text(error);
    return false;
  }

  std::string& failure() { return failure_; }
  J& root() { return root_; }

 private:
  // Flat charges, not measured sizes. With a value of 16 bytes and a std::string of 32, a value
  // costs 32 and a member 96 plus its key's length. So {"a":1} is charged 32 for the object, 97
  // for the key and 32 for the number, 161 in all.
  static constexpr std::size_t kValueBytes = 2 * sizeof(J);
  static constexpr std::size_t kMemberBytes = 2 * (sizeof(J) + sizeof(std::string));

  struct Index {};
  // One container still being filled. The stack of these runs from the root to the innermost, and
  // value points into the tree itself, not to a copy.
  struct Open {
    J* value;
    J* pending = nullptr;  // an object's slot for the value after the last key
    std::conditional_t<kKeepsOrder, std::unordered_map<std::string, std::size_t>, Index> index{};
  };

  // Stores the value and returns its final address, which open needs for the container's record.
  // Adding to an array may move its earlier items, but those are closed by then and nothing on the
  // stack points at them.
  J* place(J value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Open& parent = open_.back();
    if (parent.value->is_array()) {
      auto& items = *parent.value->template get_ptr<typename J::array_t*>();
      items.push_back(std::move(value));
      return &items.back();
    }
    *parent.pending = std::move(value);
    return parent.pending;
  }

  bool add(J value) {
    if (!value.is_string() && !charge(kValueBytes)) return false;
    place(std::move(value));
    return true;
  }

  // Only the innermost open container grows, so the pointers to the outer
  // ones stay valid.
  bool open(J container) {
    // Tested before the push, so 1024 containers may be open at once and the 1025th is refused.
    if (open_.size() >= kMaxNesting) {
      failure_ = too_deep_text();
      return false;
    }
    if (!charge(kValueBytes)) return false;
    // place runs before the push, so the container lands in its parent and not in itself.
    open_.push_back(Open{.value = place(std::move(container))});
    return true;
  }

  // The container already sits in its place in the tree, so only its record goes.
  bool close() {
    open_.pop_back();
    return true;
  }

  // The total only grows: a value replaced by a repeated key stays charged. Reaching the limit
  // exactly is still allowed.
  bool charge(std::size_t bytes) {
    decoded_ += bytes;
    if (decoded_ <= max_decoded_bytes_) return true;
    failure_ = too_large_text("JSON text", max_decoded_bytes_);
    return false;
  }

  std::size_t max_decoded_bytes_;
  std::size_t decoded_ = 0;
  J root_;
  std::vector<Open> open_;
  std::string failure_;
};

}  // namespace

template <class J>
std::expected<J, std::string> parse_json(std::string_view text, std::size_t max_decoded_bytes) {
  TreeBuilder<J> builder(max_decoded_bytes);
  bool parsed = false;
  try {
    // sax_parse is strict by default, so anything but blanks after the value is an error too.
    parsed = J::sax_parse(text, &builder);
  } catch (const typename J::exception& error) {
    return std::unexpected(error_text(error));
  }
  if (!parsed) {
    if (builder.failure().empty()) return std::unexpected(std::string("invalid JSON text"));
    return std::unexpected(std::move(builder.failure()));
  }
  return std::move(builder.root());
}

// The template's body is visible only in this file, so another JSON type needs its own line here
// and in the header or it will not link.
template std::expected<Json, std::string> parse_json<Json>(std::string_view, std::size_t);
template std::expected<OrderedJson, std::string> parse_json<OrderedJson>(std::string_view,
                                                                         std::size_t);

}  // namespace zyphor::codec
