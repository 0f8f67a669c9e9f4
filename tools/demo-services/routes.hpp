#pragma once

#include <string>

namespace httplib {
class Server;
}

namespace zyphor::demo {

struct Options {
  // The credentials the services accept; the program's defaults unless the
  // command line says otherwise.
  std::string face_plan_uid = "Qm7tRbX3pLcW9hZe";
  std::string player_uid = "Hd4+wEu8RsNy2Lk";
  bool verbose = false;
};

// Every service's routes, the text at "/" and the answers to unknown paths.
void install_routes(httplib::Server& server, const Options& options);

// One service's routes each.
void install_face_routes(httplib::Server& server, const Options& options);
void install_community_routes(httplib::Server& server);
void install_player_routes(httplib::Server& server, const Options& options);
void install_picture_routes(httplib::Server& server);

// The text served at "/": every route and every failure switch.
std::string usage_text();

}  // namespace zyphor::demo
