/*
 * Loads and saves the checklist's preferences as raw JSON, leaving any check of their shape to the
 * module.
 */
#include "commands/checklist.hpp"

#include "modules/checklist.hpp"

namespace zyphor::commands::checklist {

Result<Json> get_checklist_prefs(App& app) { return modules::checklist::load_prefs(app.paths); }

Result<Unit> save_checklist_prefs(App& app, const Json& prefs) {
  return modules::checklist::save_prefs(app.paths, prefs);
}

}  // namespace zyphor::commands::checklist
