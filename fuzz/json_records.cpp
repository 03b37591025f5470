// Reads parsed JSON as a small tagged-union schema on both paths; any read
// that succeeds must write back to something that reads as an equal value.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/record.hpp"
#include "json/text.hpp"
#include "json/unions.hpp"

using namespace vhc::json;

namespace fz {
// Unit enum whose names come from the UnitEnumNames specialisation, listed in enumerator order.
enum class Kind : std::uint8_t { A, B, C };
// Leaf covers an optional, a double, an enum list, both map kinds and a flag, with defaulted
// comparison used by the round-trip check.
struct Leaf {
  std::string s;
  std::optional<std::int32_t> n;
  double d = 0;
  std::vector<Kind> kinds;
  SortedMap<std::string> labels;
  HashMap<Value> extra;
  bool flag = false;
  friend bool operator==(const Leaf&, const Leaf&) = default;
};
struct Other {
  std::uint64_t id = 0;
  std::optional<Value> any;
  friend bool operator==(const Other&, const Other&) = default;
};
using Node = std::variant<Leaf, Other>;
}  // namespace fz

template <>
struct vhc::json::UnitEnumNames<fz::Kind> {
  // Indexed by enumerator value: A is 0, B is 1, C is 2.
  static constexpr std::string_view names[] = {"A", "B", "C"};
};
template <>
struct vhc::json::Schema<fz::Leaf> {
  static constexpr std::string_view name = "Leaf";
  static constexpr Field<fz::Leaf> fields[] = {
      field<&fz::Leaf::s>("s"),
      field<&fz::Leaf::n>("n"),
      field<&fz::Leaf::d>("d").defaulted(),
      field<&fz::Leaf::kinds>("kinds").defaulted().omit_if_empty(),
      field<&fz::Leaf::labels>("labels").defaulted(),
      field<&fz::Leaf::extra>("extra").defaulted(),
      field<&fz::Leaf::flag>("flag").defaulted().omit_if_false(),
  };
};
template <>
struct vhc::json::Schema<fz::Other> {
  static constexpr std::string_view name = "Other";
  static constexpr Field<fz::Other> fields[] = {
      field<&fz::Other::id>("id"),
      field<&fz::Other::any>("any").defaulted().omit_if_absent(),
  };
};

namespace {

constexpr std::string_view kNames[] = {"Leaf", "Other"};
// Both specs share kNames, so the variant index a reader passes to read_data is 0 for Leaf and 1
// for Other, matching the alternative order of Node.
const AdjacentSpec kAdjacent{"adjacently tagged enum Node", "type", "data", Variants{kNames}};
const InternalSpec kInternal{"internally tagged enum Node", "type", Variants{kNames}};

// Builds the alternative matching the tag's index. Index 0 is Leaf, and every other index is read
// as Other.
fz::Node read_data(std::size_t variant, Value&& v, Ctx c) {
  if (variant == 0) return Codec<fz::Leaf>::read(std::move(v), c);
  return Codec<fz::Other>::read(std::move(v), c);
}

Value write_node(const fz::Node& n) {
  Value data = n.index() == 0 ? Codec<fz::Leaf>::write(std::get<0>(n)) : Codec<fz::Other>::write(std::get<1>(n));
  // Always writes the adjacent form, tag under "type" and content under "data", whichever form was
  // read.
  return write_adjacent("type", kNames[n.index()], "data", std::move(data));
}

// Reads the input in one tag form on one path. Anything read is written adjacently and read back
// with a default Ctx, so all four combinations are checked against one writer.
void check(const Value& input, bool buffered, bool internal) {
  std::optional<fz::Node> node;
  try {
    if (internal) node = read_internal_tagged(Value(input), Ctx{buffered}, kInternal, read_data);
    else node = read_adjacent(Value(input), Ctx{buffered}, kAdjacent, read_data);
  } catch (const DecodeError&) {
    return;
  }
  // NaN has no JSON form, so a leaf holding one cannot round-trip.
  if (node->index() == 0 && std::get<0>(*node).d != std::get<0>(*node).d) return;
  fz::Node again = read_adjacent(write_node(*node), Ctx{}, kAdjacent, read_data);
  if (!(again == *node)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Value v;
  try {
    v = parse(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const ParseError&) {
    return 0;
  }
  // Each parsed input is tried on both paths in both tag forms, four reads in all.
  for (bool buffered : {false, true})
    for (bool internal : {false, true}) check(v, buffered, internal);
  return 0;
}
