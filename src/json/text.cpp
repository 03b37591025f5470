#include "json/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

#include "json/number.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vhc::json {

ParseError::ParseError(std::string message, std::size_t line, std::size_t column)
    : std::runtime_error(message + " at line " + std::to_string(line) + " column " +
                         std::to_string(column)),
      message_(std::move(message)),
      line_(line),
      column_(column) {}

namespace {

// Eight bytes at a time, for the long runs of plain text in strings.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

inline std::uint64_t load8(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  return x;
}
inline std::uint64_t zero_byte(std::uint64_t x) { return (x - kOnes) & ~x & kHighs; }

// No quote, backslash or character below U+0020 among the eight bytes.
inline bool plain8(std::uint64_t x) {
  const std::uint64_t below_space = (x - kOnes * 0x20) & ~x & kHighs;
  return (zero_byte(x ^ (kOnes * '"')) | zero_byte(x ^ (kOnes * '\\')) | below_space) == 0;
}
// The same, and every byte ASCII.
inline bool plain_ascii8(const char* p) {
  const std::uint64_t x = load8(p);
  return (x & kHighs) == 0 && plain8(x);
}

// The first byte from p on (end when there is none) that is not plain text:
// a quote, a backslash or a character below U+0020, and with Ascii also any
// byte of a multi-byte character.  Sixteen bytes at a time where the
// processor allows, else eight.
template <bool Ascii>
inline const char* skip_plain_run(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), control = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_min_epu8(x, control), x));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if constexpr (Ascii) mask |= static_cast<unsigned>(_mm_movemask_epi8(x));
    if (mask) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  while (end - p >= 8 && (Ascii ? plain_ascii8(p) : plain8(load8(p)))) p += 8;
  while (p < end) {
    auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == '"' || c == '\\' || (Ascii && c >= 0x80)) break;
    ++p;
  }
  return p;
}

class Parser {
 public:
  explicit Parser(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // The deepest nesting met so far.
  int deepest = 0;

  Value parse_document() {
    skip_ws();
    if (p_ == end_) fail_at_end("EOF while parsing a value");
    Value v = parse_value(0);
    skip_ws();
    if (p_ != end_) fail_here("trailing characters");
    return v;
  }

 private:
  const char* begin_;
  const char* p_;
  const char* end_;

  // ---- errors: positions are computed only here, never on the happy path.

  // Line and column (both from 1) of the offending byte, or of the end of the
  // text when it ended too early.  Columns count code points.
  [[noreturn]] void fail_span(const char* newline_limit, const char* column_end, const char* message) const {
    const char* line_start = begin_;
    std::size_t line = 1;
    for (const char* q = begin_; q < newline_limit; ++q) {
      if (*q == '\n') {
        ++line;
        line_start = q + 1;
      }
    }
    std::size_t column = 0;
    for (const char* q = line_start; q < column_end; ++q)
      if ((static_cast<unsigned char>(*q) & 0xC0) != 0x80) ++column;
    throw ParseError(message, line, column);
  }
  [[noreturn]] void fail_at(const char* offending, const char* message) const {
    fail_span(offending, offending + 1, message);
  }
  [[noreturn]] void fail_here(const char* message) const {
    if (p_ == end_) fail_at_end(message);
    fail_at(p_, message);
  }
  [[noreturn]] void fail_at_end(const char* message) const { fail_span(end_, end_, message); }

  // ---- lexing

  void skip_ws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\t' || *p_ == '\r')) ++p_;
  }

  // One call of this and one of parse_array or parse_object per level of
  // nesting: everything else is kept out of line, so that the frames of the
  // recursion stay small (a document as deep as the limit fits on a small
  // thread stack).
  Value parse_value(int depth) {
    switch (*p_) {
      case '{': return parse_object(depth + 1);
      case '[': return parse_array(depth + 1);
      case '"': return parse_string_value();
      case 't': expect_word("true"); return Value(true);
      case 'f': expect_word("false"); return Value(false);
      case 'n': expect_word("null"); return Value(nullptr);
      default:
        if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return parse_number();
        fail_here("expected value");
    }
  }

  [[gnu::noinline]] Value parse_string_value() {
    std::string s;
    parse_string(s);
    return Value(std::move(s));
  }

  void expect_word(const char* word) {
    std::size_t n = std::strlen(word);
    for (std::size_t i = 0; i < n; ++i, ++p_) {
      if (p_ == end_) fail_at_end("EOF while parsing a value");
      if (*p_ != word[i]) fail_here("expected ident");
    }
  }

  void enter(int depth) {
    if (depth > kMaxDocumentDepth) fail_here(kTooDeep);
    if (depth > deepest) deepest = depth;
  }

  // Elements and members are gathered on stacks shared by every level and
  // moved into containers of the exact size once complete, so a container is
  // allocated once instead of growing step by step.
  std::vector<Value> elements_;
  std::vector<Member> members_;
  // Past this many members an object is built directly, where its own index
  // keeps the search for a repeated key linear.
  static constexpr std::size_t kScanMembers = 16;

  [[gnu::noinline]] Value parse_array(int depth) {
    enter(depth);
    ++p_;  // '['
    skip_ws();
    if (p_ == end_) fail_at_end("EOF while parsing a list");
    if (*p_ == ']') {
      ++p_;
      return Value(Array{});
    }
    const std::size_t mark = elements_.size();
    for (;;) {
      elements_.push_back(parse_value(depth));
      skip_ws();
      if (p_ == end_) fail_at_end("EOF while parsing a list");
      if (*p_ == ']') {
        ++p_;
        return close_array(mark);
      }
      if (*p_ != ',') fail_here("expected `,` or `]`");
      ++p_;
      skip_ws();
      if (p_ == end_) fail_at_end("EOF while parsing a value");
      if (*p_ == ']') fail_here("trailing comma");
    }
  }

  // The elements gathered since `mark`, as an array; the stack drops them.
  [[gnu::noinline]] Value close_array(std::size_t mark) {
    Array a(std::make_move_iterator(elements_.begin() + static_cast<std::ptrdiff_t>(mark)),
            std::make_move_iterator(elements_.end()));
    elements_.resize(mark);
    return Value(std::move(a));
  }

  [[gnu::noinline]] Value parse_object(int depth) {
    enter(depth);
    ++p_;  // '{'
    skip_ws();
    if (p_ == end_) fail_at_end("EOF while parsing an object");
    if (*p_ == '}') {
      ++p_;
      return Value(Object{});
    }
    const std::size_t mark = members_.size();
    std::optional<Object> large;
    for (;;) {
      if (*p_ != '"') fail_here("key must be a string");
      std::string key;
      parse_string(key);
      skip_ws();
      if (p_ == end_) fail_at_end("EOF while parsing an object");
      if (*p_ != ':') fail_here("expected `:`");
      ++p_;
      skip_ws();
      if (p_ == end_) fail_at_end("EOF while parsing a value");
      add_member(mark, large, std::move(key), parse_value(depth));
      skip_ws();
      if (p_ == end_) fail_at_end("EOF while parsing an object");
      if (*p_ == '}') {
        ++p_;
        return close_object(mark, large);
      }
      if (*p_ != ',') fail_here("expected `,` or `}`");
      ++p_;
      skip_ws();
      if (p_ == end_) fail_at_end("EOF while parsing a value");
      if (*p_ == '}') fail_here("trailing comma");
    }
  }

  // A repeated key keeps its first place and takes the later value.
  [[gnu::noinline]] void add_member(std::size_t mark, std::optional<Object>& large, std::string&& key, Value&& value) {
    if (large) {
      large->insert_or_assign(std::move(key), std::move(value));
      return;
    }
    auto same = std::find_if(members_.begin() + static_cast<std::ptrdiff_t>(mark), members_.end(),
                             [&](const Member& m) { return m.first == key; });
    if (same != members_.end()) same->second = std::move(value);
    else members_.emplace_back(std::move(key), std::move(value));
    if (members_.size() - mark > kScanMembers) large = take_members(mark);
  }

  [[gnu::noinline]] Value close_object(std::size_t mark, std::optional<Object>& large) {
    return Value(large ? std::move(*large) : take_members(mark));
  }

  // The members gathered since `mark`, as an object; the stack drops them.
  Object take_members(std::size_t mark) {
    Object o;
    o.reserve(members_.size() - mark);
    for (std::size_t i = mark; i < members_.size(); ++i)
      o.push_unique(std::move(members_[i].first), std::move(members_[i].second));
    members_.resize(mark);
    return o;
  }

  // ---- strings

  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  unsigned read_hex4() {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      if (p_ == end_) fail_at_end("EOF while parsing a string");
      int d = hex_digit(*p_);
      if (d < 0) fail_here("invalid escape");
      v = v * 16 + static_cast<unsigned>(d);
      ++p_;
    }
    return v;
  }

  static void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }

  // Length of the valid UTF-8 sequence at p_ (lead byte >= 0x80), or 0.
  std::size_t utf8_sequence_length() const {
    auto b = [&](std::size_t i) -> unsigned {
      return p_ + i < end_ ? static_cast<unsigned char>(p_[i]) : 0x100u;
    };
    auto cont = [&](std::size_t i) { return (b(i) & 0xC0) == 0x80 && b(i) < 0x100; };
    unsigned c0 = b(0);
    if (c0 >= 0xC2 && c0 <= 0xDF) return cont(1) ? 2 : 0;
    if (c0 >= 0xE0 && c0 <= 0xEF) {
      if (!cont(1) || !cont(2)) return 0;
      unsigned c1 = b(1);
      if (c0 == 0xE0 && c1 < 0xA0) return 0;   // overlong
      if (c0 == 0xED && c1 >= 0xA0) return 0;  // surrogate
      return 3;
    }
    if (c0 >= 0xF0 && c0 <= 0xF4) {
      if (!cont(1) || !cont(2) || !cont(3)) return 0;
      unsigned c1 = b(1);
      if (c0 == 0xF0 && c1 < 0x90) return 0;  // overlong
      if (c0 == 0xF4 && c1 >= 0x90) return 0;  // above U+10FFFF
      return 4;
    }
    return 0;
  }

  // A run without escapes is copied once, at its end: text, keys and
  // non-ASCII characters alike (the UTF-8 is validated in passing).
  [[gnu::noinline]] void parse_string(std::string& out) {
    ++p_;  // opening quote
    const char* run = p_;
    for (;;) {
      p_ = skip_plain_run<true>(p_, end_);
      if (p_ == end_) fail_at_end("EOF while parsing a string");
      auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        out.append(run, p_);
        ++p_;
        return;
      }
      if (c >= 0x80) {
        std::size_t n = utf8_sequence_length();
        if (n == 0) fail_here("invalid unicode code point");
        p_ += n;
      } else if (c == '\\') {
        out.append(run, p_);
        parse_escape(out);
        run = p_;
      } else {
        fail_here("control character (\\u0000-\\u001F) found while parsing a string");
      }
    }
  }

  void parse_escape(std::string& out) {
    ++p_;  // backslash
    if (p_ == end_) fail_at_end("EOF while parsing a string");
    char e = *p_++;
    switch (e) {
      case '"': out.push_back('"'); return;
      case '\\': out.push_back('\\'); return;
      case '/': out.push_back('/'); return;
      case 'b': out.push_back('\b'); return;
      case 'f': out.push_back('\f'); return;
      case 'n': out.push_back('\n'); return;
      case 'r': out.push_back('\r'); return;
      case 't': out.push_back('\t'); return;
      case 'u': break;
      default: --p_; fail_here("invalid escape");
    }
    unsigned cp = read_hex4();
    if (cp >= 0xDC00 && cp <= 0xDFFF) fail_at(p_ - 1, "lone leading surrogate in hex escape");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
        if (p_ == end_ || (p_ + 1 == end_ && *p_ == '\\')) fail_at_end("EOF while parsing a string");
        fail_at(p_, "unexpected end of hex escape");
      }
      p_ += 2;
      unsigned lo = read_hex4();
      if (lo < 0xDC00 || lo > 0xDFFF) fail_at(p_ - 1, "lone leading surrogate in hex escape");
      cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
    }
    append_utf8(out, static_cast<char32_t>(cp));
  }

  // ---- numbers

  [[gnu::noinline]] Value parse_number() {
    const char* start = p_;
    bool negative = *p_ == '-';
    if (negative) {
      ++p_;
      if (p_ == end_) fail_at_end("EOF while parsing a value");
    }
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    } else {
      fail_here("invalid number");
    }
    bool integral = true;
    if (p_ < end_ && *p_ == '.') {
      integral = false;
      ++p_;
      if (p_ == end_) fail_at_end("EOF while parsing a value");
      if (!(*p_ >= '0' && *p_ <= '9')) fail_here("invalid number");
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      integral = false;
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_) fail_at_end("EOF while parsing a value");
      if (!(*p_ >= '0' && *p_ <= '9')) fail_here("invalid number");
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (integral) {
      const char* digits = negative ? start + 1 : start;
      std::uint64_t u = 0;
      auto r = std::from_chars(digits, p_, u);
      if (r.ec == std::errc() && r.ptr == p_) {
        if (!negative) return Value(u);
        // "-0" stays a double so that its sign survives a round trip.
        if (u != 0 && u <= static_cast<std::uint64_t>(INT64_MAX) + 1)
          return Value(static_cast<std::int64_t>(0 - u));
      }
    }
    return Value(to_double(start, p_));
  }

  double to_double(const char* start, const char* stop) {
    double d = 0;
    auto r = std::from_chars(start, stop, d);
    if (r.ec == std::errc() && r.ptr == stop && std::isfinite(d)) return d;
    if (r.ec == std::errc::result_out_of_range && underflows(start, stop))
      return *start == '-' ? -0.0 : 0.0;
    p_ = stop - 1;
    fail_here("number out of range");
  }

  // True when the magnitude is below every double, i.e. the decimal exponent
  // of the first significant digit is very negative.
  static bool underflows(const char* p, const char* stop) {
    if (*p == '-') ++p;
    long lead = 0;  // decimal exponent of the first significant digit
    bool seen_digit = false, in_fraction = false;
    long int_digits = 0, frac_zeros = 0;
    for (; p < stop && *p != 'e' && *p != 'E'; ++p) {
      if (*p == '.') {
        in_fraction = true;
        continue;
      }
      if (!seen_digit) {
        if (*p == '0') {
          if (in_fraction) ++frac_zeros;
          continue;
        }
        seen_digit = true;
        lead = in_fraction ? -(frac_zeros + 1) : 0;
      }
      if (!in_fraction) ++int_digits;
    }
    if (!seen_digit) return true;
    if (lead == 0) lead = int_digits - 1;
    long exp = 0;
    if (p < stop) {
      ++p;
      bool neg = false;
      if (*p == '+' || *p == '-') neg = *p++ == '-';
      for (; p < stop; ++p) {
        if (exp < 100000) exp = exp * 10 + (*p - '0');
      }
      if (neg) exp = -exp;
    }
    return lead + exp < 0;
  }
};

// ---- writer

}  // namespace

namespace {

// The first byte at or after p that must be escaped, or end.
const char* skip_plain(const char* p, const char* end) { return skip_plain_run<false>(p, end); }

}  // namespace

void write_quoted(std::string_view s, TextBuffer& out) {
  static constexpr char hex[] = "0123456789abcdef";
  const char* p = s.data();
  const char* end = p + s.size();
  const char* stop = skip_plain(p, end);
  if (stop == end) {  // the common case: plain text, copied at once
    char* d = out.room(s.size() + 2);
    d[0] = '"';
    std::memcpy(d + 1, p, s.size());
    d[s.size() + 1] = '"';
    out.commit(s.size() + 2);
    return;
  }
  out.push_back('"');
  for (;;) {
    out.append(p, static_cast<std::size_t>(stop - p));
    if (stop == end) break;
    auto c = static_cast<unsigned char>(*stop);
    char esc[6] = {'\\', 0, 0, 0, 0, 0};
    std::size_t n = 2;
    switch (c) {
      case '"': esc[1] = '"'; break;
      case '\\': esc[1] = '\\'; break;
      case '\b': esc[1] = 'b'; break;
      case '\f': esc[1] = 'f'; break;
      case '\n': esc[1] = 'n'; break;
      case '\r': esc[1] = 'r'; break;
      case '\t': esc[1] = 't'; break;
      default:
        esc[1] = 'u', esc[2] = '0', esc[3] = '0', esc[4] = hex[c >> 4], esc[5] = hex[c & 15];
        n = 6;
    }
    out.append(esc, n);
    p = stop + 1;
    stop = skip_plain(p, end);
  }
  out.push_back('"');
}

void write_key(char sep, std::string_view key, TextBuffer& out) {
  if (skip_plain(key.data(), key.data() + key.size()) != key.data() + key.size()) {
    out.push_back(sep);
    write_quoted(key, out);
    out.push_back(':');
    return;
  }
  char* d = out.room(key.size() + 4);
  d[0] = sep;
  d[1] = '"';
  std::memcpy(d + 2, key.data(), key.size());
  d[key.size() + 2] = '"';
  d[key.size() + 3] = ':';
  out.commit(key.size() + 4);
}

namespace {

// The members of o in the order the filter leaves them: none dropped unless
// o has the filter's shape.
void write_members(const Object& o, const MemberFilter* filter, TextBuffer& out);

void write_value(const Value& v, TextBuffer& out, const MemberFilter* filter) {
  switch (v.kind()) {
    case Kind::Null: out += "null"; return;
    case Kind::Bool: out += v.as_bool() ? "true" : "false"; return;
    case Kind::U64: append_u64(out, v.as_u64()); return;
    case Kind::I64: append_i64(out, v.as_i64()); return;
    case Kind::F64: append_double_json(out, v.as_double()); return;
    case Kind::String: write_quoted(v.as_string(), out); return;
    case Kind::Array: {
      char sep = '[';
      for (const Value& e : v.as_array()) {
        out.push_back(sep);
        sep = ',';
        write_value(e, out, filter);
      }
      if (sep == '[') out.push_back('[');
      out.push_back(']');
      return;
    }
    case Kind::Object: write_members(v.as_object(), filter, out); return;
  }
}

void write_member(const Member& m, TextBuffer& out, const MemberFilter* filter, char& sep) {
  write_key(sep, m.first, out);
  sep = ',';
  write_value(m.second, out, filter);
}

void write_members(const Object& o, const MemberFilter* filter, TextBuffer& out) {
  char sep = '{';
  const std::vector<Member>& members = o.members();
  if (filter && filter->matches(o)) {
    for (std::size_t i : filter->kept_order(o)) write_member(members[i], out, filter, sep);  // rare
  } else {
    for (const Member& m : members) write_member(m, out, filter, sep);
  }
  if (sep == '{') out.push_back('{');
  out.push_back('}');
}

}  // namespace

bool MemberFilter::matches(const Object& o) const {
  if (o.size() < identity.size()) return false;
  for (std::string_view key : identity)
    if (!o.find(key)) return false;
  return true;
}

std::vector<std::size_t> MemberFilter::kept_order(const Object& o) const {
  // Replays the removals on a list of positions.
  const std::vector<Member>& members = o.members();
  std::vector<std::size_t> order(members.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  for (std::string_view key : dropped) {
    for (std::size_t j = 0; j < order.size(); ++j) {
      if (members[order[j]].first != key) continue;
      order[j] = order.back();
      order.pop_back();
      break;
    }
  }
  return order;
}

void MemberFilter::apply(Value& v) const {
  if (v.is_array()) {
    for (Value& e : v.as_array()) apply(e);
    return;
  }
  if (!v.is_object()) return;
  Object& o = v.as_object();
  if (matches(o))
    for (std::string_view key : dropped) o.swap_remove(key);
  for (auto& member : o.members()) apply(member.second);
}

Value parse(std::string_view text) { return Parser(text).parse_document(); }

Value parse(std::string_view text, int& depth) {
  Parser parser(text);
  Value v = parser.parse_document();
  depth = parser.deepest;
  return v;
}

void write_compact(const Value& v, std::string& out) {
  TextBuffer text;
  write_value(v, text, nullptr);
  out.append(text.view());
}

void write_compact(const Value& v, TextWriter& w) { write_value(v, w.out, w.filter); }

void TextWriter::value(const Value& v) { write_value(v, out, filter); }

std::string write_compact(const Value& v) {
  TextBuffer text;
  write_value(v, text, nullptr);
  return std::string(text.view());
}

}  // namespace vhc::json
