/*
 * Drives `player_lookup` against a loopback server that plays back prepared answers in order:
 * first the player search, then the fashion plan. The tests check the exact MessagePack bytes
 * sent, the JSON record returned and the log lines written. The two steps fail differently: a
 * failed search ends the lookup with an error, while a failed fashion plan still returns the
 * player, with a null `shot_img`. Expected requests are spelled out byte by byte, so the order of
 * keys and the width of numbers are part of what is tested.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/config.hpp"
#include "commands/player.hpp"
#include "support/log_capture.hpp"
#include "support/loopback.hpp"

namespace zyphor::commands::player {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using zyphor::testing::http_reply;
using zyphor::testing::LogCapture;
using zyphor::testing::RawReply;
using zyphor::testing::RawServer;

// Expected both as a request header and inside each request body. It is 15 bytes long, hence the
// 0xaf (0xa0 + 15) in front of it in the expected bodies; a value of another length needs another
// prefix there.
constexpr std::string_view kUid = "Hd4+wEu8RsNy2Lk";

// Builds text from byte values, including zero bytes, which a plain literal would cut off. Keeping
// the values apart from the text also stops a hex escape from swallowing a following letter such
// as the "a" of "a.png".
std::string bytes(std::initializer_list<unsigned> values) {
  std::string out;
  for (unsigned v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Answers are written with nlohmann's encoder, independent of the client's.
RawReply msgpack_reply(int status, const Json& value) {
  // The text is built from the iterator range, so zero bytes in the encoding survive.
  auto encoded = Json::to_msgpack(value);
  return http_reply(status, "application/octet-stream",
                    std::string(encoded.begin(), encoded.end()));
}

// The smallest answer that counts as a found player: the integer code 0 and a `base` inside
// `result`. The default id is the pid expected in the fashion request.
Json found(const Json& base, const Json& id = "pid-1") {
  return Json{{"code", 0}, {"result", {{"id", id}, {"base", base}}}};
}

// The doubled braces make `result` an object. With a single pair, nlohmann's Json would read the
// key and the address as a list of two texts, a shape that yields no picture.
Json shot(const std::string& url) { return Json{{"code", 0}, {"result", {{"shot_img", url}}}}; }

// Only the player service gets an address, and the paths lead to a folder that is not meant to
// exist, so a lookup has to work without settings on disk. An address that cannot be parsed makes
// `value()` throw, which fails the test.
App app_for(const std::string& url) {
  App app{.paths = Paths::under("/nonexistent")};
  app.services.player = api::parse_endpoint(url).value();
  return app;
}

TEST(PlayerLookup, ANicknameSearchThenTheFashionPlanWithTheExactBytes) {
  // The answers are used in order, so the first must be the search result and the second the
  // fashion plan.
  RawServer server(
      {msgpack_reply(200,
                     found({{"nickname", "Abc"}, {"school", 6}, {"server_hostnum", "+10401"}})),
       msgpack_reply(200, shot("https://pictures.example.com/shot.png"))});
  App app = app_for(server.url());
  LogCapture log;
  auto player = player_lookup(app, "Abc");
  ASSERT_TRUE(player.has_value()) << player.error().message();
  // The text is compared whole, so key order counts: the record's own keys come first as received,
  // then `school_name`, then `shot_img`.
  EXPECT_EQ(
      player->dump(),
      R"({"nickname":"Abc","school":6,"server_hostnum":"+10401","school_name":"Midnight Blades",)"
      R"("shot_img":"https://pictures.example.com/shot.png"})");
  EXPECT_THAT(log.lines(), IsEmpty());

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].request_line, "POST /flk/find_people/by_nickname HTTP/1.1");
  // 0x82 opens a map of two entries, and 0xa0 plus the length precedes each short text: 0xa8 for
  // the eight bytes of "nickname", 0xa3 for "Abc".
  EXPECT_EQ(requests[0].body, bytes({0x82, 0xa8}) + "nickname" + bytes({0xa3}) + "Abc" +
                                  bytes({0xa3}) + "uid" + bytes({0xaf}) + "Hd4+wEu8RsNy2Lk");
  EXPECT_EQ(requests[1].request_line, "POST /flk/fashion_service/get_fashion_plan HTTP/1.1");
  // The pid comes from the search result, and so does the host number: the text "+10401" is sent
  // as the integer 10401, which is 0x28a1 and so takes the two-byte form 0xcd 0x28 0xa1.
  EXPECT_EQ(requests[1].body, bytes({0x83, 0xa3}) + "uid" + bytes({0xaf}) + "Hd4+wEu8RsNy2Lk" +
                                  bytes({0xa3}) + "pid" + bytes({0xa5}) + "pid-1" + bytes({0xa7}) +
                                  "hostnum" + bytes({0xcd, 0x28, 0xa1}));
  // The request also carries headers that the HTTP client adds itself, so only these two are
  // picked out. Comparing the list shows their order and that neither is sent twice.
  for (const auto& request : requests) {
    std::vector<std::string> ours;
    for (const auto& name : request.header_names()) {
      if (name == "Content-Type" || name == "h72-ms-uid") ours.push_back(name);
    }
    EXPECT_THAT(ours, ElementsAre("Content-Type", "h72-ms-uid"));
    EXPECT_EQ(request.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(request.header("h72-ms-uid"), kUid);
  }
}

TEST(PlayerLookup, NumericQueriesSearchByNumberIdWithHostnum10401) {
  // Digits outside ASCII count as digits too, and they are sent on unchanged, not converted to
  // 0-9.
  const std::pair<std::string, std::string> cases[] = {
      {"42", "42"},
      {"123456", "123456"},
      {"\uff11\uff12\uff13", "\uff11\uff12\uff13"},
      {"\u0664\u0662", "\u0664\u0662"},
      {"", ""},
  };
  for (const auto& [query, number_id] : cases) {
    RawServer server(
        {msgpack_reply(200, found({{"nickname", "N"}})), msgpack_reply(200, shot("u"))});
    App app = app_for(server.url());
    ASSERT_TRUE(player_lookup(app, query).has_value()) << query;
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u) << query;
    EXPECT_EQ(requests[0].request_line, "POST /flk/find_people/by_number_id HTTP/1.1") << query;
    // The length counts bytes, not characters: the three full-width digits take three bytes each,
    // so their prefix is 0xa0 + 9 = 0xa9.
    std::string text_header = number_id.size() < 32
                                  ? bytes({0xa0u + static_cast<unsigned>(number_id.size())})
                                  : bytes({0xd9, static_cast<unsigned>(number_id.size())});
    // No player record exists yet at this point, so the host number is the fixed 10401, unlike in
    // the fashion request, which takes it from the record.
    EXPECT_EQ(requests[0].body, bytes({0x83, 0xa9}) + "number_id" + text_header + number_id +
                                    bytes({0xa3}) + "uid" + bytes({0xaf}) + "Hd4+wEu8RsNy2Lk" +
                                    bytes({0xa7}) + "hostnum" + bytes({0xcd, 0x28, 0xa1}))
        << query;
  }
  // One space or letter is enough to make the query a nickname. The query is not trimmed before
  // the choice, or "123456 " would go to the number search.
  for (const std::string query : {"123456 ", "12a", " 1"}) {
    RawServer server(
        {msgpack_reply(200, found({{"nickname", "N"}})), msgpack_reply(200, shot("u"))});
    App app = app_for(server.url());
    ASSERT_TRUE(player_lookup(app, query).has_value()) << query;
    EXPECT_EQ(server.requests().at(0).request_line, "POST /flk/find_people/by_nickname HTTP/1.1")
        << query;
  }
}

TEST(PlayerLookup, TheServerOfTheRecordGoesIntoTheFashionRequest) {
  // Whole numbers, and texts that are entirely a number, are sent as integers in the shortest
  // form: 7 in one byte, 200 behind 0xcc, 10401 behind 0xcd and 70000 (0x11170) behind 0xce.
  // Trailing letters, negative numbers, fractions and null all become 0 and do not fail the
  // lookup.
  const std::pair<Json, std::string> cases[] = {
      {10401, bytes({0xcd, 0x28, 0xa1})},
      {"10401", bytes({0xcd, 0x28, 0xa1})},
      {"+10401", bytes({0xcd, 0x28, 0xa1})},
      {"10401x", bytes({0x00})},
      {7, bytes({0x07})},
      {200, bytes({0xcc, 0xc8})},
      {70000, bytes({0xce, 0x00, 0x01, 0x11, 0x70})},
      {-1, bytes({0x00})},
      {1.5, bytes({0x00})},
      {nullptr, bytes({0x00})},
  };
  for (const auto& [server_hostnum, encoded] : cases) {
    RawServer server({msgpack_reply(200, found({{"server_hostnum", server_hostnum}}, 17)),
                      msgpack_reply(200, shot("u"))});
    App app = app_for(server.url());
    ASSERT_TRUE(player_lookup(app, "Abc").has_value()) << server_hostnum.dump();
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // A pid that is not text is sent as the empty text.
    const std::string tail = bytes({0xa3}) + "pid" + bytes({0xa0, 0xa7}) + "hostnum" + encoded;
    EXPECT_TRUE(requests[1].body.ends_with(tail)) << server_hostnum.dump();
  }
}

TEST(PlayerLookup, SchoolNamesAndRecordsThatAreNotObjects) {
  // A school number without a known name and a missing one both give "Unknown". Fields the lookup
  // sets itself replace those of the record and move to the end, as the "old" values show.
  // `steam_account_id` becomes text and moves behind the record's other keys; the number here is
  // above 2^53, beyond which a double cannot hold each integer exactly. A record that is not an
  // object is returned untouched, without a school name or picture.
  const std::pair<Json, std::string> cases[] = {
      {Json{{"school", 6}}, R"({"school":6,"school_name":"Midnight Blades","shot_img":"u"})"},
      {Json{{"school", 7}}, R"({"school":7,"school_name":"Unknown","shot_img":"u"})"},
      {Json{{"level", 3}}, R"({"level":3,"school_name":"Unknown","shot_img":"u"})"},
      {Json{{"school_name", "old"}, {"shot_img", "old"}, {"school", 100}},
       R"({"school":100,"school_name":"Sectless","shot_img":"u"})"},
      {Json{{"steam_account_id", 76561198000001233ull}, {"level", 3}},
       R"({"level":3,"steam_account_id":"76561198000001233","school_name":"Unknown","shot_img":"u"})"},
      {Json("just text"), R"("just text")"},
      {Json::array({1, 2}), R"([1,2])"},
  };
  for (const auto& [base, expected] : cases) {
    RawServer server({msgpack_reply(200, found(base)), msgpack_reply(200, shot("u"))});
    App app = app_for(server.url());
    auto player = player_lookup(app, "Abc");
    ASSERT_TRUE(player.has_value()) << base.dump();
    EXPECT_EQ(player->dump(), expected);
    EXPECT_EQ(server.requests().size(), 2u) << "the fashion request is sent for every found player";
  }
}

TEST(PlayerLookup, NotFoundAnswersFailWithOneWarning) {
  // Only the integer 0 counts as success: 1, 0.0, the text "0" and a missing code all mean not
  // found, even with a usable `base` beside them. With the right code, a null or missing `base`,
  // or a `result` that is no object, ends the same way. These answers decode properly, so they
  // give a warning and not a decoding error.
  const Json cases[] = {
      Json{{"code", 1}, {"result", {{"id", "p"}, {"base", {{"nickname", "A"}}}}}},
      Json{{"code", 0}, {"result", {{"id", "p"}, {"base", nullptr}}}},
      Json{{"code", 0}, {"result", {{"id", "p"}}}},
      Json{{"code", 0}, {"result", nullptr}},
      Json{{"code", 0}, {"result", "base"}},
      Json{{"code", 0.0}, {"result", {{"base", {{"nickname", "A"}}}}}},
      Json{{"code", "0"}, {"result", {{"base", {{"nickname", "A"}}}}}},
      Json{{"result", {{"base", {{"nickname", "A"}}}}}},
      Json::array({0}),
      Json(0),
  };
  for (const auto& answer : cases) {
    RawServer server({msgpack_reply(200, answer)});
    App app = app_for(server.url());
    LogCapture log;
    auto player = player_lookup(app, "Ghost");
    ASSERT_FALSE(player.has_value()) << answer.dump();
    EXPECT_EQ(player.error().message(), "General application error: Player not found");
    EXPECT_THAT(log.lines(),
                ElementsAre("[Zyphor_lib::api::player][WARN] Player not found for query 'Ghost'"));
    EXPECT_EQ(server.requests().size(), 1u) << "no fashion request without a player";
  }
}

TEST(PlayerLookup, TheSearchStatusIsNotExamined) {
  // The search is judged by its body alone, so a 500 with a proper record still finds the player.
  // The fashion plan is stricter: there a 404 discards a usable body.
  RawServer server({msgpack_reply(500, found({{"nickname", "A"}})), msgpack_reply(200, shot("u"))});
  App app = app_for(server.url());
  auto player = player_lookup(app, "A");
  ASSERT_TRUE(player.has_value());
  EXPECT_EQ((*player)["shot_img"], "u");
}

TEST(PlayerLookup, SearchFailuresAreLoggedAndReturned) {
  std::string closed_url;
  {
    // The server exists just long enough to obtain a port. Once it is gone, nothing should be
    // listening at its address, which gives the "unreachable" case a connection that is refused.
    RawServer gone({});
    closed_url = gone.url();
  }
  // A record that is complete except that its `base` is binary data of one byte. The search answer
  // must convert to JSON as a whole, so this is a decoding error and not a missing player.
  const std::string binary_record = bytes({0x82, 0xa4}) + "code" + bytes({0x00, 0xa6}) + "result" +
                                    bytes({0x82, 0xa2}) + "id" + bytes({0xa1}) + "p" +
                                    bytes({0xa4}) + "base" + bytes({0xc4, 0x01, 0x07});
  struct Case {
    std::string name;
    // Without a value no server is started and the lookup goes to the closed address.
    std::optional<RawReply> reply;
    std::string log_line;
    std::string message;
  };
  // The decoder's words go to the log; the player reads what failed.
  const std::string not_a_result =
      "General application error: the player service answered with something that is not a "
      "player search result (the details are in the log)";
  // The html answer shows why left-over bytes are an error: its first byte, "<", is by itself a
  // complete MessagePack integer, which leaves 23 of the 24 bytes. The deep answer wraps a zero in
  // 1025 lists, one level past the limit. The broken body promises 40 bytes and sends one, so
  // reading fails after the headers have arrived, and it is logged differently from a request that
  // got no answer at all.
  const Case cases[] = {
      {"html", http_reply(502, "text/html", "<html>Bad Gateway</html>"),
       "[Zyphor_lib::api::player][ERROR] Failed to decode player msgpack response: unexpected data "
       "after "
       "the MessagePack value: 23 of 24 bytes left over",
       not_a_result},
      {"empty", http_reply(200, "application/octet-stream", ""),
       "[Zyphor_lib::api::player][ERROR] Failed to decode player msgpack response: the MessagePack "
       "data is empty",
       not_a_result},
      {"binary", http_reply(200, "application/octet-stream", binary_record),
       "[Zyphor_lib::api::player][ERROR] Failed to decode player msgpack response: MessagePack "
       "binary "
       "data has no JSON form",
       not_a_result},
      {"deep",
       http_reply(200, "application/octet-stream", std::string(1025, '\x91') + bytes({0x00})),
       "[Zyphor_lib::api::player][ERROR] Failed to decode player msgpack response: the MessagePack "
       "data "
       "is nested deeper than 1024 levels",
       not_a_result},
      {"broken body", RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n\x82"},
       "[Zyphor_lib::api::player][ERROR] Failed to read player lookup response bytes: Transferred "
       "a partial file",
       "Network error: Transferred a partial file"},
      {"nothing", RawReply{""},
       "[Zyphor_lib::api::player][ERROR] Player lookup request failed for query 'Abc': Server "
       "returned nothing",
       "Network error: Server returned nothing"},
      {"unreachable", std::nullopt,
       "[Zyphor_lib::api::player][ERROR] Player lookup request failed for query 'Abc': Couldn't "
       "connect to server",
       "Network error: Couldn't connect to server"},
  };
  for (const auto& c : cases) {
    // Declared outside the condition so that the server lives until the end of the round, after
    // the lookup has used it.
    std::optional<RawServer> server;
    if (c.reply) server.emplace(std::vector<RawReply>{*c.reply});
    App app = app_for(server ? server->url() : closed_url);
    LogCapture log;
    auto player = player_lookup(app, "Abc");
    ASSERT_FALSE(player.has_value()) << c.name;
    EXPECT_THAT(player.error().message(), StartsWith(c.message)) << c.name;
    EXPECT_THAT(log.lines(), ElementsAre(StartsWith(c.log_line))) << c.name;
  }

  // No service address is set here, so the lookup must fail with advice on configuring one, and it
  // is logged in the same form as a failed request.
  App unconfigured{.paths = Paths::under("/nonexistent")};
  LogCapture log;
  auto player = player_lookup(unconfigured, "Abc");
  ASSERT_FALSE(player.has_value());
  EXPECT_EQ(player.error().message(),
            "Network error: no address is configured for the player service: set player_url in "
            "services.toml or the environment variable ZYPHOR_PLAYER_URL");
  EXPECT_THAT(log.lines(),
              ElementsAre("[Zyphor_lib::api::player][ERROR] Player lookup request failed for "
                          "query 'Abc': " +
                          player.error().detail));
}

TEST(PlayerLookup, AFailedFashionPlanLeavesTheLookupStandingWithoutAPicture) {
  // A map of three entries whose first key is the integer 1. JSON objects allow only text keys, so
  // a strict conversion would reject the answer, although `code` and `result` are in order.
  std::string odd_keys = bytes({0x83, 0x01, 0xa1, 'x', 0xa4}) + "code" + bytes({0x00, 0xa6}) +
                         "result" + bytes({0x81, 0xa8}) + "shot_img" + bytes({0xa5}) + "a.png";
  struct Case {
    std::string name;
    RawReply reply;
    std::string log_line;  // empty: none
    Json shot_img;
  };
  // The status is looked at before the body, so the 500 with a broken-off body is reported by its
  // status and not as a partial transfer. Failures of transport, status or decoding give one
  // warning, whereas an answer that decodes but has the wrong code or shape gives a null picture
  // silently. The last two cases would not survive conversion to JSON, yet their picture is found.
  const Case cases[] = {
      {"status 404", msgpack_reply(404, shot("u")),
       "[Zyphor_lib::api::player][WARN] Fashion plan returned status 404", nullptr},
      {"status 500, body broken off", RawReply{"HTTP/1.1 500 Oops\r\nContent-Length: 30\r\n\r\nab"},
       "[Zyphor_lib::api::player][WARN] Fashion plan returned status 500", nullptr},
      {"nothing", RawReply{""},
       "[Zyphor_lib::api::player][WARN] Fashion plan request failed: Server returned nothing",
       nullptr},
      {"body broken off", RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\nab"},
       "[Zyphor_lib::api::player][WARN] Failed to read fashion response body: Transferred a "
       "partial file",
       nullptr},
      {"html", http_reply(200, "text/html", "<html></html>"),
       "[Zyphor_lib::api::player][WARN] Failed to decode fashion msgpack: unexpected data after "
       "the MessagePack value",
       nullptr},
      {"code 1", msgpack_reply(200, Json{{"code", 1}, {"result", {{"shot_img", "u"}}}}), "",
       nullptr},
      {"code text", msgpack_reply(200, Json{{"code", "0"}, {"result", {{"shot_img", "u"}}}}), "",
       nullptr},
      {"no code", msgpack_reply(200, Json{{"result", {{"shot_img", "u"}}}}), "", nullptr},
      {"shot number", msgpack_reply(200, Json{{"code", 0}, {"result", {{"shot_img", 12345}}}}), "",
       nullptr},
      {"result list", msgpack_reply(200, Json{{"code", 0}, {"result", {"shot_img", "u"}}}), "",
       nullptr},
      {"not a map", msgpack_reply(200, Json::array({0})), "", nullptr},
      // Not convertible to JSON, yet read as the generic value it is.
      {"binary elsewhere",
       msgpack_reply(
           200,
           Json{{"code", 0}, {"blob", Json::binary({1, 2})}, {"result", {{"shot_img", "b.png"}}}}),
       "", "b.png"},
      {"integer key first", http_reply(200, "application/octet-stream", odd_keys), "", "a.png"},
  };
  for (const auto& c : cases) {
    RawServer server({msgpack_reply(200, found({{"nickname", "Abc"}})), c.reply});
    App app = app_for(server.url());
    LogCapture log;
    auto player = player_lookup(app, "Abc");
    // The central rule of this test: whatever happens to the second request, the player that was
    // found is still returned.
    ASSERT_TRUE(player.has_value()) << c.name << ": " << player.error().message();
    EXPECT_EQ((*player)["shot_img"], c.shot_img) << c.name;
    // The record has no school, so "Unknown" shows that the lookup still completes the record
    // after the fashion plan has failed.
    EXPECT_EQ((*player)["school_name"], "Unknown") << c.name;
    if (c.log_line.empty()) {
      EXPECT_THAT(log.lines(), IsEmpty()) << c.name;
    } else {
      EXPECT_THAT(log.lines(), ElementsAre(StartsWith(c.log_line))) << c.name;
    }
  }
}

}  // namespace
}  // namespace zyphor::commands::player
