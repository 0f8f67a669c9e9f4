#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/http.hpp"
#include "support/loopback.hpp"
#include "support/temp_dir.hpp"

namespace zyphor::api::http {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSubsetOf;
using zyphor::testing::http_reply;
using zyphor::testing::HttpServer;
using zyphor::testing::RawReply;
using zyphor::testing::RawServer;

// Names of `names` that are in `wanted`, in the order they came.
std::vector<std::string> only(const std::vector<std::string>& names,
                              const std::vector<std::string>& wanted) {
  std::vector<std::string> out;
  for (const auto& name : names) {
    if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) out.push_back(name);
  }
  return out;
}

TEST(HttpClient, SendsMethodUrlHeadersInOrderAndBodyAsGiven) {
  RawServer server({http_reply(201, "text/plain", "made")});
  auto response = send(Request{
      .method = "POST",
      .url = server.url() + "/a/b?x=1&y=",
      .headers = {{"Host", "faces.example.com"},
                  {"Connection", "close"},
                  {"X-Empty", ""},
                  {"h72-ms-uid", "secret"},
                  {"Content-Type", "application/json"}},
      .body = R"({"k":"v"})",
  });
  ASSERT_TRUE(response.has_value()) << response.error().text;
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->body, "made");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.request_line, "POST /a/b?x=1&y= HTTP/1.1");
  EXPECT_EQ(
      only(request.header_names(), {"Host", "Connection", "X-Empty", "h72-ms-uid", "Content-Type"}),
      (std::vector<std::string>{"Host", "Connection", "X-Empty", "h72-ms-uid", "Content-Type"}));
  EXPECT_THAT(request.headers, ::testing::Contains("X-Empty:"));
  EXPECT_EQ(request.header("Host"), "faces.example.com");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  // libcurl's own additions stay the plain ones: no "Expect", no agent.
  EXPECT_THAT(request.header_names(), IsSubsetOf({"Host", "Accept", "Connection", "X-Empty",
                                                  "h72-ms-uid", "Content-Type", "Content-Length"}));
  EXPECT_EQ(request.body, R"({"k":"v"})");
}

TEST(HttpClient, FollowsUpToTheRedirectLimit) {
  HttpServer server;
  server.routes().Get(R"(/hop/(\d+))",
                      [](const httplib::Request& request, httplib::Response& response) {
                        int left = std::stoi(request.matches[1]);
                        if (left == 0) {
                          response.set_content("arrived", "text/plain");
                        } else {
                          response.set_redirect("/hop/" + std::to_string(left - 1), 302);
                        }
                      });
  server.start();

  auto ten = send(Request{.url = server.url() + "/hop/10"});
  ASSERT_TRUE(ten.has_value()) << ten.error().text;
  EXPECT_EQ(ten->body, "arrived");

  auto eleven = send(Request{.url = server.url() + "/hop/11"});
  ASSERT_FALSE(eleven.has_value());
  EXPECT_EQ(eleven.error().stage, Failure::Stage::Send);
  EXPECT_THAT(eleven.error().text, HasSubstr("Number of redirects hit maximum amount"));

  auto unfollowed = send(Request{.url = server.url() + "/hop/1", .max_redirects = 0});
  ASSERT_TRUE(unfollowed.has_value());
  EXPECT_EQ(unfollowed->status, 302);
}

// A server that answers "/moved" with a redirect to `target` and "/here"
// with what it was sent, and keeps the requests it saw.
struct RedirectingServer {
  HttpServer server;
  std::mutex mutex;
  std::vector<std::string> seen;  // "METHOD /path uid-header body"

  RedirectingServer(std::string target, int status) {
    auto record = [this](const httplib::Request& request) {
      std::lock_guard lock(mutex);
      seen.push_back(request.method + " " + request.path + " " +
                     request.get_header_value("h72-ms-uid") + " " + request.body);
    };
    server.routes().Post("/moved",
                         [=](const httplib::Request& request, httplib::Response& response) {
                           record(request);
                           response.status = status;
                           response.set_header("Location", target);
                         });
    auto here = [=](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.set_content("arrived", "text/plain");
    };
    server.routes().Get("/here", here);
    server.routes().Post("/here", here);
    server.start();
  }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex);
    return seen;
  }
};

Request with_credential(const std::string& url) {
  return Request{.method = "POST",
                 .url = url,
                 .headers = {{"h72-ms-uid", "secret"}},
                 .body = R"({"uid":"secret"})",
                 .carries_credential = true};
}

TEST(HttpClient, ACredentialFollowsRedirectsOnlyWithinItsOwnOrigin) {
  // Within the origin: followed, as libcurl would have.
  for (int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    RedirectingServer service("/here", status);
    auto response = send(with_credential(service.server.url() + "/moved"));
    ASSERT_TRUE(response.has_value()) << response.error().text;
    EXPECT_EQ(response->body, "arrived");
    const bool repeated = status == 307 || status == 308;
    EXPECT_EQ(service.requests(),
              (std::vector<std::string>{
                  R"(POST /moved secret {"uid":"secret"})",
                  repeated ? R"(POST /here secret {"uid":"secret"})" : "GET /here secret "}));
  }

  // To another origin: refused before anything is sent there.
  HttpServer elsewhere;
  std::atomic<int> reached{0};
  elsewhere.routes().Post("/here", [&](const httplib::Request&, httplib::Response&) { ++reached; });
  elsewhere.routes().Get("/here", [&](const httplib::Request&, httplib::Response&) { ++reached; });
  elsewhere.start();
  const std::string other_port = elsewhere.url() + "/here";
  for (const std::string& target :
       {other_port, std::string("http://localhost:") + std::to_string(elsewhere.port()) + "/here",
        std::string("http://203.0.113.7/here"), std::string("https://203.0.113.7/here")}) {
    for (int status : {302, 307}) {
      SCOPED_TRACE(target + " " + std::to_string(status));
      RedirectingServer service(target, status);
      const auto started = std::chrono::steady_clock::now();
      auto response = send(with_credential(service.server.url() + "/moved"));
      ASSERT_FALSE(response.has_value());
      EXPECT_EQ(response.error().stage, Failure::Stage::Send);
      EXPECT_THAT(response.error().text, HasSubstr("its credentials are not sent there"));
      EXPECT_THAT(response.error().text, HasSubstr("the service redirected the request to "));
      // Nothing was tried at the other address (203.0.113.7 would not answer).
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    }
  }
  EXPECT_EQ(reached, 0);

  // A request without a credential goes wherever it is sent, as before.
  RedirectingServer pictures(other_port, 302);
  auto picture = send(Request{.method = "POST", .url = pictures.server.url() + "/moved"});
  ASSERT_TRUE(picture.has_value()) << picture.error().text;
  EXPECT_EQ(reached, 1);
}

TEST(HttpClient, ACredentialFollowsUpToTheRedirectLimitToo) {
  HttpServer server;
  server.routes().Post(R"(/hop/(\d+))",
                       [](const httplib::Request& request, httplib::Response& response) {
                         int left = std::stoi(request.matches[1]);
                         if (left == 0) {
                           response.set_content("arrived", "text/plain");
                         } else {
                           response.set_redirect("/hop/" + std::to_string(left - 1), 307);
                         }
                       });
  server.start();
  auto ten = send(with_credential(server.url() + "/hop/10"));
  ASSERT_TRUE(ten.has_value()) << ten.error().text;
  EXPECT_EQ(ten->body, "arrived");
  auto eleven = send(with_credential(server.url() + "/hop/11"));
  ASSERT_FALSE(eleven.has_value());
  EXPECT_EQ(eleven.error().stage, Failure::Stage::Send);
  EXPECT_EQ(eleven.error().text,
            "Number of redirects hit maximum amount: Maximum (10) redirects followed");
}

TEST(HttpClient, AServiceThatNeverAnswersEndsAtTheTimeOut) {
  RawServer server({RawReply{.hang = true}});
  auto response = send(Request{.url = server.url() + "/silent"},
                       Limits{.total_timeout = std::chrono::milliseconds(300)});
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().stage, Failure::Stage::Send);
  EXPECT_THAT(response.error().text, HasSubstr("Timeout was reached: Operation timed out after"));
}

TEST(HttpClient, ABodyThatBreaksOffIsAReadFailureOfAnArrivedAnswer) {
  RawServer server({RawReply{"HTTP/1.1 503 Unavailable\r\nContent-Length: 100\r\n\r\nshort"}});
  auto response = send(Request{.url = server.url() + "/partial"});
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().stage, Failure::Stage::ReadBody);
  EXPECT_EQ(response.error().status, 503);
  EXPECT_THAT(response.error().text, HasSubstr("Transferred a partial file"));
}

TEST(HttpClient, NoAnswerAtAllIsASendFailure) {
  RawServer server({RawReply{""}});
  auto response = send(Request{.url = server.url() + "/nothing"});
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().stage, Failure::Stage::Send);
  EXPECT_THAT(response.error().text, HasSubstr("Server returned nothing"));
}

TEST(HttpClient, BodiesOverTheCapFailWithOrWithoutAnAnnouncedLength) {
  HttpServer server;
  server.routes().Get("/sized", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(5000, 'x'), "text/plain");
  });
  server.routes().Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
      std::string chunk(1000, 'y');
      for (int i = 0; i < 5; ++i) sink.write(chunk.data(), chunk.size());
      sink.done();
      return true;
    });
  });
  server.start();
  const Limits limits{.max_body_bytes = 1000};
  for (const char* path : {"/sized", "/chunked"}) {
    auto response = send(Request{.url = server.url() + path}, limits);
    ASSERT_FALSE(response.has_value()) << path;
    EXPECT_EQ(response.error().stage, Failure::Stage::ReadBody) << path;
    EXPECT_EQ(response.error().text, "the response body is larger than the limit of 1000 bytes");
  }
  auto exact = send(Request{.url = server.url() + "/sized"}, Limits{.max_body_bytes = 5000});
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->body.size(), 5000u);
}

TEST(HttpClient, RefusedConnectionsAndRefusedUrlsAreSendFailures) {
  std::string closed_url;
  {
    RawServer gone({});
    closed_url = gone.url();
  }
  const std::pair<std::string, std::string> cases[] = {
      {closed_url + "/x", "Couldn't connect to server"},
      {"ftp://127.0.0.1/x", "Unsupported protocol"},
      {"http://127.0.0.1:99999/x", "URL using bad/illegal format"},
  };
  for (const auto& [url, text] : cases) {
    auto response = send(Request{.url = url});
    ASSERT_FALSE(response.has_value()) << url;
    EXPECT_EQ(response.error().stage, Failure::Stage::Send) << url;
    EXPECT_THAT(response.error().text, HasSubstr(text)) << url;
  }
}

// A self-signed certificate for 127.0.0.1, valid until 2126; no system
// trusts it.
constexpr std::string_view kSelfSignedCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUadqWbnUgoDChivivK1n1cjtIGtwwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNTAzMjMwOVoYDzIxMjYxMTIx
MDMyMzA5WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAASWvCVYCJymyd0cXsBoUb92tgZLHnoSHoZygIgMbVg4q2Tz/r++g2mN
N8B478nplJ1AT6lFNK2IhTXvgScA1x33o2QwYjAdBgNVHQ4EFgQUh0A7GP56q2io
pgh1i3uyHgFP+J4wHwYDVR0jBBgwFoAUh0A7GP56q2iopgh1i3uyHgFP+J4wDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IGasDKj7uUG0bRDymDtSbjQhcgXYKm7UQXqzDMl/n0dJAiEA4j6XyZ1Sqcjqd8S+
uQ5kfb++pyGl6Rh8LudU3xikV5s=
-----END CERTIFICATE-----
)";
constexpr std::string_view kSelfSignedKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgh5C9nXl1ACTPQmAo
dWCBUT3A+pX7fgdaZ+61eCTxw6KhRANCAASWvCVYCJymyd0cXsBoUb92tgZLHnoS
HoZygIgMbVg4q2Tz/r++g2mNN8B478nplJ1AT6lFNK2IhTXvgScA1x33
-----END PRIVATE KEY-----
)";

TEST(HttpClient, CertificatesAreAlwaysVerified) {
  zyphor::testing::TempDir dir;
  zyphor::testing::write_file(dir / "cert.pem", std::string(kSelfSignedCertificate));
  zyphor::testing::write_file(dir / "key.pem", std::string(kSelfSignedKey));
  httplib::SSLServer server((dir / "cert.pem").c_str(), (dir / "key.pem").c_str());
  ASSERT_TRUE(server.is_valid());
  server.Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("should not be read", "text/plain");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });

  auto response = send(Request{.url = "https://127.0.0.1:" + std::to_string(port) + "/"});
  server.stop();
  thread.join();
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().stage, Failure::Stage::Send);
  EXPECT_THAT(response.error().text, HasSubstr("SSL certificate problem: self-signed certificate"));
}

TEST(HttpClient, OneClientServesSeveralRequests) {
  RawServer server(
      {http_reply(200, "text/plain", "first"), http_reply(404, "text/plain", "second")});
  Client client;
  auto first = client.send(Request{.method = "POST", .url = server.url() + "/1", .body = "a"});
  auto second = client.send(Request{.url = server.url() + "/2"});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->body, "first");
  EXPECT_EQ(second->status, 404);
  EXPECT_EQ(second->body, "second");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The second request carries nothing over from the first.
  EXPECT_EQ(requests[1].request_line, "GET /2 HTTP/1.1");
  EXPECT_EQ(requests[1].body, "");
}

TEST(HttpClient, StatusTextsCarryTheRegisteredReasonOrSayUnknown) {
  const std::pair<long, std::string> cases[] = {
      {100, "100 Continue"},
      {200, "200 OK"},
      {203, "203 Non Authoritative Information"},
      {308, "308 Permanent Redirect"},
      {404, "404 Not Found"},
      {418, "418 I'm a teapot"},
      {511, "511 Network Authentication Required"},
      {306, "306 <unknown status code>"},
      {599, "599 <unknown status code>"},
      {0, "0 <unknown status code>"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(status_text(status), text);
}

}  // namespace
}  // namespace zyphor::api::http
