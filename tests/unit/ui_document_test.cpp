/*
 * Tests how the embedded user interface is served and which sources its content security policy
 * allows. The serving tests compress small pages with zstd, hand them to a UiDocument and compare
 * path, type and unpacked bytes for each request. The policy tests split the policy text into
 * directives and check their sources, and one of them reads the page's own source to keep the
 * framed sites equal to the map sites it offers.
 */
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zstd.h>

#include "platform/ui_document.hpp"

namespace zyphor {
namespace {

// Owns the strings behind one embedded file, with the plain bytes kept beside the compressed ones.
struct Packed {
  std::string path;
  std::string bytes;
  std::string compressed;
};

Packed pack(std::string path, std::string bytes) {
  std::string out(ZSTD_compressBound(bytes.size()), '\0');
  // The buffer starts at the worst-case size and is cut to the length actually written. Without
  // the cut, the file would carry trailing zero bytes.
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
    // The size given is that of the plain bytes, not of the compressed ones.
    for (const auto& p : packed) files.push_back({p.path, p.compressed, p.bytes.size()});
  }
};

TEST_F(UiDocumentTest, ServesFilesWithTheFallbackRule) {
  platform::UiDocument document(files);
  // A path is served as it stands, with .html added, or as a folder's index.html. Whatever matches
  // none of these gets the main page, even a missing script, which therefore arrives as text/html.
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
  // The fallback itself needs /index.html, so with no files even the root has no answer.
  platform::UiDocument document({});
  EXPECT_FALSE(document.serve("/"));
}

// The directives of a policy by name, each with its sources.
std::map<std::string, std::vector<std::string>> directives(const std::string& policy) {
  std::map<std::string, std::vector<std::string>> out;
  std::istringstream list(policy);
  for (std::string directive; std::getline(list, directive, ';');) {
    std::istringstream words(directive);
    std::string name;
    // Skips a piece without words, such as one made by a space after the last semicolon.
    if (!(words >> name)) continue;
    auto& sources = out[name];
    for (std::string source; words >> source;) sources.push_back(source);
  }
  return out;
}

TEST(ContentSecurityPolicy, ScriptsComeOnlyFromTheProgramAndFramesOnlyFromTheMapSites) {
  using Sources = std::vector<std::string>;
  // Looking up a directive that the policy lacks yields an empty list, so its comparison fails
  // rather than passing unnoticed.
  auto policy = directives(platform::content_security_policy());
  EXPECT_EQ(policy["default-src"], Sources{"'self'"});
  EXPECT_EQ(policy["script-src"], Sources{"'self'"});  // no inline script, no eval, no other site
  EXPECT_EQ(policy["style-src"], (Sources{"'self'", "'unsafe-inline'"}));
  EXPECT_EQ(policy["object-src"], Sources{"'none'"});
  EXPECT_EQ(policy["base-uri"], Sources{"'none'"});
  EXPECT_EQ(policy["frame-src"], (Sources{"https://mapgenie.io", "https://*.mapgenie.io",
                                          "https://www.gamekee.com", "https://*.gamekee.com"}));
  for (const auto& [name, sources] : policy) {
    for (const auto& source : sources) {
      EXPECT_NE(source, "'unsafe-eval'") << name;
      // Only images may come from a whole scheme. In any other directive a bare http: or https:
      // would admit every site.
      if (name != "img-src") {
        EXPECT_NE(source, "http:") << name;
        EXPECT_NE(source, "https:") << name;
      }
    }
  }
  auto automated = directives(platform::content_security_policy(true));
  // The automated form adds the local address after the map sites and leaves the script sources as
  // they were.
  EXPECT_EQ(automated["frame-src"].back(), "http://localhost:*");
  EXPECT_EQ(automated["script-src"], Sources{"'self'"});
}

TEST(ContentSecurityPolicy, FramesEveryMapSiteThePageOffers) {
  std::ifstream file(std::string(ZYPHOR_SOURCE_DIR) + "/ui/src/pages/map/mapSources.ts");
  std::stringstream text;
  text << file.rdbuf();
  const std::regex url(R"(url: '(https://[^/']+)/)");
  std::vector<std::string> offered;
  const std::string source = text.str();
  for (std::sregex_iterator it(source.begin(), source.end(), url), end; it != end; ++it) {
    offered.push_back((*it)[1]);
  }
  // Also catches a source file that could not be opened, which would leave the text empty.
  ASSERT_FALSE(offered.empty());
  std::vector<std::string> framed(std::begin(platform::kFramedSites),
                                  std::end(platform::kFramedSites));
  // Compares order and repeats as well, so kFramedSites must list the sites just as the page does.
  EXPECT_EQ(offered, framed);
}

}  // namespace
}  // namespace zyphor
