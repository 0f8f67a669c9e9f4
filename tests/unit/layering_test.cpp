// The native code is built in floors: the ground floor (core) reaches
// nothing above it, the stores, clients and scheduler never reach the
// application's wiring or a toolkit, and only the platform folder knows GTK.
// Reading the includes keeps that true as the code grows.
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace zyphor {
namespace {

namespace fs = std::filesystem;

struct Floor {
  const char* folder;
  std::vector<std::string> must_not_include;
};

// Every `#include "..."` of the sources under src/<folder>.
std::vector<std::pair<fs::path, std::string>> includes_of(const fs::path& folder) {
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::pair<fs::path, std::string>> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
      if (std::regex_search(line, match, include)) found.emplace_back(entry.path(), match[1]);
    }
  }
  return found;
}

TEST(Layering, EachFloorIncludesNothingAboveIt) {
  const std::vector<std::string> above_the_ground = {"app/",     "commands/", "api/",
                                                     "modules/", "state/",    "platform/"};
  const std::vector<std::string> wiring_and_toolkit = {"app/", "commands/", "platform/linux/"};
  const Floor floors[] = {
      {"core", above_the_ground},        {"api", wiring_and_toolkit},
      {"modules", wiring_and_toolkit},   {"state", wiring_and_toolkit},
      {"commands", {"platform/linux/"}},
  };
  const fs::path src = fs::path(ZYPHOR_SOURCE_DIR) / "src";
  for (const auto& floor : floors) {
    const auto includes = includes_of(src / floor.folder);
    EXPECT_FALSE(includes.empty()) << floor.folder << " has no sources to check";
    for (const auto& [file, header] : includes) {
      for (const auto& forbidden : floor.must_not_include) {
        EXPECT_FALSE(header.starts_with(forbidden))
            << fs::relative(file, src).string() << " includes " << header;
      }
    }
  }
}

TEST(Layering, TheCheckSeesAnIncludeFromAbove) {
  testing::TempDir folder;
  testing::write_file(folder / "probe.hpp", "#pragma once\n  #  include \"app/bridge.hpp\"\n");
  const auto includes = includes_of(folder.path());
  ASSERT_EQ(includes.size(), 1u);
  EXPECT_EQ(includes[0].second, "app/bridge.hpp");
}

}  // namespace
}  // namespace zyphor
