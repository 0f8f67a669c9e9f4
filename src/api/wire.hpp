#pragma once

// Reading and writing the bodies the game's services exchange: JSON answers,
// and MessagePack payloads and answers. Answers come from outside, so every
// decoder here stops at a fixed nesting depth instead of trusting the sender.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec.hpp"

namespace zyphor::api::wire {

// Arrays and maps nested deeper than this are refused.
inline constexpr std::size_t kMaxNesting = codec::kMaxNesting;
inline constexpr std::size_t kMaxMembers = codec::kMaxMembers;
// What a decoded answer may take in memory; answers that would take more
// are refused as they are read (codec::kMaxDecodedBytes).
inline constexpr std::size_t kMaxDecodedBytes = codec::kMaxDecodedBytes;

// Decodes a whole text as one JSON value; members keep the service's order.
// The failure says what is wrong and where, e.g. "parse error at line 1,
// column 1: syntax error while parsing value - invalid literal; last read: '<'".
std::expected<OrderedJson, std::string> parse_json(std::string_view text);

// The same for a service's answer; the failure begins with "error decoding
// response body: ".
std::expected<OrderedJson, std::string> parse_json_body(std::string_view body);

// MessagePack in the shortest encodings the format offers, which is what the
// player service expects byte for byte.
class MsgpackWriter {
 public:
  void map(std::size_t entries);
  void text(std::string_view value);
  void unsigned_integer(std::uint64_t value);

  const std::string& bytes() const { return bytes_; }
  std::string take() { return std::move(bytes_); }

 private:
  void put(std::uint8_t byte) { bytes_.push_back(static_cast<char>(byte)); }
  void put_big_endian(std::uint64_t value, int bytes);

  std::string bytes_;
};

// One MessagePack value as it was sent, keys of any type and duplicates
// included.
struct MsgpackValue {
  enum class Type { Nil, Boolean, Unsigned, Signed, Float, Text, Binary, Extension, Array, Map };

  Type type = Type::Nil;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;  // negative values only
  double float_value = 0;
  std::string bytes;                // Text, Binary; for Extension the type byte, then the data
  std::vector<MsgpackValue> items;  // Array: the elements; Map: key, value, key, value, ...

  bool is_integer_zero() const { return type == Type::Unsigned && unsigned_value == 0; }
  // The value of the first entry whose key is the text `key`, or null.
  const MsgpackValue* find(std::string_view key) const;
};

// Exactly one value must fill the whole body. Every array and map must
// announce no more elements than the body has bytes left to hold them, and
// the decoded tree may take at most `max_decoded_bytes`: a small answer made
// of millions of tiny values is refused rather than decoded into gigabytes.
std::expected<MsgpackValue, std::string> decode_msgpack(
    std::string_view body, std::size_t max_decoded_bytes = kMaxDecodedBytes);

// The JSON form: maps with text keys become objects, arrays arrays, texts
// strings, numbers numbers, booleans booleans, nil null. Binary data,
// extension values, maps with other keys and texts that are not UTF-8 have
// no JSON form and are refused.
std::expected<OrderedJson, std::string> to_json(const MsgpackValue& value);

}  // namespace zyphor::api::wire
