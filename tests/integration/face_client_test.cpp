/*
 * Runs the face commands against scripted loopback servers and checks the request that arrived,
 * the value returned and the lines logged. fetch_plan posts an id that starts with ART to the
 * face-plan service and fetches other input from the face-file host with a GET.
 * fetch_plan_and_copy builds on it: it takes the string view_data from the answer, parses that as
 * JSON in turn and puts its face_data on the clipboard. A LogCapture is created just before the
 * calls it should observe, so its lines belong to them alone.
 */
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/config.hpp"
#include "commands/face.hpp"
#include "support/log_capture.hpp"
#include "support/loopback.hpp"
#include "support/recording_clipboard.hpp"
#include "support/temp_dir.hpp"

namespace zyphor::commands::face {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using zyphor::testing::http_reply;
using zyphor::testing::LogCapture;
using zyphor::testing::RawReply;
using zyphor::testing::RawServer;
using zyphor::testing::TempDir;

// Expected twice in each face-plan request, in the h72-ms-uid header and in the body's uid.
constexpr std::string_view kUid = "Qm7tRbX3pLcW9hZe";

using testing::RecordingClipboard;

// Both services get the same address, so the request line alone shows which of them was chosen.
App app_for(const std::string& url) {
  App app{.paths = Paths::under("/nonexistent")};
  app.services.face_plan = api::parse_endpoint(url).value();
  app.services.face_file = api::parse_endpoint(url).value();
  return app;
}

// The server is destroyed on return, which leaves a well-formed address where nothing listens and
// a connection is refused.
std::string closed_port_url() {
  RawServer gone({});
  return gone.url();
}

TEST(FetchPlan, AnArtCodeIsPostedToTheFacePlanService) {
  RawServer server(
      {http_reply(200, "application/json", R"({"name":"Mira","like_num":3,"view_data":"{}"})")});
  App app = app_for(server.url());
  // The trailing space is deliberate: everything after ART is the id, so "abc " must reach the
  // service untrimmed.
  auto plan = fetch_plan(app, "ARTabc ");
  ASSERT_TRUE(plan.has_value()) << plan.error().message();
  // Handed back untouched, in the service's member order.
  EXPECT_EQ(plan->dump(), R"({"name":"Mira","like_num":3,"view_data":"{}"})");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.request_line, "POST /flk/face_community/get_face_plan_data HTTP/1.1");
  std::vector<std::string> ours;
  // Keeps only the four headers of interest, so the check covers their order and spelling while
  // other headers may come and go.
  for (const auto& name : request.header_names()) {
    if (name == "Host" || name == "Connection" || name == "h72-ms-uid" || name == "Content-Type") {
      ours.push_back(name);
    }
  }
  EXPECT_THAT(ours, ElementsAre("Host", "Connection", "h72-ms-uid", "Content-Type"));
  EXPECT_EQ(request.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(request.header("Connection"), "close");
  EXPECT_EQ(request.header("h72-ms-uid"), kUid);
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  auto body = Json::parse(request.body);
  EXPECT_EQ(body, Json({{"plan_id", "abc "}, {"uid", kUid}}));
  EXPECT_EQ(body.size(), 2u);
  // The first space in the body must be the one that ends "abc ". With plan_id first, the a is at
  // index 12 and the space at 15; a space after the colon would already be found at 11.
  EXPECT_EQ(request.body.find(' ', 0), request.body.find("abc ") + 3) << "written compactly";
}

TEST(FetchPlan, TheFormOfTheIdChoosesTheServiceAndTheId) {
  struct Case {
    std::string argument;
    std::string request_line;
    std::string plan_id;  // for the face-plan service
  };
  // ART counts only in capitals and at the very start: "artabc" and " ARTabc" go to the file host.
  // There a face_url: or kelvar_facedata_ prefix is dropped, the id ends at white space, and
  // reserved characters are percent-encoded, so a/b?c becomes a%2Fb%3Fc. Nothing after the prefix
  // is still a valid, empty id.
  const Case cases[] = {
      {"ARTabc", "POST /flk/face_community/get_face_plan_data HTTP/1.1", "abc"},
      {"ART", "POST /flk/face_community/get_face_plan_data HTTP/1.1", ""},
      {"ARTIGMoUrmF2mnTontBamt", "POST /flk/face_community/get_face_plan_data HTTP/1.1",
       "IGMoUrmF2mnTontBamt"},
      {"artabc", "GET /file/artabc HTTP/1.1", ""},
      {" ARTabc", "GET /file/ARTabc HTTP/1.1", ""},
      {"AR", "GET /file/AR HTTP/1.1", ""},
      {"face_url: 1a2b3c\n", "GET /file/1a2b3c HTTP/1.1", ""},
      {"face_url:1a2b face_url:9z", "GET /file/1a2b HTTP/1.1", ""},
      {"kelvar_facedata_77aa", "GET /file/77aa HTTP/1.1", ""},
      {"kelvar_facedata_", "GET /file/ HTTP/1.1", ""},
      {"  9f8e7d \t", "GET /file/9f8e7d HTTP/1.1", ""},
      {"face_url: a/b?c", "GET /file/a%2Fb%3Fc HTTP/1.1", ""},
  };
  for (const auto& c : cases) {
    // A new server for each case, so that its list of requests holds this case's request alone.
    RawServer server({http_reply(200, "application/json", R"({"ok":true})")});
    App app = app_for(server.url());
    auto plan = fetch_plan(app, c.argument);
    ASSERT_TRUE(plan.has_value()) << c.argument << ": " << plan.error().message();
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u) << c.argument;
    EXPECT_EQ(requests[0].request_line, c.request_line) << c.argument;
    if (c.request_line.starts_with("POST")) {
      EXPECT_EQ(Json::parse(requests[0].body)["plan_id"], c.plan_id) << c.argument;
    } else {
      // A plain GET: nothing beyond the client's own headers, no body.
      EXPECT_THAT(requests[0].header_names(), ElementsAre("Host", "Accept")) << c.argument;
      EXPECT_EQ(requests[0].body, "");
    }
  }
}

TEST(FetchPlan, AnyStatusWithAJsonBodyIsTheAnswer) {
  // The status is not consulted when the body parses: an error page in JSON is handed to the
  // caller like any other answer, and nothing is logged.
  for (int status : {500, 404, 403}) {
    RawServer server({http_reply(status, "application/json", R"({"code":500,"msg":"busy"})")});
    App app = app_for(server.url());
    LogCapture log;
    auto plan = fetch_plan(app, "ARTabc");
    ASSERT_TRUE(plan.has_value()) << status;
    EXPECT_EQ((*plan)["msg"], "busy");
    auto file = fetch_plan(app, "abc");
    ASSERT_TRUE(file.has_value()) << status;
    EXPECT_THAT(log.lines(), IsEmpty());
  }
}

// Both expected texts are compared as prefixes, because the libraries may add details of their own
// at the end. The name only labels a failed check.
struct FailureCase {
  std::string name;
  RawReply reply;
  std::string argument;
  std::string log_line;  // the start of the one line logged
  std::string message;   // the start of the message
};

TEST(FetchPlan, EveryFailureIsLoggedOnceAndReturnedAsANetworkError) {
  const std::string html = "<!DOCTYPE html><html><body>Bad Gateway</body></html>";
  const std::string decode =
      "error decoding response body: parse error at line 1, column 1: syntax error";
  const std::string not_a_plan =
      "Network error: the face-plan service answered with something that is not a face plan (the "
      "details are in the log)";
  // The log says "parse" once a response has begun and "fetch" when none came. A body that
  // promises 50 bytes and delivers 4 is therefore a parse failure, although its message is about
  // the transfer. The deep case nests 2000 arrays against a limit of 1024 levels and is refused
  // although its brackets balance.
  const FailureCase cases[] = {
      // The decoder's words go to the log; the player reads what failed.
      {"ART html", http_reply(200, "text/html", html), "ARTabc",
       "[Zyphor_lib::api::face][ERROR] Failed to parse ART plan response for abc: " + decode,
       not_a_plan},
      {"file html", http_reply(502, "text/html", html), "face_url: x1",
       "[Zyphor_lib::api::face][ERROR] Failed to parse face file response for x1: " + decode,
       "Network error: the face-file host answered with something that is not a face file (the "
       "details are in the log)"},
      {"ART empty", http_reply(200, "application/json", ""), "ARTabc",
       "[Zyphor_lib::api::face][ERROR] Failed to parse ART plan response for abc: error decoding "
       "response body: parse error at line 1, column 1: syntax error while parsing value - "
       "unexpected end of input",
       not_a_plan},
      {"ART deep",
       http_reply(200, "application/json", std::string(2000, '[') + std::string(2000, ']')),
       "ARTabc",
       "[Zyphor_lib::api::face][ERROR] Failed to parse ART plan response for abc: error decoding "
       "response body: the JSON text is nested deeper than 1024 levels",
       not_a_plan},
      {"ART broken body", RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"a\""}, "ARTabc",
       "[Zyphor_lib::api::face][ERROR] Failed to parse ART plan response for abc: Transferred a "
       "partial file",
       "Network error: Transferred a partial file"},
      {"file broken body", RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"a\""}, "abc",
       "[Zyphor_lib::api::face][ERROR] Failed to parse face file response for abc: Transferred a "
       "partial file",
       "Network error: Transferred a partial file"},
      {"ART silent", RawReply{""}, "ARTabc",
       "[Zyphor_lib::api::face][ERROR] Failed to fetch ART plan abc: Server returned nothing",
       "Network error: Server returned nothing"},
      {"file silent", RawReply{""}, "abc",
       "[Zyphor_lib::api::face][ERROR] Failed to fetch face file abc: Server returned nothing",
       "Network error: Server returned nothing"},
  };
  for (const auto& c : cases) {
    RawServer server({c.reply});
    App app = app_for(server.url());
    LogCapture log;
    auto plan = fetch_plan(app, c.argument);
    ASSERT_FALSE(plan.has_value()) << c.name;
    EXPECT_EQ(plan.error().kind, ErrorKind::Network) << c.name;
    EXPECT_THAT(plan.error().message(), StartsWith(c.message)) << c.name;
    auto lines = log.lines();
    // Exactly one line: a failure logged at two levels would show up here. It also has to hold
    // before lines[0] is read.
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_THAT(lines[0], StartsWith(c.log_line)) << c.name;
    // The log line carries the same detail as the message, except for an
    // answer that does not decode: there the player reads a sentence and the
    // log keeps the decoder's words.
    if (c.message.ends_with("(the details are in the log)")) {
      EXPECT_THAT(lines[0], HasSubstr("error decoding response body: ")) << c.name;
    } else {
      // The first colon followed by a space is the one after the id, since the colons in the
      // module path have no space behind them. What follows it must equal the error's detail.
      EXPECT_EQ(lines[0].substr(lines[0].find(": ") + 2), plan.error().detail) << c.name;
    }
  }
}

TEST(FetchPlan, UnreachableAndUnconfiguredServicesFailToFetch) {
  // Both services share the closed port, so one App serves both blocks. Each block has its own
  // capture, which ends before the next begins.
  App app = app_for(closed_port_url());
  {
    LogCapture log;
    auto plan = fetch_plan(app, "ARTabc");
    ASSERT_FALSE(plan.has_value());
    EXPECT_THAT(plan.error().message(), StartsWith("Network error: Couldn't connect to server"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0],
                StartsWith("[Zyphor_lib::api::face][ERROR] Failed to fetch ART plan abc: "
                           "Couldn't connect to server"));
  }
  {
    LogCapture log;
    auto file = fetch_plan(app, "abc");
    ASSERT_FALSE(file.has_value());
    EXPECT_THAT(log.lines(), ElementsAre(StartsWith(
                                 "[Zyphor_lib::api::face][ERROR] Failed to fetch face file abc: "
                                 "Couldn't connect to server")));
  }
  // Built without app_for, so neither service has an address. The message then names the setting
  // and the environment variable to fill in, and the failure is still logged as a failed fetch.
  App unconfigured{.paths = Paths::under("/nonexistent")};
  LogCapture log;
  auto plan = fetch_plan(unconfigured, "ARTabc");
  ASSERT_FALSE(plan.has_value());
  EXPECT_EQ(plan.error().message(),
            "Network error: no address is configured for the face-plan service: set face_plan_url "
            "in services.toml or the environment variable ZYPHOR_FACE_PLAN_URL");
  auto file = fetch_plan(unconfigured, "abc");
  ASSERT_FALSE(file.has_value());
  EXPECT_THAT(file.error().message(), HasSubstr("ZYPHOR_FACE_FILE_URL"));
  // One capture spans both calls, so this also checks that each logged once and in the order they
  // were made.
  EXPECT_THAT(
      log.lines(),
      ElementsAre(
          "[Zyphor_lib::api::face][ERROR] Failed to fetch ART plan abc: " + plan.error().detail,
          "[Zyphor_lib::api::face][ERROR] Failed to fetch face file abc: " + file.error().detail));
}

TEST(FetchPlan, AServiceThatNeverAnswersFailsAtTheConfiguredTimeOut) {
  RawServer server({RawReply{.hang = true}});
  App app = app_for(server.url());
  // The server accepts the request and stays silent, so only this limit ends the call. A short one
  // keeps the test quick.
  app.services.limits.total_timeout = std::chrono::milliseconds(300);
  LogCapture log;
  auto plan = fetch_plan(app, "ARTabc");
  ASSERT_FALSE(plan.has_value());
  EXPECT_THAT(plan.error().message(), StartsWith("Network error: Timeout was reached"));
  EXPECT_THAT(
      log.lines(),
      ElementsAre(StartsWith(
          "[Zyphor_lib::api::face][ERROR] Failed to fetch ART plan abc: Timeout was reached")));
}

TEST(FetchPlanAndCopy, PutsTheFaceCodeOnTheClipboardByteForByte) {
  // A line break, characters outside ASCII and quotation marks: text that escaping or a change of
  // encoding would damage.
  const std::string code = "VXF1\nline two \u00e9\u661f \"quoted\"";
  // The code is encoded twice, first inside view and then again when that text becomes a string in
  // the answer. Both layers have to be undone for the clipboard to match.
  OrderedJson view{{"face_data", code}};
  OrderedJson answer{{"name", "Mira"}, {"view_data", view.dump()}};
  RawServer server({http_reply(200, "application/json", answer.dump())});
  App app = app_for(server.url());
  // The test keeps its own pointer, so it can read what was written after handing the clipboard to
  // the App.
  auto clipboard = std::make_shared<RecordingClipboard>();
  app.clipboard = clipboard;
  LogCapture log;
  auto copied = fetch_plan_and_copy(app, "ARTabc");
  ASSERT_TRUE(copied.has_value()) << copied.error().message();
  EXPECT_THAT(clipboard->texts, ElementsAre(code));
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST(FetchPlanAndCopy, EveryMissingPieceHasItsOwnLineAndMessage) {
  struct Case {
    std::string answer;
    std::string log_line;
    std::string message;
  };
  const std::string view_missing =
      "[Zyphor_lib::commands::face][ERROR] view_data missing from fetch_plan response";
  const std::string face_missing =
      "[Zyphor_lib::commands::face][ERROR] face_data missing from view_data";
  // view_data has to be a string at the top level of an object, so an object, null or an enclosing
  // array counts as missing. The same holds one level down for face_data: the number 5 is not
  // accepted, and a face_data beside view_data is not used in its place. In the broken case the
  // parser reads f and a as the start of "false" and stops at the c, the fourth character.
  const Case cases[] = {
      {R"({"view_data":{"face_data":"X"}})", view_missing,
       "General application error: view_data missing"},
      {R"({"name":"Mira"})", view_missing, "General application error: view_data missing"},
      {R"({"view_data":null})", view_missing, "General application error: view_data missing"},
      {R"([{"view_data":"{\"face_data\":\"X\"}"}])", view_missing,
       "General application error: view_data missing"},
      {R"("text")", view_missing, "General application error: view_data missing"},
      {R"({"view_data":"{face_data: X"})",
       "[Zyphor_lib::commands::face][ERROR] Failed to parse view_data: parse error at line 1, "
       "column 4: "
       "syntax error while parsing object key - invalid literal; last read: '{fac'; expected "
       "string literal",
       "JSON serialization error: parse error at line 1, column 4: syntax error while parsing "
       "object "
       "key - invalid literal; last read: '{fac'; expected string literal"},
      {R"({"view_data":"{\"version\":3}"})", face_missing,
       "General application error: face_data missing"},
      {R"({"view_data":"{\"face_data\":5}"})", face_missing,
       "General application error: face_data missing"},
      {R"({"view_data":"[\"face_data\"]"})", face_missing,
       "General application error: face_data missing"},
      {R"({"face_data":"X","view_data":"{}"})", face_missing,
       "General application error: face_data missing"},
  };
  for (const auto& c : cases) {
    RawServer server({http_reply(200, "application/json", c.answer)});
    App app = app_for(server.url());
    auto clipboard = std::make_shared<RecordingClipboard>();
    app.clipboard = clipboard;
    LogCapture log;
    auto copied = fetch_plan_and_copy(app, "ARTabc");
    ASSERT_FALSE(copied.has_value()) << c.answer;
    EXPECT_EQ(copied.error().message(), c.message) << c.answer;
    // One line only, and it comes from the command: the fetch itself succeeded and logged nothing.
    EXPECT_THAT(log.lines(), ElementsAre(c.log_line)) << c.answer;
    // Nothing is written when a piece is missing, so whatever the player had copied before stays.
    EXPECT_THAT(clipboard->texts, IsEmpty());
  }
}

TEST(FetchPlanAndCopy, AFailingOrMissingClipboardFailsTheCopy) {
  // A complete answer, so the clipboard is the only thing left that can fail.
  const std::string answer = R"({"view_data":"{\"face_data\":\"X\"}"})";
  // The first clipboard exists and refuses with the given reason; the second is a null pointer,
  // which must produce an error with its own reason and not a crash.
  const std::pair<std::shared_ptr<platform::Clipboard>, std::string> cases[] = {
      {std::make_shared<RecordingClipboard>("access denied"), "access denied"},
      {nullptr, "no clipboard is available"},
  };
  for (const auto& [clipboard, reason] : cases) {
    RawServer server({http_reply(200, "application/json", answer)});
    App app = app_for(server.url());
    app.clipboard = clipboard;
    LogCapture log;
    auto copied = fetch_plan_and_copy(app, "ARTabc");
    ASSERT_FALSE(copied.has_value());
    EXPECT_EQ(copied.error().message(),
              "General application error: Clipboard write failed: " + reason);
    EXPECT_THAT(log.lines(),
                ElementsAre("[Zyphor_lib::commands::face][ERROR] Failed to copy face data "
                            "to clipboard: " +
                            reason));
  }
}

TEST(FetchPlanAndCopy, AFetchFailureIsReturnedUnchanged) {
  App app = app_for(closed_port_url());
  // A working clipboard is supplied, so the error can only come from the fetch.
  app.clipboard = std::make_shared<RecordingClipboard>();
  LogCapture log;
  auto copied = fetch_plan_and_copy(app, "ARTabc");
  ASSERT_FALSE(copied.has_value());
  EXPECT_EQ(copied.error().kind, ErrorKind::Network);
  // The single line is the one fetch_plan wrote. The copying command passes the error on without
  // logging it a second time.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_THAT(log.lines()[0],
              StartsWith("[Zyphor_lib::api::face][ERROR] Failed to fetch ART plan abc: "));
}

}  // namespace
}  // namespace zyphor::commands::face
