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

void install_routes(httplib::Server& server, const Options& options);

// The text served at "/": every route and every failure switch.
std::string usage_text();

}  // namespace zyphor::demo
