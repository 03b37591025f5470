#include "text/graphemes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vhc::text::grapheme_prefix_bytes;
using vhc::text::truncate_graphemes;

// Each case is a text already split into its extended grapheme clusters.
const std::vector<std::vector<std::string>> kSegmented = {
    {},
    {"a", "b", "c"},
    {"e\u0301\u0302", "x"},                               // combining marks (GB9)
    {"\r\n", "\n", "\r", "\r", "a"},                      // CR LF (GB3) and nothing else (GB4, GB5)
    {"a", "\n", "\u0301"},                                // a control ends a cluster even before a mark
    {"\U0001f1eb\U0001f1f7", "\U0001f1e9\U0001f1ea", "\U0001f1fa"},  // regional indicators pair up (GB12, GB13)
    {"a", "\U0001f1eb\U0001f1f7", "\U0001f1e9"},
    {"\U0001f468\u200d\U0001f469\u200d\U0001f467", "!"},  // ZWJ sequence (GB11)
    {"\u2764\ufe0f\u200d\U0001f525"},                     // pictograph, Extend, ZWJ, pictograph
    {"\U0001f44d\U0001f3fd", "\U0001f44d"},               // emoji modifier
    {"a\u200d", "\U0001f600"},                            // ZWJ without a pictograph before it
    {"\u0915\u094d\u0937\u093f", "a"},                    // a Devanagari conjunct (GB9c) with its vowel sign
    {"\u0915\u093c\u094d\u200d\u0937"},                   // nukta and ZWJ inside the conjunct
    {"\u0915", "\u0937"},                                 // two consonants without a linker
    {"a\u094d", "\u0937"},                                // a linker not after a consonant
    {"\u0915\u0903", "a"},                                // spacing mark (GB9a)
    {"\u0600" "1", "2"},                                  // prepend (GB9b)
    {"\u0600", "\n"},                                     // but not before a control
    {"\u1112\u1161\u11ab", "\uac00\u11a8", "\ud55c", "\uad6d"},  // Hangul L V T, LV T, LVT syllables (GB6-GB8)
    {"\u1100\u1100\uac00\u11a8\u0301", "\u11a8"},         // L L LV T and a mark; then a lone T
};

TEST(Graphemes, FindsEveryClusterBoundary) {
  for (const auto& clusters : kSegmented) {
    std::string text;
    for (const auto& c : clusters) text += c;
    std::size_t end = 0;
    for (std::size_t n = 1; n <= clusters.size(); ++n) {
      end += clusters[n - 1].size();
      EXPECT_EQ(grapheme_prefix_bytes(text, n), end) << "cluster " << n << " of " << text;
    }
    EXPECT_EQ(grapheme_prefix_bytes(text, clusters.size() + 1), text.size()) << text;
    EXPECT_EQ(grapheme_prefix_bytes(text, 0), 0u) << text;
  }
}

TEST(Graphemes, TruncatesByClustersAndMarksACut) {
  struct Case {
    std::string text;
    std::size_t n;
    std::string expected;
  };
  std::string marked50;
  for (int i = 0; i < 50; ++i) marked50 += "e\u0301";
  const std::string letters51(51, 'x');
  const Case cases[] = {
      {"", 3, ""},
      {"", 0, ""},
      {"abc", 0, "..."},
      {"abc", 3, "abc"},
      {"abc", 100, "abc"},
      {"abcd", 3, "abc..."},
      {letters51, 50, std::string(50, 'x') + "..."},
      {letters51, 51, letters51},
      {marked50, 50, marked50},
      {marked50 + "z", 50, marked50 + "..."},
      {"\U0001f1eb\U0001f1f7\U0001f1e9\U0001f1ea", 1, "\U0001f1eb\U0001f1f7..."},
      {"a\r\nb", 2, "a\r\n..."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(truncate_graphemes(c.text, c.n), c.expected) << c.text << " n=" << c.n;
  }
}

}  // namespace
