/*
 * Tests the env-file reader parse_dotenv and the writer helpers that quote values and refuse bad
 * names or values. The reader hands each entry to a callback in file order and resolves ${NAME}
 * through a lookup callback. The writer's output is fed back through the reader to prove it reads
 * back as exactly the value written.
 */
#include "config/dotenv.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "config/env_error.hpp"

namespace vhc::config {
namespace {

using namespace std::string_view_literals;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Collects entries in order; lookups are answered from env, and unknown names give nullopt.
Entries parse(std::string_view content, std::map<std::string, std::string> env = {}) {
  Entries out;
  parse_dotenv(
      content, [&](std::string k, std::string v) { out.emplace_back(std::move(k), std::move(v)); },
      [&](const std::string& name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
      });
  return out;
}

// Every parse failure must be a Dotenv-kind EnvError; "no error" marks a parse that succeeded.
std::string parse_error(std::string_view content) {
  try {
    parse(content);
  } catch (const EnvError& e) {
    EXPECT_EQ(e.kind(), EnvError::Kind::Dotenv);
    return e.text();  // what() would stop at a NUL
  }
  return "no error";
}

// BOM and CRLF are dropped; comment and blank lines are skipped; "export " is a prefix but
// "export" alone is a key; unquoted values are trimmed, and "#" starts a comment only after a
// blank or at the value's start; unquoted and single-quoted text is literal; double quotes take
// escapes, keep unknown ones such as \q, and replace ${X} with "x" and unknown ${Y} with nothing;
// quoted values may span lines, with CRLF inside becoming LF.
TEST(Dotenv, Reads) {
  struct Case { std::string_view content; Entries entries; } cases[] = {
      {"A=1\nB=2", {{"A", "1"}, {"B", "2"}}},
      {"\xef\xbb\xbf" "A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},
      {"# c\n\n   \n  #A=1\nA=x", {{"A", "x"}}},
      {"export A=1\nexport   B = 2 ", {{"A", "1"}, {"B", "2"}}},
      {"export=1\nexport = 2", {{"export", "1"}, {"export", "2"}}},
      {"A =  a b  # note\nB=#x\nC=a#b\nD=", {{"A", "a b"}, {"B", ""}, {"C", "a#b"}, {"D", ""}}},
      {"A=C:\\dir\\$x it's \"q\"", {{"A", "C:\\dir\\$x it's \"q\""}}},
      {"A=' a # \\n ${X} '  # c", {{"A", " a # \\n ${X} "}}},
      {"A=\"\\\\ \\\" \\$ \\' \\n\\r\\t \\q ${X}${Y}\"", {{"A", "\\ \" $ ' \n\r\t \\q x"}}},
      {"A=\"line1\nline2\"\nB='x\r\ny'", {{"A", "line1\nline2"}, {"B", "x\ny"}}},
      {"k.e-y:\xc3\xa9=\xc3\xa9", {{"k.e-y:\xc3\xa9", "\xc3\xa9"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.content, {{"X", "x"}}), c.entries) << c.content;
}

// An unterminated quote reports only its first line, and the index is where parsing stopped within
// the reported text.
TEST(Dotenv, ErrorTextNamesLineAndIndex) {
  struct Case { std::string_view content; std::string_view error; } cases[] = {
      {"A=1\nB 2\nC=3", "Error parsing line: 'B 2', error at line index: 2"},
      {"=1", "Error parsing line: '=1', error at line index: 0"},
      {"  export ", "Error parsing line: '  export ', error at line index: 9"},
      {"A=\"x\" y", "Error parsing line: 'A=\"x\" y', error at line index: 6"},
      {"A=\"open\nstill open", "Error parsing line: 'A=\"open', error at line index: 7"},
      {"A=\"${B\"", "Error parsing line: 'A=\"${B\"', error at line index: 6"},
      {"A=\"${}\"", "Error parsing line: 'A=\"${}\"', error at line index: 5"},
      {"A=a\0b"sv, "Error parsing line: 'A=a\0b', error at line index: 3"sv},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.content), c.error) << c.content;
}

// parse_dotenv hands over entries as it goes, so A and B reach the callback before the throw and C
// never does.
TEST(Dotenv, EntriesBeforeAMalformedLineAreHandedOver) {
  Entries seen;
  EXPECT_THROW(parse_dotenv("A=1\nB=2\nbad\nC=3",
                            [&](std::string k, std::string v) { seen.emplace_back(k, v); },
                            [](const std::string&) { return std::nullopt; }),
               EnvError);
  EXPECT_EQ(seen, (Entries{{"A", "1"}, {"B", "2"}}));
}

TEST(DotenvWriter, QuotesOnlyWhatWouldNotReadBack) {
  EXPECT_EQ(dotenv_value_text("plain value"), "plain value");
  EXPECT_EQ(dotenv_value_text(""), "");
  EXPECT_EQ(dotenv_value_text(" x"), "\" x\"");
  EXPECT_EQ(dotenv_value_text("x\xc2\xa0"), "\"x\xc2\xa0\"");
  EXPECT_EQ(dotenv_value_text("a\"b\\c$d"), "\"a\\\"b\\\\c\\$d\"");
}

// The writer's output must read back as exactly the value, for every value it
// accepts: random strings over the characters that matter to the reader.
TEST(DotenvWriter, RoundTripsRandomValues) {
  const std::vector<std::string> pieces = {
      " ", "\t", "#", "\"", "'", "$", "{", "}", "${X}", "\\", "\\n", "=", "a", "Z", "0",
      "\xc3\xa9", "\xc2\xa0", "\xe2\x80\x83", "\x01", "\x7f", "export ", "\xef\xbb\xbf"};
  // A fixed seed makes failures repeat; each value has up to seven pieces, and X is defined so any
  // unescaped ${X} would change the value.
  std::mt19937 random(12345);
  for (int round = 0; round < 20000; ++round) {
    std::string value;
    const int n = static_cast<int>(random() % 8);
    for (int i = 0; i < n; ++i) value += pieces[random() % pieces.size()];
    // Every generated value, including ones with bytes 1 and 127, must be accepted before it is
    // written.
    ASSERT_FALSE(env_update_refusal("KEY", value));
    const std::string line = "KEY=" + dotenv_value_text(value);
    const auto entries = parse(line, {{"X", "substituted"}});
    ASSERT_EQ(entries, (Entries{{"KEY", value}})) << line;
  }
}

TEST(DotenvWriter, Refusals) {
  // Names are refused when empty, holding "=" or any blank (ASCII or not), starting with "#", or
  // holding a control character; "#" later in a name and a bare "export" are accepted.
  for (std::string_view name : {"", "A=B", "A B", "A\tB", "#A", "A\x01", "A\xc2\x85", "A\xe2\x80\x83"}) {
    EXPECT_TRUE(env_name_refusal(name)) << name;
  }
  for (std::string_view name : {"A", "a.b-c", "A#B", "\xc3\xa9", "export"}) {
    EXPECT_FALSE(env_update_refusal(name, "v")) << name;
    // An accepted name is read back as written.
    EXPECT_EQ(parse(std::string(name) + "=v"), (Entries{{std::string(name), "v"}}));
  }
  // Values are refused only for NUL, CR or LF.
  for (std::string_view value : {std::string_view("a\0b", 3), std::string_view("a\rb"), std::string_view("a\nb")}) {
    EXPECT_TRUE(env_update_refusal("A", value));
  }
  EXPECT_EQ(*env_update_refusal("A", "1\n"),
            "Invalid env file value for key \"A\": a value must not hold NUL, CR or LF");
  EXPECT_EQ(*env_name_refusal("A B"),
            "Invalid env file key \"A B\": a key must not be empty, begin with \"#\" or hold \"=\", "
            "white space or a control character");
}

}  // namespace
}  // namespace vhc::config
