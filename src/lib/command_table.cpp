#include "lib/bridge.hpp"

#include "commands/checklist.hpp"
#include "commands/clipboard.hpp"
#include "commands/face.hpp"
#include "commands/player.hpp"
#include "commands/settings.hpp"
#include "commands/timer.hpp"
#include "commands/window.hpp"

namespace zyphor::bridge {

// Every command the page can send. Argument keys are the camelCase names of
// the handler's parameters, in parameter order. A name missing here answers
// "Command <name> not found".
CommandTable command_table() {
  using enum RunsOn;
  return {
      command("fetch_plan", Task, &commands::face::fetch_plan, {"planId"}),
      command("fetch_plan_and_copy", Task, &commands::face::fetch_plan_and_copy, {"planId"}),
      command("community_faces", Task, &commands::face::community_faces,
              {"tag", "bodyType", "recType", "pageNum", "pageSize"}),
      command("player_lookup", Task, &commands::player::player_lookup, {"query"}),
      command("get_checklist_prefs", Task, &commands::checklist::get_checklist_prefs),
      command("save_checklist_prefs", Task, &commands::checklist::save_checklist_prefs, {"prefs"}),
      command("get_settings", MainThread, &commands::settings::get_settings),
      command("update_settings", MainThread, &commands::settings::update_settings, {"settings"}),
      command("calculate_timer_states", Task, &commands::timer::calculate_timer_states, {"timers"}),
      command("update_notification_settings", Task, &commands::timer::update_notification_settings,
              {"payload"}),
      command("copy_to_clipboard", Task, &commands::clipboard::copy_to_clipboard, {"text"}),
      command("has_server_decorations", Task, &commands::window::has_server_decorations),
  };
}

}  // namespace zyphor::bridge
