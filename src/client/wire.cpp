/*
 * Encodes AdjudicatesRequest and AdjudicatesResponse records into proto3 bytes and decodes a
 * response back, keeping Struct entries sorted and unique by key. Encoding first runs a size pass
 * that records every nested message length in the order the write pass later consumes them, so
 * both passes must visit children in the same order. Decoding is a recursive descent with a cursor
 * over the whole buffer and a nesting budget. Any failure throws DecodeError, each field() level
 * appends its name as the error unwinds, and decode_response turns the result into an Internal
 * status.
 */
#include "client/wire.hpp"

#include "config/utf8.hpp"

#include <algorithm>
#include <cstring>

namespace vhc::client::wire {

// ---- records ---------------------------------------------------------------

bool operator==(const Value& a, const Value& b) { return a.kind == b.kind; }
bool operator==(const Struct& a, const Struct& b) { return a.fields == b.fields; }
bool operator==(const ListValue& a, const ListValue& b) { return a.values == b.values; }

void Struct::set(std::string key, Value value) {
  // Fast path: a key greater than the last one appends without a search, so keys that arrive in
  // sorted order cost constant time each.
  if (fields.empty() || fields.back().key < key) {
    fields.push_back({std::move(key), std::move(value)});
    return;
  }
  // Otherwise a binary search finds the first key not less than `key`. An equal key has its value
  // replaced, so a duplicate keeps only the last value; otherwise the entry is inserted there,
  // e.g. set(b) on keys {a, c} inserts between them.
  auto it = std::lower_bound(fields.begin(), fields.end(), key,
                             [](const StructEntry& e, const std::string& k) { return e.key < k; });
  if (it != fields.end() && it->key == key) it->value = std::move(value);
  else fields.insert(it, {std::move(key), std::move(value)});
}

// The binary search is valid only because set() keeps fields sorted; an absent key gives null. Any
// later set() that inserts may move the entries and invalidate the pointer.
const Value* Struct::find(std::string_view key) const {
  auto it = std::lower_bound(fields.begin(), fields.end(), key,
                             [](const StructEntry& e, std::string_view k) { return e.key < k; });
  return it != fields.end() && it->key == key ? &it->value : nullptr;
}

// ---- encoding ----------------------------------------------------------------
//
// Two passes: the first computes every nested message's length in pre-order,
// the second writes each length prefix from that list, so nothing is encoded
// twice and no buffer is moved.

namespace {

// One byte per started group of 7 bits, e.g. 127 gives 1, 300 gives 2, and any value with the top
// bit set gives 10.
std::size_t varint_size(std::uint64_t v) {
  std::size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

// A length-delimited field is a one-byte key (enough for tags up to 15, and every tag written here
// is smaller), the length varint and the body; e.g. a 300-byte string costs 1 + 2 + 300 = 303.
std::size_t delimited(std::size_t len) { return 1 + varint_size(len) + len; }

// One Encoder per encode() call, appending to `out`. sizes_ holds the nested lengths from the size
// pass, and next_ is the read position into it during the write pass.
class Encoder {
 public:
  explicit Encoder(std::string& out) : out_(out) {}

  template <class Message>
  void run(const Message& m) {
    // The size pass fills sizes_ in pre-order and leaves the top-level body size in body_size_, so
    // the buffer grows once and the write pass can emit each length before its body.
    sizes_.clear();
    size(m);
    next_ = 0;
    out_.reserve(out_.size() + body_size_);
    write(m);
  }

 private:
  // Reserves a slot for a message's length before its children's slots.
  std::size_t slot() {
    sizes_.push_back(0);
    return sizes_.size() - 1;
  }

  // Top-level messages take no slot, because their own length is never written and is used only
  // for reserve. The flag adds its key byte and the value 1.
  std::size_t size(const AdjudicatesRequest& r) {
    std::size_t n = r.flag ? 2 : 0;
    for (const auto& e : r.events) n += delimited(size(e));
    return body_size_ = n;
  }
  std::size_t size(const AdjudicatesResponse& r) {
    std::size_t n = 0;
    for (const auto& e : r.events) n += delimited(size(e));
    return body_size_ = n;
  }
  static std::size_t str(const std::string& s) { return s.empty() ? 0 : delimited(s.size()); }
  // The slot is taken before any child is sized, so this Event's length comes before its
  // timestamp's and payload's in sizes_, in the same order write() calls head(). Empty strings are
  // omitted, as proto3 does for default values.
  std::size_t size(const Event& e) {
    std::size_t at = slot();
    std::size_t n = str(e.event_id) + str(e.trajectory_id) + str(e.agent_id);
    if (e.timestamp) n += delimited(size(*e.timestamp));
    n += str(e.event_type) + str(e.event_name);
    if (e.payload) n += delimited(size(*e.payload));
    return sizes_[at] = n;
  }
  std::size_t size(const Timestamp& t) {
    std::size_t at = slot();
    std::size_t n = 0;
    // Zero fields are omitted. nanos is sign-extended to 64 bits first, so a negative value takes
    // 10 bytes, e.g. nanos = -1 costs 1 + 10.
    if (t.seconds) n += 1 + varint_size(static_cast<std::uint64_t>(t.seconds));
    if (t.nanos) n += 1 + varint_size(static_cast<std::uint64_t>(std::int64_t{t.nanos}));
    return sizes_[at] = n;
  }
  // Each entry is a nested message with its own slot, taken after the Struct's slot and before its
  // value's, which matches the head() calls in write(Struct). A Value holding no kind is left out
  // of its entry.
  std::size_t size(const Struct& s) {
    std::size_t at = slot();
    std::size_t n = 0;
    for (const auto& f : s.fields) {
      std::size_t entry_at = slot();
      std::size_t e = str(f.key);
      if (f.value.kind.index() != 0) e += delimited(size(f.value));
      n += delimited(sizes_[entry_at] = e);
    }
    return sizes_[at] = n;
  }
  std::size_t size(const ListValue& l) {
    std::size_t at = slot();
    std::size_t n = 0;
    for (const auto& v : l.values) n += delimited(size(v));
    return sizes_[at] = n;
  }
  // Body size by variant index: null is a key plus a 0 varint (2), double is a key plus 8 fixed
  // bytes (9), bool is 2, and string, Struct and list are delimited. A string is counted even when
  // empty, because a set oneof member must appear.
  std::size_t size(const Value& v) {
    std::size_t at = slot();
    std::size_t n = 0;
    switch (v.kind.index()) {
      case 0: break;
      case 1: n = 2; break;
      case 2: n = 9; break;
      case 3: n = delimited(std::get<std::string>(v.kind).size()); break;
      case 4: n = 2; break;
      case 5: n = delimited(size(std::get<Struct>(v.kind))); break;
      case 6: n = delimited(size(std::get<ListValue>(v.kind))); break;
    }
    return sizes_[at] = n;
  }

  void byte(std::uint8_t b) { out_.push_back(static_cast<char>(b)); }
  // Little-endian base 128: low 7 bits first, with the high bit set on every byte but the last, so
  // 64 bits take at most 10 bytes.
  void varint(std::uint64_t v) {
    char buf[10];
    std::size_t n = 0;
    while (v >= 0x80) {
      buf[n++] = static_cast<char>((v & 0x7F) | 0x80);
      v >>= 7;
    }
    buf[n++] = static_cast<char>(v);
    out_.append(buf, n);
  }
  // An empty string is skipped unless `always` is set; a Value's string kind needs that so an
  // empty string still marks which kind is held.
  void str(std::uint8_t key, const std::string& s, bool always = false) {
    if (s.empty() && !always) return;
    byte(key);
    varint(s.size());
    out_ += s;
  }
  // Key byte and the length recorded in the first pass.
  void head(std::uint8_t key) {
    byte(key);
    // Each head() consumes the next recorded length, so every head() call must pair with exactly
    // one slot() call from the size pass, or all later lengths shift.
    varint(sizes_[next_++]);
  }

  void write(const AdjudicatesRequest& r) {
    // A key byte is (tag << 3) | wire type: 0x0a is field 1 length-delimited, and 0x10 is field 2
    // as a varint.
    for (const auto& e : r.events) write(0x0a, e);
    if (r.flag) {
      byte(0x10);
      byte(1);
    }
  }
  void write(const AdjudicatesResponse& r) {
    for (const auto& e : r.events) write(0x0a, e);
  }
  // Keys 0x0a to 0x3a are fields 1 to 7, all length-delimited. The timestamp is written inline but
  // takes the next recorded length like any nested message.
  void write(std::uint8_t key, const Event& e) {
    head(key);
    str(0x0a, e.event_id);
    str(0x12, e.trajectory_id);
    str(0x1a, e.agent_id);
    if (e.timestamp) {
      head(0x22);
      if (e.timestamp->seconds) {
        byte(0x08);
        varint(static_cast<std::uint64_t>(e.timestamp->seconds));
      }
      if (e.timestamp->nanos) {
        byte(0x10);
        varint(static_cast<std::uint64_t>(std::int64_t{e.timestamp->nanos}));
      }
    }
    str(0x2a, e.event_type);
    str(0x32, e.event_name);
    if (e.payload) write(0x3a, *e.payload);
  }
  // Each entry opens as field 1 of the Struct with its recorded length, then holds the entry key
  // as field 1 and the value as field 2 (0x12).
  void write(std::uint8_t key, const Struct& s) {
    head(key);
    for (const auto& f : s.fields) {
      head(0x0a);
      str(0x0a, f.key);
      if (f.value.kind.index() != 0) write(0x12, f.value);
    }
  }
  void write(std::uint8_t key, const ListValue& l) {
    head(key);
    for (const auto& v : l.values) write(0x0a, v);
  }
  void write(std::uint8_t key, const Value& v) {
    head(key);
    switch (v.kind.index()) {
      case 0: break;
      // Null kind is field 1 with varint 0.
      case 1: byte(0x08); byte(0); break;
      case 2: {
        // Double is field 2 as fixed64, written low byte first whatever the host byte order;
        // memcpy copies the bit pattern.
        byte(0x11);
        double d = std::get<double>(v.kind);
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(bits >> (8 * i)));
        break;
      }
      // String is field 3, written even when empty; bool is field 4 as varint 0 or 1; Struct and
      // list are fields 5 and 6, nested.
      case 3: str(0x1a, std::get<std::string>(v.kind), true); break;
      case 4: byte(0x20); byte(std::get<bool>(v.kind) ? 1 : 0); break;
      case 5: write(0x2a, std::get<Struct>(v.kind)); break;
      case 6: write(0x32, std::get<ListValue>(v.kind)); break;
    }
  }

  std::string& out_;
  std::vector<std::size_t> sizes_;
  std::size_t next_ = 0;
  std::size_t body_size_ = 0;
};

}  // namespace

// Output goes after any existing content of `out`.
void encode(const AdjudicatesRequest& request, std::string& out) { Encoder(out).run(request); }
void encode(const AdjudicatesResponse& response, std::string& out) { Encoder(out).run(response); }

// ---- decoding ----------------------------------------------------------------

namespace {

// The enumerators take the protobuf wire-type numbers 0 to 5 in order, which key() relies on when
// it masks the low 3 bits.
enum WireType : std::uint8_t { Varint, SixtyFourBit, LengthDelimited, StartGroup, EndGroup, ThirtyTwoBit };

const char* wire_type_name(std::uint8_t t) {
  static constexpr const char* kNames[] = {"Varint",   "SixtyFourBit", "LengthDelimited",
                                           "StartGroup", "EndGroup",   "ThirtyTwoBit"};
  // Every caller passes wire types that key() has already limited to 0 to 5 or fixed constants, so
  // the index stays in the table.
  return kNames[t];
}

// Thrown inside the decoder only; each message level on the way out adds
// "Message.field" to the path.
struct DecodeError {
  std::string description;
  std::vector<std::pair<const char*, const char*>> path;
};

// The path starts empty; field() wrappers fill it while the exception unwinds.
[[noreturn]] void fail(std::string description) { throw DecodeError{std::move(description), {}}; }

// Reads fields from the whole buffer, as the reference decoder does: a field
// may run past its message's end, which is then reported at that message as
// "delimited length exceeded".
class Decoder {
 public:
  Decoder(const std::uint8_t* p, const std::uint8_t* end) : p_(p), end_(end) {}

  // Each field 1 appends one Event, and every other field is skipped. The Event is appended before
  // it is read, but on failure decode_response drops the whole response.
  void response(AdjudicatesResponse& r) {
    while (p_ < end_) {
      const Key k = key();
      if (k.tag == 1) {
        field("AdjudicatesResponse", "events", [&] {
          Event& e = r.events.emplace_back();
          message(k.wt, kRecursionBudget, [&](int b) { event(e, b); });
        });
      } else {
        skip(k.wt, k.tag, kRecursionBudget);
      }
    }
  }

 private:
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }

  // Reads at most 10 bytes. The 10th byte may carry only bit 63, so it must be 0 or 1; running out
  // of input or continuing past it fails. E.g. bytes AC 02 give 0x2C + (2 << 7) = 300.
  std::uint64_t varint() {
    std::uint64_t v = 0;
    for (int i = 0; i < 10; ++i) {
      if (p_ == end_) fail("invalid varint");
      std::uint8_t b = *p_++;
      if (i == 9 && b > 1) fail("invalid varint");
      v |= std::uint64_t{b & 0x7Fu} << (7 * i);
      if (b < 0x80) return v;
    }
    fail("invalid varint");
  }

  struct Key {
    std::uint32_t tag;
    std::uint8_t wt;
  };

  // The key must fit in 32 bits, use a wire type from 0 to 5 and have a nonzero tag; e.g. 0x22
  // gives tag 4 with wire type 2.
  Key key() {
    std::uint64_t k = varint();
    if (k > 0xFFFFFFFFu) fail("invalid key value: " + std::to_string(k));
    auto wt = static_cast<std::uint8_t>(k & 7);
    if (wt > 5) fail("invalid wire type value: " + std::to_string(wt));
    auto tag = static_cast<std::uint32_t>(k >> 3);
    if (tag == 0) fail("invalid tag value: 0");
    return {tag, wt};
  }

  static void expect(std::uint8_t actual, std::uint8_t expected) {
    if (actual != expected)
      fail(std::string("invalid wire type: ") + wire_type_name(actual) + " (expected " +
           wire_type_name(expected) + ")");
  }

  // The length is checked against the rest of the whole buffer, not the enclosing message;
  // message() catches an overrun of the enclosing message afterwards.
  std::size_t length() {
    std::uint64_t len = varint();
    if (len > remaining()) fail("buffer underflow");
    return static_cast<std::size_t>(len);
  }

  template <class F>
  void field(const char* message_name, const char* field_name, F&& f) {
    try {
      f();
    } catch (DecodeError& e) {
      e.path.emplace_back(message_name, field_name);
      throw;
    }
  }

  template <class F>
  void message(std::uint8_t wt, int budget, F&& fields) {
    expect(wt, LengthDelimited);
    if (budget == 0) fail("recursion limit reached");
    std::size_t len = length();
    const std::uint8_t* limit = p_ + len;
    while (p_ < limit) fields(budget - 1);
    if (p_ != limit) fail("delimited length exceeded");
  }

  // The bytes are checked before they are copied. A later occurrence of the same field replaces
  // the earlier value.
  void string(std::uint8_t wt, std::string& out) {
    expect(wt, LengthDelimited);
    std::size_t len = length();
    if (!config::is_valid_utf8({reinterpret_cast<const char*>(p_), len})) fail("invalid string value: data is not UTF-8 encoded");
    out.assign(reinterpret_cast<const char*>(p_), len);
    p_ += len;
  }

  std::uint64_t varint_field(std::uint8_t wt) {
    expect(wt, Varint);
    return varint();
  }

  // The budget is checked even for scalar fields, so an unread field met at budget 0 fails. A
  // group is walked key by key, each level costing one unit, until the end-group key with the same
  // tag; an end-group key with no group open fails.
  void skip(std::uint8_t wt, std::uint32_t tag, int budget) {
    if (budget == 0) fail("recursion limit reached");
    std::uint64_t len = 0;
    switch (wt) {
      case Varint: varint(); return;
      case SixtyFourBit: len = 8; break;
      case LengthDelimited: len = varint(); break;
      case ThirtyTwoBit: len = 4; break;
      case StartGroup:
        for (;;) {
          const Key inner_k = key();
          if (inner_k.wt == EndGroup) {
            if (inner_k.tag != tag) fail("unexpected end group tag");
            return;
          }
          skip(inner_k.wt, inner_k.tag, budget - 1);
        }
      case EndGroup: fail("unexpected end group tag");
    }
    // Fixed-size and delimited bodies are bounds-checked against the whole buffer before the
    // cursor moves.
    if (len > remaining()) fail("buffer underflow");
    p_ += len;
  }

  // A repeated timestamp or payload merges into the one already held, since each is created only
  // when absent; unknown tags are skipped.
  void event(Event& e, int budget) {
    const Key k = key();
    switch (k.tag) {
      case 1: field("Event", "event_id", [&] { string(k.wt, e.event_id); }); break;
      case 2: field("Event", "trajectory_id", [&] { string(k.wt, e.trajectory_id); }); break;
      case 3: field("Event", "agent_id", [&] { string(k.wt, e.agent_id); }); break;
      case 4:
        field("Event", "timestamp", [&] {
          if (!e.timestamp) e.timestamp.emplace();
          message(k.wt, budget, [&](int b) { timestamp(*e.timestamp, b); });
        });
        break;
      case 5: field("Event", "event_type", [&] { string(k.wt, e.event_type); }); break;
      case 6: field("Event", "event_name", [&] { string(k.wt, e.event_name); }); break;
      case 7:
        field("Event", "payload", [&] {
          if (!e.payload) e.payload.emplace();
          message(k.wt, budget, [&](int b) { struct_field(*e.payload, b); });
        });
        break;
      default: skip(k.wt, k.tag, budget);
    }
  }

  void timestamp(Timestamp& t, int budget) {
    const Key k = key();
    // Both are varints. seconds reinterprets the 64 bits, and nanos keeps the low 32 bits, so a
    // negative value encoded sign-extended comes back intact, e.g. nanos -1.
    if (k.tag == 1) field("Timestamp", "seconds", [&] { t.seconds = static_cast<std::int64_t>(varint_field(k.wt)); });
    else if (k.tag == 2) field("Timestamp", "nanos", [&] { t.nanos = static_cast<std::int32_t>(varint_field(k.wt)); });
    else skip(k.wt, k.tag, budget);
  }

  // Each tag-1 entry is decoded into a fresh name and Value and then passed to set(). An entry
  // without a key gets the empty key, one without a value holds no kind, and a repeated key keeps
  // the last value. Errors inside an entry name only Struct.fields in the path, plus Value.kind
  // from within the value.
  void struct_field(Struct& s, int budget) {
    const Key k = key();
    if (k.tag != 1) return skip(k.wt, k.tag, budget);
    field("Struct", "fields", [&] {
      std::string name;
      Value v;
      message(k.wt, budget, [&](int b) {
        const Key ek = key();
        if (ek.tag == 1) string(ek.wt, name);
        else if (ek.tag == 2) message(ek.wt, b, [&](int vb) { value(v, vb); });
        else skip(ek.wt, ek.tag, b);
      });
      s.set(std::move(name), std::move(v));
    });
  }

  // Each tag-1 occurrence appends one Value, even an empty one, so the list keeps its count and
  // order.
  void list(ListValue& l, int budget) {
    const Key k = key();
    if (k.tag != 1) return skip(k.wt, k.tag, budget);
    field("ListValue", "values", [&] {
      Value& v = l.values.emplace_back();
      message(k.wt, budget, [&](int b) { value(v, b); });
    });
  }

  // Tags 1 to 6 are the kind members. A later member replaces an earlier one, except that a Struct
  // or ListValue merges into one already held. The null member's varint is read and ignored.
  void value(Value& v, int budget) {
    const Key k = key();
    if (k.tag < 1 || k.tag > 6) return skip(k.wt, k.tag, budget);
    field("Value", "kind", [&] {
      switch (k.tag) {
        case 1: varint_field(k.wt); v.kind = NullValue{}; break;
        case 2: {
          expect(k.wt, SixtyFourBit);
          // Fixed64, assembled low byte first into the bit pattern of the double.
          if (remaining() < 8) fail("buffer underflow");
          std::uint64_t bits = 0;
          for (int i = 0; i < 8; ++i) bits |= std::uint64_t{p_[i]} << (8 * i);
          p_ += 8;
          double d;
          std::memcpy(&d, &bits, 8);
          v.kind = d;
          break;
        }
        case 3: {
          std::string s;
          string(k.wt, s);
          v.kind = std::move(s);
          break;
        }
        case 4: v.kind = varint_field(k.wt) != 0; break;
        case 5: {
          // A message given twice is merged into the one already held.
          if (!std::holds_alternative<Struct>(v.kind)) v.kind = Struct{};
          auto& s = std::get<Struct>(v.kind);
          message(k.wt, budget, [&](int b) { struct_field(s, b); });
          break;
        }
        case 6: {
          if (!std::holds_alternative<ListValue>(v.kind)) v.kind = ListValue{};
          auto& l = std::get<ListValue>(v.kind);
          message(k.wt, budget, [&](int b) { list(l, b); });
          break;
        }
      }
    });
  }

  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

}  // namespace

// Either response is set and status is left default, or response is empty and status is Internal
// with the path joined innermost first, e.g. "failed to decode Protobuf message: Event.event_id:
// AdjudicatesResponse.events: " followed by the description.
DecodeResult decode_response(std::string_view bytes) {
  auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  DecodeResult result;
  AdjudicatesResponse response;
  try {
    Decoder(p, p + bytes.size()).response(response);
  } catch (const DecodeError& e) {
    std::string message = "failed to decode Protobuf message: ";
    for (const auto& [m, f] : e.path) {
      message += m;
      message += '.';
      message += f;
      message += ": ";
    }
    message += e.description;
    result.status = {Code::Internal, std::move(message), {}};
    return result;
  }
  result.response = std::move(response);
  return result;
}

}  // namespace vhc::client::wire
