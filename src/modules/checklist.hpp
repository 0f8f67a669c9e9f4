#pragma once

#include <cstdint>

#include "core/app_error.hpp"
#include "core/codec.hpp"
#include "core/paths.hpp"

// The Checklist page's pins, hidden tasks and marks, kept as one JSON document
// in "checklist_prefs.json". The store does not look inside the document.
namespace zyphor::modules::checklist {

inline constexpr std::string_view kFileName = "checklist_prefs.json";
// The most the file may hold; far above what the page's chores come to.
inline constexpr std::uint64_t kMaxFileBytes = 16 * 1024 * 1024;

// {"completionCounts":{},"defaultPinsApplied":false,"hidden":{},"pinned":{}}
Json default_prefs();

Result<Json> load_prefs(const Paths& paths);
Result<Unit> save_prefs(const Paths& paths, const Json& prefs);

}  // namespace zyphor::modules::checklist
