// UTC instants to the nanosecond, with leap seconds: a leap second is stored
// as second 59 carrying ns >= 1e9.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/text_buffer.hpp"

namespace vhc::model {

struct Timestamp {
  std::int64_t secs = 0;  // floored Unix seconds
  std::uint32_t ns = 0;   // < 2e9; >= 1e9 only inside a leap second
  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

Timestamp now_utc();

// RFC 3339 text ending in `suffix` ("+00:00" for the Python attribute, "Z" for
// JSON).  Years outside 0..9999 get a sign and five characters ("+10000").
// The fraction is omitted when zero, else 3, 6 or 9 digits, the fewest exact.
// ns of 2e9 or more breaks the invariant and is a vhc::Fault: readers of
// foreign pairs (the wire) must refuse them first.
std::string format_timestamp(Timestamp t, std::string_view suffix);
// The same text, appended.
void append_timestamp(json::TextBuffer& out, Timestamp t, std::string_view suffix);

// The lenient RFC 3339 parser shared by the constructor and the JSON reader.
// On failure returns false and sets `error` to the bare reason text, e.g.
// "premature end of input" or "input is out of range".  An instant outside
// the years -999999..999999 in UTC is out of range, so whatever is stored
// is written with a year this parser reads back.
bool parse_timestamp(std::string_view text, Timestamp& out, std::string& error);

}  // namespace vhc::model
