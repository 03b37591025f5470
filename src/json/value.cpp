/*
 * Object keeps its members in insertion order in a vector. Once a mutable lookup meets 16 or more
 * members, it adds a hash index from key to position. The non-const find, insert_or_assign and
 * swap_remove may build that index, while the const find only uses one already built. Any step
 * that would move key strings or shift positions drops the index. deep_equal compares values kind
 * by kind and treats an object's members as a set of keys.
 */
#include "json/value.hpp"

#include <string_view>
#include <unordered_map>

namespace vhc::json {

namespace {
// Below this size a linear scan beats hashing.
constexpr std::size_t kIndexThreshold = 16;
}  // namespace

// A copy starts without an index, because the source's index views the source's own strings; the
// next mutable lookup rebuilds it.
Object::Object(const Object& o) : members_(o.members_) {}
Object& Object::operator=(const Object& o) {
  if (this != &o) {
    members_ = o.members_;
    // The index's views and positions belong to the members just replaced.
    drop_index();
  }
  return *this;
}
Object::Object(Object&&) noexcept = default;
Object& Object::operator=(Object&&) noexcept = default;
Object::~Object() = default;

void Object::drop_index() { index_.reset(); }

std::ptrdiff_t Object::scan(std::string_view key) const {
  if (index_) {
    auto it = index_->pos.find(key);
    return it == index_->pos.end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
  }
  for (std::size_t i = 0; i < members_.size(); ++i)
    if (members_[i].first == key) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

std::ptrdiff_t Object::index_of(std::string_view key) {
  // For example, an object of 20 members gets a table reserved for 40 entries on its first lookup,
  // while one of 15 members keeps scanning.
  if (members_.size() >= kIndexThreshold && !index_) {
    index_ = std::make_unique<Index>();
    index_->pos.reserve(members_.size() * 2);
    for (std::size_t i = 0; i < members_.size(); ++i) index_->pos.emplace(members_[i].first, i);
  }
  return scan(key);
}

Value* Object::find(std::string_view key) {
  auto i = index_of(key);
  return i < 0 ? nullptr : &members_[static_cast<std::size_t>(i)].second;
}

// A const lookup never builds the index, so on a large object that has no index it stays a linear
// scan.
const Value* Object::find(std::string_view key) const {
  auto i = scan(key);
  return i < 0 ? nullptr : &members_[static_cast<std::size_t>(i)].second;
}

void Object::insert_or_assign(std::string key, Value value) {
  auto i = index_of(key);
  if (i >= 0) {
    members_[static_cast<std::size_t>(i)].second = std::move(value);
    return;
  }
  push_unique(std::move(key), std::move(value));
}

void Object::push_unique(std::string key, Value value) {
  // A reallocation moves the strings the index points into.
  if (index_ && members_.size() == members_.capacity()) drop_index();
  members_.emplace_back(std::move(key), std::move(value));
  if (index_) index_->pos.emplace(members_.back().first, members_.size() - 1);
}

bool Object::swap_remove(std::string_view key) {
  auto i = index_of(key);
  if (i < 0) return false;
  // The last member moves into the hole, which changes its position, so the index is dropped
  // instead of patched. For example, removing a from [a,b,c] leaves [c,b].
  drop_index();
  auto idx = static_cast<std::size_t>(i);
  if (idx + 1 != members_.size()) members_[idx] = std::move(members_.back());
  members_.pop_back();
  return true;
}

namespace {

// Members compare as sets of keys.  Copies and round trips keep the order, so
// the members are compared in step while their keys agree; only the rest is
// looked up, through an index once it is large, so that equality of large
// objects stays linear.
bool same_members(const std::vector<Member>& x, const std::vector<Member>& y) {
  if (x.size() != y.size()) return false;
  std::size_t start = 0;
  // For example, with x = [a,b,c] and y = [a,c,b], a is compared in step, and then b and c are
  // looked up among y's two remaining members.
  for (; start < x.size() && x[start].first == y[start].first; ++start)
    if (!deep_equal(x[start].second, y[start].second)) return false;
  const std::size_t rest = x.size() - start;
  if (rest == 0) return true;
  constexpr std::size_t kScanLimit = 16;
  if (rest <= kScanLimit) {
    for (std::size_t i = start; i < x.size(); ++i) {
      std::size_t j = start;
      while (j < y.size() && y[j].first != x[i].first) ++j;
      if (j == y.size() || !deep_equal(x[i].second, y[j].second)) return false;
    }
    return true;
  }
  std::unordered_map<std::string_view, const Value*> index;
  index.reserve(rest);
  for (std::size_t j = start; j < y.size(); ++j) index.emplace(y[j].first, &y[j].second);
  for (std::size_t i = start; i < x.size(); ++i) {
    auto it = index.find(x[i].first);
    if (it == index.end() || !deep_equal(x[i].second, *it->second)) return false;
  }
  return true;
}

}  // namespace

// depth counts how many more containers may sit below v, and 0 means v itself, if it is an array
// or object, is already too deep. For example, [[1]] with depth 1 recurses into [1] with depth 0
// and returns true; a scalar returns false at any depth.
bool nests_deeper_than(const Value& v, int depth) {
  if (v.is_array()) {
    if (depth == 0) return true;
    for (const Value& e : v.as_array())
      if ((e.is_array() || e.is_object()) && nests_deeper_than(e, depth - 1)) return true;
  } else if (v.is_object()) {
    if (depth == 0) return true;
    for (const Member& m : v.as_object())
      if ((m.second.is_array() || m.second.is_object()) && nests_deeper_than(m.second, depth - 1)) return true;
  }
  return false;
}

bool deep_equal(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Null: return true;
    case Kind::Bool: return a.as_bool() == b.as_bool();
    case Kind::U64: return a.as_u64() == b.as_u64();
    case Kind::I64: return a.as_i64() == b.as_i64();
    // Doubles compare with ==, so NaN never equals itself and 0.0 equals -0.0. Because kinds must
    // match first, a U64 never equals an I64 or F64 holding the same number.
    case Kind::F64: return a.as_double() == b.as_double();
    case Kind::String: return a.as_string() == b.as_string();
    case Kind::Array: {
      const Array& x = a.as_array();
      const Array& y = b.as_array();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (!deep_equal(x[i], y[i])) return false;
      return true;
    }
    case Kind::Object: return same_members(a.as_object().members(), b.as_object().members());
  }
  return false;
}

}  // namespace vhc::json
