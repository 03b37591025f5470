// The record engine: one reader and one writer for every model record,
// driven by a field table, plus the codecs of the field types.
//
// Declaring a record:
//
//   struct ShellCommand { std::string call_id, command; std::optional<std::string> working_dir;
//                         friend bool operator==(const ShellCommand&, const ShellCommand&) = default; };
//   template <> struct vhc::json::Schema<ShellCommand> {
//     static constexpr std::string_view name = "ShellCommand";      // "struct ShellCommand"
//     static constexpr Field<ShellCommand> fields[] = {                // declaration order
//         field<&ShellCommand::call_id>("call_id"),                   // required
//         field<&ShellCommand::command>("command"),
//         field<&ShellCommand::working_dir>("working_dir"),           // optional: null when absent
//     };
//     // optional: static constexpr bool positional = false;          // object form only
//     // optional: static constexpr std::string_view expecting = "struct variant Scanned::Message";
//   };
//
// Then Codec<ShellCommand>::read(json::Value&&, Ctx) and ::write(const ShellCommand&)
// exist.  Field modifiers: .defaulted() (absent key or short array takes the
// struct's default member value), .omit_if_absent(), .omit_if_empty(),
// .omit_if_false(), .filtered_out() (left out by a direct writer with a member
// filter: the record's counterpart of MemberFilter); field_via<&R::m,
// MyCodec>(key) reads/writes one field with a codec of its own; a record
// with filtered fields must have the filter's shape, with those fields last,
// so that leaving them out is what the filter's removals leave.  Readers
// throw DecodeError (errors.hpp).
//
// Direct writing: write_to(x, w) writes what Codec<T>::write(x) would build
// straight to a writer (text.hpp: the compact text, or any Sink), through
// Codec<T>::write_to where a codec has one (the generic codecs here, records,
// the unions), else through the Value.  write_text(x, TextWriter&) is the
// text case.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json/errors.hpp"
#include "json/number.hpp"
#include "json/text.hpp"
#include "json/value.hpp"

namespace vhc::json {

// How a value is read; inherited by everything below it.
//   buffered  the buffered path: set once content was held before its tag was
//             known (or for every internally tagged entry).
//   shallow   the whole document nests no deeper than content may
//             (kMaxDepth), so the content in it needs no depth check: set by
//             the boundaries that measured it (for_document).
struct Ctx {
  bool buffered = false;
  bool shallow = false;

  static Ctx for_document(int depth) { return Ctx{false, depth <= kMaxDepth}; }
};

template <class T>
struct Codec;  // static T read(Value&&, Ctx); static Value write(const T&);
               // optional: template <class W> static void write_to(const T&, W&);

template <class C, class T>
concept DirectCodec = requires(const T& x, TextWriter& w, Sink& s) {
  C::write_to(x, w);
  C::write_to(x, s);
};

// C::write(x), written to w.
template <class T, class C = Codec<T>, class W>
void write_to(const T& x, W& w) {
  if constexpr (DirectCodec<C, T>) C::write_to(x, w);
  else w.value(C::write(x));
}

// The compact text of C::write(x), appended to w.out.
template <class T, class C = Codec<T>>
void write_text(const T& x, TextWriter& w) {
  write_to<T, C>(x, w);
}

// Maps whose written order is their insertion order and whose equality
// ignores order.  Sorted maps are plain std::map (byte order of the keys).
//
// Maps from the service can be large: the readers append (a JSON object's
// keys are unique already) and equality looks keys up through a temporary
// index, so neither is quadratic.  insert_or_assign scans, for small maps.
template <class T>
struct HashMap {
  std::vector<std::pair<std::string, T>> entries;

  bool empty() const { return entries.empty(); }
  std::size_t size() const { return entries.size(); }
  const T* find(std::string_view k) const {
    for (const auto& e : entries)
      if (e.first == k) return &e.second;
    return nullptr;
  }
  void insert_or_assign(std::string k, T v) {
    for (auto& e : entries)
      if (e.first == k) {
        e.second = std::move(v);
        return;
      }
    entries.emplace_back(std::move(k), std::move(v));
  }
  // For a key known to be new: no lookup.
  void push_unique(std::string k, T v) { entries.emplace_back(std::move(k), std::move(v)); }

  friend bool operator==(const HashMap& a, const HashMap& b) {
    if (a.size() != b.size()) return false;
    constexpr std::size_t kScanLimit = 16;  // below this a scan beats hashing
    if (a.size() < kScanLimit) {
      for (const auto& [k, v] : a.entries) {
        const T* w = b.find(k);
        if (!w || !(*w == v)) return false;
      }
      return true;
    }
    std::unordered_map<std::string_view, const T*> index;
    index.reserve(b.size());
    for (const auto& [k, v] : b.entries) index.emplace(k, &v);
    for (const auto& [k, v] : a.entries) {
      auto it = index.find(k);
      if (it == index.end() || !(*it->second == v)) return false;
    }
    return true;
  }
};
template <class T>
using SortedMap = std::map<std::string, T>;

// ---------------------------------------------------------------- scalars

template <>
struct Codec<std::string> {
  static std::string read(Value&& v, Ctx) {
    if (!v.is_string()) fail_type(v, "a string");
    return std::move(v.as_string());
  }
  static Value write(const std::string& s) { return Value(s); }
  template <class W>
  static void write_to(const std::string& s, W& w) {
    w.string(s);
  }
};

template <>
struct Codec<bool> {
  static bool read(Value&& v, Ctx) {
    if (!v.is_bool()) fail_type(v, "a boolean");
    return v.as_bool();
  }
  static Value write(bool b) { return Value(b); }
  template <class W>
  static void write_to(bool b, W& w) {
    w.boolean(b);
  }
};

template <class I>
constexpr std::string_view int_type_name() {
  if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
  else if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<I, std::int64_t>) return "i64";
  else return "u64";
}

template <class I>
  requires(std::is_same_v<I, std::int32_t> || std::is_same_v<I, std::uint32_t> ||
           std::is_same_v<I, std::int64_t> || std::is_same_v<I, std::uint64_t>)
struct Codec<I> {
  static I read(Value&& v, Ctx) {
    constexpr std::string_view name = int_type_name<I>();
    if (v.is_u64()) {
      if (v.as_u64() <= static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
        return static_cast<I>(v.as_u64());
      fail_value(v, name);
    }
    if (v.is_i64()) {
      if constexpr (std::is_signed_v<I>)
        if (v.as_i64() >= std::numeric_limits<I>::min()) return static_cast<I>(v.as_i64());
      fail_value(v, name);
    }
    fail_type(v, name);
  }
  static Value write(I n) {
    if constexpr (std::is_signed_v<I>) return Value(static_cast<std::int64_t>(n));
    else return Value(static_cast<std::uint64_t>(n));
  }
  template <class W>
  static void write_to(I n, W& w) {
    if constexpr (std::is_signed_v<I>) {
      if (n >= 0) w.u64(static_cast<std::uint64_t>(n));
      else w.i64(n);
    } else {
      w.u64(n);
    }
  }
};

template <>
struct Codec<double> {
  static double read(Value&& v, Ctx) {
    if (v.is_double()) return v.as_double();
    if (v.is_u64()) return static_cast<double>(v.as_u64());
    if (v.is_i64()) return static_cast<double>(v.as_i64());
    fail_type(v, "f64");
  }
  // NaN and infinities have no JSON form: they are written as null.
  static Value write(double d) { return d - d == 0 ? Value(d) : Value(nullptr); }
  template <class W>
  static void write_to(double d, W& w) {
    if (d - d == 0) w.f64(d);
    else w.null();
  }
};

// JSON content: kept as given, within the depth limit of content.
template <>
struct Codec<Value> {
  static Value read(Value&& v, Ctx c) {
    if (!c.shallow && nests_deeper_than(v, kMaxDepth)) fail(kTooDeep);
    return std::move(v);
  }
  static Value write(const Value& v) { return v; }
  template <class W>
  static void write_to(const Value& v, W& w) {
    w.value(v);
  }
};

// ------------------------------------------------------------- containers

template <class T>
struct Codec<std::optional<T>> {
  static std::optional<T> read(Value&& v, Ctx c) {
    if (v.is_null()) return std::nullopt;
    return Codec<T>::read(std::move(v), c);
  }
  static Value write(const std::optional<T>& x) { return x ? Codec<T>::write(*x) : Value(nullptr); }
  template <class W>
  static void write_to(const std::optional<T>& x, W& w) {
    if (x) json::write_to(*x, w);
    else w.null();
  }
};

// Room reserved up front for a list read from an array of n elements: n, but
// never more than 1 MiB of elements, so a long array of junk (16 MiB of
// nulls in a response) cannot ask for one huge block before its first
// element fails.
template <class T>
constexpr std::size_t list_reserve(std::size_t n) {
  constexpr std::size_t limit = std::max<std::size_t>(1, (std::size_t{1} << 20) / sizeof(T));
  return std::min(n, limit);
}

template <class T>
struct Codec<std::vector<T>> {
  static std::vector<T> read(Value&& v, Ctx c) {
    if (!v.is_array()) fail_type(v, "a sequence");
    Array& a = v.as_array();
    std::vector<T> out;
    out.reserve(list_reserve<T>(a.size()));
    for (Value& e : a) out.push_back(Codec<T>::read(std::move(e), c));
    return out;
  }
  static Value write(const std::vector<T>& xs) {
    Array a;
    a.reserve(xs.size());
    for (const T& x : xs) a.push_back(Codec<T>::write(x));
    return Value(std::move(a));
  }
  template <class W>
  static void write_to(const std::vector<T>& xs, W& w) {
    auto s = w.begin_array(xs.size());
    for (const T& x : xs) {
      w.element(s);
      json::write_to(x, w);
    }
    w.end_array(s);
  }
};

// A map as an object: keys in the order given.  A map that has the filter's
// shape (its keys are free text) takes the Value's way, where the filter
// knows the order its removals leave.
template <class M, class Entries, class W>
void write_map_to(const M& m, const Entries& entries, W& w) {
  if (w.filter && m.size() >= w.filter->identity.size()) {
    auto has = [&](std::string_view key) {
      if constexpr (requires { m.entries; }) return m.find(key) != nullptr;
      else return m.find(std::string(key)) != m.end();
    };
    if (std::all_of(w.filter->identity.begin(), w.filter->identity.end(), has)) {
      w.value(Codec<M>::write(m));
      return;
    }
  }
  auto s = w.begin_object(m.size());
  for (const auto& [k, x] : entries) {
    w.key(s, k);
    json::write_to(x, w);
  }
  w.end_object(s);
}

template <class T>
struct Codec<SortedMap<T>> {
  static SortedMap<T> read(Value&& v, Ctx c) {
    if (!v.is_object()) fail_type(v, "a map");
    SortedMap<T> out;
    for (auto& [k, e] : v.as_object().members()) out.insert_or_assign(std::move(k), Codec<T>::read(std::move(e), c));
    return out;
  }
  static Value write(const SortedMap<T>& m) {
    Object o;
    o.reserve(m.size());
    for (const auto& [k, x] : m) o.push_unique(k, Codec<T>::write(x));
    return Value(std::move(o));
  }
  template <class W>
  static void write_to(const SortedMap<T>& m, W& w) {
    write_map_to(m, m, w);
  }
};

template <class T>
struct Codec<HashMap<T>> {
  static HashMap<T> read(Value&& v, Ctx c) {
    if (!v.is_object()) fail_type(v, "a map");
    HashMap<T> out;
    out.entries.reserve(v.as_object().size());
    for (auto& [k, e] : v.as_object().members()) out.push_unique(std::move(k), Codec<T>::read(std::move(e), c));
    return out;
  }
  static Value write(const HashMap<T>& m) {
    Object o;
    o.reserve(m.size());
    for (const auto& [k, x] : m.entries) o.push_unique(k, Codec<T>::write(x));
    return Value(std::move(o));
  }
  template <class W>
  static void write_to(const HashMap<T>& m, W& w) {
    write_map_to(m, m.entries, w);
  }
};

// ----------------------------------------------------------- unions, enums

// The names a union or enumeration accepts, in the order its errors list
// them.  `variant_of` maps a name to its variant when several names select
// one variant (aliases); empty means names[i] is variant i.
struct Variants {
  std::span<const std::string_view> names;
  std::span<const std::uint8_t> variant_of = {};
  std::size_t count = 0;  // number of variants; 0: one per name

  std::size_t variant_count() const { return count ? count : names.size(); }
  // The variant the name selects, or the unknown-variant error.
  std::size_t match(std::string_view name) const;
};

// A unit variant: "Name", or {"Name": null} ({"Name": {}} too when buffered).
std::size_t read_unit_variant(Value&& v, Ctx c, const Variants& vs);
// A bare variant identifier: a string; on the buffered path also an index.
std::size_t read_variant_identifier(Value&& v, Ctx c, const Variants& vs);

// Specialise with `static constexpr std::string_view names[] = {...};` (JSON
// names in declaration order) to give an enum class a unit-variant codec.
template <class E>
struct UnitEnumNames;

template <class E>
concept UnitEnum = std::is_enum_v<E> && requires { UnitEnumNames<E>::names; };

template <UnitEnum E>
struct Codec<E> {
  static E read(Value&& v, Ctx c) {
    return static_cast<E>(read_unit_variant(std::move(v), c, Variants{UnitEnumNames<E>::names}));
  }
  static Value write(E e) { return Value(UnitEnumNames<E>::names[static_cast<std::size_t>(e)]); }
  template <class W>
  static void write_to(E e, W& w) {
    w.string(UnitEnumNames<E>::names[static_cast<std::size_t>(e)]);
  }
};

// ---------------------------------------------------------------- records

enum class Rd : std::uint8_t {
  Required,  // object: missing key fails; array: missing element fails
  Optional,  // object: missing key is absent; array: element needed (null = absent)
  Default,   // missing key or missing trailing element keeps the default
};
enum class Wr : std::uint8_t { Always, OmitIfAbsent, OmitIfEmpty, OmitIfFalse };

template <class R>
struct Field {
  std::string_view key;
  Rd rd;
  Wr wr;
  void (*read)(R&, Value&&, Ctx);
  void (*write)(const R&, Object&, std::string_view key, Wr wr);
  // Write the key and the value into the open object, unless omitted: one
  // per kind of writer.
  void (*write_text)(const R&, TextWriter&, std::string_view key, Wr wr, TextWriter::Seq&);
  void (*write_sink)(const R&, Sink&, std::string_view key, Wr wr, Sink::Seq&);
  bool filtered = false;

  template <class W>
  void write_to(const R& r, W& w, typename W::Seq& s) const {
    if constexpr (std::is_same_v<W, TextWriter>) write_text(r, w, key, wr, s);
    else write_sink(r, w, key, wr, s);
  }

  constexpr Field defaulted() const { return with_rd(Rd::Default); }
  constexpr Field filtered_out() const {
    Field f = *this;
    f.filtered = true;
    return f;
  }
  constexpr Field omit_if_absent() const { return with_wr(Wr::OmitIfAbsent); }
  constexpr Field omit_if_empty() const { return with_wr(Wr::OmitIfEmpty); }
  constexpr Field omit_if_false() const { return with_wr(Wr::OmitIfFalse); }

 private:
  constexpr Field with_rd(Rd r) const {
    Field f = *this;
    f.rd = r;
    return f;
  }
  constexpr Field with_wr(Wr w) const {
    Field f = *this;
    f.wr = w;
    return f;
  }
};

template <class M>
struct MemberTraits;
template <class R, class T>
struct MemberTraits<T R::*> {
  using record = R;
  using type = T;
};

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

template <class T>
bool is_omitted(const T& x, Wr wr) {
  switch (wr) {
    case Wr::Always: return false;
    case Wr::OmitIfAbsent:
      if constexpr (is_optional_v<T>) return !x.has_value();
      else return false;
    case Wr::OmitIfEmpty:
      if constexpr (is_optional_v<T>) return !x.has_value();
      else if constexpr (requires { x.empty(); }) return x.empty();
      else return false;
    case Wr::OmitIfFalse:
      if constexpr (std::is_same_v<T, bool>) return !x;
      else if constexpr (std::is_same_v<T, std::optional<bool>>) return !x.value_or(false);
      else return false;
  }
  return false;
}

template <auto M, class C>
void read_member(typename MemberTraits<decltype(M)>::record& r, Value&& v, Ctx c) {
  r.*M = C::read(std::move(v), c);
}

template <auto M, class C>
void write_member(const typename MemberTraits<decltype(M)>::record& r, Object& o, std::string_view key, Wr wr) {
  const auto& x = r.*M;
  if (is_omitted(x, wr)) return;
  o.push_unique(std::string(key), C::write(x));
}

template <auto M, class C, class W>
void write_member_to(const typename MemberTraits<decltype(M)>::record& r, W& w, std::string_view key, Wr wr,
                     typename W::Seq& s) {
  const auto& x = r.*M;
  if (is_omitted(x, wr)) return;
  w.key(s, key);
  json::write_to<std::remove_cvref_t<decltype(x)>, C>(x, w);
}

template <auto M, class C>
constexpr auto field_via(std::string_view key) {
  using Tr = MemberTraits<decltype(M)>;
  return Field<typename Tr::record>{key,
                                    is_optional_v<typename Tr::type> ? Rd::Optional : Rd::Required,
                                    Wr::Always,
                                    &read_member<M, C>,
                                    &write_member<M, C>,
                                    &write_member_to<M, C, TextWriter>,
                                    &write_member_to<M, C, Sink>};
}

template <auto M>
constexpr auto field(std::string_view key) {
  return field_via<M, Codec<typename MemberTraits<decltype(M)>::type>>(key);
}

template <class R>
struct Schema;

template <class R>
concept Record = requires {
  Schema<R>::name;
  Schema<R>::fields;
};

template <Record R>
std::string record_expecting() {
  if constexpr (requires { Schema<R>::expecting; }) return std::string(Schema<R>::expecting);
  else return "struct " + std::string(Schema<R>::name);
}

template <Record R>
constexpr bool record_positional() {
  if constexpr (requires { Schema<R>::positional; }) return Schema<R>::positional;
  else return true;
}

template <Record R>
void read_record_into(R& r, Value&& v, Ctx c) {
  constexpr auto& fields = Schema<R>::fields;
  constexpr std::size_t m = std::size(fields);
  static_assert(m <= 64, "the seen-set is one machine word");
  if (v.is_object()) {
    std::uint64_t seen = 0;
    for (auto& [key, val] : v.as_object().members()) {
      std::size_t i = 0;
      while (i < m && fields[i].key != key) ++i;
      if (i == m) continue;
      if (seen >> i & 1) fail_duplicate(key);
      fields[i].read(r, std::move(val), c);
      seen |= std::uint64_t{1} << i;
    }
    for (std::size_t i = 0; i < m; ++i)
      if (!(seen >> i & 1) && fields[i].rd == Rd::Required) fail_missing(fields[i].key);
    return;
  }
  if (v.is_array() && record_positional<R>()) {
    Array& a = v.as_array();
    std::size_t k = 0;
    for (std::size_t i = 0; i < m; ++i) {
      if (k < a.size()) fields[i].read(r, std::move(a[k++]), c);
      else if (fields[i].rd != Rd::Default) fail_length_struct(i, record_expecting<R>(), m);
    }
    if (a.size() > m) fail_too_long(a.size(), m, c.buffered);
    return;
  }
  fail_type(v, record_expecting<R>());
}

template <Record R>
void write_record_into(const R& r, Object& o) {
  for (const auto& f : Schema<R>::fields) f.write(r, o, f.key, f.wr);
}

template <Record R>
struct Codec<R> {
  static R read(Value&& v, Ctx c) {
    R r{};
    read_record_into(r, std::move(v), c);
    return r;
  }
  static Value write(const R& r) {
    Object o;
    o.reserve(std::size(Schema<R>::fields));
    write_record_into(r, o);
    return Value(std::move(o));
  }
  template <class W>
  static void write_to(const R& r, W& w) {
    auto s = w.begin_object(std::size(Schema<R>::fields));
    for (const auto& f : Schema<R>::fields)
      if (!(f.filtered && w.filter)) f.write_to(r, w, s);
    w.end_object(s);
  }
};

// Convenience for boundaries: read a whole value as T on the value path.
template <class T>
T from_json_value(Value v) {
  return Codec<T>::read(std::move(v), Ctx{});
}
template <class T>
Value to_json_value(const T& x) {
  return Codec<T>::write(x);
}

}  // namespace vhc::json
