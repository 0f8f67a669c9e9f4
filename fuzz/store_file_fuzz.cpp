// The stores' files as a user (or anything else) may have left them: the
// first byte chooses the file, the rest is its contents, written where the
// store keeps it and read back through the real store (and for config.toml,
// once more after the Timers page saved its table into it).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "api/config.hpp"
#include "core/codec.hpp"
#include "core/files.hpp"
#include "core/paths.hpp"
#include "fuzz_support.hpp"
#include "modules/cache.hpp"
#include "modules/checklist.hpp"
#include "modules/settings.hpp"

namespace {

using namespace zyphor;
namespace fs = std::filesystem;

void put(const fs::path& path, std::string_view contents) {
  fs::create_directories(path.parent_path());
  (void)files::write_whole_file(path, contents);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::silence_log();
  if (size == 0) return 0;
  const Paths paths = Paths::under(fuzzing::scratch_folder());
  const fs::path dir = *paths.app_data_dir();
  const std::string_view contents = fuzzing::text_of(data + 1, size - 1);
  switch (data[0] % 6) {
    case 0: {
      put(dir / modules::settings::kFileName, contents);
      auto settings = modules::settings::load_settings(paths);
      if (settings) (void)encode(*settings).dump();
      break;
    }
    case 1: {
      put(dir / modules::checklist::kFileName, contents);
      auto prefs = modules::checklist::load_prefs(paths);
      if (prefs) (void)prefs->dump(2);
      break;
    }
    case 2: {
      put(dir / modules::cache::kFavoritesDir / "ART1_1.json", contents);
      auto favorites = modules::cache::get_all_favorites(paths);
      if (favorites) (void)encode(*favorites).dump();
      break;
    }
    case 3: {
      put(dir / modules::cache::kFaceCacheDir / "ART1.json", contents);
      auto face = modules::cache::get_face_from_cache(paths, "ART1");
      if (face) (void)encode(*face).dump();
      break;
    }
    case 4: {
      const fs::path file = fuzzing::scratch_folder() / "services.toml";
      put(file, contents);
      auto config =
          api::load_service_config(paths, [&](std::string_view name) -> std::optional<std::string> {
            if (name == "ZYPHOR_SERVICES_FILE") return file.string();
            return std::nullopt;
          });
      (void)config;
      break;
    }
    case 5: {
      // A save of one page's table keeps what the other page reads, and
      // reads back as saved, whatever else the file holds.
      put(dir / modules::settings::kFileName, contents);
      auto before = modules::settings::load_settings_for_page(paths);
      const modules::settings::ReminderSettings chosen{.minutes_before = 15,
                                                       .muted_timers = {"arena-1v1"}};
      if (!modules::settings::save_reminders(paths, chosen)) break;
      auto reminders = modules::settings::load_reminders(paths);
      if (!reminders || reminders->reminders() != chosen || !reminders->unreadable.empty()) {
        __builtin_trap();
      }
      auto after = modules::settings::load_settings_for_page(paths);
      if (before && before->unreadable.empty() &&
          (!after || after->settings() != before->settings())) {
        __builtin_trap();
      }
      break;
    }
  }
  return 0;
}
