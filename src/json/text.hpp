// JSON text: the parser behind from_json and the compact writer behind to_json,
// with the writer interface (Sink) that other direct writers implement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "json/number.hpp"
#include "json/text_buffer.hpp"
#include "json/value.hpp"

namespace vhc::json {

// JSON content, a value kept as it was given (a tool call's arguments, a tool
// output, a snapshot variable, an MCP server's headersHelper and timeout),
// nests at most this many arrays and objects, counted from the content
// itself, whichever way it comes in: the Python converter refuses deeper
// data, the readers deeper content (Codec<Value>).
inline constexpr int kMaxDepth = 128;
// A document adds its own structure around its content: the deepest content
// lies eleven levels down (an MCP server's headersHelper, in a settings
// snapshot of the coding card of a Started payload's agent, in an event
// envelope).  The text parser and the
// Python converter refuse deeper documents outright, so that no recursive
// walk over a Value (copy, equality, conversion, destruction) can exhaust the
// stack.
inline constexpr int kMaxDocumentDepth = kMaxDepth + 16;
// The refusal of both limits.
inline constexpr char kTooDeep[] = "recursion limit exceeded";

class ParseError : public std::runtime_error {
 public:
  ParseError(std::string message, std::size_t line, std::size_t column);
  const std::string& message() const { return message_; }
  std::size_t line() const { return line_; }
  std::size_t column() const { return column_; }

 private:
  std::string message_;
  std::size_t line_, column_;
};

// Parses one JSON text (surrounding whitespace allowed).  A repeated key keeps
// the last value at the first key's place.  Throws ParseError, whose what() is
// "{message} at line {l} column {c}".
Value parse(std::string_view text);
// The same, and in `depth` the deepest nesting of arrays and objects met.
Value parse(std::string_view text, int& depth);

// Compact text: no whitespace, members in stored order.
std::string write_compact(const Value& v);
void write_compact(const Value& v, std::string& out);

// Members left out of objects of one shape: an object that holds every key
// of `identity` loses the keys of `dropped`, each removal moving the last
// member into its place (the order Object::swap_remove leaves).
struct MemberFilter {
  std::span<const std::string_view> identity;
  std::span<const std::string_view> dropped;

  bool matches(const Object& o) const;
  // Applies the filter to every object in v, at any depth.
  void apply(Value& v) const;
  // The positions of the members of a matching object that the removals
  // keep, in the order they leave.
  std::vector<std::size_t> kept_order(const Object& o) const;
};

// The writers that typed values are written to straight, without a Value in
// between (see record.hpp): the compact text (TextWriter) and any other sink
// (Sink).  With a filter, what is written is the filtered value: records mark
// the fields it drops (Field::filtered), and every untyped object and map is
// checked against it.
//
// The shape of a writer W, as the codecs use it:
//   W::Seq s = w.begin_object(n);  w.key(s, k); <the value>;  ...  w.end_object(s);
//   W::Seq s = w.begin_array(n);   w.element(s); <the value>; ...  w.end_array(s);
//   w.null(); w.boolean(b); w.u64(n); w.i64(n) (n < 0); w.f64(d) (finite);
//   w.string(s); w.value(v) (an untyped Value, filtered);  w.filter.
// n is the number of members or elements to come (an upper bound for objects).
struct TextWriter {
  TextBuffer out{};
  const MemberFilter* filter = nullptr;

  struct Seq {
    char sep;
  };
  Seq begin_object(std::size_t) { return {'{'}; }
  void key(Seq& s, std::string_view k);
  void end_object(Seq& s) { close(s, '{', '}'); }
  Seq begin_array(std::size_t) { return {'['}; }
  void element(Seq& s) {
    out.push_back(s.sep);
    s.sep = ',';
  }
  void end_array(Seq& s) { close(s, '[', ']'); }

  void null() { out += "null"; }
  void boolean(bool b) { out += b ? "true" : "false"; }
  void u64(std::uint64_t n);
  void i64(std::int64_t n);
  void f64(double d);
  void string(std::string_view s);
  void value(const Value& v);

 private:
  void close(const Seq& s, char open, char end) {
    if (s.sep == open) out.push_back(open);
    out.push_back(end);
  }
};

// Any other writer: the same shape through virtual calls, for builders that
// live outside this layer.  Containers nest: begin_object/begin_array open
// one, the values written until its end belong to it.
class Sink {
 public:
  explicit Sink(const MemberFilter* f = nullptr) : filter(f) {}
  virtual ~Sink() = default;
  const MemberFilter* filter;

  struct Seq {};
  Seq begin_object(std::size_t n) {
    open_object(n);
    return {};
  }
  void key(Seq&, std::string_view k) { put_key(k); }
  void end_object(Seq&) { close(); }
  Seq begin_array(std::size_t n) {
    open_array(n);
    return {};
  }
  void element(Seq&) {}
  void end_array(Seq&) { close(); }

  virtual void null() = 0;
  virtual void boolean(bool b) = 0;
  virtual void u64(std::uint64_t n) = 0;
  virtual void i64(std::int64_t n) = 0;
  virtual void f64(double d) = 0;
  virtual void string(std::string_view s) = 0;
  virtual void value(const Value& v) = 0;

 protected:
  virtual void open_object(std::size_t n) = 0;
  virtual void open_array(std::size_t n) = 0;
  virtual void put_key(std::string_view k) = 0;
  virtual void close() = 0;
};

// A string in double quotes with the compact writer's escapes.
void write_quoted(std::string_view s, TextBuffer& out);
// `sep` (an opening brace or a comma), then "key":
void write_key(char sep, std::string_view key, TextBuffer& out);
// A value, filtered when the writer has a filter.
void write_compact(const Value& v, TextWriter& w);

inline void TextWriter::key(Seq& s, std::string_view k) {
  write_key(s.sep, k, out);
  s.sep = ',';
}
inline void TextWriter::u64(std::uint64_t n) { append_u64(out, n); }
inline void TextWriter::i64(std::int64_t n) { append_i64(out, n); }
inline void TextWriter::f64(double d) { append_double_json(out, d); }
inline void TextWriter::string(std::string_view s) { write_quoted(s, out); }

}  // namespace vhc::json
