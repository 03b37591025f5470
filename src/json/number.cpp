/*
 * Formats numbers as text. shortest_digits takes to_chars' shortest round-trip scientific output
 * apart into digits and a decimal exponent. append_double lays these out positionally for
 * magnitudes from 1e-5 up to 1e16, and in exponent form otherwise. Messages always sign the
 * exponent, while JSON output signs only negative ones; integers go straight through to_chars.
 */
#include "json/number.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vhc::json {

namespace {

enum class ExponentSign { Always, NegativeOnly };

// Shortest round-trip digits of |x| and its decimal exponent:
// |x| = d1.d2...dn * 10^exp10.
struct Digits {
  char buf[32];
  int len = 0;
  int exp10 = 0;
};

// For example, 1234.5 prints as 1.2345e+03, giving digits 12345 and exp10 3. Trailing zeros are
// dropped, so 100 gives digits 1 and exp10 2.
Digits shortest_digits(double ax) {
  char tmp[64];
  auto res = std::to_chars(tmp, tmp + sizeof tmp, ax, std::chars_format::scientific);
  Digits d;
  const char* p = tmp;
  // "d[.ddd]e[+-]XX"
  d.buf[d.len++] = *p++;
  if (*p == '.') {
    ++p;
    while (*p != 'e') d.buf[d.len++] = *p++;
  }
  ++p;  // 'e'
  bool neg = *p == '-';
  ++p;
  int e = 0;
  for (; p < res.ptr; ++p) e = e * 10 + (*p - '0');
  d.exp10 = neg ? -e : e;
  while (d.len > 1 && d.buf[d.len - 1] == '0') --d.len;
  return d;
}

template <class Out>
void append_double(Out& out, double x, ExponentSign sign) {
  if (std::signbit(x)) out.push_back('-');
  double ax = std::fabs(x);
  // Zero prints as 0.0, and negative zero as -0.0, because the sign was written above.
  if (ax == 0.0) {
    out += "0.0";
    return;
  }
  Digits d = shortest_digits(ax);
  if (ax >= 1e-5 && ax < 1e16) {
    // 1234.5 stays 1234.5, while 100 pads to 100 and gets .0 appended, as does any integral value
    // in range.
    if (d.exp10 >= 0) {
      int int_digits = d.exp10 + 1;
      for (int i = 0; i < int_digits; ++i) out.push_back(i < d.len ? d.buf[i] : '0');
      out.push_back('.');
      if (d.len > int_digits) out.append(d.buf + int_digits, d.buf + d.len);
      else out.push_back('0');
    } else {
      // 0.00012 (digits 12, exp10 -4) gets three zeros after "0.", giving 0.00012.
      out += "0.";
      out.append(static_cast<std::size_t>(-d.exp10 - 1), '0');
      out.append(d.buf, d.buf + d.len);
    }
    return;
  }
  // 1e20 gives 1e+20 in messages and 1e20 in JSON; 1.5e-7 gives 1.5e-7 in both.
  out.push_back(d.buf[0]);
  if (d.len > 1) {
    out.push_back('.');
    out.append(d.buf + 1, d.buf + d.len);
  }
  out.push_back('e');
  if (d.exp10 < 0) out.push_back('-');
  else if (sign == ExponentSign::Always) out.push_back('+');
  append_u64(out, static_cast<std::uint64_t>(std::abs(d.exp10)));
}

}  // namespace

std::string format_double_message(double x) {
  std::string out;
  append_double(out, x, ExponentSign::Always);
  return out;
}

void append_double_json(std::string& out, double x) { append_double(out, x, ExponentSign::NegativeOnly); }
void append_double_json(TextBuffer& out, double x) { append_double(out, x, ExponentSign::NegativeOnly); }

void append_u64(std::string& out, std::uint64_t n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

void append_u64(TextBuffer& out, std::uint64_t n) {
  // 20 bytes fit the widest value, 18446744073709551615 unsigned or -9223372036854775808 signed.
  char* d = out.room(20);
  out.commit(static_cast<std::size_t>(std::to_chars(d, d + 20, n).ptr - d));
}

void append_i64(TextBuffer& out, std::int64_t n) {
  char* d = out.room(20);
  out.commit(static_cast<std::size_t>(std::to_chars(d, d + 20, n).ptr - d));
}

void append_i64(std::string& out, std::int64_t n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

}  // namespace vhc::json
