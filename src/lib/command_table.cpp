/*
 * Binds the names the page sends to the handler functions, as plain data that the Dispatcher
 * searches from the front, so a repeated name would reach its first entry alone. Decoding comes
 * from each handler's parameter types, which leaves just the name, the thread and the keys to
 * state here.
 */
#include "lib/bridge.hpp"

#include "commands/cache.hpp"
#include "commands/checklist.hpp"
#include "commands/settings.hpp"
#include "commands/share.hpp"
#include "commands/window.hpp"

namespace zyphor::bridge {

// Every command the page can send. Argument keys are the camelCase names of
// the handler's parameters, in parameter order. A name missing here answers
// "Command <name> not found".
CommandTable command_table() {
  using enum RunsOn;
  // Keys match parameters by position, so reordering a handler's parameters means reordering its
  // keys. Too many keys fail to compile, but too few do not: the rest become empty names that are
  // then looked up in the arguments. Task handlers run on pool threads and may overlap one
  // another.
  return {
      command("get_checklist_prefs", Task, &commands::checklist::get_checklist_prefs),
      command("save_checklist_prefs", Task, &commands::checklist::save_checklist_prefs, {"prefs"}),
      command("get_settings", MainThread, &commands::settings::get_settings),
      command("update_settings", MainThread, &commands::settings::update_settings, {"settings"}),
      command("save_face_to_cache", Task, &commands::cache::save_face_to_cache, {"metadata"}),
      command("get_face_from_cache", Task, &commands::cache::get_face_from_cache, {"planId"}),
      command("save_favorite", Task, &commands::cache::save_favorite, {"metadata"}),
      command("get_all_favorites", Task, &commands::cache::get_all_favorites),
      command("remove_favorite", Task, &commands::cache::remove_favorite, {"faceCode"}),
      command("download_and_cache_image", Task, &commands::cache::download_and_cache_image, {"url"}),
      command("generate_share_image", Task, &commands::share::generate_share_image,
              {"planId", "name", "pictureUrl"}),
      command("save_share_image", Task, &commands::share::save_share_image,
              {"planId", "name", "pictureUrl", "savePath"}),
      command("copy_share_image", Task, &commands::share::copy_share_image,
              {"planId", "name", "pictureUrl"}),
      command("has_server_decorations", Task, &commands::window::has_server_decorations),
  };
}

}  // namespace zyphor::bridge
