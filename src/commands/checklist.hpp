#pragma once

#include "lib/app.hpp"
#include "lib/app_error.hpp"
#include "lib/codec.hpp"

namespace zyphor::commands::checklist {

Result<Json> get_checklist_prefs(App& app);
Result<Unit> save_checklist_prefs(App& app, Json prefs);

}  // namespace zyphor::commands::checklist
