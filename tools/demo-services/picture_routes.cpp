// The pictures the other services' answers point at, and their failures.

#include <algorithm>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "answers.hpp"
#include "catalogue.hpp"
#include "pictures.hpp"
#include "routes.hpp"

namespace zyphor::demo {
namespace {

// The route pattern lets through only face or player, so everything that is not "face" is a player
// picture and becomes a Banner. In the same way, "jpg" is what remains once "png" is ruled out.
void picture(const Request& request, Response& response) {
  const std::string kind = request.matches[1];
  const std::string seed = request.matches[2];
  const std::string extension = request.matches[3];
  const auto format = extension == "png" ? PictureFormat::Png : PictureFormat::Jpeg;
  response.status = 200;
  response.set_content(
      render_picture(kind == "face" ? PictureKind::Face : PictureKind::Banner, format, seed),
      format == PictureFormat::Png ? "image/png" : "image/jpeg");
}

void picture_redirect(const Request& request, Response& response) {
  // The route allows one to three digits, so std::stol neither throws nor overflows here.
  long hops = std::stol(request.matches[1]);
  const std::string rest = request.matches[2];
  // Each answer counts down by one: redirect/2/face/a.png leads to redirect/1/face/a.png, then to
  // /pictures/face/a.png, which makes two redirects. A count of 0 behaves like 1.
  std::string location =
      hops <= 1 ? "/pictures/" + rest : fmt::format("/pictures/redirect/{}/{}", hops - 1, rest);
  response.set_redirect(location, 302);
}

}  // namespace

void install_picture_routes(httplib::Server& server) {
  // picture() reads the three groups by position: kind, seed, extension.
  server.Get(R"(/pictures/(face|player)/([A-Za-z0-9_.\-]+)\.(png|jpg))", picture);
  server.Get(R"(/pictures/status/(\d{3}))", [](const Request& request, Response& response) {
    response.status = clamp_status(std::stol(request.matches[1]));
    // The text also keeps the error handler in install_routes from replacing this answer, because
    // that handler skips bodies that are not empty.
    response.set_content(fmt::format("demo picture failure {}", response.status), "text/plain");
  });
  server.Get("/pictures/empty.png", [](const Request&, Response& response) {
    response.status = 200;
    response.set_content("", "image/png");
  });
  server.Get("/pictures/html", [](const Request&, Response& response) { answer_html(response); });
  server.Get(R"(/pictures/redirect/(\d{1,3})/(.+))", picture_redirect);
  // The wait comes before the redirect, and the rest may itself be a slow or redirect path, so
  // failures can be chained.
  server.Get(R"(/pictures/slow/(\d{1,6})/(.+))", [](const Request& request, Response& response) {
    delay(std::stol(request.matches[1]));
    response.set_redirect("/pictures/" + std::string(request.matches[2]), 302);
  });
}

}  // namespace zyphor::demo
