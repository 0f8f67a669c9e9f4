// The cost of the game-service clients: building and reading their wire
// formats, and whole calls against a loopback service (a new connection for
// every call, as the clients make them).
#include <benchmark/benchmark.h>

#include <httplib.h>

#include <thread>

#include "api/config.hpp"
#include "api/player.hpp"
#include "api/wire.hpp"
#include "commands/face.hpp"
#include "commands/player.hpp"
#include "modules/face.hpp"

namespace {

using namespace zyphor;

std::string search_answer() {
  OrderedJson base{{"nickname", "Kestrel"},
                   {"number_id", "20240101"},
                   {"is_online", true},
                   {"body_type", 1},
                   {"sign", "Made for the snow mountain outfit."},
                   {"level", 72},
                   {"max_xiuwei_kungfu", 1523400},
                   {"online_time", 2210000},
                   {"create_time", 1690000000},
                   {"oversea_tag", "SEA"},
                   {"device_name", "PC"},
                   {"steam_account_id", "76561190012345678"},
                   {"has_disease", false},
                   {"school", 6},
                   {"server_hostnum", "10403"}};
  OrderedJson answer{
      {"code", 0}, {"msg", "ok"}, {"result", {{"id", "6053410ba6b44f790102896e"}, {"base", base}}}};
  auto bytes = OrderedJson::to_msgpack(answer);
  return std::string(bytes.begin(), bytes.end());
}

// Twelve entries whose planId ends in i % 10, so entries 10 and 11 repeat the ids of 0 and 1;
// bodyType alternates between 0 and 1. The total of 144 is twelve such pages.
std::string community_page() {
  OrderedJson data = OrderedJson::array();
  for (int i = 0; i < 12; ++i) {
    data.push_back({{"planId", "hvpFRmmWfj83N7v" + std::to_string(i % 10)},
                    {"name", "Huayozan"},
                    {"pictureUrl", "https://pictures.example.com/face/hvpFRmmWfj83N7vH.jpg"},
                    {"bodyType", i % 2},
                    {"heatVal", 471032 + i},
                    {"likeNum", 67311},
                    {"tag", 1001},
                    {"createTime", 1721898325}});
  }
  return OrderedJson{{"code", 0}, {"msg", "success"}, {"total", 144}, {"data", data}}.dump();
}

void BM_NumberIdPayload(benchmark::State& state) {
  for (auto _ : state) {
    auto bytes = api::player::number_id_payload("20240101", api::kDefaultPlayerUid);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_NumberIdPayload);

// Times two steps together: bytes to MessagePack value, then value to JSON. The body is built
// before the loop and so stays out of the figure.
void BM_DecodePlayerSearchAnswer(benchmark::State& state) {
  const std::string body = search_answer();
  for (auto _ : state) {
    auto value = api::wire::decode_msgpack(body);
    auto json = api::wire::to_json(*value);
    benchmark::DoNotOptimize(json);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DecodePlayerSearchAnswer);

void BM_DecodeMsgpackAtTheNestingBound(benchmark::State& state) {
  // 0x91 opens a MessagePack array of one element and 0x00 is the integer 0. With a bound of 3 the
  // body would be 91 91 91 00, that is [[[0]]]; without the last byte the innermost array would
  // lack its element.
  std::string body(api::wire::kMaxNesting, '\x91');
  body.push_back('\0');
  for (auto _ : state) {
    auto value = api::wire::decode_msgpack(body);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_DecodeMsgpackAtTheNestingBound);

void BM_ParseCommunityPage(benchmark::State& state) {
  const std::string body = community_page();
  for (auto _ : state) {
    auto value = api::wire::parse_json_body(body);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ParseCommunityPage);

void BM_FaceFileIdFromQrText(benchmark::State& state) {
  // Starts with an ideographic space, three bytes in UTF-8, and holds the face_url marker twice,
  // once with a space after the colon and once without.
  const std::string text = "\u3000 face_url: 9f8e7d6c5b4a kelvar_facedata_x face_url:zz \n";
  for (auto _ : state) {
    auto id = modules::face::face_file_id(text);
    benchmark::DoNotOptimize(id);
  }
}
BENCHMARK(BM_FaceFileIdFromQrText);

void BM_ClassifyQuery(benchmark::State& state) {
  // The digits 1 to 8 in full width, three UTF-8 bytes each, so a test for ASCII digits alone
  // would find none in these 24 bytes.
  const std::string query = "\uff11\uff12\uff13\uff14\uff15\uff16\uff17\uff18";
  for (auto _ : state) benchmark::DoNotOptimize(api::player::classify_query(query));
}
BENCHMARK(BM_ClassifyQuery);

// A loopback stand-in for the services, for whole calls.
class LoopbackServices {
 public:
  // Routes are registered first, then the port is bound, then the listening thread starts, so the
  // handlers are in place before a request can be served. They ignore what the request says and
  // give fixed answers.
  LoopbackServices() {
    // view_data is a string that itself holds JSON, so reaching face_data takes a second parse.
    server_.Post("/flk/face_community/get_face_plan_data", [](const httplib::Request&,
                                                              httplib::Response& res) {
      res.set_content(
          R"({"name":"Mira","msg":"","picture_url":"https://p.example.com/a.png","like_num":3,)"
          R"("heat_val":9,"hostnum":10401,"view_data":"{\"face_data\":\"VXF1abcdef\"}"})",
          "application/json");
    });
    // This page is built anew for each request, so its cost is part of
    // BM_CommunityPageOverLoopback. The player answer below is built once and copied into its
    // handler, which outlives the constructor's local.
    server_.Post("/d45f2fa1df674fb9/dress/face/plan",
                 [](const httplib::Request&, httplib::Response& res) {
                   res.set_content(community_page(), "application/json");
                 });
    const std::string answer = search_answer();
    server_.Post("/flk/find_people/by_nickname",
                 [answer](const httplib::Request&, httplib::Response& res) {
                   res.set_content(answer, "application/octet-stream");
                 });
    server_.Post("/flk/fashion_service/get_fashion_plan", [](const httplib::Request&,
                                                             httplib::Response& res) {
      // The double braces make the result an object with one member; a single pair there would
      // become an array of two strings.
      auto bytes = OrderedJson::to_msgpack(
          {{"code", 0}, {"result", {{"shot_img", "https://p.example.com/s.png"}}}});
      res.set_content(std::string(bytes.begin(), bytes.end()), "application/octet-stream");
    });
    // Without it, a reused connection waits on delayed acknowledgements.
    server_.set_tcp_nodelay(true);
    // The system picks a free port, and port_ is set before the thread starts, so app() can read
    // it without a lock.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~LoopbackServices() {
    // The order matters: stop() makes the listening call return, and joining first would wait for
    // ever. A std::thread destroyed while still joinable would end the process.
    server_.stop();
    thread_.join();
  }
  // All three services point at the one server, which tells them apart by path. The result is of
  // use only while this object lives.
  App app() const {
    App app{.paths = Paths::under("/nonexistent")};
    auto endpoint = api::parse_endpoint("http://127.0.0.1:" + std::to_string(port_)).value();
    app.services.face_plan = endpoint;
    app.services.community = endpoint;
    app.services.player = endpoint;
    return app;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

void BM_FetchPlanOverLoopback(benchmark::State& state) {
  LoopbackServices services;
  App app = services.app();
  for (auto _ : state) {
    auto plan = commands::face::fetch_plan(app, "ARTIGMoUrmF2mnTontBamt");
    if (!plan) state.SkipWithError(plan.error().message().c_str());
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(BM_FetchPlanOverLoopback)->Unit(benchmark::kMicrosecond);

void BM_CommunityPageOverLoopback(benchmark::State& state) {
  LoopbackServices services;
  App app = services.app();
  for (auto _ : state) {
    auto page = commands::face::community_faces(app, 1, -1, 3, 1, 12);
    if (!page) state.SkipWithError(page.error().message().c_str());
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_CommunityPageOverLoopback)->Unit(benchmark::kMicrosecond);

void BM_PlayerLookupOverLoopback(benchmark::State& state) {
  LoopbackServices services;
  App app = services.app();
  for (auto _ : state) {
    // The loopback server has a route for nickname searches and none for number ids, so the query
    // has to be a name.
    auto player = commands::player::player_lookup(app, "Kestrel");
    if (!player) state.SkipWithError(player.error().message().c_str());
    benchmark::DoNotOptimize(player);
  }
}
BENCHMARK(BM_PlayerLookupOverLoopback)->Unit(benchmark::kMicrosecond);

}  // namespace
