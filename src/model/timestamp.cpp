/*
 * Converts between Timestamp, a signed second count from 1970-01-01 UTC plus nanoseconds, and RFC
 * 3339 text. The writer floors seconds into days and time of day, turns days into a proleptic
 * Gregorian date and prints the shortest exact fraction. Nanoseconds from one to two seconds mark
 * a leap second, which is printed as :60. TimestampReader parses a lenient grammar field by field,
 * then checks the month length, applies the offset and checks the range kEarliest..kLatest.
 */
#include "model/timestamp.hpp"

#include <time.h>

#include <charconv>

#include "text/fault.hpp"
#include "text/unicode.hpp"

namespace vhc::model {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;

// Proleptic Gregorian calendar with floor division, exact for every year an
// int64 second count can reach.
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Counts January and February as months 13 and 14 of the previous year, so a leap day falls at
  // the end of the shifted year.
  y -= m <= 2;
  // Floor division by 400: y = -1 gives era -1 rather than 0, which keeps yoe within 0..399 (here
  // 399).
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the shifted year that starts on March 1: March 1 gives (153*0+2)/5 + 0 = 0, and January
  // 1 gives (153*10+2)/5 = 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in one 400-year era (400*365 plus 97 leap days); the last
  // constant makes 1970-01-01 day 0, as the static_assert below checks.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month, day;
};

constexpr Civil civil_from_days(std::int64_t z) {
  z += 719468;
  // The same floor division as in days_from_civil, applied to eras of 146097 days.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Year of era from day of era, undoing the leap days of the 4-, 100- and 400-year rules;
  // doe/146096 matters only on the era's last day.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // Months 1 and 2 belong to the next civil year, because the shifted year began in March.
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

constexpr unsigned days_in_month(std::int64_t y, unsigned m) {
  if (m != 2) return m == 4 || m == 6 || m == 9 || m == 11 ? 30 : 31;
  const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
  return leap ? 29 : 28;
}

// The instants a timestamp may hold: the years whose written form the reader
// takes back, at most six digits after the sign.  An offset can carry a text
// in year 999999 into year 1000000; such a text is out of range.
constexpr std::int64_t kEarliest = days_from_civil(-999999, 1, 1) * kSecondsPerDay;
// The last second of 999999-12-31.
constexpr std::int64_t kLatest = days_from_civil(1000000, 1, 1) * kSecondsPerDay - 1;

static_assert(days_from_civil(1970, 1, 1) == 0);
static_assert(days_from_civil(2000, 3, 1) == 11017);
static_assert(civil_from_days(-719529).year == -1);

// Writes value in decimal, zero-padded to at least `width` digits.
template <class Out>
void append_padded(Out& out, std::uint64_t value, int width) {
  // 24 chars hold the at most 20 decimal digits of a uint64.
  char digits[24];
  const auto len = static_cast<int>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  // Pads only when the number is shorter: 7 at width 3 gives "007", while 12345 at width 4 stays
  // "12345".
  out.append(width > len ? width - len : 0, '0');
  out.append(digits, len);
}

template <class Out>
void append_two(Out& out, char separator, unsigned value) {
  // value must be below 100; callers pass a month, day, hour, minute or second.
  out.push_back(separator);
  out.push_back(static_cast<char>('0' + value / 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

// Reads CLOCK_REALTIME, so the result follows adjustments to the system clock.
Timestamp now_utc() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return {static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec)};
}

namespace {

template <class Out>
void write_timestamp(Out& out, Timestamp t, std::string_view suffix) {
  // ns from 1e9 up to 2e9 encodes a leap second; anything larger cannot be written.
  if (t.ns >= 2 * kNanosPerSecond) throw Fault("timestamp nanoseconds out of range");
  const bool leap = t.ns >= kNanosPerSecond;
  const std::uint32_t fraction = leap ? t.ns - kNanosPerSecond : t.ns;
  // Division truncates toward zero, so negative counts are floored by hand: secs = -1 gives days 0
  // and of_day -1, adjusted to day -1 and 86399, which is 1969-12-31T23:59:59.
  std::int64_t days = t.secs / kSecondsPerDay;
  std::int64_t of_day = t.secs % kSecondsPerDay;
  if (of_day < 0) of_day += kSecondsPerDay, --days;
  const Civil date = civil_from_days(days);
  const auto of_day_u = static_cast<unsigned>(of_day);

  // Years 0..9999 get four bare digits; other years get a sign and at least four digits, so year
  // -1 is written "-0001" and year 10000 "+10000".
  if (date.year >= 0 && date.year <= 9999) {
    append_padded(out, static_cast<std::uint64_t>(date.year), 4);
  } else {
    out.push_back(date.year < 0 ? '-' : '+');
    // Negating in unsigned arithmetic stays defined for every int64 year.
    append_padded(out, date.year < 0 ? 0 - static_cast<std::uint64_t>(date.year) : static_cast<std::uint64_t>(date.year), 4);
  }
  append_two(out, '-', date.month);
  append_two(out, '-', date.day);
  append_two(out, 'T', of_day_u / 3600);
  append_two(out, ':', of_day_u / 60 % 60);
  // A leap second keeps the hour and minute of its :59 second and prints 60.
  append_two(out, ':', leap ? 60 : of_day_u % 60);
  if (fraction != 0) {
    out.push_back('.');
    // The shortest exact width of 3, 6 or 9 digits: 500000000 ns gives ".500", 1000 gives
    // ".000001" and 1500 gives ".000001500".
    if (fraction % 1'000'000 == 0) {
      append_padded(out, fraction / 1'000'000, 3);
    } else if (fraction % 1'000 == 0) {
      append_padded(out, fraction / 1'000, 6);
    } else {
      append_padded(out, fraction, 9);
    }
  }
  // The suffix, such as "Z", is appended as given; no offset is applied to the time.
  out.append(suffix.data(), suffix.size());
}

}  // namespace

std::string format_timestamp(Timestamp t, std::string_view suffix) {
  std::string out;
  out.reserve(40);
  write_timestamp(out, t, suffix);
  return out;
}

void append_timestamp(json::TextBuffer& out, Timestamp t, std::string_view suffix) { write_timestamp(out, t, suffix); }

namespace {

// The lenient RFC 3339 grammar, read left to right; the first fault ends the
// read with its text.
class TimestampReader {
 public:
  explicit TimestampReader(std::string_view text) : s_(text) {}

  bool read(Timestamp& out, std::string& error) {
    if (!read_fields()) {
      error = error_;
      return false;
    }
    // While reading, the day was checked only against 1..31; the month length, leap years
    // included, is checked here, so 2023-02-29 fails.
    if (day_ > days_in_month(year_, month_)) {
      error = "no possible date and time matching input";
      return false;
    }
    // A :60 second counts as :59 here and adds a whole second to ns below, which matches what the
    // writer emits for a leap second.
    const std::int64_t local = days_from_civil(year_, month_, day_) * kSecondsPerDay + hour_ * 3600 +
                               minute_ * 60 + (second_ == 60 ? 59 : second_);
    // A positive offset means local time is ahead of UTC, so 10:00+02:00 becomes 08:00 UTC.
    const std::int64_t utc = local - offset_;
    // The range check comes after the offset, so -999999-01-01T00:00:00+01:00 falls an hour before
    // kEarliest and is rejected.
    if (utc < kEarliest || utc > kLatest) {
      error = "input is out of range";
      return false;
    }
    out.secs = utc;
    out.ns = nanos_ + (second_ == 60 ? kNanosPerSecond : 0);
    return true;
  }

 private:
  bool read_fields() {
    // Each step advances i_ and sets error_ when it fails; && stops at the first failure, so
    // error_ names that step.
    if (!(year() && separator('-') && number(2, 1, 12, month_) && separator('-') &&
          number(2, 1, 31, day_) && date_time_separator() && number(2, 0, 23, hour_) && separator(':') &&
          number(2, 0, 59, minute_) && separator(':') && number(2, 0, 60, second_) && fraction())) {
      return false;
    }
    // White space may stand before and after the offset; any other text left over is an error.
    skip_white_space();
    if (!offset()) return false;
    skip_white_space();
    return at_end() || fail("trailing input");
  }

  bool at_end() const { return i_ == s_.size(); }

  // Returns false so it can end an && or || chain.
  bool fail(const char* text) {
    error_ = text;
    return false;
  }
  // Tells running out of text apart from a wrong character at i_.
  bool unexpected() { return fail(at_end() ? "premature end of input" : "input contains invalid characters"); }

  bool is_digit() const { return !at_end() && s_[i_] >= '0' && s_[i_] <= '9'; }

  // Decodes the code point at i_ without consuming it; next receives the index just past it.
  char32_t peek(std::size_t& next) const {
    next = i_;
    return vhc::text::decode_utf8(s_, next);
  }

  void skip_white_space() {
    std::size_t next;
    while (!at_end() && vhc::text::is_white_space(peek(next))) i_ = next;
  }

  bool accept(char c) {
    if (at_end() || s_[i_] != c) return false;
    ++i_;
    return true;
  }

  // Also accepts the ASCII uppercase form, so "utc", "UTC" and "uTc" all match.
  bool accept_either_case(char lower) { return accept(lower) || accept(static_cast<char>(lower - 'a' + 'A')); }

  // Exactly `width` ASCII digits, then the range check.
  bool number(int width, unsigned min, unsigned max, unsigned& value) {
    value = 0;
    for (int k = 0; k < width; ++k) {
      if (!is_digit()) return unexpected();
      value = value * 10 + static_cast<unsigned>(s_[i_++] - '0');
    }
    // All digits are read before the range check, so a month "13" consumes both digits and then
    // fails as out of range.
    return (value >= min && value <= max) || fail("input is out of range");
  }

  // Four digits; or, as the writer puts years outside 0..9999, a sign and
  // four to six digits, so that every written timestamp reads back.
  bool year() {
    const bool negative = !at_end() && s_[i_] == '-';
    if (!negative && (at_end() || s_[i_] != '+')) {
      unsigned y;
      if (!number(4, 0, 9999, y)) return false;
      year_ = y;
      return true;
    }
    ++i_;
    std::int64_t y = 0;
    int digits = 0;
    // Stops after six digits; a seventh digit is left in place, and separator('-') then fails on
    // it.
    for (; is_digit() && digits < 6; ++digits) y = y * 10 + (s_[i_++] - '0');
    if (digits < 4) return unexpected();
    year_ = negative ? -y : y;
    // A sign is only written for years out of that range.
    return year_ < 0 || year_ > 9999 || fail("input contains invalid characters");
  }

  // Optional white space, then c.
  bool separator(char c) {
    // White space is allowed before the separator but not after it, because number reads digits
    // right away.
    skip_white_space();
    return accept(c) || unexpected();
  }

  // Exactly one character: T, t or a single space.
  bool date_time_separator() { return accept('T') || accept('t') || accept(' ') || unexpected(); }

  // "." and at least one digit; digits past the ninth are read and dropped.
  bool fraction() {
    if (!accept('.')) return true;
    if (!is_digit()) return unexpected();
    // Each digit gets a tenth of the previous scale: ".25" gives 2*1e8 + 5*1e7 = 250000000 ns;
    // once scale reaches 1, further digits are skipped, which truncates rather than rounds.
    std::uint32_t scale = kNanosPerSecond;
    for (; is_digit(); ++i_) {
      if (scale > 1) {
        scale /= 10;
        nanos_ += static_cast<std::uint32_t>(s_[i_] - '0') * scale;
      }
    }
    return true;
  }

  bool offset() {
    // Z and UTC mean offset zero, so offset_ keeps its initial 0.
    if (accept('Z') || accept('z')) return true;
    if (accept_either_case('u')) {
      return (accept_either_case('t') && accept_either_case('c')) || unexpected();
    }
    int sign;
    std::size_t next;
    if (accept('+')) {
      sign = 1;
    } else if (accept('-')) {
      sign = -1;
    } else if (!at_end() && peek(next) == U'\u2212') {
      sign = -1;
      i_ = next;
    } else {
      return unexpected();
    }
    unsigned hours, minutes;
    if (!number(2, 0, 23, hours)) return false;
    // The colon is optional, and without it white space may separate hours and minutes, so "+0530"
    // and "+05 30" both read.
    if (!accept(':')) skip_white_space();
    if (!number(2, 0, 59, minutes)) return false;
    // +05:30 gives 5*3600 + 30*60 = 19800 seconds.
    offset_ = sign * static_cast<std::int64_t>(hours * 3600 + minutes * 60);
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  const char* error_ = "";
  std::int64_t year_ = 0;
  unsigned month_ = 0, day_ = 0, hour_ = 0, minute_ = 0, second_ = 0;
  std::uint32_t nanos_ = 0;
  std::int64_t offset_ = 0;
};

}  // namespace

bool parse_timestamp(std::string_view text, Timestamp& out, std::string& error) {
  return TimestampReader(text).read(out, error);
}

}  // namespace vhc::model
