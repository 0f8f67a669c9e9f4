// Bringing back a backup of 10,000 favorites into an empty store: reading and
// checking the whole file, then one file per favorite. The goal is under 2 s.
//
// Backups whose favorites all share one plan and one second (each takes the
// next "_<n>" name) against the floor of the same number of favorites of
// different plans, restored in the same run: the "same_second_ratio" counter
// stays near 1 at every size when finding a free name costs the same per
// favorite.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/backup.hpp"
#include "modules/cache.hpp"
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

std::vector<FaceMetadata> favorites_of(int count, bool one_plan) {
  std::vector<FaceMetadata> records;
  records.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    records.push_back({.plan_id = one_plan ? "ART7" : "ART" + std::to_string(100'000 + i),
                       .author_name = "Author",
                       .face_code = "CODE-" + std::to_string(i),
                       .image_url = "",
                       .timestamp = 1'765'000'000ULL});
  }
  return records;
}

// Seconds to restore `records` into a fresh store under `dir`.
double restore_seconds(const std::filesystem::path& dir, const std::vector<FaceMetadata>& records) {
  const auto paths = Paths::under(dir);
  const auto start = std::chrono::steady_clock::now();
  auto restored = modules::cache::restore_favorites(paths, records);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::filesystem::remove_all(*paths.app_data_dir());
  if (!restored) return -1;
  return took.count();
}

void BM_RestoreFavoritesOfOnePlanAndSecond(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  testing::TempDir dir;
  const auto same = favorites_of(count, true);
  const auto distinct = favorites_of(count, false);
  double same_seconds = 0;
  double floor_seconds = 0;
  int round = 0;
  for (auto _ : state) {
    const double seconds = restore_seconds(dir / ("same-" + std::to_string(round)), same);
    state.PauseTiming();
    const double floor = restore_seconds(dir / ("floor-" + std::to_string(round++)), distinct);
    state.ResumeTiming();
    if (seconds < 0 || floor < 0) state.SkipWithError("the restore failed");
    same_seconds += seconds;
    floor_seconds += floor;
  }
  state.counters["favorites"] = count;
  state.counters["same_second_s"] = same_seconds / round;
  state.counters["distinct_plans_s"] = floor_seconds / round;
  state.counters["same_second_ratio"] = floor_seconds > 0 ? same_seconds / floor_seconds : 0;
}
BENCHMARK(BM_RestoreFavoritesOfOnePlanAndSecond)
    ->Arg(8'000)
    ->Arg(16'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
