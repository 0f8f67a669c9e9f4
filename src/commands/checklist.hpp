/*
 * Declares the load and save pair for checklist preferences, carried as uninterpreted JSON.
 */
#pragma once

#include "bridge/app.hpp"
#include "core/app_error.hpp"
#include "core/codec.hpp"

namespace zyphor::commands::checklist {

Result<Json> get_checklist_prefs(App& app);
Result<Unit> save_checklist_prefs(App& app, const Json& prefs);

}  // namespace zyphor::commands::checklist
