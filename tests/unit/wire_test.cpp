/*
 * Tests the MessagePack writer and the bounded readers for MessagePack and JSON. Encoded input is
 * written out byte by byte or built by small helpers, decoded with decode_msgpack into a tree of
 * values, and in many tests passed on to to_json. The two steps refuse different things: decoding
 * rejects malformed or oversized data, while the conversion rejects well-formed values that JSON
 * cannot express. Most limits are tested at the last accepted size and one step beyond it, for
 * nesting, members per object and decoded bytes.
 */
#include <string>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/wire.hpp"

namespace zyphor::api::wire {
namespace {

using ::testing::HasSubstr;

// Builds the text one byte at a time, so zero bytes are kept, where a plain string literal would
// end at the first one.
std::string bytes(std::initializer_list<unsigned> values) {
  std::string out;
  for (unsigned v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(MsgpackWriter, UsesTheShortestTextHeaders) {
  // The lengths come in pairs on either side of a change of header. 31 still fits in the header
  // byte itself (0xa0 | 31 = 0xbf), 32 needs a length byte, 256 two of them and 65536 four, with
  // the high byte first.
  const std::pair<std::size_t, std::string> cases[] = {
      {0, bytes({0xa0})},
      {31, bytes({0xbf})},
      {32, bytes({0xd9, 0x20})},
      {255, bytes({0xd9, 0xff})},
      {256, bytes({0xda, 0x01, 0x00})},
      {65535, bytes({0xda, 0xff, 0xff})},
      {65536, bytes({0xdb, 0x00, 0x01, 0x00, 0x00})},
  };
  for (const auto& [length, header] : cases) {
    MsgpackWriter writer;
    writer.text(std::string(length, 'x'));
    EXPECT_EQ(writer.bytes(), header + std::string(length, 'x')) << length;
  }
}

TEST(MsgpackWriter, UsesTheShortestUnsignedIntegers) {
  // Values up to 127 are their own byte; beyond that a marker is followed by 1, 2, 4 or 8 bytes,
  // high byte first. For example, 10401 is 0x28 * 256 + 0xa1, written as cd 28 a1.
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, bytes({0x00})},
      {127, bytes({0x7f})},
      {128, bytes({0xcc, 0x80})},
      {255, bytes({0xcc, 0xff})},
      {256, bytes({0xcd, 0x01, 0x00})},
      {10401, bytes({0xcd, 0x28, 0xa1})},
      {65535, bytes({0xcd, 0xff, 0xff})},
      {65536, bytes({0xce, 0x00, 0x01, 0x00, 0x00})},
      {4294967295u, bytes({0xce, 0xff, 0xff, 0xff, 0xff})},
      {4294967296u, bytes({0xcf, 0, 0, 0, 1, 0, 0, 0, 0})},
  };
  for (const auto& [value, encoded] : cases) {
    MsgpackWriter writer;
    writer.unsigned_integer(value);
    EXPECT_EQ(writer.bytes(), encoded) << value;
  }
  MsgpackWriter writer;
  // Only headers are written, since the writer does not wait for the entries. A count up to 15
  // sits in the header byte (0x80 | 15 = 0x8f), and 16 is the first to need the two-byte count
  // after 0xde.
  writer.map(2);
  writer.map(3);
  writer.map(15);
  writer.map(16);
  EXPECT_EQ(writer.bytes(), bytes({0x82, 0x83, 0x8f, 0xde, 0x00, 0x10}));
}

// In the bytes below, 0x96 opens the array of six, 0xfb is -5 as a single byte (251 - 256), cd 01
// 2c is 256 + 44 = 300, and 0xcb starts the eight bytes of the double 1.5.
TEST(DecodeMsgpack, ReadsEveryKindIntoItsJsonForm) {
  // {"a": [nil, true, -5, 300, 1.5, "x"], "b": {"c": int8 7}}
  std::string body =
      bytes({0x82, 0xa1, 'a', 0x96, 0xc0, 0xc3, 0xfb, 0xcd, 0x01, 0x2c, 0xcb, 0x3f, 0xf8, 0,
             0,    0,    0,   0,    0,    0xa1, 'x',  0xa1, 'b',  0x81, 0xa1, 'c',  0xd0, 7});
  auto value = decode_msgpack(body);
  ASSERT_TRUE(value.has_value()) << value.error();
  auto json = to_json(*value);
  ASSERT_TRUE(json.has_value()) << json.error();
  EXPECT_EQ(json->dump(), R"({"a":[null,true,-5,300,1.5,"x"],"b":{"c":7}})");
  // A signed encoding of a non-negative number reads as an unsigned one.
  EXPECT_TRUE((*json)["b"]["c"].is_number_unsigned());
}

TEST(DecodeMsgpack, RefusesWhatIsNotExactlyOneValue) {
  // The web page fails on its second byte: '<' is 0x3c, a complete one-byte integer, which leaves
  // 27 of the 28 bytes unread. The text header 0xa5 promises five characters where two follow, and
  // 0xc1 is a byte the format never uses.
  const std::pair<std::string, std::string> cases[] = {
      {"", "the MessagePack data is empty"},
      {"<!DOCTYPE html><html></html>",
       "unexpected data after the MessagePack value: 27 of 28 bytes left over"},
      {bytes({0x92, 0x01}), "announces more values than its 2 bytes can hold"},
      {bytes({0xa5, 'a', 'b'}), "ends in the middle of a value"},
      {bytes({0xc1}), "invalid MessagePack data at byte"},
  };
  for (const auto& [body, reason] : cases) {
    auto value = decode_msgpack(body);
    ASSERT_FALSE(value.has_value()) << reason;
    EXPECT_THAT(value.error(), HasSubstr(reason));
  }
}

TEST(DecodeMsgpack, StopsAtTheNestingBound) {
  // Each 0x91 is an array of one element and so adds one level. The zero pushed after them is the
  // innermost value, which makes the input complete.
  std::string ok(kMaxNesting, '\x91');
  ok.push_back('\0');
  EXPECT_TRUE(decode_msgpack(ok).has_value());
  std::string deep(kMaxNesting + 1, '\x91');
  deep.push_back('\0');
  auto value = decode_msgpack(deep);
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error(), "the MessagePack data is nested deeper than 1024 levels");
  // Far deeper than any stack would take.
  std::string abyss(1'000'000, '\x91');
  EXPECT_FALSE(decode_msgpack(abyss).has_value());
}

TEST(DecodeMsgpack, AnAnnouncedHugeArrayCostsNothingUntilItArrives) {
  // array 32 announcing 4,294,967,295 elements, nested 8 times, then nothing.
  std::string body;
  // Eight headers of five bytes make the 40 bytes named in the message. Memory set aside by the
  // announced counts would be enormous, so the refusal must come from comparing them with the
  // bytes at hand.
  for (int i = 0; i < 8; ++i) body += bytes({0xdd, 0xff, 0xff, 0xff, 0xff});
  auto value = decode_msgpack(body);
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error(), "the MessagePack data announces more values than its 40 bytes can hold");
}

// An array 32 of `count` values of one byte each (the fixint 1).
std::string array_of_tiny_values(std::uint32_t count) {
  // The count is split into four bytes, high byte first, as the array 32 header wants it.
  std::string body =
      bytes({0xdd, count >> 24, (count >> 16) & 0xff, (count >> 8) & 0xff, count & 0xff});
  body.append(count, '\x01');
  return body;
}

TEST(DecodeMsgpack, TheDecodedTreeStaysWithinItsBudgetWhateverTheShape) {
  // Every value needs a byte: more announced than the body holds is refused.
  std::string short_one = array_of_tiny_values(10);
  // Index 4 is the lowest byte of the count. The body stays at 5 + 10 bytes while the array now
  // announces 15 elements.
  short_one[4] = 15;  // with the array itself, 16 values in 15 bytes
  auto refused = decode_msgpack(short_one);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            "the MessagePack data announces more values than its 15 bytes can hold");

  const std::string tiny = array_of_tiny_values(1000);
  auto whole = decode_msgpack(tiny);
  ASSERT_TRUE(whole.has_value()) << whole.error();
  EXPECT_EQ(whole->items.size(), 1000u);
  // One node for the array and one for each of its 1000 elements. The limit itself is allowed, and
  // one byte less is refused.
  const std::size_t tree = 1001 * sizeof(MsgpackValue);
  EXPECT_TRUE(decode_msgpack(tiny, tree).has_value());
  auto over = decode_msgpack(tiny, tree - 1);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), fmt::format("the MessagePack data would take more than {} bytes once "
                                      "decoded",
                                      tree - 1));

  // Texts count their bytes too.
  const std::string text = bytes({0xdb, 0, 1, 0, 0}) + std::string(65536, 'x');
  // One node and its 65,536 characters fit exactly; a single byte less does not.
  EXPECT_TRUE(decode_msgpack(text, sizeof(MsgpackValue) + 65536).has_value());
  EXPECT_FALSE(decode_msgpack(text, sizeof(MsgpackValue) + 65535).has_value());
}

TEST(ParseJson, TheDecodedValueStaysWithinItsBudgetWhateverTheShape) {
  std::string zeros = "[";
  for (int i = 0; i < 10'000; ++i) zeros += i ? ",0" : "0";
  zeros += "]";
  EXPECT_TRUE(parse_json(zeros).has_value());
  // The text is only 20,001 characters long, well under the limit. It is refused for the size of
  // its 10,000 decoded values.
  auto refused = codec::parse_json<OrderedJson>(zeros, 100'000);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "the JSON text would take more than 100000 bytes once decoded");
  // Keys and long strings count their characters.
  const std::string long_text = R"({")" + std::string(200'000, 'k') + R"(":1})";
  // The key of 200,000 characters breaks the first limit and fits in the second, so it may not be
  // counted twice over.
  EXPECT_FALSE(codec::parse_json<OrderedJson>(long_text, 150'000).has_value());
  EXPECT_TRUE(codec::parse_json<OrderedJson>(long_text, 250'000).has_value());
}

TEST(MsgpackToJson, RefusesWhatJsonCannotHold) {
  const std::pair<std::string, std::string> cases[] = {
      {bytes({0xc4, 0x01, 0x00}), "binary data has no JSON form"},
      {bytes({0xd4, 0x01, 0x00}), "extension value has no JSON form"},
      {bytes({0x81, 0x01, 0x02}), "map key that is not text has no JSON form"},
      {bytes({0xa2, 0xc3, 0x28}), "not valid UTF-8"},
      {bytes({0x91, 0x81, 0xa1, 'k', 0xc4, 0x00}), "binary data has no JSON form"},
  };
  for (const auto& [body, reason] : cases) {
    auto value = decode_msgpack(body);
    // Decoding has to succeed for every row: these are well-formed values, and only the conversion
    // refuses them. The text c3 28 is one of them, since decoding does not check UTF-8, and the
    // last row shows that a value deep inside is refused too.
    ASSERT_TRUE(value.has_value()) << value.error();
    auto json = to_json(*value);
    ASSERT_FALSE(json.has_value()) << reason;
    EXPECT_THAT(json.error(), HasSubstr(reason));
  }
}

TEST(MsgpackValue, FindsTheFirstEntryWithATextKey) {
  // {1: "x", "code": 0, "code": 5}
  auto value = decode_msgpack(bytes(
      {0x83, 0x01, 0xa1, 'x', 0xa4, 'c', 'o', 'd', 'e', 0x00, 0xa4, 'c', 'o', 'd', 'e', 0x05}));
  ASSERT_TRUE(value.has_value());
  ASSERT_NE(value->find("code"), nullptr);
  // The integer key is skipped and the first "code" wins, so the 5 is not seen. to_json settles a
  // repeated key the other way and keeps the last value.
  EXPECT_TRUE(value->find("code")->is_integer_zero());
  EXPECT_EQ(value->find("missing"), nullptr);
}

TEST(ParseJson, KeepsMemberOrderAndStopsAtTheNestingBound) {
  auto value = parse_json(R"({"z":1,"a":[true,null]})");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->dump(), R"({"z":1,"a":[true,null]})");

  // Gives depth empty arrays inside one another, so the depth equals the number of levels.
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_json(nested(kMaxNesting)).has_value());
  auto deep = parse_json(nested(kMaxNesting + 1));
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error(), "the JSON text is nested deeper than 1024 levels");

  // parse_json_body puts its own prefix before the parser's reason, and does so for an empty body
  // as well.
  auto html = parse_json_body("<html></html>");
  ASSERT_FALSE(html.has_value());
  EXPECT_EQ(html.error(),
            "error decoding response body: parse error at line 1, column 1: syntax error while "
            "parsing value - invalid literal; last read: '<'");
  EXPECT_THAT(parse_json_body("").error(), HasSubstr("error decoding response body: "));
}

// {"k0":0,"k1":1,...} with `count` members.
std::string object_of_members(std::size_t count) {
  std::string text = "{";
  for (std::size_t i = 0; i < count; ++i) text += fmt::format("{}\"k{}\":{}", i ? "," : "", i, i);
  return text + "}";
}

// A map 32 of `count` entries "k<i>": i, all one-byte values after the key.
std::string map_of_members(std::uint32_t count) {
  std::string body =
      bytes({0xdf, count >> 24, (count >> 16) & 0xff, (count >> 8) & 0xff, count & 0xff});
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string key = fmt::format("k{}", i);
    // The length goes into the low five bits of the header, which holds keys of up to 31
    // characters. The longest key used here, "k65536", has six.
    body.push_back(static_cast<char>(0xa0 | key.size()));
    body += key;
    // Masked to 0 through 127, so each value stays a single byte however large i becomes.
    body.push_back(static_cast<char>(i & 0x7f));
  }
  return body;
}

TEST(ParseJson, AnObjectHoldsAtMostTheMemberBoundInItsOrder) {
  auto full = parse_json(object_of_members(kMaxMembers));
  ASSERT_TRUE(full.has_value()) << full.error();
  ASSERT_EQ(full->size(), kMaxMembers);
  EXPECT_EQ(full->begin().key(), "k0");
  // The last member in iteration order is the last one in the text, so a full object keeps its
  // order.
  EXPECT_EQ(std::prev(full->end()).key(), fmt::format("k{}", kMaxMembers - 1));

  const std::string over = object_of_members(kMaxMembers + 1);
  const std::string reason = "an object in the JSON text has more than 65536 members";
  EXPECT_EQ(parse_json(over).error(), reason);
  // Json must keep the same bound as the ordered type that parse_json uses.
  EXPECT_EQ(codec::parse_json<Json>(over).error(), reason);
  // The bound is per object: many full objects side by side are fine.
  const std::string side_by_side =
      "[" + object_of_members(40'000) + "," + object_of_members(40'000) + "]";
  // The two objects have 80,000 members between them, more than the bound, while each stays below
  // it.
  EXPECT_TRUE(parse_json(side_by_side).has_value());
}

TEST(ParseJson, ARepeatedKeyReplacesTheEarlierValueInItsPlace) {
  // The new value replaces the old one whole, without merging: {"x":1} gives way to {"y":2}. Keys
  // are compared only within their own object, so in the last row the inner object is first
  // reduced to {"a":2} and then replaced by 3.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"b":1,"a":2,"b":3})", R"({"b":3,"a":2})"},
      {R"({"b":{"x":1},"a":[],"b":{"y":2}})", R"({"b":{"y":2},"a":[]})"},
      {R"([{"k":1,"k":2},{"k":3}])", R"([{"k":2},{"k":3}])"},
      {R"({"a":{"a":{"a":1,"a":2},"a":3}})", R"({"a":{"a":3}})"},
  };
  for (const auto& [text, kept] : cases) {
    auto value = parse_json(text);
    ASSERT_TRUE(value.has_value()) << text << ": " << value.error();
    EXPECT_EQ(value->dump(), kept) << text;
  }
}

TEST(DecodeMsgpack, AMapHoldsAtMostTheMemberBound) {
  auto full = decode_msgpack(map_of_members(kMaxMembers));
  ASSERT_TRUE(full.has_value()) << full.error();
  auto json = to_json(*full);
  ASSERT_TRUE(json.has_value()) << json.error();
  // Every key is distinct, so the converted object must have as many members as the map announced.
  ASSERT_EQ(json->size(), kMaxMembers);
  EXPECT_EQ(std::prev(json->end()).key(), fmt::format("k{}", kMaxMembers - 1));

  // Refused from the map's header, before any member is read.
  auto over = decode_msgpack(map_of_members(kMaxMembers + 1).substr(0, 5) + std::string(8, '\0'));
  ASSERT_FALSE(over.has_value());
  // The 13 bytes could not hold that many values either, so this message shows that the member
  // bound is checked before the count is compared with the bytes.
  EXPECT_EQ(over.error(), "an object in the MessagePack data has more than 65536 members");
}

TEST(MsgpackToJson, ARepeatedKeyReplacesTheEarlierValueInItsPlace) {
  // {"b": 1, "a": 2, "b": 3}
  auto value = decode_msgpack(bytes({0x83, 0xa1, 'b', 0x01, 0xa1, 'a', 0x02, 0xa1, 'b', 0x03}));
  ASSERT_TRUE(value.has_value());
  auto json = to_json(*value);
  ASSERT_TRUE(json.has_value());
  // The 3 takes the place of the first "b", ahead of "a", which matches what parse_json does with
  // the same members.
  EXPECT_EQ(json->dump(), R"({"b":3,"a":2})");
}

}  // namespace
}  // namespace zyphor::api::wire
