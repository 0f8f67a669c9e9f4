#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/linux/file_dialog_places.hpp"
#include "support/temp_dir.hpp"

namespace zyphor::platform::linux_desktop {
namespace {

namespace fs = std::filesystem;
using zyphor::testing::TempDir;

const FileDialogOptions kShareCard{"Vexra-ART123.png", {{"PNG Image", {"png"}}}};
const FileDialogOptions kBackup{"Vexra-favorites-2026-12-15.json", {{"Favorites", {"json"}}}};

TEST(FileDialogPlace, PicturesOnlyWhenEveryExtensionIsAPicture) {
  const std::pair<FileDialogOptions, DialogPlace> cases[] = {
      {kShareCard, DialogPlace::Pictures},
      {{"", {{"Pictures", {"PNG", "jpg"}}}}, DialogPlace::Pictures},
      {kBackup, DialogPlace::Documents},
      {{"", {{"PNG Image", {"png"}}, {"Favorites", {"json"}}}}, DialogPlace::Documents},
      {{"", {}}, DialogPlace::Documents},
  };
  for (const auto& [options, place] : cases) {
    EXPECT_EQ(place_for(options), place) << options.default_path;
  }
}

TEST(FileDialogPlace, StartsWhereTheFileBelongsAndReturnsToTheLastFolder) {
  TempDir home;
  const fs::path pictures = home / "Pictures";
  const fs::path documents = home / "Documents";
  const fs::path cards = home / "cards";
  fs::create_directories(pictures);
  fs::create_directories(documents);
  fs::create_directories(cards);
  const std::map<DialogPlace, fs::path> none;

  // The user's folders, and the home folder when there is none.
  EXPECT_EQ(start_folder(kShareCard, none, pictures, documents, home.path()), pictures);
  EXPECT_EQ(start_folder(kBackup, none, pictures, documents, home.path()), documents);
  EXPECT_EQ(start_folder(kShareCard, none, std::nullopt, documents, home.path()), home.path());
  EXPECT_EQ(start_folder(kShareCard, none, home / "Bilder", documents, home.path()), home.path());

  // The last folder chosen for the same kind of file wins; not another kind's.
  const std::map<DialogPlace, fs::path> last{{DialogPlace::Pictures, cards}};
  EXPECT_EQ(start_folder(kShareCard, last, pictures, documents, home.path()), cards);
  EXPECT_EQ(start_folder(kBackup, last, pictures, documents, home.path()), documents);

  // A last folder that is gone is skipped.
  const std::map<DialogPlace, fs::path> gone{{DialogPlace::Pictures, home / "removed"}};
  EXPECT_EQ(start_folder(kShareCard, gone, pictures, documents, home.path()), pictures);

  // A proposed path with a folder of its own opens there.
  const FileDialogOptions in_cards{(cards / "card.png").string(), kShareCard.filters};
  EXPECT_EQ(start_folder(in_cards, none, pictures, documents, home.path()), cards);
}

TEST(FileDialogSize, FitsInsideTheWindow) {
  const std::pair<DialogSize, DialogSize> cases[] = {
      {{800, 600}, {704, 504}},    // the default window
      {{720, 520}, {624, 424}},    // the smallest window
      {{1920, 1080}, {900, 640}},  // no larger than is useful
      {{300, 200}, {480, 360}},    // never smaller than a usable dialog
  };
  for (const auto& [parent, size] : cases) {
    EXPECT_EQ(dialog_size_within(parent), size) << parent.width << "x" << parent.height;
  }
}

}  // namespace
}  // namespace zyphor::platform::linux_desktop
