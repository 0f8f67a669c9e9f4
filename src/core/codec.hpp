#pragma once

// Conversions between command values and JSON.
//
// Decoding failures are described the way the bridge reports them, e.g.
// "invalid type: integer `5`, expected a string" or "missing field `general`".
// Records declare their fields once with `Schema<T>`; decoding and encoding
// both follow that declaration, so the order of the fields there is the order
// of the keys in every answer.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"

namespace zyphor {

using Json = nlohmann::json;                 // objects as sorted maps
using OrderedJson = nlohmann::ordered_json;  // objects keep their member order

template <class T>
using Decoded = std::expected<T, std::string>;

namespace codec {

// "integer `5`", "string \"abc\"", "floating point `1.5`", "map", ...
std::string describe(const Json& value);
std::string invalid_type(const Json& value, std::string_view expected);
std::string invalid_value(const Json& value, std::string_view expected);
std::string missing_field(std::string_view key);
// A JSON library failure without the library's "[json.exception...]" prefix.
std::string error_text(const std::exception& error);

// Arrays and objects nested deeper than this are refused wherever JSON comes
// from outside (the page, a service, a file): copying, comparing and writing
// a value are recursive, and a value nested a hundred thousand levels deep
// would overflow the stack of whichever thread touched it next.
inline constexpr std::size_t kMaxNesting = 1024;

// The most memory a decoded value from outside may take: four times the
// largest answer a service may send. Tiny values cost far more decoded than
// as text (a "0," is two bytes of text and a value of sixteen bytes in a
// growing array), so it is counted as the value is built, not guessed from
// the text's length.
inline constexpr std::size_t kMaxDecodedBytes = 256 * 1024 * 1024;

std::string too_deep_text();
std::string too_large_text(std::string_view what, std::size_t limit);

// The most members one object from outside may hold. Every member costs a
// key, so a few megabytes of text can carry millions of them; no answer a
// service sends, nor any file the program writes, comes near this.
inline constexpr std::size_t kMaxMembers = 65536;

std::string too_many_members_text(std::string_view what, std::size_t limit);

// Reads a whole text as one JSON value in time linear in its length, keeping
// each object's members in the order they came (for OrderedJson) with a key
// that comes again replacing the earlier value in its place. The value is
// refused as soon as it nests deeper than kMaxNesting, an object holds more
// than kMaxMembers members or its decoded value would take more than
// `max_decoded_bytes`. The failure says what is wrong and where, e.g. "parse
// error at line 1, column 1: syntax error while parsing value - invalid
// literal; last read: '<'".
template <class J>
std::expected<J, std::string> parse_json(std::string_view text,
                                         std::size_t max_decoded_bytes = kMaxDecodedBytes);

extern template std::expected<Json, std::string> parse_json<Json>(std::string_view, std::size_t);
extern template std::expected<OrderedJson, std::string> parse_json<OrderedJson>(std::string_view,
                                                                                std::size_t);

}  // namespace codec

template <class T>
struct Codec;

// ---- records -------------------------------------------------------------

template <class T, class M>
struct Field {
  std::string_view key;
  M T::*member;
  bool required = true;  // an absent optional field keeps its value-initialised default
  // An optional text or number field holding its default is left out of the
  // encoded record, so records that never had it are written exactly as
  // before it existed.
  bool omitted_when_default = false;
};

template <class T, class M>
constexpr Field<T, M> field(std::string_view key, M T::*member) {
  return {key, member, true};
}
template <class T, class M>
constexpr Field<T, M> optional_field(std::string_view key, M T::*member) {
  return {key, member, false};
}
template <class T, class M>
constexpr Field<T, M> added_field(std::string_view key, M T::*member) {
  return {key, member, false, true};
}

// Specialise with `static constexpr std::string_view name` and
// `static constexpr auto fields = std::tuple{field(...), ...}`.
template <class T>
struct Schema;

template <class T>
concept HasSchema = requires {
  Schema<T>::name;
  Schema<T>::fields;
};

template <HasSchema T>
struct Codec<T> {
  static Decoded<T> decode(const Json& json) {
    if (!json.is_object()) {
      return std::unexpected(codec::invalid_type(json, "struct " + std::string(Schema<T>::name)));
    }
    T value{};
    std::string failure;
    std::apply([&](const auto&... fields) { (decode_field(json, value, fields, failure) && ...); },
               Schema<T>::fields);
    if (!failure.empty()) return std::unexpected(std::move(failure));
    return value;
  }

  static OrderedJson encode(const T& value) {
    OrderedJson out = OrderedJson::object();
    std::apply(
        [&](const auto&... fields) {
          (
              [&] {
                using M = std::remove_cvref_t<decltype(value.*(fields.member))>;
                // Text and numbers only: a container's == may not be instantiable.
                if constexpr (std::is_same_v<M, std::string> || std::is_arithmetic_v<M>) {
                  if (fields.omitted_when_default && value.*(fields.member) == M{}) return;
                }
                out[std::string(fields.key)] = Codec<M>::encode(value.*(fields.member));
              }(),
              ...);
        },
        Schema<T>::fields);
    return out;
  }

 private:
  template <class M>
  static bool decode_field(const Json& json, T& value, const Field<T, M>& field,
                           std::string& failure) {
    auto found = json.find(field.key);
    if (found == json.end()) {
      if (!field.required) return true;
      failure = codec::missing_field(field.key);
      return false;
    }
    auto decoded = Codec<M>::decode(*found);
    if (!decoded) {
      failure = std::move(decoded.error());
      return false;
    }
    value.*(field.member) = std::move(*decoded);
    return true;
  }
};

// ---- plain values ----------------------------------------------------------

template <>
struct Codec<std::string> {
  static Decoded<std::string> decode(const Json& json) {
    if (!json.is_string()) return std::unexpected(codec::invalid_type(json, "a string"));
    return json.get<std::string>();
  }
  static OrderedJson encode(const std::string& value) { return value; }
};

template <>
struct Codec<bool> {
  static Decoded<bool> decode(const Json& json) {
    if (!json.is_boolean()) return std::unexpected(codec::invalid_type(json, "a boolean"));
    return json.get<bool>();
  }
  static OrderedJson encode(bool value) { return value; }
};

template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, std::int32_t>)
    return "i32";
  else if constexpr (std::is_same_v<T, std::uint32_t>)
    return "u32";
  else if constexpr (std::is_same_v<T, std::int64_t>)
    return "i64";
  else if constexpr (std::is_same_v<T, std::uint64_t>)
    return "u64";
  else
    static_assert(sizeof(T) == 0, "unsupported integer type");
}

// Whole numbers only: a fraction or an exponent is a floating point number to
// the decoder and is refused, as is anything outside the type's range.
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct Codec<T> {
  static Decoded<T> decode(const Json& json) {
    constexpr std::string_view name = integer_name<T>();
    if (json.is_number_unsigned()) {
      auto v = json.get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return std::unexpected(codec::invalid_value(json, name));
      }
      return static_cast<T>(v);
    }
    if (json.is_number_integer()) {
      auto v = json.get<std::int64_t>();
      if constexpr (std::is_unsigned_v<T>) {
        if (v < 0) return std::unexpected(codec::invalid_value(json, name));
        if (static_cast<std::uint64_t>(v) > std::numeric_limits<T>::max()) {
          return std::unexpected(codec::invalid_value(json, name));
        }
      } else {
        if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
          return std::unexpected(codec::invalid_value(json, name));
        }
      }
      return static_cast<T>(v);
    }
    return std::unexpected(codec::invalid_type(json, name));
  }
  static OrderedJson encode(T value) { return value; }
};

template <>
struct Codec<Json> {
  static Decoded<Json> decode(const Json& json) { return json; }
  static OrderedJson encode(const Json& value) { return OrderedJson(value); }
};

template <>
struct Codec<OrderedJson> {
  static Decoded<OrderedJson> decode(const Json& json) { return OrderedJson(json); }
  static OrderedJson encode(const OrderedJson& value) { return value; }
};

template <>
struct Codec<Unit> {
  static OrderedJson encode(const Unit&) { return nullptr; }
};

template <class T>
struct Codec<std::optional<T>> {
  static Decoded<std::optional<T>> decode(const Json& json) {
    if (json.is_null()) return std::optional<T>{};
    auto inner = Codec<T>::decode(json);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return std::optional<T>(std::move(*inner));
  }
  static OrderedJson encode(const std::optional<T>& value) {
    return value ? Codec<T>::encode(*value) : OrderedJson(nullptr);
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static Decoded<std::vector<T>> decode(const Json& json) {
    if (!json.is_array()) return std::unexpected(codec::invalid_type(json, "a sequence"));
    std::vector<T> out;
    out.reserve(json.size());
    for (const auto& item : json) {
      auto decoded = Codec<T>::decode(item);
      if (!decoded) return std::unexpected(std::move(decoded.error()));
      out.push_back(std::move(*decoded));
    }
    return out;
  }
  static OrderedJson encode(const std::vector<T>& values) {
    OrderedJson out = OrderedJson::array();
    for (const auto& value : values) out.push_back(Codec<T>::encode(value));
    return out;
  }
};

// One of several shapes, told apart by their keys; for answers only.
template <class... T>
struct Codec<std::variant<T...>> {
  static OrderedJson encode(const std::variant<T...>& value) {
    return std::visit(
        [](const auto& held) { return Codec<std::remove_cvref_t<decltype(held)>>::encode(held); },
        value);
  }
};

template <class T>
Decoded<T> decode(const Json& json) {
  return Codec<T>::decode(json);
}

template <class T>
OrderedJson encode(const T& value) {
  return Codec<T>::encode(value);
}

}  // namespace zyphor
