/*
 * Table-driven tests of parse_timestamp and format_timestamp. Each case gives an input text and
 * either the stored seconds and nanoseconds plus the expected written text, or the exact error
 * message, which parse_timestamp reports through an out parameter. A leap second is stored as the
 * preceding second with nanoseconds raised by one billion. Every accepted value must be written
 * identically, apart from the suffix, whether "+00:00" or "Z" is passed.
 */
#include "model/timestamp.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using vhc::model::format_timestamp;
using vhc::model::parse_timestamp;
using vhc::model::Timestamp;

constexpr std::int64_t kNoon = 1714564800;  // 2024-05-01T12:00:00Z
// Nanosecond values at or above this mark a leap second. For example, 23:59:60.25 is stored as
// 23:59:59 with 1'250'000'000 ns.
constexpr std::uint32_t kLeap = 1'000'000'000;

struct Written {
  Timestamp stored;
  std::string iso;  // both written forms: this text with "+00:00" and with "Z"
};

struct Case {
  std::string text;
  std::optional<Written> read;  // absent when the text is refused
  std::string error;
};

// ok builds an accepted case, and bad builds a refused one with its message.
Case ok(std::string text, std::int64_t secs, std::uint32_t ns, std::string iso) {
  return {std::move(text), Written{{secs, ns}, std::move(iso)}, ""};
}
Case bad(std::string text, std::string error) { return {std::move(text), std::nullopt, std::move(error)}; }

const std::string kOutOfRange = "input is out of range";
const std::string kImpossible = "no possible date and time matching input";
const std::string kInvalid = "input contains invalid characters";
const std::string kPremature = "premature end of input";
const std::string kTrailing = "trailing input";

// Offsets are subtracted to reach UTC: 14:00+02:00 gives 12:00, and 00:30+01:00 on 0000-01-01
// gives 23:30 on the last day of year -1, written as "-0001". Years outside 0..9999 are written
// with a sign. At the year limit, 23:00 minus -00:59 stays in range at 23:59, while -00:01 applied
// to 23:59:59 passes into year 1000000 and is refused. Field ranges are checked as fields are
// read, but an impossible day only once the input is complete, so 2024-02-30 without a zone
// reports a premature end.
const Case kCases[] = {
    // spellings of one instant
    ok("2024-05-01T12:00:00Z", kNoon, 0, "2024-05-01T12:00:00"),
    ok("2024-05-01t12:00:00z", kNoon, 0, "2024-05-01T12:00:00"),
    ok("2024-05-01 12:00:00 UTC", kNoon, 0, "2024-05-01T12:00:00"),
    ok("2024-05-01T12:00:00uTc  \t", kNoon, 0, "2024-05-01T12:00:00"),
    ok("2024-05-01T14:00:00+0200", kNoon, 0, "2024-05-01T12:00:00"),
    ok("2024-05-01T14:00:00+02:00", kNoon, 0, "2024-05-01T12:00:00"),
    ok("2024-05-01T14:00:00 +02  00", kNoon, 0, "2024-05-01T12:00:00"),
    ok("2024-05-01T10:30:00\u221201:30", kNoon, 0, "2024-05-01T12:00:00"),
    ok("2024-05-01T10:30:00-01:30", kNoon, 0, "2024-05-01T12:00:00"),
    ok("2024 -05\u3000-01T12 :00\t:00-00:00", kNoon, 0, "2024-05-01T12:00:00"),
    // fractions: 3, 6 or 9 digits written; more than 9 read and dropped
    ok("2024-05-01T12:00:00.5Z", kNoon, 500'000'000, "2024-05-01T12:00:00.500"),
    ok("2024-05-01T12:00:00.000001Z", kNoon, 1'000, "2024-05-01T12:00:00.000001"),
    ok("2024-05-01T12:00:00.0000015Z", kNoon, 1'500, "2024-05-01T12:00:00.000001500"),
    ok("2024-05-01T12:00:00.123456789999Z", kNoon, 123'456'789, "2024-05-01T12:00:00.123456789"),
    ok("2024-05-01T12:00:00.000000000Z", kNoon, 0, "2024-05-01T12:00:00"),
    ok("1969-12-31T23:59:59.999999999Z", -1, 999'999'999, "1969-12-31T23:59:59.999999999"),
    // leap seconds, also through an offset and at any minute
    ok("2016-12-31T23:59:60Z", 1483228799, kLeap, "2016-12-31T23:59:60"),
    ok("2016-12-31T23:59:60.25Z", 1483228799, kLeap + 250'000'000, "2016-12-31T23:59:60.250"),
    ok("2017-01-01T00:59:60+01:00", 1483228799, kLeap, "2016-12-31T23:59:60"),
    ok("2024-05-01T12:00:60Z", kNoon + 59, kLeap, "2024-05-01T12:00:60"),
    // leap days; years that leave 0..9999 once converted to UTC
    ok("2000-02-29T00:00:00Z", 951782400, 0, "2000-02-29T00:00:00"),
    ok("0000-01-01T00:30:00+01:00", -62167221000, 0, "-0001-12-31T23:30:00"),
    ok("9999-12-31T23:30:00-01:00", 253402302600, 0, "+10000-01-01T00:30:00"),
    // the widest years, and an offset that would carry them one further
    ok("+999999-12-31T23:59:59.5Z", 31494784780799, 500'000'000, "+999999-12-31T23:59:59.500"),
    ok("+999999-12-31T23:59:60Z", 31494784780799, kLeap, "+999999-12-31T23:59:60"),
    ok("-999999-01-01T00:00:00Z", -31619087596800, 0, "-999999-01-01T00:00:00"),
    ok("+999999-12-31T23:00:00-00:59", 31494784780740, 0, "+999999-12-31T23:59:00"),
    bad("+999999-12-31T23:59:59-23:59", kOutOfRange),
    bad("+999999-12-31T23:59:59-00:01", kOutOfRange),
    bad("-999999-01-01T00:00:00+00:01", kOutOfRange),
    // refused
    bad("", kPremature),
    bad("2025-01-02", kPremature),
    bad("2024-05-01T12:00:00", kPremature),
    bad("2024-05-01T12:00:00  ", kPremature),
    bad("2024-05-01T12:00:00.", kPremature),
    bad("2024-05-01T12:00:00+02", kPremature),
    bad("2024-05-01T12:00:00+02:", kPremature),
    bad("2024-05-01T12:00:00UT", kPremature),
    bad("2024-05-01T12:00:00Zx", kTrailing),
    bad("2024-05-01T12:00:00Z  x", kTrailing),
    bad("2024-05-01T12:00:00+02:00:00", kTrailing),
    bad(" 2024-05-01T12:00:00Z", kInvalid),
    bad("+2024-05-01T12:00:00Z", kInvalid),
    bad("2024/05/01T12:00:00Z", kInvalid),
    bad("2024-5-01T12:00:00Z", kInvalid),
    bad("2024-05-01X12:00:00Z", kInvalid),
    bad("2024-05-01  12:00:00Z", kInvalid),
    bad("2024-05-01T12:00:00.Z", kInvalid),
    bad("2024-05-01T12:00:00 GMT", kInvalid),
    bad("2024-05-01T12:00:00UTx", kInvalid),
    bad("2024-05-01T12:00:00+2:00", kInvalid),
    bad("2024-05-01T12:00:00\u2013" "02:00", kInvalid),
    bad("2024-13-01T00:00:00Z", kOutOfRange),
    bad("2024-00-01T00:00:00Z", kOutOfRange),
    bad("2024-05-32T00:00:00Z", kOutOfRange),
    bad("2024-05-00T00:00:00Z", kOutOfRange),
    bad("2024-05-01T24:00:00Z", kOutOfRange),
    bad("2024-05-01T12:60:00Z", kOutOfRange),
    bad("2024-05-01T12:00:61Z", kOutOfRange),
    bad("2024-05-01T12:00:00+24:00", kOutOfRange),
    bad("2024-05-01T12:00:00+01:60", kOutOfRange),
    bad("2024-13-01", kOutOfRange),
    bad("2023-02-29T00:00:00Z", kImpossible),
    bad("1900-02-29T00:00:00Z", kImpossible),
    bad("2024-02-30T00:00:00Z", kImpossible),
    bad("2024-04-31T00:00:00Z", kImpossible),
    bad("2024-02-30T00:00:00", kPremature),
    bad("2024-02-30T00:00:00Zx", kTrailing),
};

TEST(Timestamps, ParseStoreAndWrite) {
  for (const Case& c : kCases) {
    // t starts non-zero so that a successful parse which leaves a field unwritten fails the
    // comparison.
    Timestamp t{7, 7};
    std::string error;
    const bool parsed = parse_timestamp(c.text, t, error);
    if (!c.read) {
      EXPECT_FALSE(parsed) << c.text;
      EXPECT_EQ(error, c.error) << c.text;
      continue;
    }
    ASSERT_TRUE(parsed) << c.text << ": " << error;
    EXPECT_EQ(t, c.read->stored) << c.text << " read as " << t.secs << "/" << t.ns;
    EXPECT_EQ(format_timestamp(t, "+00:00"), c.read->iso + "+00:00") << c.text;
    EXPECT_EQ(format_timestamp(t, "Z"), c.read->iso + "Z") << c.text;
  }
}

// -62167219201 is one second before year 0 and 253402300800 is the first second of year 10000.
// With INT64 extremes and a leap nanosecond count, only the tail is checked: the write must not
// overflow and must still show :60 with nine fraction digits.
TEST(Timestamps, WritesExtremeInstantsWithoutOverflow) {
  EXPECT_EQ(format_timestamp({-62167219201, 0}, "Z"), "-0001-12-31T23:59:59Z");
  EXPECT_EQ(format_timestamp({253402300800, 0}, "Z"), "+10000-01-01T00:00:00Z");
  for (const std::int64_t secs : {INT64_MIN, INT64_MAX}) {
    const std::string text = format_timestamp({secs, 1'999'999'999}, "Z");
    EXPECT_EQ(text.substr(text.size() - 14), ":60.999999999Z") << text;
  }
}

// The current time, written with "+00:00" and parsed back, must give the same seconds and
// nanoseconds. The seconds floor only checks that now_utc returns a plausible present time.
TEST(Timestamps, WrittenFormReadsBack) {
  const Timestamp now = vhc::model::now_utc();
  EXPECT_GT(now.secs, 1'700'000'000);
  EXPECT_LT(now.ns, kLeap);
  Timestamp back;
  std::string error;
  ASSERT_TRUE(parse_timestamp(format_timestamp(now, "+00:00"), back, error)) << error;
  EXPECT_EQ(back, now);
}

}  // namespace
