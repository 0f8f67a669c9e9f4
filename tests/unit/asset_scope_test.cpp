/*
 * Checks which asset URLs resolve to a file in the image cache, and how a content type is told
 * from leading bytes. The scope tests build a real folder tree, encode paths into URL form and
 * pass them to the resolver with the cache folder as its boundary.
 */
#include <filesystem>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "platform/asset_scope.hpp"
#include "support/temp_dir.hpp"

namespace zyphor {
namespace {

namespace fs = std::filesystem;

// Escapes slashes too, so a whole path becomes one URL segment: "/tmp/a" turns into "/%2Ftmp%2Fa".
// The unsigned type keeps bytes above 127 valid for isalnum.
std::string encode(const std::string& path) {
  std::string out = "/";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

struct AssetScopeTest : ::testing::Test {
  testing::TempDir dir;
  fs::path cache = dir / "image_cache";
  void SetUp() override {
    testing::write_file(cache / "123.jpg", "\x89PNG\r\n\x1a\npicture");
    testing::write_file(dir / "config.toml", "[cache]");
    // The link lies inside the cache while its target lies outside, so only following it reveals
    // the escape.
    fs::create_symlink(dir / "config.toml", cache / "link.jpg");
    fs::create_directories(cache / "sub");
  }
};

TEST_F(AssetScopeTest, ServesFilesInsideTheImageCache) {
  auto file = platform::resolve_asset(encode((cache / "123.jpg").string()), cache);
  ASSERT_TRUE(file) << file.error();
  // Compared in canonical form, since the temporary folder's own path may contain links.
  EXPECT_EQ(*file, fs::canonical(cache / "123.jpg"));
}

TEST_F(AssetScopeTest, RefusesEverythingElse) {
  const std::pair<const char*, std::string> cases[] = {
      {"dot-dot", encode((cache / ".." / "config.toml").string())},
      {"encoded dot-dot",
       "/" + fmt::format("{}%2F%2E%2E%2Fconfig.toml", encode(cache.string()).substr(1))},
      {"symbolic link out", encode((cache / "link.jpg").string())},
      {"the folder itself", encode(cache.string())},
      {"a folder inside", encode((cache / "sub").string())},
      {"a sibling with the same prefix", encode((dir.path().string() + "/image_cache2/x.jpg"))},
      {"missing file", encode((cache / "missing.jpg").string())},
      {"relative path", "/image_cache%2F123.jpg"},
      {"system file", encode("/etc/passwd")},
      {"broken escape", "/%2"},
      {"nul byte", encode((cache / "123.jpg").string()) + "%00"},
  };
  // The sibling file has to exist, or its row would pass merely because the file is missing.
  testing::write_file(dir.path().string() + "/image_cache2/x.jpg", "x");
  for (const auto& [name, url_path] : cases) {
    EXPECT_FALSE(platform::resolve_asset(url_path, cache)) << name;
  }
}

TEST(AssetContentType, IsSniffedFromTheBytes) {
  // The WebP row gives its length, 16, because its size field holds zero bytes that would end a
  // plain literal early.
  const std::pair<std::string, const char*> cases[] = {
      {"\x89PNG\r\n\x1a\n....", "image/png"},
      {"\xff\xd8\xff\xe0....", "image/jpeg"},
      {"GIF89a....", "image/gif"},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
      {"<html>not a picture", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& [bytes, type] : cases) EXPECT_EQ(platform::sniff_content_type(bytes), type);
}

}  // namespace
}  // namespace zyphor
