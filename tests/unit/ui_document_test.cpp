#include <gtest/gtest.h>
#include <zstd.h>

#include "platform/ui_document.hpp"

namespace zyphor {
namespace {

struct Packed {
  std::string path;
  std::string bytes;
  std::string compressed;
};

Packed pack(std::string path, std::string bytes) {
  std::string out(ZSTD_compressBound(bytes.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3));
  return {std::move(path), std::move(bytes), std::move(out)};
}

struct UiDocumentTest : ::testing::Test {
  std::vector<Packed> packed{
      pack("/index.html", "<html>app</html>"), pack("/assets/app-1a2b.js", "console.log(1)"),
      pack("/about.html", "<html>about</html>"), pack("/guide/index.html", "<html>guide</html>"),
      pack("/favicon.svg", "<svg/>")};
  std::vector<platform::EmbeddedFile> files;
  void SetUp() override {
    for (const auto& p : packed) files.push_back({p.path, p.compressed, p.bytes.size()});
  }
};

TEST_F(UiDocumentTest, ServesFilesWithTheFallbackRule) {
  platform::UiDocument document(files);
  const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
      {"/", "/index.html", "text/html", "<html>app</html>"},
      {"", "/index.html", "text/html", "<html>app</html>"},
      {"/assets/app-1a2b.js", "/assets/app-1a2b.js", "text/javascript", "console.log(1)"},
      {"/about", "/about.html", "text/html", "<html>about</html>"},
      {"/guide", "/guide/index.html", "text/html", "<html>guide</html>"},
      {"/guide/", "/guide/index.html", "text/html", "<html>guide</html>"},
      {"/favicon.svg", "/favicon.svg", "image/svg+xml", "<svg/>"},
      {"/timers", "/index.html", "text/html", "<html>app</html>"},
      {"/assets/missing.js", "/index.html", "text/html", "<html>app</html>"},
  };
  for (const auto& [request, path, type, bytes] : cases) {
    SCOPED_TRACE(request);
    auto served = document.serve(request);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->path, path);
    EXPECT_EQ(served->mime_type, type);
    EXPECT_EQ(served->bytes, bytes);
  }
}

TEST(UiDocument, WithoutAnIndexNothingIsServed) {
  platform::UiDocument document({});
  EXPECT_FALSE(document.serve("/"));
}

}  // namespace
}  // namespace zyphor
