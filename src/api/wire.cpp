#include "api/wire.hpp"

#include <optional>
#include <stdexcept>

#include <fmt/format.h>
#include <msgpack.hpp>

#include "core/files.hpp"

namespace zyphor::api::wire {
namespace {

class TooDeep : public std::runtime_error {
 public:
  TooDeep()
      : std::runtime_error(
            fmt::format("the JSON text is nested deeper than {} levels", kMaxNesting)) {}
};

// Builds the value tree while msgpack-cxx walks the bytes. Nothing is
// allocated ahead of the data: a header that announces four billion
// elements costs nothing until they actually arrive.
class TreeBuilder : public ::msgpack::null_visitor {
 public:
  bool visit_nil() { return add(MsgpackValue{}); }
  bool visit_boolean(bool v) {
    return add(MsgpackValue{.type = MsgpackValue::Type::Boolean, .boolean = v});
  }
  bool visit_positive_integer(std::uint64_t v) {
    return add(MsgpackValue{.type = MsgpackValue::Type::Unsigned, .unsigned_value = v});
  }
  // The signed encodings come here whatever their sign.
  bool visit_negative_integer(std::int64_t v) {
    if (v >= 0) return visit_positive_integer(static_cast<std::uint64_t>(v));
    return add(MsgpackValue{.type = MsgpackValue::Type::Signed, .signed_value = v});
  }
  bool visit_float32(float v) { return visit_float64(static_cast<double>(v)); }
  bool visit_float64(double v) {
    return add(MsgpackValue{.type = MsgpackValue::Type::Float, .float_value = v});
  }
  bool visit_str(const char* v, std::uint32_t size) {
    return add(MsgpackValue{.type = MsgpackValue::Type::Text, .bytes = std::string(v, size)});
  }
  bool visit_bin(const char* v, std::uint32_t size) {
    return add(MsgpackValue{.type = MsgpackValue::Type::Binary, .bytes = std::string(v, size)});
  }
  bool visit_ext(const char* v, std::uint32_t size) {
    return add(MsgpackValue{.type = MsgpackValue::Type::Extension, .bytes = std::string(v, size)});
  }
  bool start_array(std::uint32_t) { return open(MsgpackValue::Type::Array); }
  bool end_array() { return close(); }
  bool start_map(std::uint32_t) { return open(MsgpackValue::Type::Map); }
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
  MsgpackValue* add(MsgpackValue value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    auto& items = open_.back()->items;
    items.push_back(std::move(value));
    return &items.back();
  }

  bool open(MsgpackValue::Type type) {
    if (open_.size() >= kMaxNesting) {
      failure_ = fmt::format("the MessagePack data is nested deeper than {} levels", kMaxNesting);
      return false;
    }
    // Only the innermost open container grows, so the pointers to the outer
    // ones stay valid.
    open_.push_back(add(MsgpackValue{.type = type}));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  MsgpackValue root_;
  std::vector<MsgpackValue*> open_;
  std::optional<std::string> failure_;
};

}  // namespace

std::expected<OrderedJson, std::string> parse_json(std::string_view text) {
  try {
    return OrderedJson::parse(text, [](int depth, OrderedJson::parse_event_t event, OrderedJson&) {
      if ((event == OrderedJson::parse_event_t::array_start ||
           event == OrderedJson::parse_event_t::object_start) &&
          depth >= static_cast<int>(kMaxNesting)) {
        throw TooDeep();
      }
      return true;
    });
  } catch (const TooDeep& error) {
    return std::unexpected(std::string(error.what()));
  } catch (const OrderedJson::exception& error) {
    return std::unexpected(codec::error_text(error));
  }
}

std::expected<OrderedJson, std::string> parse_json_body(std::string_view body) {
  auto value = parse_json(body);
  if (!value) return std::unexpected("error decoding response body: " + value.error());
  return value;
}

void MsgpackWriter::put_big_endian(std::uint64_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
    put(static_cast<std::uint8_t>(value >> shift));
  }
}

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

const MsgpackValue* MsgpackValue::find(std::string_view key) const {
  if (type != Type::Map) return nullptr;
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
    if (items[i].type == Type::Text && items[i].bytes == key) return &items[i + 1];
  }
  return nullptr;
}

std::expected<MsgpackValue, std::string> decode_msgpack(std::string_view body) {
  if (body.empty()) return std::unexpected(std::string("the MessagePack data is empty"));
  TreeBuilder builder;
  std::size_t offset = 0;
  bool parsed = false;
  try {
    parsed = ::msgpack::parse(body.data(), body.size(), offset, builder);
  } catch (const std::exception& error) {
    return std::unexpected(fmt::format("invalid MessagePack data: {}", error.what()));
  }
  if (!parsed) {
    if (builder.failure()) return std::unexpected(*builder.failure());
    return std::unexpected(std::string("invalid MessagePack data"));
  }
  if (offset != body.size()) {
    return std::unexpected(
        fmt::format("unexpected data after the MessagePack value: {} of {} bytes left over",
                    body.size() - offset, body.size()));
  }
  return std::move(builder.root());
}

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
      OrderedJson out = OrderedJson::object();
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
        out[key.bytes] = std::move(*converted);
      }
      return out;
    }
  }
  return OrderedJson(nullptr);
}

}  // namespace zyphor::api::wire
