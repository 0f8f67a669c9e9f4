#pragma once

#include <string>

#include "bridge/app.hpp"
#include "core/app_error.hpp"
#include "core/codec.hpp"

namespace zyphor::commands::player {

// The profile of the player with this nickname or number ID, with the name
// of the player's school and the picture of the player's current look.
Result<OrderedJson> player_lookup(App& app, const std::string& query);

}  // namespace zyphor::commands::player
