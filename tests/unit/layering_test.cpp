// The native code is built in floors, and a floor includes only the floors
// beneath it: the ground floor (core) reaches nothing above it; the platform's
// small interfaces sit under the clients, stores and scheduler that use them;
// the bridge (how a call is declared, decoded and answered, and what a
// handler may reach) sits under the commands and under the window that
// carries the page's calls; only the program's wiring (app) sees every floor.
// This one table says which folder may include which; reading the includes
// keeps it true as the code grows.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace zyphor {
namespace {

namespace fs = std::filesystem;

struct Floor {
  std::string_view folder;                    // under the source tree's root
  std::vector<std::string_view> may_include;  // folders under src/; "*" for all of them
};

// Every folder under src/ has its row; so do the trees that build on src/.
// A header of the folder's own is always allowed, and so is one that names
// no folder under src/ (a test's own support, a tool's own files).
const std::vector<Floor> kFloors = {
    {"src/core", {}},
    {"src/platform", {"core"}},  // the desktop services' interfaces
    {"src/api", {"core"}},
    {"src/modules", {"core", "platform", "api"}},
    {"src/state", {"core", "platform", "modules"}},
    {"src/bridge", {"core", "platform", "api", "modules", "state"}},
    {"src/commands", {"core", "platform", "api", "modules", "state", "bridge"}},
    // The desktop module's contract: what the wiring hands the window.
    {"src/platform/desktop", {"core", "platform", "bridge"}},
    {"src/platform/linux", {"core", "platform", "platform/desktop", "bridge"}},
    {"src/app", {"*"}},
    {"tests", {"*"}},
    {"bench", {"*"}},
    {"fuzz", {"*"}},
    // The substitute services and the bundle packer stand beside the
    // program and share none of its code.
    {"tools", {}},
};

// The floor of a header as an include names it ("api/http.hpp" → "api"):
// the longest folder under src/ that holds it, or nothing when it names none.
std::string floor_of_header(std::string_view header) {
  std::string found;
  for (const auto& floor : kFloors) {
    if (!floor.folder.starts_with("src/")) continue;
    const std::string folder(floor.folder.substr(4));
    if (header.starts_with(folder + "/") && folder.size() > found.size()) found = folder;
  }
  return found;
}

// The row of a file, by the longest folder that holds it.
const Floor* floor_of_file(const fs::path& relative) {
  const Floor* found = nullptr;
  const std::string path = relative.generic_string();
  for (const auto& floor : kFloors) {
    if (path.starts_with(std::string(floor.folder) + "/") &&
        (found == nullptr || floor.folder.size() > found->folder.size()))
      found = &floor;
  }
  return found;
}

bool may_include(const Floor& floor, std::string_view header) {
  const std::string target = floor_of_header(header);
  if (target.empty() || "src/" + target == floor.folder) return true;
  return std::ranges::any_of(floor.may_include, [&](std::string_view allowed) {
    return allowed == "*" || allowed == target;
  });
}

struct Include {
  fs::path file;  // relative to the root
  std::string header;
};

// Every `#include "..."` of the C++ sources under `root`'s trees in the table.
std::vector<Include> includes_under(const fs::path& root) {
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<Include> found;
  std::set<std::string> tops;
  for (const auto& floor : kFloors)
    tops.insert(std::string(fs::path(floor.folder).begin()->string()));
  for (const auto& top : tops) {
    if (!fs::exists(root / top)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp" && ext != ".h")) continue;
      if (entry.path().string().find("node_modules") != std::string::npos) continue;
      std::ifstream in(entry.path());
      std::string line;
      std::smatch match;
      while (std::getline(in, line)) {
        if (std::regex_search(line, match, include))
          found.push_back({fs::relative(entry.path(), root), match[1]});
      }
    }
  }
  return found;
}

// "<file> includes <header>" for each include that reaches a floor its row
// does not allow, and for each source outside every row.
std::vector<std::string> violations_under(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& [file, header] : includes_under(root)) {
    const Floor* floor = floor_of_file(file);
    if (floor == nullptr) {
      out.push_back(file.generic_string() + " stands on no floor of the table");
    } else if (!may_include(*floor, header)) {
      out.push_back(file.generic_string() + " includes " + header);
    }
  }
  return out;
}

const fs::path kRoot = ZYPHOR_SOURCE_DIR;

TEST(Layering, EveryIncludeLooksDownTheTable) {
  const auto includes = includes_under(kRoot);
  EXPECT_GT(includes.size(), 100u) << "the check found too few sources to be reading the tree";
  for (const auto& violation : violations_under(kRoot)) ADD_FAILURE() << violation;
}

TEST(Layering, EveryFolderUnderSrcHasItsRow) {
  for (const auto& entry : fs::recursive_directory_iterator(kRoot / "src")) {
    if (!entry.is_directory()) continue;
    const std::string folder = fs::relative(entry.path(), kRoot).generic_string();
    const bool has_row =
        std::ranges::any_of(kFloors, [&](const Floor& floor) { return floor.folder == folder; });
    EXPECT_TRUE(has_row) << folder << " has no row in the table of floors";
  }
}

// For every row that forbids something, a source in a scratch tree that
// includes a header of a forbidden floor is caught, with its file and header.
TEST(Layering, EveryRuleOfTheTableCanFail) {
  testing::TempDir tree;
  std::vector<std::string> expected;
  for (const auto& floor : kFloors) {
    const auto forbidden = std::ranges::find_if(kFloors, [&](const Floor& other) {
      return other.folder.starts_with("src/") && other.folder != floor.folder &&
             !may_include(floor, std::string(other.folder.substr(4)) + "/probe.hpp");
    });
    if (forbidden == kFloors.end()) continue;  // a row that may include every floor
    const std::string header = std::string(forbidden->folder.substr(4)) + "/probe.hpp";
    const fs::path file = fs::path(floor.folder) / "probe.cpp";
    fs::create_directories(tree.path() / floor.folder);
    testing::write_file(tree / file, "#pragma once\n  #  include \"" + header + "\"\n");
    expected.push_back(file.generic_string() + " includes " + header);
  }
  EXPECT_EQ(expected.size(), 10u) << "every row but app, tests, bench and fuzz forbids something";
  auto found = violations_under(tree.path());
  std::ranges::sort(found);
  std::ranges::sort(expected);
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace zyphor
