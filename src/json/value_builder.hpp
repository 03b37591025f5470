// A json::Value built through the Sink interface: what json::write_to gives
// any writer other than the text one, as a Value, so that the sink side of
// every field table can be held to Codec<T>::write (filtered by
// MemberFilter::apply when the builder has a filter).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/text.hpp"
#include "json/value.hpp"

namespace vhc::json {

class ValueBuilder final : public Sink {
 public:
  using Sink::Sink;

  // The value written; the builder is empty after.
  Value take();

  void null() override { put(Value(nullptr)); }
  void boolean(bool b) override { put(Value(b)); }
  void u64(std::uint64_t n) override { put(Value(n)); }
  void i64(std::int64_t n) override { put(Value(n)); }
  void f64(double d) override { put(Value(d)); }
  void string(std::string_view s) override { put(Value(s)); }
  void value(const Value& v) override;

 private:
  void open_object(std::size_t n) override;
  void open_array(std::size_t n) override;
  void put_key(std::string_view k) override { open_.back().key = k; }
  void close() override;
  void put(Value x);

  struct Open {
    Value container;
    std::string key;  // an object's key to come
  };
  std::vector<Open> open_;
  Value result_;
};

}  // namespace vhc::json
