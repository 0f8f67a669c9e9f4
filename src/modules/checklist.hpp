#pragma once

#include "lib/app.hpp"
#include "lib/app_error.hpp"
#include "lib/codec.hpp"

// The Checklist page's pins, hidden tasks and marks, kept as one JSON document
// in "checklist_prefs.json". The store does not look inside the document.
namespace zyphor::modules::checklist {

inline constexpr std::string_view kFileName = "checklist_prefs.json";

// {"completionCounts":{},"defaultPinsApplied":false,"hidden":{},"pinned":{}}
Json default_prefs();

Result<Json> load_prefs(const App& app);
Result<Unit> save_prefs(const App& app, const Json& prefs);

}  // namespace zyphor::modules::checklist
