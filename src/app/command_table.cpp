/*
 * Declares what the page may ask of the native side, in two separate tables. Program's constructor
 * hands both to the Dispatcher, which looks a name up in the one that the message's kind selects
 * and uses the entry's RunsOn value to pick the thread. The page contract prints its TypeScript
 * from the same two tables, so an entry's name, keys, handler types and position all show in the
 * generated text. A call builds a fresh table, so callers share nothing.
 */
#include "app/command_table.hpp"

#include "commands/cache.hpp"
#include "commands/checklist.hpp"
#include "commands/clipboard.hpp"
#include "commands/face.hpp"
#include "commands/log.hpp"
#include "commands/player.hpp"
#include "commands/services.hpp"
#include "commands/settings.hpp"
#include "commands/share.hpp"
#include "commands/timer.hpp"
#include "commands/window.hpp"

namespace zyphor::bridge {

// Every command the page can send. Argument keys are the camelCase names of
// the handler's parameters, in parameter order. A name missing here answers
// "Command <name> not found".
CommandTable command_table() {
  using enum RunsOn;
  // RunsOn decides how an entry shares the worker pool. A Task is posted straight to it, while a
  // ServiceTask first needs a service slot, and there is one slot fewer than workers when there
  // are several: with 4 workers, a fourth fetch_plan waits while three run, and get_settings can
  // still get the last worker. Marking a slow service call as Task would let it take that worker
  // too. Names must be unique, as the lookup stops at the first match and a second entry would
  // never run. Keys pair with argument types by position.
  return {
      command("fetch_plan", ServiceTask, &commands::face::fetch_plan, {"planId"}),
      command("fetch_plan_and_copy", ServiceTask, &commands::face::fetch_plan_and_copy, {"planId"}),
      command("community_faces", ServiceTask, &commands::face::community_faces,
              {"tag", "bodyType", "recType", "pageNum", "pageSize"}),
      command("player_lookup", ServiceTask, &commands::player::player_lookup, {"query"}),
      command("generate_share_image", ServiceTask, &commands::share::generate_share_image,
              {"planId", "name", "pictureUrl"}),
      command("save_share_image", ServiceTask, &commands::share::save_share_image,
              {"planId", "name", "pictureUrl", "savePath"}),
      command("copy_share_image", ServiceTask, &commands::share::copy_share_image,
              {"planId", "name", "pictureUrl"}),
      command("get_checklist_prefs", Task, &commands::checklist::get_checklist_prefs),
      command("save_checklist_prefs", Task, &commands::checklist::save_checklist_prefs, {"prefs"}),
      command("calculate_timer_states", Task, &commands::timer::calculate_timer_states, {"timers"}),
      command("update_notification_settings", Task, &commands::timer::update_notification_settings,
              {"payload"}),
      command("get_notification_settings", Task, &commands::timer::get_notification_settings),
      command("follow_timers", Task, &commands::timer::follow_timers, {"timers"}),
      command("save_timer_calendar", Task, &commands::timer::save_timer_calendar,
              {"savePath", "calendar"}),
      command("get_settings", Task, &commands::settings::get_settings),
      command("update_settings", Task, &commands::settings::update_settings, {"settings"}),
      command("get_reminder_settings", Task, &commands::settings::get_reminder_settings),
      command("update_reminder_settings", Task, &commands::settings::update_reminder_settings,
              {"reminders"}),
      command("save_favorite", Task, &commands::cache::save_favorite, {"metadata"}),
      command("remove_favorite", Task, &commands::cache::remove_favorite, {"faceCode"}),
      command("get_all_favorites", Task, &commands::cache::get_all_favorites),
      command("list_favorites", Task, &commands::cache::list_favorites, {"start", "count"}),
      command("export_favorites", Task, &commands::cache::export_favorites, {"path"}),
      command("import_favorites", Task, &commands::cache::import_favorites, {"path"}),
      command("save_face_to_cache", Task, &commands::cache::save_face_to_cache, {"metadata"}),
      command("get_face_from_cache", Task, &commands::cache::get_face_from_cache, {"planId"}),
      command("download_and_cache_image", ServiceTask, &commands::cache::download_and_cache_image,
              {"url"}),
      command("get_image_cache_usage", Task, &commands::cache::get_image_cache_usage),
      command("clear_image_cache", Task, &commands::cache::clear_image_cache),
      command("trim_image_cache", Task, &commands::cache::trim_image_cache),
      command("copy_to_clipboard", Task, &commands::clipboard::copy_to_clipboard, {"text"}),
      command("read_clipboard", Task, &commands::clipboard::read_clipboard),
      command("has_server_decorations", Task, &commands::window::has_server_decorations),
      command("has_tray", Task, &commands::window::has_tray),
      command("uses_demo_data", Task, &commands::services::uses_demo_data),
      command("log_page_failure", Task, &commands::log::log_page_failure, {"note"}),
  };
}

// What the page's title bar, links and dialogs ask of the window. They run
// on the window's thread; a name missing here answers "Unknown window
// operation <name>".
CommandTable window_operations() {
  using enum RunsOn;
  namespace window = commands::window;
  // MainThread entries run inside dispatch itself, on whichever thread called it, so the caller
  // must already be on the window's thread, and a slow operation holds that thread up until it
  // returns. The two tables are searched apart: a message of kind "shell" named "minimize" finds
  // its entry here, while the same name sent as kind "command" answers "Command minimize not
  // found".
  return {
      command("minimize", MainThread, &window::minimize),
      command("toggle_maximize", MainThread, &window::toggle_maximize),
      command("close", MainThread, &window::close),
      command("is_maximized", MainThread, &window::is_maximized),
      command("start_dragging", MainThread, &window::start_dragging),
      command("open_url", MainThread, &window::open_url, {"url"}),
      command("save_dialog", MainThread, &window::save_dialog, {"defaultPath", "filters"}),
      command("open_dialog", MainThread, &window::open_dialog, {"filters"}),
  };
}

}  // namespace zyphor::bridge
