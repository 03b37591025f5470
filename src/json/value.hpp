// The in-memory JSON document every writer builds and every reader consumes.
//
// Numbers keep their kind: an integer >= 0 is always u64, a negative one i64,
// anything else a finite double.  Objects keep insertion order; assigning an
// existing key keeps its place; removal moves the last member into the hole
// (callers rely on that order, so it is not an implementation detail).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace vhc::json {

struct Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;

class Object {
 public:
  Object() = default;
  Object(const Object& o);
  Object(Object&&) noexcept;
  Object& operator=(const Object& o);
  Object& operator=(Object&&) noexcept;
  ~Object();

  std::size_t size() const;
  bool empty() const;
  void reserve(std::size_t n);

  Value* find(std::string_view key);
  const Value* find(std::string_view key) const;
  // Existing key: the new value takes the old one's place.
  void insert_or_assign(std::string key, Value value);
  // For writers that know the key is new: no lookup.
  void push_unique(std::string key, Value value);
  // The last member moves into the removed member's place.
  bool swap_remove(std::string_view key);

  // Mutable access may rename or reorder keys, so it forgets the index.
  std::vector<Member>& members();
  const std::vector<Member>& members() const;
  std::vector<Member>::const_iterator begin() const;
  std::vector<Member>::const_iterator end() const;

 private:
  std::ptrdiff_t index_of(std::string_view key);      // may build the index
  std::ptrdiff_t scan(std::string_view key) const;   // never builds it: const reads stay thread-safe
  void drop_index();

  std::vector<Member> members_;
  // Hash index over members_, built lazily once an object is large, so that
  // parsing an object with many keys stays linear.
  struct Index {
    std::unordered_map<std::string_view, std::size_t> pos;
  };
  std::unique_ptr<Index> index_;
};

enum class Kind : std::uint8_t { Null, Bool, U64, I64, F64, String, Array, Object };

struct Value {
  using Storage = std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double,
                               std::string, Array, Object>;
  Storage v;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v(b) {}
  Value(std::uint64_t n) : v(n) {}
  // Signed integers are normalised: >= 0 is stored as u64.
  Value(std::int64_t n) { set_int(n); }
  Value(int n) { set_int(n); }
  Value(unsigned n) : v(std::uint64_t{n}) {}
  Value(double d) : v(d) {}
  Value(std::string s) : v(std::move(s)) {}
  Value(std::string_view s) : v(std::string(s)) {}
  Value(const char* s) : v(std::string(s)) {}
  Value(Array a) : v(std::move(a)) {}
  Value(Object o) : v(std::move(o)) {}

  Kind kind() const { return static_cast<Kind>(v.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_u64() const { return kind() == Kind::U64; }
  bool is_i64() const { return kind() == Kind::I64; }
  bool is_double() const { return kind() == Kind::F64; }
  bool is_integer() const { return is_u64() || is_i64(); }
  bool is_number() const { return is_integer() || is_double(); }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  bool as_bool() const { return std::get<bool>(v); }
  std::uint64_t as_u64() const { return std::get<std::uint64_t>(v); }
  std::int64_t as_i64() const { return std::get<std::int64_t>(v); }
  double as_double() const { return std::get<double>(v); }
  const std::string& as_string() const { return std::get<std::string>(v); }
  std::string& as_string() { return std::get<std::string>(v); }
  const Array& as_array() const { return std::get<Array>(v); }
  Array& as_array() { return std::get<Array>(v); }
  const Object& as_object() const { return std::get<Object>(v); }
  Object& as_object() { return std::get<Object>(v); }

 private:
  void set_int(std::int64_t n) {
    if (n >= 0) v = static_cast<std::uint64_t>(n);
    else v = n;
  }
};

// Object's members are defined here, where Value is complete.
inline std::size_t Object::size() const { return members_.size(); }
inline bool Object::empty() const { return members_.empty(); }
inline void Object::reserve(std::size_t n) { members_.reserve(n); }
inline std::vector<Member>& Object::members() {
  drop_index();
  return members_;
}
inline const std::vector<Member>& Object::members() const { return members_; }
inline std::vector<Member>::const_iterator Object::begin() const { return members_.begin(); }
inline std::vector<Member>::const_iterator Object::end() const { return members_.end(); }

// True when v nests more than `depth` arrays and objects (a scalar nests
// none, [] one).
bool nests_deeper_than(const Value& v, int depth);

// Structural equality: number kinds must match (1 != 1.0), object members
// compare as sets of keys (order ignored), arrays element by element.
bool deep_equal(const Value& a, const Value& b);
inline bool operator==(const Value& a, const Value& b) { return deep_equal(a, b); }

}  // namespace vhc::json
