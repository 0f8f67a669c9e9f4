#pragma once

#include "bridge/app.hpp"
#include "core/app_error.hpp"

namespace zyphor::commands::services {

// Whether the faces, players and pictures the pages show come from services
// on this machine (the substitute game services that scripts/run starts),
// so the window can say it shows demo data.
Result<bool> uses_demo_data(App& app);

}  // namespace zyphor::commands::services
