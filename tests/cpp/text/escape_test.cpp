#include "text/escape.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* input;
  const char* expected;  // without the surrounding quotes
};

const Case kCases[] = {
    {"", ""},
    {"plain ASCII, with 'apostrophes' ~!", "plain ASCII, with 'apostrophes' ~!"},
    {"a\"b\\c", "a\\\"b\\\\c"},
    {"\t\n\r", "\\t\\n\\r"},
    {"\x1b[0m\x7f\x01\x1f", "\\u{1b}[0m\\u{7f}\\u{1}\\u{1f}"},
    // format characters, separators and non-breaking spaces
    {"\u00a0|\u00ad|\u200b|\u200d|\u2028|\u2029|\ufeff|\u3000|\u0600", "\\u{a0}|\\u{ad}|\\u{200b}|\\u{200d}|\\u{2028}|\\u{2029}|\\u{feff}|\\u{3000}|\\u{600}"},
    // Grapheme_Extend marks, also after a letter and also when spacing (U+09BE)
    {"e\u0301 \u00e9", "e\\u{301} \u00e9"},
    {"\u09be \u0903", "\\u{9be} \u0903"},
    {"\u2764\ufe0f\u200d\U0001f525", "\u2764\\u{fe0f}\\u{200d}\U0001f525"},
    // an emoji modifier extends a cluster but is printable
    {"\U0001f44d\U0001f3fd \U0001f600", "\U0001f44d\U0001f3fd \U0001f600"},
    // private use, unassigned and noncharacters
    {"\ue000 \U000f0000 \u0378 \u1c8b \U0010ffff \ufffe", "\\u{e000} \\u{f0000} \\u{378} \\u{1c8b} \\u{10ffff} \\u{fffe}"},
    // first assigned in Unicode 16 (U+1C89) and 17 (U+20C1, U+10940, U+1E6C0); a Unicode 17 mark
    {"\u1c89\u20c1\U00010940\U0001e6c0\U0001e6e3", "\u1c89\u20c1\U00010940\U0001e6c0\\u{1e6e3}"},
    // broken UTF-8 never escapes the contract silently: each stray byte shows as U+FFFD
    {"a\xff\xc3(\xed\xa0\x80", "a\ufffd\ufffd(\ufffd\ufffd\ufffd"},
};

TEST(Quoted, EscapesByTheRules) {
  for (const Case& c : kCases) {
    EXPECT_EQ(vhc::text::quoted(c.input), std::string("\"") + c.expected + "\"") << c.input;
  }
}

TEST(Quoted, EscapesNulAndAppends) {
  std::string out = "x=";
  vhc::text::append_quoted(out, std::string_view("a\0b", 3));
  EXPECT_EQ(out, "x=\"a\\0b\"");
}

}  // namespace
