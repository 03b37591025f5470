/*
 * Builds a Value from Sink calls: opens push a container on a stack, put adds each finished value
 * to the top one or, with none open, makes it the result, and close pops the top into its parent.
 */
#include "json/value_builder.hpp"

#include <utility>

namespace vhc::json {

Value ValueBuilder::take() {
  open_.clear();
  return std::exchange(result_, Value());
}

void ValueBuilder::value(const Value& v) {
  Value copy = v;
  if (filter) filter->apply(copy);
  put(std::move(copy));
}

void ValueBuilder::open_object(std::size_t n) {
  Object o;
  o.reserve(n);
  open_.push_back({Value(std::move(o)), {}});
}

void ValueBuilder::open_array(std::size_t n) {
  Array a;
  a.reserve(n);
  open_.push_back({Value(std::move(a)), {}});
}

void ValueBuilder::close() {
  Value done = std::move(open_.back().container);
  open_.pop_back();
  put(std::move(done));
}

void ValueBuilder::put(Value x) {
  if (open_.empty()) {
    result_ = std::move(x);
    return;
  }
  Open& top = open_.back();
  // Moving the key out leaves it empty, so every object member needs its own put_key before its
  // value.
  if (top.container.is_object()) top.container.as_object().push_unique(std::move(top.key), std::move(x));
  else top.container.as_array().push_back(std::move(x));
}

}  // namespace vhc::json
