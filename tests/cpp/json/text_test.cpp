/*
 * Tests the JSON text layer: parsing into Value, compact writing, number kinds and double
 * formatting, errors with line and column, the nesting limit, Object ordering, member filtering
 * and TextBuffer. parse_error turns a ParseError into its message, with "no error" on success, so
 * the tables compare exact text. Round trips run parse then write_compact and expect identical
 * bytes, so member order, number kinds and spelling, and raw non-ASCII bytes must all survive.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "json/number.hpp"
#include "json/text.hpp"

using namespace vhc::json;

namespace {

std::string parse_error(std::string_view text) {
  try {
    parse(text);
  } catch (const ParseError& e) {
    return e.what();
  }
  return "no error";
}

// Builds depth opening brackets then as many closing ones, so nested(2) is "[[]]", arrays nested
// depth levels deep.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

TEST(JsonText, RoundTripKeepsOrderKindsAndNulls) {
  const char* cases[] = {
      R"({"b":1,"a":[true,false,null],"c":{"z":-5,"y":0.5}})",
      R"([18446744073709551615,-9223372036854775808,0,1.0,-0.0,1e300,1.5e-7])",
      R"("")",
      R"([[],{},[{}]])",
      "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x7f\"",
  };
  // -0.0 and 1.0 must come back as written, so the parser keeps them as doubles rather than
  // folding them into integers.
  for (const char* text : cases) EXPECT_EQ(write_compact(parse(text)), text) << text;
}

// Non-negative integers up to the u64 maximum are u64, and negative ones down to the i64 minimum
// are i64. Anything past those bounds, with a fraction or exponent, or written -0 becomes a
// double.
TEST(JsonText, NumberKinds) {
  EXPECT_TRUE(parse("0").is_u64());
  EXPECT_TRUE(parse("18446744073709551615").is_u64());
  EXPECT_TRUE(parse("-1").is_i64());
  EXPECT_TRUE(parse("-9223372036854775808").is_i64());

  Value neg_zero = parse("-0");
  ASSERT_TRUE(neg_zero.is_double());
  EXPECT_TRUE(std::signbit(neg_zero.as_double()));

  Value big = parse("18446744073709551616");  // one past u64
  ASSERT_TRUE(big.is_double());
  EXPECT_EQ(big.as_double(), 18446744073709551616.0);
  EXPECT_TRUE(parse("-9223372036854775809").is_double());
  EXPECT_TRUE(parse("1.0").is_double());
  EXPECT_TRUE(parse("1e2").is_double());

  Value tiny = parse("-1e-400");  // below every double: a signed zero
  ASSERT_TRUE(tiny.is_double());
  EXPECT_EQ(tiny.as_double(), 0.0);
  EXPECT_TRUE(std::signbit(tiny.as_double()));
  // An underflowing exponent on a long fraction also rounds to zero instead of failing, unlike
  // 1e400 in the error table.
  EXPECT_EQ(parse("0.000000000000000000001e-400").as_double(), 0.0);
}

TEST(JsonText, RepeatedKeyKeepsLastValueAtFirstPlace) {
  // The later value replaces the earlier one, but the key stays where it first appeared.
  EXPECT_EQ(write_compact(parse(R"({"a":1,"b":2,"a":3})")), R"({"a":3,"b":2})");
}

TEST(JsonText, LargeObjectsFindEveryKey) {
  std::string text = "{";
  for (int i = 0; i < 200; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  // After 200 distinct keys, k7 repeats: the size stays 200, and k7 keeps position 7 with the new
  // value.
  text += ",\"k7\":\"again\"}";
  Value v = parse(text);
  ASSERT_EQ(v.as_object().size(), 200u);
  EXPECT_EQ(v.as_object().find("k7")->as_string(), "again");
  EXPECT_EQ(v.as_object().find("k199")->as_u64(), 199u);
  EXPECT_EQ(v.as_object().members()[7].first, "k7");
}

TEST(JsonText, StringEscapes) {
  EXPECT_EQ(parse(R"("\"\\\/\b\f\n\r\t")").as_string(), "\"\\/\b\f\n\r\t");
  EXPECT_EQ(parse(R"("\u00e9\ud83d\ude00")").as_string(), "\xc3\xa9\xf0\x9f\x98\x80");
  // The writer escapes only what it must; DEL and non-ASCII stay raw.
  EXPECT_EQ(write_compact(Value(std::string("q\"b\\\b\f\n\r\t\x01\x1f\x7f\xc3\xa9", 14))),
            "\"q\\\"b\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xc3\xa9\"");
  // The length constructor keeps the embedded NUL, which must be written as an escape.
  EXPECT_EQ(write_compact(Value(std::string("\0", 1))), "\"\\u0000\"");
}

TEST(JsonText, DoubleLayouts) {
  struct Case {
    // message is the spelling used inside error texts, with a signed exponent such as 1e+16; json
    // is the spelling written into documents, 1e16. Both switch to exponent form at 1e16 and below
    // 1e-5, and each json spelling must parse back to the same double.
    double x;
    const char* message;
    const char* json;
  } cases[] = {
      {0.0, "0.0", "0.0"},
      {-0.0, "-0.0", "-0.0"},
      {2.0, "2.0", "2.0"},
      {1.5, "1.5", "1.5"},
      {0.001234, "0.001234", "0.001234"},
      {1e-5, "0.00001", "0.00001"},
      {9.99e-6, "9.99e-6", "9.99e-6"},
      {1.5e-7, "1.5e-7", "1.5e-7"},
      {1e15, "1000000000000000.0", "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0", "9999999999999998.0"},
      {1e16, "1e+16", "1e16"},
      {1e20, "1e+20", "1e20"},
      {-1.234e33, "-1.234e+33", "-1.234e33"},
      {5e-324, "5e-324", "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308", "1.7976931348623157e308"},
      {0.1, "0.1", "0.1"},
      {123456.789, "123456.789", "123456.789"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_double_message(c.x), c.message);
    std::string json;
    append_double_json(json, c.x);
    EXPECT_EQ(json, c.json);
    EXPECT_EQ(parse(json).as_double(), c.x) << json;
  }
}

TEST(JsonText, ErrorsCarryLineAndColumn) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"\"ab", "EOF while parsing a string at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[x]", "expected value at line 1 column 2"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"01", "trailing characters at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"{\n  \"a\": [1,\n  2,,]}", "expected value at line 3 column 5"},
      {"[\"\xc3\xa9\xc3\xa9\", x]", "expected value at line 1 column 8"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
}

TEST(JsonText, NestingDepthIsBounded) {
  // A document may hold content of the full depth inside structure of its own.
  EXPECT_NO_THROW(parse(nested(kMaxDocumentDepth)));
  // One level more fails, and the column is depth + 1, the bracket that crosses the limit.
  EXPECT_EQ(parse_error(nested(kMaxDocumentDepth + 1)),
            "recursion limit exceeded at line 1 column " + std::to_string(kMaxDocumentDepth + 1));
  // Far deeper input fails the same way instead of exhausting the stack.
  EXPECT_NE(parse_error(std::string(1'000'000, '[')).find("recursion limit exceeded"), std::string::npos);
}

TEST(JsonValue, ObjectOrderRules) {
  Object o;
  o.insert_or_assign("a", 1);
  o.insert_or_assign("b", 2);
  o.insert_or_assign("c", 3);
  o.insert_or_assign("a", 4);  // keeps its place
  EXPECT_EQ(write_compact(Value(o)), R"({"a":4,"b":2,"c":3})");
  EXPECT_TRUE(o.swap_remove("a"));  // the last member fills the hole
  EXPECT_EQ(write_compact(Value(o)), R"({"c":3,"b":2})");
  EXPECT_FALSE(o.swap_remove("zz"));
}

TEST(JsonValue, DeepEqualIgnoresMemberOrderButNotNumberKinds) {
  // Objects compare as sets of members but arrays compare by position, and an unsigned 1 is never
  // equal to the double 1.0.
  EXPECT_EQ(parse(R"({"a":1,"b":[1,2]})"), parse(R"({"b":[1,2],"a":1})"));
  EXPECT_FALSE(parse("1") == parse("1.0"));
  EXPECT_FALSE(parse("[1,2]") == parse("[2,1]"));
  EXPECT_FALSE(parse(R"({"a":1})") == parse(R"({"a":1,"b":2})"));
}

// Plain text is scanned sixteen and eight bytes at a time: a character that
// needs attention must be found at every offset of a block and in the tail.
TEST(JsonText, SpecialCharactersAtEveryOffset) {
  const std::string specials[] = {"\"", "\\", "\n", std::string("\x01", 1), std::string("\0", 1), "\x7f",
                                  "\xc3\xa9", "\xe2\x9c\x93", "\xf0\x9f\x98\x80"};
  for (std::size_t len = 0; len < 40; ++len) {
    for (std::size_t at = 0; at <= len; ++at) {
      for (const std::string& special : specials) {
        std::string s(len, 'a');
        s.insert(at, special);
        const std::string text = write_compact(Value(s));
        Value back = parse(text);
        ASSERT_TRUE(back.is_string());
        ASSERT_EQ(back.as_string(), s) << text;
        // As a key too, and inside a typed writer's buffer.
        Object o;
        o.push_unique(s, Value(s));
        ASSERT_EQ(parse(write_compact(Value(o))).as_object().members()[0].first, s);
        TextWriter w;
        // write_quoted into a TextWriter's buffer must give exactly the bytes write_compact
        // produced for the same string.
        write_quoted(s, w.out);
        ASSERT_EQ(w.out.view(), text);
      }
    }
  }
}

TEST(JsonText, InvalidUtf8FoundAtEveryOffset) {
  for (std::size_t at = 0; at < 40; ++at) {
    std::string text = "\"" + std::string(40, 'a') + "\"";
    text[1 + at] = '\xff';
    // Byte 1 + at lies just after the opening quote, so the column is at + 2: at 0 reports column
    // 2.
    EXPECT_EQ(parse_error(text), "invalid unicode code point at line 1 column " + std::to_string(at + 2)) << at;
    text[1 + at] = '\x1f';
    EXPECT_EQ(parse_error(text), "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                                     std::to_string(at + 2));
  }
}

TEST(JsonText, MemberFilterKeepsTheOrderItsRemovalsLeave) {
  static constexpr std::string_view identity[] = {"id", "kind"};
  static constexpr std::string_view dropped[] = {"secret", "size"};
  const MemberFilter f{identity, dropped};
  // Dropped keys go only from objects holding every identity key, and each removal swaps the last
  // member in. Removing secret moves b to the front, then size is last and simply goes. The second
  // object lacks kind and keeps secret, and the object nested under x is filtered as well.
  const char* cases[][2] = {
      {R"({"secret":1,"id":2,"a":3,"kind":4,"size":5,"b":6})", R"({"b":6,"id":2,"a":3,"kind":4})"},
      {R"([{"id":1,"kind":2,"secret":3},{"id":1,"secret":3}])", R"([{"id":1,"kind":2},{"id":1,"secret":3}])"},
      {R"({"x":{"kind":0,"size":1,"id":2}})", R"({"x":{"kind":0,"id":2}})"},
  };
  for (auto& [in, out] : cases) {
    Value v = parse(in);
    TextWriter w{.filter = &f};
    // The writer's filter and apply on the value must yield the same text.
    write_compact(v, w);
    EXPECT_EQ(w.out.view(), out) << in;
    f.apply(v);
    EXPECT_EQ(write_compact(v), out) << in;
  }
}

TEST(JsonText, TextBufferGrowsAndReleases) {
  TextBuffer b;
  std::string expected;
  // 5000 appends force repeated growth before the checks below.
  for (int i = 0; i < 5000; ++i) {
    b.append(std::to_string(i));
    b.push_back(',');
    expected += std::to_string(i) + ",";
  }
  b.append(3, 'x');
  expected += "xxx";
  EXPECT_EQ(b.view(), expected);
  // clear empties the buffer but keeps its capacity, while release frees it; the buffer still
  // accepts appends afterwards.
  b.clear();
  EXPECT_EQ(b.size(), 0u);
  EXPECT_GE(b.capacity(), expected.size());
  b.release();
  EXPECT_EQ(b.capacity(), 0u);
  b.append("ok");
  EXPECT_EQ(b.view(), "ok");
}
