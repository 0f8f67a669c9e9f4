/*
 * Passes the query and the app's services to the API layer and returns its answer unchanged.
 */
#include "commands/player.hpp"

#include "api/player.hpp"

namespace zyphor::commands::player {

Result<OrderedJson> player_lookup(App& app, const std::string& query) {
  return api::player::lookup_player(app.services, query);
}

}  // namespace zyphor::commands::player
