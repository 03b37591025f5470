/*
 * Parsed JSON values compare equal when object members differ only in order. They compare unequal
 * when keys, value kinds, numbers or array order differ. A second test builds 5000-member objects
 * in opposite insertion orders, checking the same rule at that size and that a change to the very
 * last member is still noticed.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/text.hpp"
#include "json/value.hpp"

using namespace vhc::json;

TEST(JsonValue, EqualityIgnoresMemberOrderButNotKindsOrValues) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {R"({"a":1,"b":[1,2]})", R"({"a":1,"b":[1,2]})", true},
      {R"({"a":1,"b":[1,2]})", R"({"b":[1,2],"a":1})", true},
      {R"({"a":1,"b":2,"c":3})", R"({"a":1,"c":3,"b":2})", true},
      {R"({"a":1,"b":2})", R"({"a":1,"c":2})", false},
      {R"({"a":1,"b":2})", R"({"b":2,"a":1.0})", false},
      {R"({"a":{"x":null}})", R"({"a":{"x":false}})", false},
      {R"({"a":1})", R"({"a":1,"b":2})", false},
      {R"([1,2])", R"([2,1])", false},
  };
  // Both texts are parsed and compared for each pair, and the pair is printed on failure. The 1
  // versus 1.0 case shows an integer and a float holding the same number are treated as unequal.
  for (const Case& c : cases) EXPECT_EQ(parse(c.a) == parse(c.b), c.equal) << c.a << " vs " << c.b;
}

// Large objects compare through an index: reordered copies are equal, and a
// difference in the last member is still seen.
TEST(JsonValue, LargeObjectsCompareAsSets) {
  Object forward, backward, changed;
  const int n = 5000;
  for (int i = 0; i < n; ++i) forward.push_unique("k" + std::to_string(i), Value(i));
  for (int i = n - 1; i >= 0; --i) backward.push_unique("k" + std::to_string(i), Value(i));
  changed = forward;
  // Only the last key, k4999, gets a new value of -1, so the one difference sits at the end of the
  // member list.
  changed.insert_or_assign("k" + std::to_string(n - 1), Value(-1));
  const Value f(forward), b(backward), c(changed);
  EXPECT_TRUE(f == Value(Object(forward)));
  EXPECT_TRUE(f == b);
  EXPECT_FALSE(f == c);
  EXPECT_FALSE(b == c);
}
