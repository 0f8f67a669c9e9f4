/*
 * Pins keyed hash results for messages of known bytes, then the image file names built on such a
 * hash. Both round variants run over the same kind of message with the same key, so a mismatch
 * points at the rounds or at the handling of one length.
 */
#include <string>

#include <gtest/gtest.h>

#include "modules/cache.hpp"
#include "modules/siphash.hpp"

namespace zyphor {
namespace {

using modules::siphash::Key;

// Byte i holds the value i, so a count of 3 gives 00 01 02. The string carries its own length,
// which matters because the first byte is a NUL.
std::string counting_bytes(std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>(i));
  return bytes;
}

// The reference key 00 01 .. 0f of the SipHash paper.
constexpr Key kPaperKey{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};

struct Vector {
  std::size_t length;
  std::uint64_t expected;
};

// SipHash reads eight bytes at a time and puts the remainder and the length in a last block.
// Length 7 has only that block, 8 fills one word and leaves nothing over, 9 leaves one byte, and
// 63 is seven words and seven bytes.
TEST(SipHashTest, TwoFourMatchesThePaper) {
  for (const auto& [length, expected] : std::initializer_list<Vector>{
           {15, 0xa129ca6149be45e5ULL},
           {0, 0x726fdb47dd0e0e31ULL},
           {1, 0x74f839c593dc67fdULL},
           {7, 0xab0200f58b01d137ULL},
           {8, 0x93f5f5799a932462ULL},
           {9, 0x9e0082df0ba9e4b0ULL},
           {63, 0x958a324ceb064572ULL},
       }) {
    EXPECT_EQ(modules::siphash::siphash(counting_bytes(length), kPaperKey, 2, 4), expected)
        << "length " << length;
  }
}

TEST(SipHashTest, OneThreeMatchesTheReferenceVectors) {
  for (const auto& [length, expected] : std::initializer_list<Vector>{
           {0, 0xabac0158050fc4dcULL},
           {1, 0xc9f49bf37d57ca93ULL},
           {7, 0xd3927d989bb11140ULL},
           {8, 0x369095118d299a8eULL},
           {15, 0xd320d86d2a519956ULL},
           {63, 0x9d199062b7bbb3a8ULL},
       }) {
    EXPECT_EQ(modules::siphash::siphash13(counting_bytes(length), kPaperKey), expected)
        << "length " << length;
  }
}

TEST(SipHashTest, ImageFileNamesHashTheUrlAndATerminator) {
  struct Case {
    std::string url;
    std::string name;
  };
  // The number is the hash as unsigned decimal: 10240661809058090625 is above the signed 64-bit
  // maximum and would print as negative if signed. The ending stays .jpg even for a .png address.
  for (const auto& [url, name] : std::initializer_list<Case>{
           {"", "3476900567878811119.jpg"},
           {"a", "8186225505942432243.jpg"},
           {"abcdefg", "2492161047327640297.jpg"},
           {"abcdefgh", "6689927370435554326.jpg"},
           {"https://example.com/a.jpg", "4439473844655328137.jpg"},
           {"http://127.0.0.1:18765/face.png", "10240661809058090625.jpg"},
           {"中文/图片.png?x=1", "11473314008220690322.jpg"},
       }) {
    EXPECT_EQ(modules::cache::image_file_name(url), name) << url;
  }
}

}  // namespace
}  // namespace zyphor
