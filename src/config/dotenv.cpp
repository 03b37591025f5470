/*
 * Implements the dotenv reader and the value writer. Parser splits the content into lines once,
 * then walks them with a row and column cursor, reading a name, "=", and a value per line. Each
 * pair goes to the caller's entry callback as soon as it is read. A double-quoted value may take
 * in following lines, and its ${NAME} references call the lookup at that moment, so they see
 * entries the caller has already applied. Every parse error goes through fail(), which reports the
 * current line and column. dotenv_value_text writes values this reader returns unchanged, and the
 * refusal checks reject what it cannot write.
 */
#include "config/dotenv.hpp"

#include <vector>

#include "config/env_error.hpp"
#include "text/escape.hpp"
#include "text/unicode.hpp"

namespace vhc::config {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }
// Bytes of 0x80 and above count as name characters, so UTF-8 names are accepted.
bool is_name_char(char c) { return c != '=' && !is_blank(c) && !is_control(c); }
// Narrower than a name: "${A-B}" fails at the "-".
bool is_reference_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Walks the content line by line; a quoted value may pull in further lines.
class Parser {
 public:
  Parser(std::string_view content, const DotenvLookup& lookup) : lookup_(lookup) {
    if (content.substr(0, 3) == "\xef\xbb\xbf") content.remove_prefix(3);
    while (!content.empty()) {
      const auto nl = content.find('\n');
      std::string_view line = content.substr(0, nl);
      // A trailing CR is dropped from every line, including a last line that has no LF.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // The views point into the caller's content, which parse_dotenv keeps alive for the whole
      // parse.
      lines_.push_back(line);
      content.remove_prefix(nl == std::string_view::npos ? content.size() : nl + 1);
    }
  }

  void run(const DotenvEntry& entry) {
    for (row_ = 0; row_ < lines_.size(); ++row_) {
      pos_ = 0;
      skip_blanks();
      // "#" starts a comment here only as the first non-blank character of the line.
      if (at_end() || peek() == '#') continue;
      std::string name = read_name();
      skip_blanks();
      // For example, "FOO bar=1" reads the name FOO, then sees "b" and fails at index 4.
      if (at_end() || peek() != '=') fail();
      ++pos_;
      skip_blanks();
      std::string value = read_value();
      // The entry is handed over before the next line is parsed, so a later failure leaves earlier
      // entries applied.
      entry(std::move(name), std::move(value));
    }
  }

 private:
  std::string_view line() const { return lines_[row_]; }
  bool at_end() const { return pos_ >= line().size(); }
  char peek() const { return line()[pos_]; }
  void skip_blanks() {
    while (!at_end() && is_blank(peek())) ++pos_;
  }

  [[noreturn]] void fail() const {
    throw EnvError::dotenv("Error parsing line: '" + std::string(line()) +
                           "', error at line index: " + std::to_string(pos_));
  }

  std::string take_name() {
    const std::size_t start = pos_;
    while (!at_end() && is_name_char(peek())) ++pos_;
    return std::string(line().substr(start, pos_ - start));
  }

  std::string read_name() {
    std::string name = take_name();
    // "export FOO=1" gives FOO, and "export=1" assigns to export. A line of just "export " leaves
    // take_name empty, and that line fails.
    if (name == "export" && !at_end() && is_blank(peek())) {
      const std::size_t after_word = pos_;
      skip_blanks();
      if (at_end() || peek() != '=') name = take_name();
      else pos_ = after_word;  // "export = 1" assigns to a variable named export
    }
    if (name.empty()) fail();
    return name;
  }

  std::string read_value() {
    if (at_end()) return {};
    if (peek() == '\'' || peek() == '"') {
      std::string value = read_quoted(peek());
      skip_blanks();
      // After the closing quote only blanks or a comment may follow, and no blank is needed before
      // "#": 'a'#c is valid, while 'a'b fails at b.
      if (!at_end() && peek() != '#') fail();
      return value;
    }
    return read_unquoted();
  }

  // Reads up to the line end or a comment, then trims trailing blanks; run already skipped the
  // leading ones, so "A =  x y  " gives "x y".
  std::string read_unquoted() {
    std::string value;
    while (!at_end()) {
      const char c = peek();
      // For example, "a#b" keeps its "#", while "a #b" gives "a".
      if (c == '#' && (value.empty() || is_blank(value.back()))) break;
      if (c == '\0') fail();
      value.push_back(c);
      ++pos_;
    }
    while (!value.empty() && is_blank(value.back())) value.pop_back();
    return value;
  }

  // pos_ is on the opening quote; leaves pos_ after the closing one.
  std::string read_quoted(char quote) {
    const std::size_t open_row = row_;
    std::string value;
    ++pos_;
    for (;;) {
      if (at_end()) {
        // Until the lines run out, an unmatched quote keeps absorbing following lines into the
        // value.
        if (row_ + 1 >= lines_.size()) {
          row_ = open_row;  // unterminated: blame the line that opened it, at its end
          pos_ = line().size();
          fail();
        }
        // The join is always "\n", because CRs were stripped when the lines were split.
        value.push_back('\n');
        ++row_;
        pos_ = 0;
        continue;
      }
      const char c = peek();
      if (c == quote) {
        ++pos_;
        return value;
      }
      if (c == '\0') fail();
      // A backslash as the last character of a line is kept literally; an escape cannot span
      // lines.
      if (quote == '"' && c == '\\' && pos_ + 1 < line().size()) {
        if (const char e = unescape(line()[pos_ + 1])) {
          value.push_back(e);
          pos_ += 2;
          continue;
        }
      }
      // Single-quoted values take "${" literally.
      if (quote == '"' && c == '$' && line().substr(pos_, 2) == "${") {
        value += substitute();
        continue;
      }
      value.push_back(c);
      ++pos_;
    }
  }

  // For example, \n gives a newline, while \q returns 0, so the backslash is kept and q is read
  // next.
  static char unescape(char c) {
    switch (c) {
      case '\\': case '"': case '$': case '\'': return c;
      case 'n': return '\n';
      case 'r': return '\r';
      case 't': return '\t';
      default: return 0;  // not an escape: the backslash stays
    }
  }

  // pos_ is on "${"; the reference must close on this line.
  std::string substitute() {
    const std::size_t start = pos_ + 2;
    std::size_t end = start;
    while (end < line().size() && is_reference_char(line()[end])) ++end;
    // For example, "${}" fails at the name start, and "${A" or "${A-}" fails at the character
    // after the name.
    if (end == start || end >= line().size() || line()[end] != '}') {
      pos_ = end;
      fail();
    }
    pos_ = end + 1;
    // An unset reference expands to an empty string.
    return lookup_(std::string(line().substr(start, end - start))).value_or("");
  }

  const DotenvLookup& lookup_;
  std::vector<std::string_view> lines_;
  std::size_t row_ = 0, pos_ = 0;
};

bool needs_quotes(std::string_view value) {
  // Each of these characters is special to the reader somewhere, so any of them forces quoting.
  if (value.find_first_of("#\"'$\\") != std::string_view::npos) return true;
  if (value.empty()) return false;
  // Blanks at either end would be trimmed by the reader; quote for any
  // Unicode white space, not just the blanks it trims, to stay obviously safe.
  std::size_t i = 0;
  if (text::is_white_space(text::decode_utf8(value, i))) return true;
  // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte of the last code point.
  std::size_t last = value.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(value[last]) & 0xc0) == 0x80) --last;
  return text::is_white_space(text::decode_utf8(value, last));
}

}  // namespace

void parse_dotenv(std::string_view content, const DotenvEntry& entry, const DotenvLookup& lookup) {
  Parser(content, lookup).run(entry);
}

std::string dotenv_value_text(std::string_view value) {
  // For example, "a b" is written bare, "a#b" becomes "a#b" in double quotes, and x$y becomes x\$y
  // in double quotes. A single quote needs no escape, because the reader takes it literally inside
  // double quotes.
  if (!needs_quotes(value)) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    if (c == '\\' || c == '"' || c == '$') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::optional<std::string> env_name_refusal(std::string_view name) {
  // The "#" test is on the raw first byte.
  bool bad = name.empty() || name.front() == '#';
  for (std::size_t i = 0; !bad && i < name.size();) {
    const char32_t c = text::decode_utf8(name, i);
    // Rejects C0 controls, DEL and the C1 range, as well as any Unicode white space, so a name can
    // never end up trimmed or split on reading.
    bad = c == '=' || c < 0x20 || (c >= 0x7f && c <= 0x9f) || text::is_white_space(c);
  }
  if (!bad) return std::nullopt;
  return "Invalid env file key " + text::quoted(name) +
         ": a key must not be empty, begin with \"#\" or hold \"=\", white space or a control "
         "character";
}

std::optional<std::string> env_update_refusal(std::string_view name, std::string_view value) {
  if (auto refusal = env_name_refusal(name)) return refusal;
  // A three-byte view keeps the NUL, which a plain string literal would treat as the end.
  if (value.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos) return std::nullopt;
  return "Invalid env file value for key " + text::quoted(name) +
         ": a value must not hold NUL, CR or LF";
}

}  // namespace vhc::config
