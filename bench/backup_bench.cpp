// Bringing back a backup of 10,000 favorites into an empty store: reading and
// checking the whole file, then one file per favorite. The goal is under 2 s.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "modules/backup.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace zyphor;
using modules::cache::FaceMetadata;

constexpr int kFavorites = 10'000;

void BM_ImportTenThousandFavorites(benchmark::State& state) {
  testing::TempDir dir;
  std::vector<FaceMetadata> records;
  for (int i = 0; i < kFavorites; ++i) {
    records.push_back({.plan_id = "ART" + std::to_string(100'000 + i),
                       .author_name = "Author " + std::to_string(i),
                       .face_code = std::string(700, 'A') + std::to_string(i),
                       .image_url = "https://pictures.example/" + std::to_string(i) + ".jpg",
                       .timestamp = 1'765'000'000ULL + static_cast<unsigned>(i)});
  }
  const auto backup = dir / "backup.json";
  testing::write_file(backup, modules::backup::backup_text(records).value());
  int round = 0;
  for (auto _ : state) {
    const auto paths = Paths::under(dir / ("store-" + std::to_string(round++)));
    auto outcome = modules::backup::import_favorites(paths, backup);
    if (!outcome || outcome->imported != kFavorites) state.SkipWithError("the import failed");
    state.PauseTiming();
    std::filesystem::remove_all(*paths.app_data_dir());
    state.ResumeTiming();
  }
  state.counters["favorites"] = kFavorites;
}
BENCHMARK(BM_ImportTenThousandFavorites)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
