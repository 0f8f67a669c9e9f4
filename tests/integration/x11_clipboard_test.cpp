// Reading the clipboard of a real X display (Xvfb) from owners that behave
// well and owners that do not: the read takes no more than its limit of
// bytes and of time, whatever the owner announces or sends.
#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/linux/x11_clipboard.hpp"
#include "support/x11_display.hpp"

namespace zyphor::platform::linux_desktop {
namespace {

using testing::ClipboardOffer;
using testing::ClipboardOwner;
using testing::PrivateDisplay;
using Delivery = ClipboardOffer::Delivery;
using ::testing::HasSubstr;

// The time allowed for a read. The oversized cases also use it as the bound that tells a refusal
// from a timeout.
constexpr std::chrono::milliseconds kLimit{3000};

class X11ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a display that did not start
    // is reported once with its reason.
    if (!display_.failure().empty()) FAIL() << display_.failure();
  }
  PrivateDisplay display_;
};

TEST_F(X11ClipboardTest, ReadsWhatWellBehavedOwnersOffer) {
  // The same bytes are later offered as image/jpeg and must come back unchanged, so the read is
  // tested as a plain transfer and not as decoding.
  const std::string png = "\x89PNG\r\n\x1a\n a picture's bytes";
  // Long enough to be worth sending in pieces, yet below the 65536 bytes allowed for a text.
  const std::string long_code(40'000, 'c');
  struct Case {
    const char* name;
    std::vector<ClipboardOffer> offers;
    std::optional<std::string> picture;
    std::optional<std::string> text;
  };
  // An empty pair of braces means that no picture or no text is expected. Latin-1 e9 must arrive
  // as the UTF-8 pair c3 a9. The NUL case gives its length, 5, because the literal would otherwise
  // end at the NUL. The picture wins although the text is offered first, and its 26 bytes in
  // pieces of 5 leave a last piece of a single byte.
  const std::vector<Case> cases = {
      {"a code", {{.target = "UTF8_STRING", .bytes = "ARTpasted0001"}}, {}, "ARTpasted0001"},
      {"Latin-1 only", {{.target = "STRING", .bytes = "caf\xe9"}}, {}, "caf\xc3\xa9"},
      {"UTF-8 preferred to Latin-1",
       {{.target = "STRING", .bytes = "x"},
        {.target = "UTF8_STRING", .bytes = "\xc3\xa9t\xc3\xa9"}},
       {},
       "\xc3\xa9t\xc3\xa9"},
      {"up to the first NUL",
       {{.target = "UTF8_STRING", .bytes = std::string("AB\0CD", 5)}},
       {},
       "AB"},
      {"a picture before a text",
       {{.target = "UTF8_STRING", .bytes = "words"}, {.target = "image/png", .bytes = png}},
       png,
       {}},
      {"a picture in pieces",
       {{.target = "image/jpeg", .bytes = png, .delivery = Delivery::incremental, .piece = 5}},
       png,
       {}},
      {"a text in pieces, its size announced",
       {{.target = "UTF8_STRING",
         .bytes = long_code,
         .delivery = Delivery::incremental,
         .announced = 40'000}},
       {},
       long_code},
      {"a text in pieces, no size announced",
       {{.target = "UTF8_STRING", .bytes = long_code, .delivery = Delivery::incremental}},
       {},
       long_code},
      {"a picture format declined, then a text",
       {{.target = "image/png", .delivery = Delivery::declined},
        {.target = "UTF8_STRING", .bytes = "fallback"}},
       {},
       "fallback"},
      {"only formats the program does not read", {{.target = "image/bmp", .bytes = "BM"}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipboardOwner owner(display_.name(), c.offers);
    // Without ownership the read would look at an empty clipboard, and the last case would pass
    // for the wrong reason.
    ASSERT_TRUE(owner.owns());
    auto content = read_x11_clipboard(display_.name(), kLimit);
    ASSERT_TRUE(content) << content.error();
    EXPECT_EQ(content->picture, c.picture);
    EXPECT_EQ(content->text, c.text);
  }
}

TEST_F(X11ClipboardTest, EmptyClipboardReadsAsNothing) {
  // No owner exists here. That counts as a successful read with nothing in it, not as an error.
  auto content = read_x11_clipboard(display_.name(), kLimit);
  ASSERT_TRUE(content) << content.error();
  EXPECT_FALSE(content->picture);
  EXPECT_FALSE(content->text);
}

// 300 MB announced or sent: refused before the limit's worth has arrived,
// and the owner's pieces stop there.
TEST_F(X11ClipboardTest, RefusesOversizedContentWithoutTakingIt) {
  constexpr std::uint32_t k300MB = 300'000'000;
  struct Case {
    const char* name;
    ClipboardOffer offer;
    std::string message;
    std::size_t most_pieces;
  };
  // An announced size is refused before any piece is taken, hence 0. Without one, 16 pieces of
  // 4096 bytes make exactly 65536, which is still allowed, and the 17th goes over. The text sent
  // at once uses no pieces at all.
  const std::vector<Case> cases = {
      {"a text announcing 300 MB",
       {.target = "UTF8_STRING", .delivery = Delivery::endless, .announced = k300MB},
       "the text on the clipboard is longer than 65536 bytes",
       0},
      {"a text without end, announcing nothing",
       {.target = "UTF8_STRING", .delivery = Delivery::endless, .piece = 4096},
       "the text on the clipboard is longer than 65536 bytes",
       17},
      {"a text of 100,000 bytes at once",
       {.target = "UTF8_STRING", .bytes = std::string(100'000, 't')},
       "the text on the clipboard is longer than 65536 bytes",
       0},
      {"a picture announcing 300 MB",
       {.target = "image/png", .delivery = Delivery::endless, .announced = k300MB},
       "the picture on the clipboard is too large (300000000 bytes)",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipboardOwner owner(display_.name(), {c.offer});
    ASSERT_TRUE(owner.owns());
    const auto start = std::chrono::steady_clock::now();
    auto content = read_x11_clipboard(display_.name(), kLimit);
    ASSERT_FALSE(content);
    EXPECT_EQ(content.error(), c.message);
    // Refused, not timed out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, kLimit);
    // An upper bound, so refusing earlier is fine, but taking further pieces after the limit is
    // not.
    EXPECT_LE(owner.pieces_sent(), c.most_pieces);
  }
}

TEST_F(X11ClipboardTest, OwnersThatDoNotAnswerOrSendNonsenseAreRefused) {
  struct Case {
    const char* name;
    ClipboardOffer offer;
    std::string message;
  };
  // The stalled owner shows that a first piece does not count as an answer: the rest must arrive
  // in time too. The bytes ff and fe cannot occur in UTF-8.
  const std::vector<Case> cases = {
      {"never answers",
       {.target = "UTF8_STRING", .delivery = Delivery::silent},
       "the clipboard did not answer in time"},
      {"stops after its first piece",
       {.target = "UTF8_STRING", .bytes = std::string(10'000, 'x'), .delivery = Delivery::stalled},
       "the clipboard did not answer in time"},
      {"not UTF-8",
       {.target = "UTF8_STRING", .bytes = "\xff\xfe"},
       "the text on the clipboard is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipboardOwner owner(display_.name(), {c.offer});
    ASSERT_TRUE(owner.owns());
    // Shorter than kLimit because the first two cases have to wait until the time is used up.
    auto content = read_x11_clipboard(display_.name(), std::chrono::milliseconds(400));
    ASSERT_FALSE(content);
    EXPECT_EQ(content.error(), c.message);
  }
}

TEST(X11Clipboard, SaysWhichDisplayCannotBeOpened) {
  // Needs no display of its own: the number is one on which no server is expected. Only part of
  // the message is compared.
  auto content = read_x11_clipboard(":4321", kLimit);
  ASSERT_FALSE(content);
  EXPECT_THAT(content.error(), HasSubstr("cannot open display :4321"));
}

}  // namespace
}  // namespace zyphor::platform::linux_desktop
