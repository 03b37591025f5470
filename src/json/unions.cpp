/*
 * Resolves the variant that a tagged-union reader meets and builds the written form of an
 * adjacently tagged union. match turns a name into a variant: it returns the name's position, or
 * maps it through variant_of when that is non-empty, so that several names can share one variant.
 * The two readers accept a bare name or a one-key map, and on the buffered path they also accept
 * an in-range index.
 */
#include "json/unions.hpp"

namespace vhc::json {

std::size_t Variants::match(std::string_view name) const {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return variant_of.empty() ? i : variant_of[i];
  fail_unknown_variant(name, names);
}

std::size_t read_unit_variant(Value&& v, Ctx c, const Variants& vs) {
  if (v.is_string()) return vs.match(v.as_string());
  if (v.is_object()) {
    auto& members = v.as_object().members();
    if (members.size() != 1) fail_single_key();
    auto& [name, val] = members[0];
    std::size_t variant = vs.match(name);
    // On the buffered path, an empty map counts as a unit variant's data, just as null does.
    bool empty_map = c.buffered && val.is_object() && val.as_object().empty();
    if (!val.is_null() && !empty_map) fail_type(val, "unit");
    return variant;
  }
  fail_type(v, "string or map");
}

std::size_t read_variant_identifier(Value&& v, Ctx c, const Variants& vs) {
  if (v.is_string()) return vs.match(v.as_string());
  if (c.buffered && v.is_u64()) {
    if (v.as_u64() < vs.variant_count()) return static_cast<std::size_t>(v.as_u64());
    fail_variant_index(v.as_u64(), vs.variant_count());
  }
  fail_type(v, "variant identifier");
}

Value write_adjacent(std::string_view tag, std::string_view name, std::string_view content, Value data) {
  Object o;
  o.reserve(2);
  o.push_unique(std::string(tag), Value(name));
  o.push_unique(std::string(content), std::move(data));
  return Value(std::move(o));
}

}  // namespace vhc::json
