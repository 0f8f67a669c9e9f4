/*
 * Checks whole-file writes, size-bounded reads, folder listing and UTF-8 validation, with the file
 * tests running against the real file system. Each test that touches files has its own TempDir,
 * sets up its entries there, then compares the returned result and, for writes, what is left on
 * disk. Failures come back as values: writes and listings carry a message string, while reads
 * carry a kind and a text, plus the size for an oversized file. Message texts are compared
 * exactly, so rewording one breaks these tests.
 */
#include <sys/stat.h>
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/files.hpp"
#include "support/temp_dir.hpp"

namespace zyphor {
namespace {

namespace fs = std::filesystem;

// Directory iteration has no defined order, so the names are sorted to make them comparable.
// Hidden files are included, so a leftover temporary file would show up too.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The mask drops the file type bits and keeps the permission, set-id and sticky bits: a regular
// file's 0100640 becomes 0640.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(WholeFileWrite, CreatesAndReplacesFilesWithoutLeavingAnythingBeside) {
  testing::TempDir dir;
  auto file = dir / "prefs.json";
  ASSERT_TRUE(files::write_whole_file(file, "first"));
  ASSERT_TRUE(files::write_whole_file(file, "second, longer"));
  // Writing nothing over longer contents shows that old bytes do not survive a shorter write.
  ASSERT_TRUE(files::write_whole_file(file, ""));
  EXPECT_EQ(testing::read_file(file), "");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"prefs.json"});
}

TEST(WholeFileWrite, KeepsThePermissionsOfTheFileItReplaces) {
  testing::TempDir dir;
  auto file = dir / "config.toml";
  testing::write_file(file, "old");
  ::chmod(file.c_str(), 0640);
  ASSERT_TRUE(files::write_whole_file(file, "new"));
  // 0640 differs from the 0644 that a newly created file gets under the common umask of 022, so a
  // replacement with default permissions would be noticed.
  EXPECT_EQ(mode_of(file), 0640u);
}

// Renaming a new file over an old one needs write permission on the folder only, so a write done
// that way has to respect the target's own mode separately.
TEST(WholeFileWrite, RefusesAReadOnlyFileAndLeavesItAsItWas) {
  testing::TempDir dir;
  auto file = dir / "config.toml";
  testing::write_file(file, "old");
  ::chmod(file.c_str(), 0444);
  auto written = files::write_whole_file(file, "new");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Permission denied (os error 13)");
  EXPECT_EQ(testing::read_file(file), "old");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"config.toml"});
}

TEST(WholeFileWrite, FailsInAMissingFolderWithoutCreatingIt) {
  testing::TempDir dir;
  auto written = files::write_whole_file(dir / "missing" / "card.png", "png");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "No such file or directory (os error 2)");
  EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(WholeFileWrite, WritesThroughASymbolicLink) {
  testing::TempDir dir;
  testing::write_file(dir / "real.json", "old");
  fs::create_symlink(dir / "real.json", dir / "link.json");
  // A rename onto the link's own path would replace the link and leave real.json with its old
  // contents; both checks below guard against that.
  ASSERT_TRUE(files::write_whole_file(dir / "link.json", "new"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
  EXPECT_EQ(testing::read_file(dir / "real.json"), "new");
}

// The two contents differ in length and in every byte, so a truncated, empty or mixed read equals
// neither. Both fit under the read bound of 1,048,576 bytes, so a read is not refused for size.
TEST(WholeFileWrite, AConcurrentReaderSeesTheOldOrTheNewContentsNeverHalf) {
  testing::TempDir dir;
  auto file = dir / "prefs.json";
  const std::string a(200'000, 'a');
  const std::string b(300'000, 'b');
  ASSERT_TRUE(files::write_whole_file(file, a));
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // Even rounds write b, so the first write already changes the file, which starts out holding
    // a.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(files::write_whole_file(file, i % 2 ? a : b));
    done = true;
  });
  while (!done) {
    auto seen = files::read_whole_file(file, 1 << 20);
    ASSERT_TRUE(seen);
    ASSERT_TRUE(*seen == a || *seen == b) << "read " << seen->size() << " bytes";
  }
  // The writer uses this test's locals by reference, so it has to finish before they go out of
  // scope.
  writer.join();
}

TEST(BoundedRead, AFileOverItsBoundIsRefusedBySizeBeforeAnythingIsRead) {
  testing::TempDir dir;
  constexpr std::uint64_t kBound = 1024;
  struct Case {
    const char* name;
    std::uint64_t size;
    bool read;
    const char* failure;
  };
  // The bound is inclusive: 1024 bytes pass and 1025 do not. The sparse sizes also catch
  // narrowing: 3 GiB does not fit a signed 32-bit integer, and 40 GiB cut to 32 bits becomes 0,
  // which would pass the bound.
  const Case cases[] = {
      {"empty", 0, true, ""},
      {"at the bound", kBound, true, ""},
      {"one byte over", kBound + 1, false,
       "store.toml is too large: 1025 bytes, more than 1024 bytes"},
      {"3 GiB, sparse", 3ULL << 30, false,
       "store.toml is too large: 3.0 GiB, more than 1024 bytes"},
      {"40 GiB, sparse", 40ULL << 30, false,
       "store.toml is too large: 40.0 GiB, more than 1024 bytes"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    testing::write_sparse_file(dir / "store.toml", row.size, "a = 1\n");
    // The six bytes of text passed above do not fit a size of 0, so this row gets a plain empty
    // file.
    if (row.size == 0) testing::write_file(dir / "store.toml", "");
    for (auto read : {&files::read_whole_file, &files::read_text_file}) {
      auto got = read(dir / "store.toml", kBound, files::Links::Follow);
      if (row.read) {
        ASSERT_TRUE(got) << got.error().text;
        EXPECT_EQ(got->size(), row.size);
      } else {
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().kind, files::ReadFailure::Kind::TooLarge);
        EXPECT_EQ(got.error().size, row.size);
        EXPECT_EQ(got.error().text, row.failure);
      }
    }
  }
}

TEST(BoundedRead, TheKindOfFailureTellsAMissingFileFromTextThatIsNotUtf8) {
  testing::TempDir dir;
  // In UTF-8, 0xe9 starts a three-byte sequence, but the file ends right after it.
  testing::write_file(dir / "latin1.txt", "caf\xe9");
  auto missing = files::read_text_file(dir / "none.txt", 1024);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, files::ReadFailure::Kind::Unreachable);
  EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
  auto latin1 = files::read_text_file(dir / "latin1.txt", 1024);
  ASSERT_FALSE(latin1);
  EXPECT_EQ(latin1.error().kind, files::ReadFailure::Kind::NotText);
  // The same bytes are fine where any bytes are.
  EXPECT_TRUE(files::read_whole_file(dir / "latin1.txt", 1024));
}

TEST(FolderListing, NamesOnlyTheRegularFiles) {
  testing::TempDir dir;
  testing::write_file(dir / "b.json", "{}");
  testing::write_file(dir / "a.json", "{}");
  testing::write_file(dir / ".hidden.json", "{}");
  fs::create_directory(dir / "folder.json");
  fs::create_symlink(dir / "a.json", dir / "link.json");
  fs::create_symlink(dir / "missing.json", dir / "dangling.json");
  // Opening a FIFO for reading normally blocks until a writer appears, so a listing that opened
  // its entries could hang here.
  ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);

  auto names = files::regular_file_names(dir.path());
  ASSERT_TRUE(names) << names.error();
  std::ranges::sort(*names);
  EXPECT_EQ(*names, (std::vector<std::string>{".hidden.json", "a.json", "b.json"}));

  auto missing = files::regular_file_names(dir / "none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  auto not_a_folder = files::regular_file_names(dir / "a.json");
  ASSERT_FALSE(not_a_folder);
  EXPECT_EQ(not_a_folder.error(), "Not a directory (os error 20)");
}

TEST(TextFiles, InvalidUtf8IsRefused) {
  // The refused rows are, in order, a byte UTF-8 never uses, a sequence cut short, an overlong
  // form of "/", the surrogate U+D800, and U+110000, one past the last code point.
  const std::pair<std::string, bool> cases[] = {
      {"plain", true},
      {"名字 ✓ 😀", true},
      {"\xff", false},
      {"\xc3", false},
      {"\xc0\xaf", false},
      {"\xed\xa0\x80", false},
      {"\xf4\x90\x80\x80", false},
  };
  for (const auto& [bytes, valid] : cases) EXPECT_EQ(files::is_valid_utf8(bytes), valid) << bytes;
}

}  // namespace
}  // namespace zyphor
