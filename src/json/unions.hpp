// Readers and writers of the tagged unions.  Each takes the union's variant
// names and a `content(variant, Value&&, Ctx)` function that reads the chosen
// variant's data; the shapes, the order of checks and the texts live here once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "json/errors.hpp"
#include "json/record.hpp"

namespace vhc::json {

// {"<tag>": name, "<content>": data}, also [name, data], either key order.
struct AdjacentSpec {
  std::string_view expecting;  // "adjacently tagged enum TrajectoryEvent"
  std::string_view tag;        // "category"
  std::string_view content;    // "payload"
  Variants variants;
};

template <class F>
auto read_adjacent(Value&& v, Ctx c, const AdjacentSpec& spec, F&& content)
    -> decltype(content(std::size_t{}, std::move(v), c)) {
  using U = decltype(content(std::size_t{}, std::move(v), c));
  if (v.is_object()) {
    auto& members = v.as_object().members();
    const std::size_t n = members.size();
    std::size_t i = 0;
    std::optional<U> result;
    for (; i < n; ++i) {
      auto& [key, val] = members[i];
      if (key == spec.tag) {
        std::size_t variant = read_unit_variant(std::move(val), c, spec.variants);
        for (++i; i < n && !result; ++i) {
          auto& [k2, v2] = members[i];
          if (k2 == spec.tag) fail_duplicate(spec.tag);
          if (k2 == spec.content) result.emplace(content(variant, std::move(v2), c));
        }
        if (!result) fail_missing(spec.content);
        break;
      }
      if (key == spec.content) {
        // The data comes before its tag: hold it and read it on the buffered path.
        Value held = std::move(val);
        for (++i; i < n && !result; ++i) {
          auto& [k2, v2] = members[i];
          if (k2 == spec.tag) {
            std::size_t variant = read_unit_variant(std::move(v2), c, spec.variants);
            result.emplace(content(variant, std::move(held), Ctx{true, c.shallow}));
          } else if (k2 == spec.content) {
            fail_duplicate(spec.content);
          }
        }
        if (!result) fail_missing(spec.tag);
        break;
      }
    }
    if (!result) fail_missing(spec.tag);
    for (; i < n; ++i) {
      const std::string& key = members[i].first;
      if (key == spec.tag) fail_duplicate(spec.tag);
      if (key == spec.content) fail_duplicate(spec.content);
    }
    return std::move(*result);
  }
  if (v.is_array()) {
    Array& a = v.as_array();
    if (a.empty()) fail_length(0, spec.expecting);
    std::size_t variant = read_variant_identifier(std::move(a[0]), c, spec.variants);
    if (a.size() == 1) fail_length(1, spec.expecting);
    U result = content(variant, std::move(a[1]), c);
    if (a.size() > 2) fail_too_long(a.size(), 2, c.buffered);
    return result;
  }
  fail_type(v, spec.expecting);
}

// {"<Variant>": data}: a union whose variants each carry a record.
template <class F>
auto read_external_newtype(Value&& v, Ctx c, const Variants& variants, F&& content)
    -> decltype(content(std::size_t{}, std::move(v), c)) {
  if (v.is_string()) {
    variants.match(v.as_string());
    fail_type_named("unit variant", "newtype variant");
  }
  if (v.is_object()) {
    auto& members = v.as_object().members();
    if (members.size() != 1) fail_single_key();
    auto& [key, val] = members[0];
    std::size_t variant = variants.match(key);
    return content(variant, std::move(val), c);
  }
  fail_type(v, "string or map");
}

// {"<tag>": name, ...fields}: the tag sits among the variant's own keys; the
// rest is read as the variant's record on the buffered path.  The array form
// is [name, ...positional fields].
struct InternalSpec {
  std::string_view expecting;  // "internally tagged enum McpServerConfigValue"
  std::string_view tag;        // "type"
  Variants variants;
};

template <class F>
auto read_internal_tagged(Value&& v, Ctx c, const InternalSpec& spec, F&& content)
    -> decltype(content(std::size_t{}, std::move(v), c)) {
  if (v.is_object()) {
    auto& members = v.as_object().members();
    std::optional<std::size_t> variant;
    Object rest;
    rest.reserve(members.size());
    for (auto& [key, val] : members) {
      if (key == spec.tag) {
        if (variant) fail_duplicate(spec.tag);
        variant = read_variant_identifier(std::move(val), c, spec.variants);
      } else {
        rest.push_unique(std::move(key), std::move(val));
      }
    }
    if (!variant) fail_missing(spec.tag);
    return content(*variant, Value(std::move(rest)), Ctx{true, c.shallow});
  }
  if (v.is_array()) {
    Array& a = v.as_array();
    if (a.empty()) fail_missing(spec.tag);
    std::size_t variant = read_variant_identifier(std::move(a[0]), c, spec.variants);
    Array rest(std::make_move_iterator(a.begin() + 1), std::make_move_iterator(a.end()));
    return content(variant, Value(std::move(rest)), Ctx{true, c.shallow});
  }
  fail_type(v, spec.expecting);
}

// The written form of an adjacently tagged union: tag first.
Value write_adjacent(std::string_view tag, std::string_view name, std::string_view content, Value data);
// The same written to w (record.hpp's write_to); data() writes the content.
template <class W, class F>
void write_adjacent_to(std::string_view tag, std::string_view name, std::string_view content, W& w, F&& data) {
  auto s = w.begin_object(2);
  w.key(s, tag);
  w.string(name);
  w.key(s, content);
  data();
  w.end_object(s);
}

}  // namespace vhc::json
