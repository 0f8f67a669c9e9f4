/*
 * Gathers the services on one httplib server and sets what they have in common. install_routes
 * registers the help text and each service's routes, then the handlers that step in around them. A
 * request runs its route first; an exception that escapes becomes a JSON 500, and an error status
 * with an empty body gets a JSON body. Service code can therefore throw or just set a status and
 * the client still receives an answer.
 */
#include "routes.hpp"

#include <cstdio>
#include <exception>

#include <httplib.h>

#include "answers.hpp"

namespace zyphor::demo {

// The text is fixed and not built from the registered routes, so a new route or switch has to be
// added here by hand. As a raw string it ends at the first closing bracket followed directly by a
// double quote, so that pair must not appear inside.
std::string usage_text() {
  return R"(Substitute game services (all on this one origin)

POST /flk/face_community/get_face_plan_data   face plans (JSON; header and body uid checked)
GET  /file/<id>                               face files (JSON)
POST /d45f2fa1df674fb9/dress/face/plan?access_token=
                                              community faces (JSON; 1,200 faces, filters honoured)
POST /flk/find_people/by_nickname             people search by nickname (MessagePack)
POST /flk/find_people/by_number_id            people search by number ID (MessagePack, hostnum 10401)
POST /flk/fashion_service/get_fashion_plan    fashion plans (MessagePack)
GET  /pictures/face/<seed>.png|.jpg           a generated face picture
GET  /pictures/player/<seed>.png|.jpg         a generated 3:1 player picture

Players: Abc (123456), Lumi (42), Kestrel (20240101), 星河 (88886666) and 26 more;
  Quill (31415926, a formatted signature), Mallory (66666666, a hostile signature),
  Numa (17171717, the Steam ID as a number).
Any plan or face-file ID of letters, digits, "-" and "_" has a face.

Failure switches, used as a plan ID, face-file ID, nickname or number ID:
  demo-status-<code>   an error answer with that HTTP status
  demo-html            an HTML page
  demo-empty           an empty body
  demo-deep-<n>        a value nested n levels deep
  demo-slow-<ms>       the normal answer, after a delay
  demo-redirect-<n>    the normal answer, after a chain of n redirects
Plans only: demo-noview, demo-viewobject, demo-badview, demo-noface (broken "view_data").
People search only: demo-binary (binary data), demo-null-base (found code, no record),
  demo-fashion-<switch> (a found player whose fashion plan request fails by <switch>:
  status-<code>, html, empty, slow-<ms>, redirect-<n>, deep-<n>, shot-number, code-<n>, odd-keys).
Community: tag 400..599 an error with that status; 900 HTML; 901 empty body;
  902 normal page after pageSize milliseconds; 903 normal page after pageNum redirects.
Pictures: /pictures/status/<code>, /pictures/empty.png, /pictures/html,
  /pictures/redirect/<n>/<picture path>, /pictures/slow/<ms>/<picture path>.
)";
}

// Call this while setting up the server. options.verbose is read once, here, so changing it later
// does not turn logging on or off.
void install_routes(httplib::Server& server, const Options& options) {
  server.Get("/", [](const Request&, Response& response) {
    response.set_content(usage_text(), "text/plain; charset=utf-8");
  });
  install_face_routes(server, options);
  install_community_routes(server);
  install_player_routes(server, options);
  install_picture_routes(server);

  // Answers of the services' own failures keep their bodies; only paths
  // that no service knows get this one.
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const Request&, Response& response) {
        // httplib calls this for statuses of 400 and above. Unhandled leaves the response as the
        // service wrote it, such as the text from /pictures/status/404.
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        // The body repeats the HTTP status: an unknown path gives "code" 404.
        Json body{{"code", response.status}, {"msg", "no such service path"}};
        response.set_content(body.dump(), "application/json");
        return httplib::Server::HandlerResponse::Handled;
      }));
  // Catches what a route lets escape, for example the std::runtime_error of a failed picture
  // encoding.
  server.set_exception_handler([](const Request&, Response& response, std::exception_ptr error) {
    std::string text = "unknown failure";
    try {
      // An exception_ptr cannot be read directly; rethrowing it is the way to reach the message.
      // Anything not derived from std::exception keeps the default text.
      if (error) std::rethrow_exception(error);
    } catch (const std::exception& failure) {
      text = failure.what();
    } catch (...) {
    }
    response.status = 500;
    // Because this body is not empty, the error handler above leaves it alone.
    response.set_content(Json{{"code", 500}, {"msg", text}}.dump(), "application/json");
  });
  if (options.verbose) {
    // Writes one line per request to stderr, such as "GET / 200". httplib keeps the query string
    // out of path, so parameters such as access_token are not printed.
    server.set_logger([](const Request& request, const Response& response) {
      std::fprintf(stderr, "%s %s %d\n", request.method.c_str(), request.path.c_str(),
                   response.status);
    });
  }
}

}  // namespace zyphor::demo
