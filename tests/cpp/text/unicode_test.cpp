/*
 * Checks the Unicode helpers: white-space membership over every code point, UTF-8 decoding of
 * valid and malformed bytes, and which code points need escaping.
 */
#include "text/unicode.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using vhc::text::decode_utf8;

TEST(WhiteSpace, IsExactlyTheTwentyFiveCodePoints) {
  const char32_t expected[] = {0x09,   0x0a,   0x0b,   0x0c,   0x0d,   0x20,   0x85,   0xa0,   0x1680,
                               0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                               0x2009, 0x200a, 0x2028, 0x2029, 0x202f, 0x205f, 0x3000};
  // next walks the ascending expected list in step with c, so it advances only on a match; an
  // unsorted list would make later entries look unlisted.
  std::size_t next = 0;
  for (char32_t c = 0; c < 0x110000; ++c) {
    const bool listed = next < std::size(expected) && expected[next] == c;
    EXPECT_EQ(vhc::text::is_white_space(c), listed) << std::hex << unsigned(c);
    next += listed;
  }
  // Catches entries never reached, such as one out of order or duplicated.
  EXPECT_EQ(next, std::size(expected));
}

TEST(DecodeUtf8, DecodesAndRefusesMalformedSequencesByteByByte) {
  struct Case {
    std::string_view bytes;
    char32_t code_point;
    std::size_t advance;
  };
  const Case cases[] = {
      {"A", 'A', 1},
      {"\xc3\xa9", 0xe9, 2},
      {"\xe2\x80\x8d", 0x200d, 3},
      {"\xf0\x9f\x98\x80", 0x1f600, 4},
      {"\xf4\x8f\xbf\xbf", 0x10ffff, 4},
      {"\xef\xbf\xbd", 0xfffd, 3},
      {"\x80", 0xfffd, 1},                  // continuation byte alone
      {"\xc0\xaf", 0xfffd, 1},              // overlong
      {"\xe0\x80\xaf", 0xfffd, 1},          // overlong
      {"\xed\xa0\x80", 0xfffd, 1},          // surrogate
      {"\xf4\x90\x80\x80", 0xfffd, 1},      // past U+10FFFF
      {"\xe2\x80", 0xfffd, 1},              // truncated at the end
      {"\xe2(\x8d", 0xfffd, 1},             // broken continuation
  };
  // decode_utf8 advances i itself; each malformed case yields U+FFFD and moves one byte, so the
  // following byte gets decoded again, e.g. "\xe2(\x8d" stops after \xe2.
  for (const Case& c : cases) {
    std::size_t i = 0;
    EXPECT_EQ(decode_utf8(c.bytes, i), c.code_point) << c.bytes;
    EXPECT_EQ(i, c.advance) << c.bytes;
  }
}

TEST(NeedsEscape, FollowsGeneralCategoryAndGraphemeExtend) {
  EXPECT_FALSE(vhc::text::needs_escape(' '));
  EXPECT_FALSE(vhc::text::needs_escape('~'));
  EXPECT_TRUE(vhc::text::needs_escape(0x2000));   // Zs other than space
  EXPECT_TRUE(vhc::text::needs_escape(0xd800));   // Cs
  EXPECT_TRUE(vhc::text::needs_escape(0x0488));   // Me, Grapheme_Extend
  // One past U+10FFFF, the largest code point.
  EXPECT_TRUE(vhc::text::needs_escape(0x110000)); // not a code point
}

}  // namespace
