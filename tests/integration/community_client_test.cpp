/*
 * Calls the community face command inside the test process against a loopback server that plays
 * back scripted replies. The tests compare the request as it arrived, the value or error the
 * command returns, and the log lines captured meanwhile. Most call `community_faces` directly; the
 * last goes through the program's dispatcher, where JSON arguments are checked before any request
 * is made. A `LogCapture` has to exist before the call whose lines it is to hold.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/config.hpp"
#include "app/startup.hpp"
#include "bridge/bridge.hpp"
#include "commands/face.hpp"
#include "support/log_capture.hpp"
#include "support/loopback.hpp"

namespace zyphor::commands::face {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::IsSubsetOf;
using ::testing::StartsWith;
using zyphor::testing::http_reply;
using zyphor::testing::LogCapture;
using zyphor::testing::RawReply;
using zyphor::testing::RawServer;

// Configures the community address alone. A URL that does not parse makes `value()` throw, which
// fails the test at once.
App app_for(const std::string& url) {
  App app{.paths = Paths::under("/nonexistent")};
  app.services.community = api::parse_endpoint(url).value();
  return app;
}

TEST(CommunityFaces, PostsTheSixMembersInOrderWithAnEmptyAccessToken) {
  const std::string page =
      R"({"data":[{"planId":"p1","name":"Mira","bodyType":1,"heatVal":7}],"code":0})";
  RawServer server({http_reply(200, "application/json", page)});
  App app = app_for(server.url());
  // The numbers are tag, bodyType, recType, pageNum and pageSize, in the order of the request body
  // checked below.
  auto faces = community_faces(app, 1, -1, 3, 1, 12);
  ASSERT_TRUE(faces.has_value()) << faces.error().message();
  // Compared as text, so the order of members counts too: sorting them by name would put `code`
  // before `data` and fail here.
  EXPECT_EQ(faces->dump(), page);

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].request_line,
            "POST /d45f2fa1df674fb9/dress/face/plan?access_token= HTTP/1.1");
  EXPECT_EQ(requests[0].body,
            R"({"tag":1,"bodyType":-1,"recType":3,"pageNum":1,"pageSize":12,"access_token":""})");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  // A subset match lets one of these headers be absent but fails on any other, such as a
  // User-Agent.
  EXPECT_THAT(requests[0].header_names(),
              IsSubsetOf({"Host", "Accept", "Content-Type", "Content-Length"}));
}

TEST(CommunityFaces, ValuesOutsideThePagesChoicesAreSentUnchanged) {
  RawServer server({http_reply(200, "application/json", "{}")});
  App app = app_for(server.url());
  // The command neither clamps nor refuses: a page size of -5 and, in the next call, both ends of
  // the signed 32-bit range reach the service as given.
  ASSERT_TRUE(community_faces(app, 1002, 0, 4, 0, -5).has_value());
  ASSERT_TRUE(community_faces(app, -2147483648, 2147483647, 0, 2147483647, 0).has_value());
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body,
            R"({"tag":1002,"bodyType":0,"recType":4,"pageNum":0,"pageSize":-5,"access_token":""})");
  EXPECT_EQ(
      requests[1].body,
      R"({"tag":-2147483648,"bodyType":2147483647,"recType":0,"pageNum":2147483647,"pageSize":0,"access_token":""})");
}

// The status does not decide success here: a 403 whose body is JSON comes back as a value, and
// nothing is logged for it.
TEST(CommunityFaces, AJsonErrorOfAnyStatusIsTheAnswer) {
  RawServer server({http_reply(403, "application/json", R"({"code":403,"msg":"forbidden"})")});
  App app = app_for(server.url());
  LogCapture log;
  auto faces = community_faces(app, 1, -1, 3, 1, 12);
  ASSERT_TRUE(faces.has_value());
  EXPECT_EQ((*faces)["code"], 403);
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST(CommunityFaces, FailuresAreLoggedOnceAndReturnedAsNetworkErrors) {
  // Taken from a server that is destroyed at the end of the block, which leaves a well-formed
  // loopback address where connecting fails.
  std::string closed_url;
  {
    RawServer gone({});
    closed_url = gone.url();
  }
  struct Case {
    std::string name;
    std::optional<RawReply> reply;  // none: nothing listens
    // This and `message` are beginnings, matched with `StartsWith`, so the library's wording may
    // go on after them.
    std::string log_line;
    std::string message;
  };
  // The HTML page shows the split between the two texts: the parser's detail goes to the log, a
  // plain sentence to the user. The broken body promises 80 bytes and sends 9, so the transfer
  // ends 71 short; it is logged as a response that failed to parse, while the refused connection
  // is logged as a failed request.
  const Case cases[] = {
      {"html", http_reply(200, "text/html", "<html><body>Maintenance</body></html>"),
       "[Zyphor_lib::api::community][ERROR] Failed to parse community faces response: error "
       "decoding "
       "response body: parse error at line 1, column 1: syntax error while parsing value - invalid "
       "literal; last read: '<'",
       "Network error: the community service answered with something that is not a list of "
       "faces (the details are in the log)"},
      {"broken body", RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 80\r\n\r\n{\"data\":["},
       "[Zyphor_lib::api::community][ERROR] Failed to parse community faces response: Transferred "
       "a partial file",
       "Network error: Transferred a partial file"},
      {"unreachable", std::nullopt,
       "[Zyphor_lib::api::community][ERROR] Community faces request failed: Couldn't connect to "
       "server",
       "Network error: Couldn't connect to server"},
  };
  for (const auto& c : cases) {
    // Lives until the end of the loop body, so the server is still there while the command runs.
    std::optional<RawServer> server;
    if (c.reply) server.emplace(std::vector<RawReply>{*c.reply});
    App app = app_for(server ? server->url() : closed_url);
    LogCapture log;
    auto faces = community_faces(app, 1, -1, 3, 1, 12);
    ASSERT_FALSE(faces.has_value()) << c.name;
    EXPECT_THAT(faces.error().message(), StartsWith(c.message)) << c.name;
    // One matcher in `ElementsAre` requires exactly one line, so logging the same failure at two
    // levels would fail the test.
    EXPECT_THAT(log.lines(), ElementsAre(StartsWith(c.log_line))) << c.name;
  }

  // Without an endpoint the failure still takes the same route as a network error, and its text
  // names both places where the address can be set.
  App unconfigured{.paths = Paths::under("/nonexistent")};
  LogCapture log;
  auto faces = community_faces(unconfigured, 1, -1, 3, 1, 12);
  ASSERT_FALSE(faces.has_value());
  EXPECT_EQ(
      faces.error().message(),
      "Network error: no address is configured for the community service: set community_url in "
      "services.toml or the environment variable ZYPHOR_COMMUNITY_URL");
  EXPECT_THAT(log.lines(),
              ElementsAre("[Zyphor_lib::api::community][ERROR] Community faces request failed: " +
                          faces.error().detail));
}

TEST(CommunityFaces, TheBridgeRefusesArgumentsThatAreNotSigned32BitIntegers) {
  RawServer server({http_reply(200, "application/json", R"({"data":[]})")});
  startup::Program program(app_for(server.url()), {});
  bridge::Dispatcher& dispatcher = program.dispatcher();
  // 2147483648 is one more than the largest i32. `1e1` equals ten, yet JSON text with an exponent
  // is read as a floating point number, so it is refused by type and not by value. An absent key
  // has a wording of its own.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"tag":1,"bodyType":-1,"recType":3,"pageNum":2147483648,"pageSize":12})",
       "invalid args `pageNum` for command `community_faces`: invalid value: integer `2147483648`, "
       "expected i32"},
      {R"({"tag":1,"bodyType":-1,"recType":3,"pageNum":1,"pageSize":1.5})",
       "invalid args `pageSize` for command `community_faces`: invalid type: floating point `1.5`, "
       "expected i32"},
      {R"({"tag":1,"bodyType":-1,"recType":3,"pageNum":1,"pageSize":1e1})",
       "invalid args `pageSize` for command `community_faces`: invalid type: floating point `10`, "
       "expected i32"},
      {R"({"tag":"1","bodyType":-1,"recType":3,"pageNum":1,"pageSize":12})",
       "invalid args `tag` for command `community_faces`: invalid type: string \"1\", expected "
       "i32"},
      {R"({"tag":1,"recType":3,"pageNum":1,"pageSize":12})",
       "invalid args `bodyType` for command `community_faces`: command community_faces missing "
       "required key bodyType"},
  };
  for (const auto& [args, message] : cases) {
    auto reply = dispatcher.call("community_faces", Json::parse(args));
    ASSERT_FALSE(reply.has_value()) << args;
    EXPECT_EQ(reply.error(), message);
  }
  // Checked before the valid call below, so it covers the refused calls alone: none of them
  // reached the service.
  EXPECT_THAT(server.requests(), IsEmpty());

  // A member the command does not know, `extra`, is ignored and does not cause a refusal.
  auto reply = dispatcher.call(
      "community_faces",
      Json::parse(R"({"tag":1,"bodyType":-1,"recType":3,"pageNum":2,"pageSize":12,"extra":true})"));
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(*reply, R"({"data":[]})");
  ASSERT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace zyphor::commands::face
