// Keeping an image cache of 10,000 pictures under its limit. Every download
// checks the limit, so the check on a cache already under it is the figure
// that matters most; a trim that removes half the pictures is the worst case.
// Both are stated against a floor measured in the same run: listing the same
// folder and reading each file's size, which no trim can avoid. Memory is the
// process's peak resident size after the trims, against the peak before them.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "modules/image_cache.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zyphor;

constexpr int kPictures = 10'000;
constexpr std::size_t kPictureBytes = 2048;
constexpr std::uint64_t kAllBytes = std::uint64_t{kPictures} * kPictureBytes;

long peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct Cache {
  testing::TempDir dir;
  Paths paths = Paths::under(dir.path());
  fs::path folder = *paths.app_data_dir() / "image_cache";
  const std::string bytes = std::string(kPictureBytes, 'p');

  Cache() {
    fs::create_directories(folder);
    for (int i = 0; i < kPictures; ++i) add(i);
  }
  // Picture i was written i seconds after the first.
  void add(int i) {
    const fs::path path = folder / (std::to_string(1'000'000 + i) + ".jpg");
    testing::write_file(path, bytes);
    fs::last_write_time(
        path, fs::file_time_type::clock::from_sys(
                  std::chrono::system_clock::time_point(std::chrono::seconds(1'765'000'000 + i))));
  }
};

Cache& cache() {
  static Cache shared;
  return shared;
}

void BM_ListFolderFloor(benchmark::State& state) {
  auto& c = cache();
  for (auto _ : state) {
    std::uint64_t total = 0;
    for (const auto& entry : fs::directory_iterator(c.folder)) total += entry.file_size();
    benchmark::DoNotOptimize(total);
  }
  state.counters["pictures"] = kPictures;
}
BENCHMARK(BM_ListFolderFloor)->Unit(benchmark::kMillisecond);

void BM_CheckLimitWhenUnder(benchmark::State& state) {
  auto& c = cache();
  modules::image_cache::ImageCache images;
  for (auto _ : state) {
    auto held = images.trim(c.paths, kAllBytes);
    if (!held || held->files != kPictures) state.SkipWithError("the check failed");
  }
  state.counters["pictures"] = kPictures;
}
BENCHMARK(BM_CheckLimitWhenUnder)->Unit(benchmark::kMillisecond);

void BM_TrimHalfOfTenThousand(benchmark::State& state) {
  auto& c = cache();
  modules::image_cache::ImageCache images;
  // Every picture shown once in this process: the trim also writes them all
  // into the use record.
  for (int i = 0; i < kPictures; ++i)
    images.note_use(c.paths, std::to_string(1'000'000 + i) + ".jpg");
  const long rss_before = peak_rss_kb();
  for (auto _ : state) {
    auto held = images.trim(c.paths, kAllBytes / 2);
    if (!held || held->files != kPictures / 2) state.SkipWithError("the trim failed");
    state.PauseTiming();
    for (int i = 0; i < kPictures; ++i) {
      if (!fs::exists(c.folder / (std::to_string(1'000'000 + i) + ".jpg"))) c.add(i);
    }
    state.ResumeTiming();
  }
  state.counters["pictures"] = kPictures;
  state.counters["peak_rss_kb_before"] = static_cast<double>(rss_before);
  state.counters["peak_rss_kb_after"] = static_cast<double>(peak_rss_kb());
}
BENCHMARK(BM_TrimHalfOfTenThousand)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
