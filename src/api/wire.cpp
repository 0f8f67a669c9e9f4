/*
 * Reads and writes MessagePack, and turns decoded values into ordered JSON. Decoding runs the
 * library's parser over the body with a visitor that builds a value tree and stops when nesting,
 * map size, announced elements or memory pass their limits; the conversion then walks that tree
 * recursively. The writer appends to one byte string and picks the shortest header for each size.
 * Errors come back as texts.
 */
#include "api/wire.hpp"

#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>
#include <msgpack.hpp>

#include "core/files.hpp"

namespace zyphor::api::wire {
namespace {

// Builds the value tree while msgpack-cxx walks the bytes. Every value needs
// at least one byte of the body, so the elements all headers announce
// together can never outnumber the body's bytes; within that, a container
// takes the room for its announced elements at once, and what the tree
// takes is counted against its budget as it grows.
class TreeBuilder : public ::msgpack::null_visitor {
 public:
  TreeBuilder(std::size_t body_bytes, std::size_t max_decoded_bytes)
      : body_bytes_(body_bytes), max_decoded_bytes_(max_decoded_bytes) {}

  bool visit_nil() { return add(MsgpackValue{}); }
  bool visit_boolean(bool v) {
    return add(MsgpackValue{.type = MsgpackValue::Type::Boolean, .boolean = v});
  }
  bool visit_positive_integer(std::uint64_t v) {
    return add(MsgpackValue{.type = MsgpackValue::Type::Unsigned, .unsigned_value = v});
  }
  // The signed encodings come here whatever their sign.
  bool visit_negative_integer(std::int64_t v) {
    // With this a Signed value is always below zero: a 5 sent in a signed encoding is stored as
    // Unsigned 5.
    if (v >= 0) return visit_positive_integer(static_cast<std::uint64_t>(v));
    return add(MsgpackValue{.type = MsgpackValue::Type::Signed, .signed_value = v});
  }
  bool visit_float32(float v) { return visit_float64(static_cast<double>(v)); }
  bool visit_float64(double v) {
    return add(MsgpackValue{.type = MsgpackValue::Type::Float, .float_value = v});
  }
  bool visit_str(const char* v, std::uint32_t size) {
    return charge(size) &&
           add(MsgpackValue{.type = MsgpackValue::Type::Text, .bytes = std::string(v, size)});
  }
  bool visit_bin(const char* v, std::uint32_t size) {
    return charge(size) &&
           add(MsgpackValue{.type = MsgpackValue::Type::Binary, .bytes = std::string(v, size)});
  }
  bool visit_ext(const char* v, std::uint32_t size) {
    return charge(size) &&
           add(MsgpackValue{.type = MsgpackValue::Type::Extension, .bytes = std::string(v, size)});
  }
  bool start_array(std::uint32_t elements) {
    return open(MsgpackValue::Type::Array, std::uint64_t{elements});
  }
  bool end_array() { return close(); }
  bool start_map(std::uint32_t entries) {
    if (entries > kMaxMembers) {
      failure_ = codec::too_many_members_text("MessagePack data", kMaxMembers);
      return false;
    }
    // Keys and values lie side by side in items, so a map of 3 entries announces 6 elements.
    return open(MsgpackValue::Type::Map, 2 * std::uint64_t{entries});
  }
  bool end_map() { return close(); }

  void parse_error(std::size_t, std::size_t error_offset) {
    failure_ = fmt::format("invalid MessagePack data at byte {}", error_offset);
  }
  void insufficient_bytes(std::size_t, std::size_t) {
    failure_ = "the MessagePack data ends in the middle of a value";
  }

  std::optional<std::string>& failure() { return failure_; }
  MsgpackValue& root() { return root_; }

 private:
  // Puts the value into the innermost open container, or makes it the root when none is open. The
  // pointer returned stays good because open reserved room for the announced elements, so
  // push_back does not move them.
  MsgpackValue* add(MsgpackValue value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    auto& items = open_.back()->items;
    items.push_back(std::move(value));
    return &items.back();
  }

  bool open(MsgpackValue::Type type, std::uint64_t elements) {
    if (open_.size() >= kMaxNesting) {
      failure_ = fmt::format("the MessagePack data is nested deeper than {} levels", kMaxNesting);
      return false;
    }
    // The count includes the root and the elements of the containers opened so far. [1, 2] takes 3
    // bytes and announces 1 + 2 = 3, which passes; a 3-byte body whose array header claims 3
    // elements reaches 4 and is refused.
    announced_ += elements;
    if (announced_ > body_bytes_) {
      failure_ = fmt::format(
          "the MessagePack data announces more values than its {} bytes can hold", body_bytes_);
      return false;
    }
    // The room is charged before it is reserved, so an oversized header is refused before anything
    // is allocated for it. add itself charges nothing: an element was paid for by its parent's
    // header, and the root by the starting value of decoded_.
    if (!charge(elements * sizeof(MsgpackValue))) return false;
    // Only the innermost open container grows, so the pointers to the outer
    // ones stay valid.
    MsgpackValue* container = add(MsgpackValue{.type = type});
    container->items.reserve(static_cast<std::size_t>(elements));
    open_.push_back(container);
    return true;
  }

  bool charge(std::uint64_t bytes) {
    decoded_ += bytes;
    if (decoded_ <= max_decoded_bytes_) return true;
    failure_ = codec::too_large_text("MessagePack data", max_decoded_bytes_);
    return false;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  std::uint64_t body_bytes_;
  std::uint64_t max_decoded_bytes_;
  std::uint64_t announced_ = 1;  // the root
  std::uint64_t decoded_ = sizeof(MsgpackValue);
  MsgpackValue root_;
  std::vector<MsgpackValue*> open_;
  std::optional<std::string> failure_;
};

}  // namespace

std::expected<OrderedJson, std::string> parse_json(std::string_view text) {
  return codec::parse_json<OrderedJson>(text);
}

std::expected<OrderedJson, std::string> parse_json_body(std::string_view body) {
  auto value = parse_json(body);
  if (!value) return std::unexpected("error decoding response body: " + value.error());
  return value;
}

// Writes the most significant byte first. 10401 is 0x28A1, so with 2 bytes the shifts 8 and 0 put
// 0x28 and then 0xA1.
void MsgpackWriter::put_big_endian(std::uint64_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
    put(static_cast<std::uint8_t>(value >> shift));
  }
}

// Writes only the header; the caller must follow it with exactly that many keys and values. Up to
// 15 entries fit in the header byte itself, so 3 gives 0x83.
void MsgpackWriter::map(std::size_t entries) {
  if (entries < 16) {
    put(static_cast<std::uint8_t>(0x80 | entries));
  } else if (entries < 0x10000) {
    put(0xde);
    put_big_endian(entries, 2);
  } else {
    put(0xdf);
    put_big_endian(entries, 4);
  }
}

// The length counts bytes, not characters. A 9-byte key starts with 0xa9, while 32 bytes need the
// two-byte header 0xd9 0x20.
void MsgpackWriter::text(std::string_view value) {
  const std::size_t size = value.size();
  if (size < 32) {
    put(static_cast<std::uint8_t>(0xa0 | size));
  } else if (size < 0x100) {
    put(0xd9);
    put_big_endian(size, 1);
  } else if (size < 0x10000) {
    put(0xda);
    put_big_endian(size, 2);
  } else {
    put(0xdb);
    put_big_endian(size, 4);
  }
  bytes_.append(value);
}

void MsgpackWriter::unsigned_integer(std::uint64_t value) {
  if (value < 0x80) {
    put(static_cast<std::uint8_t>(value));
  } else if (value < 0x100) {
    put(0xcc);
    put_big_endian(value, 1);
  } else if (value < 0x10000) {
    put(0xcd);
    put_big_endian(value, 2);
  } else if (value < 0x100000000ULL) {
    put(0xce);
    put_big_endian(value, 4);
  } else {
    put(0xcf);
    put_big_endian(value, 8);
  }
}

// Returns the first match when a key repeats, where to_json keeps the last value. The pointer
// leads into this value's items and is good only as long as they are. Binary keys with the same
// bytes do not match.
const MsgpackValue* MsgpackValue::find(std::string_view key) const {
  if (type != Type::Map) return nullptr;
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
    if (items[i].type == Type::Text && items[i].bytes == key) return &items[i + 1];
  }
  return nullptr;
}

std::expected<MsgpackValue, std::string> decode_msgpack(std::string_view body,
                                                        std::size_t max_decoded_bytes) {
  if (body.empty()) return std::unexpected(std::string("the MessagePack data is empty"));
  TreeBuilder builder(body.size(), max_decoded_bytes);
  std::size_t offset = 0;
  bool parsed = false;
  // A failed allocation or another standard exception thrown during the walk is turned into an
  // error text.
  try {
    parsed = ::msgpack::parse(body.data(), body.size(), offset, builder);
  } catch (const std::exception& error) {
    return std::unexpected(fmt::format("invalid MessagePack data: {}", error.what()));
  }
  if (!parsed) {
    if (builder.failure()) return std::unexpected(*builder.failure());
    return std::unexpected(std::string("invalid MessagePack data"));
  }
  // The parser stops after one complete value and leaves offset there, so trailing bytes show up
  // as a difference.
  if (offset != body.size()) {
    return std::unexpected(
        fmt::format("unexpected data after the MessagePack value: {} of {} bytes left over",
                    body.size() - offset, body.size()));
  }
  return std::move(builder.root());
}

// The first part that cannot be converted fails the whole conversion. The recursion is as deep as
// the tree, which decode_msgpack keeps within kMaxNesting.
std::expected<OrderedJson, std::string> to_json(const MsgpackValue& value) {
  using enum MsgpackValue::Type;
  switch (value.type) {
    case Nil:
      return OrderedJson(nullptr);
    case Boolean:
      return OrderedJson(value.boolean);
    case Unsigned:
      return OrderedJson(value.unsigned_value);
    case Signed:
      return OrderedJson(value.signed_value);
    case Float:
      return OrderedJson(value.float_value);
    case Text:
      if (!files::is_valid_utf8(value.bytes)) {
        return std::unexpected(std::string("a MessagePack text is not valid UTF-8"));
      }
      return OrderedJson(value.bytes);
    case Binary:
      return std::unexpected(std::string("MessagePack binary data has no JSON form"));
    case Extension:
      return std::unexpected(std::string("a MessagePack extension value has no JSON form"));
    case Array: {
      OrderedJson out = OrderedJson::array();
      for (const auto& item : value.items) {
        auto converted = to_json(item);
        if (!converted) return converted;
        out.push_back(std::move(*converted));
      }
      return out;
    }
    case Map: {
      // A key that comes again replaces the earlier value in its place; the
      // index finds it without a search through the members before it.
      OrderedJson out = OrderedJson::object();
      auto& members = *out.get_ptr<OrderedJson::object_t*>();
      // The views point to the key bytes in value, which stay put; the strings inside members may
      // move as it grows.
      std::unordered_map<std::string_view, std::size_t> index;
      for (std::size_t i = 0; i + 1 < value.items.size(); i += 2) {
        const auto& key = value.items[i];
        if (key.type != Text) {
          return std::unexpected(
              std::string("a MessagePack map key that is not text has no JSON form"));
        }
        if (!files::is_valid_utf8(key.bytes)) {
          return std::unexpected(std::string("a MessagePack text is not valid UTF-8"));
        }
        auto converted = to_json(value.items[i + 1]);
        if (!converted) return converted;
        // For keys a, b, a the index holds a at 0 and b at 1; the third entry finds 0 and
        // overwrites there, so the order stays a, b.
        auto [seen, added] = index.try_emplace(key.bytes, members.size());
        if (added) {
          members.emplace_back(key.bytes, std::move(*converted));
        } else {
          (members.begin() + static_cast<std::ptrdiff_t>(seen->second))->second =
              std::move(*converted);
        }
      }
      return out;
    }
  }
  return OrderedJson(nullptr);
}

}  // namespace zyphor::api::wire
