#include <string>

#include <gtest/gtest.h>

#include "api/player.hpp"

namespace zyphor::api::player {
namespace {

std::string bytes(std::initializer_list<unsigned> values) {
  std::string out;
  for (unsigned v : values) out.push_back(static_cast<char>(v));
  return out;
}

constexpr std::string_view kUid = "Hd4+wEu8RsNy2Lk";

TEST(PlayerQuery, KindsByUnicodeNumericCategories) {
  const std::pair<std::string, QueryKind> cases[] = {
      {"123456", QueryKind::NumberId},
      {"", QueryKind::NumberId},
      {"\uff11\uff12\uff13", QueryKind::NumberId},  // full-width digits (Nd)
      {"\u0661\u0662\u0663", QueryKind::NumberId},  // Arabic-Indic digits (Nd)
      {"\u216b", QueryKind::NumberId},              // Roman numeral twelve (Nl)
      {"\u00bd\u00b2", QueryKind::NumberId},        // one half, superscript two (No)
      {"123456 ", QueryKind::Nickname},
      {" 1", QueryKind::Nickname},
      {"12a", QueryKind::Nickname},
      {"Abc", QueryKind::Nickname},
      {"1.5", QueryKind::Nickname},
      {"-1", QueryKind::Nickname},
      {"\u661f\u6cb3", QueryKind::Nickname},
      {std::string("12\xff"), QueryKind::Nickname},  // not UTF-8
  };
  for (const auto& [query, kind] : cases) {
    EXPECT_EQ(classify_query(query), kind) << '"' << query << '"';
  }
}

TEST(PlayerPayload, NicknameBytes) {
  EXPECT_EQ(nickname_payload("Abc", kUid), bytes({0x82, 0xa8}) + "nickname" + bytes({0xa3}) +
                                               "Abc" + bytes({0xa3}) + "uid" + bytes({0xaf}) +
                                               std::string(kUid));
  // A long nickname moves to str 8.
  std::string long_name(40, 'n');
  EXPECT_EQ(nickname_payload(long_name, kUid).substr(10, 2), bytes({0xd9, 40}));
}

TEST(PlayerPayload, NumberIdBytes) {
  EXPECT_EQ(number_id_payload("42", kUid), bytes({0x83, 0xa9}) + "number_id" + bytes({0xa2}) +
                                               "42" + bytes({0xa3}) + "uid" + bytes({0xaf}) +
                                               std::string(kUid) + bytes({0xa7}) + "hostnum" +
                                               bytes({0xcd, 0x28, 0xa1}));
  EXPECT_EQ(number_id_payload("", kUid).substr(0, 12),
            bytes({0x83, 0xa9}) + "number_id" + bytes({0xa0}));
}

TEST(PlayerPayload, FashionBytes) {
  const std::string head =
      bytes({0x83, 0xa3}) + "uid" + bytes({0xaf}) + std::string(kUid) + bytes({0xa3}) + "pid";
  EXPECT_EQ(fashion_payload(kUid, "p1", 10401),
            head + bytes({0xa2}) + "p1" + bytes({0xa7}) + "hostnum" + bytes({0xcd, 0x28, 0xa1}));
  EXPECT_EQ(fashion_payload(kUid, "", 0), head + bytes({0xa0, 0xa7}) + "hostnum" + bytes({0x00}));
  EXPECT_EQ(fashion_payload(kUid, "", 4294967295u),
            head + bytes({0xa0, 0xa7}) + "hostnum" + bytes({0xce, 0xff, 0xff, 0xff, 0xff}));
}

TEST(PlayerRecord, ServerNumberRules) {
  const std::pair<OrderedJson, std::uint32_t> cases[] = {
      {10401, 10401},
      {"10401", 10401},
      {"+10401", 10401},
      {"0010401", 10401},
      {"10401x", 0},
      {"", 0},
      {"+", 0},
      {"-", 0},
      {"-5", 0},
      {" 10401", 0},
      {"\uff11", 0},
      {"4294977697", 10401},                  // 2^32 + 10401: the low 32 bits
      {"18446744073709551615", 4294967295u},  // u64 max
      {"18446744073709551616", 0},            // beyond 64 bits
      {OrderedJson(4294977697ull), 10401},
      {-10401, 0},
      {10401.0, 0},
      {true, 0},
      {nullptr, 0},
      {OrderedJson::array({10401}), 0},
  };
  for (const auto& [value, number] : cases) EXPECT_EQ(server_number(value), number) << value.dump();
}

TEST(PlayerRecord, SchoolNames) {
  const std::pair<OrderedJson, std::string> cases[] = {
      {{{"school", 1}}, "Well of Heaven"},
      {{{"school", 2}}, "Masked Troupe"},
      {{{"school", 4}}, "Silver Needle"},
      {{{"school", 6}}, "Midnight Blades"},
      {{{"school", 11}}, "Nine Mortal Ways"},
      {{{"school", 12}}, "Velvet Shade"},
      {{{"school", 100}}, "Sectless"},
      {{{"school", 7}}, "Unknown"},
      {{{"school", 0}}, "Unknown"},
      {{{"school", -6}}, "Unknown"},
      {{{"school", 6.0}}, "Unknown"},
      {{{"school", "6"}}, "Unknown"},
      {{{"level", 6}}, "Unknown"},
      {OrderedJson("not a record"), "Unknown"},
  };
  for (const auto& [record, name] : cases) EXPECT_EQ(school_name(record), name) << record.dump();
}

TEST(PlayerRecord, NumericSteamIdsBecomeTheirExactDigits) {
  const std::pair<OrderedJson, OrderedJson> cases[] = {
      // Above 2^53: a double would turn it into ...1232.
      {{{"steam_account_id", 76561198000001233ull}}, {{"steam_account_id", "76561198000001233"}}},
      {{{"steam_account_id", 18446744073709551615ull}},
       {{"steam_account_id", "18446744073709551615"}}},
      {{{"steam_account_id", -42}}, {{"steam_account_id", "-42"}}},
      {{{"steam_account_id", 0}}, {{"steam_account_id", "0"}}},
      // Text, and what is not an integer, stays as the service sent it.
      {{{"steam_account_id", "76561198000001233"}}, {{"steam_account_id", "76561198000001233"}}},
      {{{"steam_account_id", 7.5e16}}, {{"steam_account_id", 7.5e16}}},
      {{{"steam_account_id", nullptr}}, {{"steam_account_id", nullptr}}},
      {{{"level", 7}}, {{"level", 7}}},
      {OrderedJson::array({76561198000001233ull}), OrderedJson::array({76561198000001233ull})},
  };
  for (const auto& [record, expected] : cases) {
    OrderedJson converted = record;
    steam_id_as_text(converted);
    EXPECT_EQ(converted, expected) << record.dump();
  }
}

}  // namespace
}  // namespace zyphor::api::player
