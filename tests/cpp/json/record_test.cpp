/*
 * Tests the typed JSON codecs: records described by Schema specializations, unit enums, and
 * adjacently, internally and externally tagged unions. Each is read from a parsed Value through
 * Codec<T>::read or a read_* helper under a Ctx. Most tests run a table of input texts through a
 * helper that turns a DecodeError into its message, with "ok" meaning nothing was thrown, so the
 * expected message text is compared exactly. Ctx{true} selects the buffered path, whose messages
 * differ for over-long arrays and which also accepts integer variant indices. Writing goes through
 * Codec<T>::write and write_compact, so round trips check both field order and the omission rules.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <variant>

#include "json/record.hpp"
#include "json/text.hpp"
#include "json/unions.hpp"

using namespace vhc::json;

// ---------------------------------------------------------------- fixtures

namespace fx {

// Textual names come from the UnitEnumNames specialization below. Allow is the Nums default, which
// is what a missing decision writes back.
enum class Decision : std::uint8_t { Allow, Deny, Escalate };

struct Param {
  std::string name, description, type;
  friend bool operator==(const Param&, const Param&) = default;
};

// Exercises every field option at once: id is dropped when absent, parameters defaults to empty,
// labels is dropped when empty, enabled is dropped when false, and limit is defaulted but still
// written as null. The source field has no options, yet the tables accept it missing and write it
// as null.
struct Tool {
  std::optional<std::string> id;
  std::string name, description;
  std::vector<Param> parameters;
  std::optional<Value> source;
  SortedMap<std::string> labels;
  bool enabled = false;
  std::optional<std::uint32_t> limit;
  friend bool operator==(const Tool&, const Tool&) = default;
};

// Every field is defaulted, so {} reads. The four integer widths produce range errors naming i32,
// u32, i64 and u64, and d shows that f64 accepts an integer.
struct Nums {
  std::int32_t i = 0;
  std::uint32_t u = 0;
  std::int64_t l = 0;
  std::uint64_t ul = 0;
  double d = 0;
  Decision decision = Decision::Allow;
  HashMap<std::string> meta;
};

// A single required field, so its array form takes exactly one element.
struct Thought {
  std::string thought;
};
// r is required and label defaulted, so the one-element array [2.5] reads as a Circle.
struct Circle {
  double r = 0;
  std::string label;
};
struct Note {
  std::string text;
};

}  // namespace fx

template <>
struct vhc::json::UnitEnumNames<fx::Decision> {
  // The order follows the enumerators, as the reads of "Escalate" and the write of Deny below
  // expect.
  static constexpr std::string_view names[] = {"Allow", "Deny", "Escalate"};
};
template <>
struct vhc::json::Schema<fx::Param> {
  static constexpr std::string_view name = "Parameter";
  static constexpr Field<fx::Param> fields[] = {
      field<&fx::Param::name>("name"),
      field<&fx::Param::description>("description"),
      field<&fx::Param::type>("type"),
  };
};
template <>
struct vhc::json::Schema<fx::Tool> {
  static constexpr std::string_view name = "Tool";
  // Declaration order is both the write order and the positional order of the array form. Its
  // eight entries are why array errors mention struct Tool with 8 elements.
  static constexpr Field<fx::Tool> fields[] = {
      field<&fx::Tool::id>("id").defaulted().omit_if_absent(),
      field<&fx::Tool::name>("name"),
      field<&fx::Tool::description>("description"),
      field<&fx::Tool::parameters>("parameters").defaulted(),
      field<&fx::Tool::source>("source"),
      field<&fx::Tool::labels>("labels").defaulted().omit_if_empty(),
      field<&fx::Tool::enabled>("enabled").defaulted().omit_if_false(),
      field<&fx::Tool::limit>("limit").defaulted(),
  };
};
template <>
struct vhc::json::Schema<fx::Nums> {
  static constexpr std::string_view name = "Nums";
  static constexpr Field<fx::Nums> fields[] = {
      field<&fx::Nums::i>("i").defaulted(),   field<&fx::Nums::u>("u").defaulted(),
      field<&fx::Nums::l>("l").defaulted(),   field<&fx::Nums::ul>("ul").defaulted(),
      field<&fx::Nums::d>("d").defaulted(),   field<&fx::Nums::decision>("decision").defaulted(),
      field<&fx::Nums::meta>("meta").defaulted(),
  };
};
template <>
struct vhc::json::Schema<fx::Thought> {
  static constexpr std::string_view name = "Thought";
  static constexpr Field<fx::Thought> fields[] = {field<&fx::Thought::thought>("thought")};
};
template <>
struct vhc::json::Schema<fx::Circle> {
  static constexpr std::string_view name = "Circle";
  static constexpr Field<fx::Circle> fields[] = {field<&fx::Circle::r>("r"),
                                                 field<&fx::Circle::label>("label").defaulted()};
};
// Overrides the text used in type errors and sets positional to false, so a sequence is refused
// for Note, as the AdjacentUnion case with data ["a"] shows.
template <>
struct vhc::json::Schema<fx::Note> {
  static constexpr std::string_view name = "Note";
  static constexpr std::string_view expecting = "struct variant Shape::Note";
  static constexpr bool positional = false;
  static constexpr Field<fx::Note> fields[] = {field<&fx::Note::text>("text")};
};

namespace {

// Reads `text` as T on the value path (or the buffered path) and returns the
// error text, or "ok".
template <class T>
std::string read_error(std::string_view text, bool buffered = false) {
  try {
    // The decoded value is discarded; only whether and how the read throws matters.
    Codec<T>::read(parse(text), Ctx{buffered});
  } catch (const DecodeError& e) {
    return e.what();
  }
  return "ok";
}

// Reads text as T, writes it back and prints it compactly, so the output shows the writer's field
// order and omissions rather than the input's.
template <class T>
std::string round_trip(std::string_view text) {
  return write_compact(Codec<T>::write(Codec<T>::read(parse(text), Ctx{})));
}

}  // namespace

// ------------------------------------------------------------------ records

TEST(Record, ObjectAndPositionalForms) {
  struct Case {
    const char* text;
    const char* error;  // on the value path
  } cases[] = {
      {R"({"name":"t","description":"d","name2":5})", "ok"},
      {R"({"description":"d"})", "missing field `name`"},
      {R"({})", "missing field `name`"},
      {R"({"name":5,"description":6})", "invalid type: integer `5`, expected a string"},
      {R"({"extra":[1,{"x":null}],"name":"t","description":"d"})", "ok"},
      {R"({"name":"t","description":"d","parameters":null})", "invalid type: null, expected a sequence"},
      {R"({"name":"t","description":"d","id":null})", "ok"},
      {R"({"name":"t","description":"d","labels":{"a":1}})", "invalid type: integer `1`, expected a string"},
      {R"({"name":"t","description":"d","labels":[]})", "invalid type: sequence, expected a map"},
      {R"({"name":"t","description":"d","parameters":[{"name":"p"}]})", "missing field `description`"},
      {R"([])", "invalid length 1, expected struct Tool with 8 elements"},
      {R"([null,"n"])", "invalid length 2, expected struct Tool with 8 elements"},
      {R"([null,"n","d"])", "invalid length 4, expected struct Tool with 8 elements"},
      {R"([null,"n","d",[],null])", "ok"},
      {R"([null,"n","d",[],null,{},false,null,0])", "invalid length 9, expected fewer elements in array"},
      {R"("x")", "invalid type: string \"x\", expected struct Tool"},
      {R"(null)", "invalid type: null, expected struct Tool"},
      {R"(1.5)", "invalid type: floating point `1.5`, expected struct Tool"},
      {R"(1e20)", "invalid type: floating point `1e+20`, expected struct Tool"},
      {R"("a\"b\\c\nd")", "invalid type: string \"a\\\"b\\\\c\\nd\", expected struct Tool"},
      {R"(true)", "invalid type: boolean `true`, expected struct Tool"},
      {R"(-3)", "invalid type: integer `-3`, expected struct Tool"},
  };
  // In the array form the reported length is the index of the first non-defaulted field the array
  // runs out at. [] stops at name (1) and [null,"n"] at description (2). [null,"n","d"] skips the
  // defaulted parameters and stops at source (4). Five elements suffice because the last three
  // fields are defaulted, and nine exceed the eight fields.
  for (const auto& c : cases) EXPECT_EQ(read_error<fx::Tool>(c.text), c.error) << c.text;
}

TEST(Record, KeyGivenTwiceIsRefusedBeforeItsValueIsRead) {
  // Parsed text cannot repeat a key; a value built in code can.
  Object o;
  o.push_unique("name", Value("t"));
  o.push_unique("description", Value("d"));
  // If the value 5 were decoded first, a type error about a string would result. The expected text
  // shows the repeat is caught first.
  o.push_unique("name", Value(5));
  std::string error = "ok";
  try {
    Codec<fx::Tool>::read(Value(std::move(o)), Ctx{});
  } catch (const DecodeError& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "duplicate field `name`");
}

// An over-long array names the exact expected count on the buffered path (8 or 1 elements in
// sequence) instead of "fewer elements in array". Too-short arrays give the same text on both
// paths, as the last two checks show.
TEST(Record, BufferedPathDiffersOnlyInTooLongArrays) {
  const char* long_tool = R"([null,"n","d",[],null,{},false,null,0])";
  EXPECT_EQ(read_error<fx::Tool>(long_tool, true), "invalid length 9, expected 8 elements in sequence");
  EXPECT_EQ(read_error<fx::Thought>(R"(["a","b"])", false), "invalid length 2, expected fewer elements in array");
  EXPECT_EQ(read_error<fx::Thought>(R"(["a","b"])", true), "invalid length 2, expected 1 element in sequence");
  EXPECT_EQ(read_error<fx::Thought>(R"([])", false), "invalid length 0, expected struct Thought with 1 element");
  EXPECT_EQ(read_error<fx::Tool>(R"([])", true), "invalid length 1, expected struct Tool with 8 elements");
}

TEST(Record, WriterAppliesOmissionRulesInDeclarationOrder) {
  // Omissions: the absent id is dropped, parameters defaults to [], source and limit are written
  // as null, and the empty labels and false enabled vanish. In the second case the labels come
  // back sorted as a SortedMap, and the parameter members follow schema order. The source, an
  // untyped Value, keeps its own member order and its 1.0 stays a float.
  EXPECT_EQ(round_trip<fx::Tool>(R"({"description":"d","name":"t"})"),
            R"({"name":"t","description":"d","parameters":[],"source":null,"limit":null})");
  EXPECT_EQ(round_trip<fx::Tool>(
                R"({"enabled":true,"labels":{"b":"1","a":"2"},"id":"x","name":"t","description":"d",)"
                R"("source":{"z":1,"a":[1.0,-2]},"parameters":[{"type":"s","name":"p","description":"q"}]})"),
            R"({"id":"x","name":"t","description":"d","parameters":[{"name":"p","description":"q","type":"s"}],)"
            R"("source":{"z":1,"a":[1.0,-2]},"labels":{"a":"2","b":"1"},"enabled":true,"limit":null})");
  // Reading what was written gives an equal record.
  fx::Tool t = Codec<fx::Tool>::read(parse(R"([null,"n","d",[],{"k":[null]},{"x":"y"},true,7])"), Ctx{});
  // t comes from the positional form with all eight elements. The defaulted operator== compares
  // every field, including the untyped source.
  EXPECT_EQ(Codec<fx::Tool>::read(Codec<fx::Tool>::write(t), Ctx{}), t);
}

TEST(Record, IntegerAndFloatFields) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"i":2147483647,"u":4294967295,"l":-9223372036854775808,"ul":18446744073709551615})", "ok"},
      {R"({"i":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"i":-2147483649})", "invalid value: integer `-2147483649`, expected i32"},
      {R"({"i":7.0})", "invalid type: floating point `7.0`, expected i32"},
      {R"({"i":"7"})", "invalid type: string \"7\", expected i32"},
      {R"({"u":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"u":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"u":2.0})", "invalid type: floating point `2.0`, expected u32"},
      {R"({"ul":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"ul":1e19})", "invalid type: floating point `1e+19`, expected u64"},
      {R"({"l":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"d":3})", "ok"},
      {R"({"d":null})", "invalid type: null, expected f64"},
      {R"({"d":"x"})", "invalid type: string \"x\", expected f64"},
  };
  // Bounds are exact: the maximum of each width reads, and one past it is an invalid value. A
  // float such as 7.0 or 1e19 is an invalid type for an integer field even when it is integral,
  // whereas d accepts the integer 3.
  for (const auto& c : cases) EXPECT_EQ(read_error<fx::Nums>(c.text), c.error) << c.text;

  // Writing shows all defaulted fields, with decision as its variant name and meta as an empty
  // map. The NaN in d is written as null.
  fx::Nums n = Codec<fx::Nums>::read(parse(R"({"d":3,"l":-4})"), Ctx{});
  EXPECT_EQ(n.d, 3.0);
  n.d = std::nan("");
  EXPECT_EQ(write_compact(Codec<fx::Nums>::write(n)),
            R"({"i":0,"u":0,"l":-4,"ul":0,"d":null,"decision":"Allow","meta":{}})");
}

TEST(Record, HashMapKeepsInsertionOrderAndComparesAsASet) {
  auto a = Codec<HashMap<std::string>>::read(parse(R"({"b":"1","a":"2"})"), Ctx{});
  auto b = Codec<HashMap<std::string>>::read(parse(R"({"a":"2","b":"1"})"), Ctx{});
  // Writing keeps the read order b then a, yet == treats the two maps as sets of entries.
  EXPECT_EQ(write_compact(Codec<HashMap<std::string>>::write(a)), R"({"b":"1","a":"2"})");
  EXPECT_TRUE(a == b);
  EXPECT_EQ(read_error<HashMap<std::string>>("[]"), "invalid type: sequence, expected a map");

  // Large maps: every entry read in order, equality still by key whatever the order.
  std::string forward = "{", backward = "{";
  // forward and backward hold the same 300 pairs in opposite orders.
  for (int i = 0; i < 300; ++i) {
    forward += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":\"" + std::to_string(i) + "\"";
    backward += (i ? ",\"k" : "\"k") + std::to_string(299 - i) + "\":\"" + std::to_string(299 - i) + "\"";
  }
  forward += "}";
  backward += "}";
  auto big = Codec<HashMap<std::string>>::read(parse(forward), Ctx{});
  ASSERT_EQ(big.size(), 300u);
  EXPECT_EQ(big.entries[7].first, "k7");
  EXPECT_EQ(write_compact(Codec<HashMap<std::string>>::write(big)), forward);
  auto reversed = Codec<HashMap<std::string>>::read(parse(backward), Ctx{});
  EXPECT_TRUE(big == reversed);
  // In reversed, index 150 holds k149. Changing its value breaks equality even though every key
  // still matches.
  reversed.entries[150].second = "changed";
  EXPECT_FALSE(big == reversed);
}

// ------------------------------------------------------------ unit variants

TEST(UnitEnum, BothFormsAndEveryText) {
  struct Case {
    const char* text;
    bool buffered;
    const char* error;
  } cases[] = {
      {R"("Deny")", false, "ok"},
      {R"({"Deny":null})", false, "ok"},
      {R"({"Deny":{}})", true, "ok"},
      {R"({"Deny":{}})", false, "invalid type: map, expected unit"},
      {R"({"Deny":{"a":1}})", true, "invalid type: map, expected unit"},
      {R"({"Deny":1})", false, "invalid type: integer `1`, expected unit"},
      {R"("allow")", false, "unknown variant `allow`, expected one of `Allow`, `Deny`, `Escalate`"},
      {R"({"Bogus":1})", false, "unknown variant `Bogus`, expected one of `Allow`, `Deny`, `Escalate`"},
      {R"({"Allow":null,"Deny":null})", false, "invalid value: map, expected map with a single key"},
      {R"({})", false, "invalid value: map, expected map with a single key"},
      {R"(0)", false, "invalid type: integer `0`, expected string or map"},
      {R"(0)", true, "invalid type: integer `0`, expected string or map"},
      {R"(["Allow"])", false, "invalid type: sequence, expected string or map"},
  };
  // The string form and a single-key map with a null unit both read. The buffered flag matters
  // only for an empty map: {"Deny":{}} reads buffered but fails on the value path, and a non-empty
  // map fails on both paths.
  for (const auto& c : cases) EXPECT_EQ(read_error<fx::Decision>(c.text, c.buffered), c.error) << c.text;
  EXPECT_EQ(Codec<fx::Decision>::read(parse(R"({"Escalate":null})"), Ctx{}), fx::Decision::Escalate);
  EXPECT_EQ(write_compact(Codec<fx::Decision>::write(fx::Decision::Deny)), R"("Deny")");
}

TEST(UnitEnum, UnknownVariantListsOneTwoOrMany) {
  auto text = [](std::initializer_list<std::string_view> names) {
    std::vector<std::string_view> v(names);
    try {
      // match throws for the unknown name. The quote inside it appears raw between the backticks,
      // unescaped, and the list wording depends on how many names there are.
      Variants{v}.match("x\"y");
    } catch (const DecodeError& e) {
      return std::string(e.what());
    }
    return std::string("ok");
  };
  EXPECT_EQ(text({"Snapshot"}), "unknown variant `x\"y`, expected `Snapshot`");
  EXPECT_EQ(text({"A", "B"}), "unknown variant `x\"y`, expected `A` or `B`");
  EXPECT_EQ(text({"A", "B", "C"}), "unknown variant `x\"y`, expected one of `A`, `B`, `C`");
}

// ------------------------------------------------------------------- unions

namespace {

using Shape = std::variant<fx::Thought, fx::Circle, fx::Note>;
constexpr std::string_view kShapeNames[] = {"Thought", "Circle", "Note"};
// The first text is used for whole-value type errors; "type" is the tag key and "data" the content
// key. The index handed to read_shape_data is the position in kShapeNames.
const AdjacentSpec kShape{"adjacently tagged enum Shape", "type", "data", Variants{kShapeNames}};

Shape read_shape_data(std::size_t variant, Value&& v, Ctx c) {
  // Any index above 1 goes to Note. The buffered test shows index 3 is refused with a range error.
  switch (variant) {
    case 0: return Codec<fx::Thought>::read(std::move(v), c);
    case 1: return Codec<fx::Circle>::read(std::move(v), c);
    default: return Codec<fx::Note>::read(std::move(v), c);
  }
}

std::string shape_error(std::string_view text, bool buffered = false) {
  try {
    read_adjacent(parse(text), Ctx{buffered}, kShape, read_shape_data);
  } catch (const DecodeError& e) {
    return e.what();
  }
  return "ok";
}

}  // namespace

TEST(AdjacentUnion, ShapesAndTexts) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"type":"Thought","data":{"thought":"x"}})", "ok"},
      {R"({"data":{"thought":"x"},"type":"Thought"})", "ok"},
      {R"({"trace":1,"type":{"Thought":null},"x":[],"data":["x"],"note":null})", "ok"},
      {R"(["Thought",{"thought":"x"}])", "ok"},
      {R"({})", "missing field `type`"},
      {R"({"data":{"thought":"x"}})", "missing field `type`"},
      {R"({"type":"Thought"})", "missing field `data`"},
      {R"({"type":"thought","data":{}})", "unknown variant `thought`, expected one of `Thought`, `Circle`, `Note`"},
      {R"({"type":1,"data":{}})", "invalid type: integer `1`, expected string or map"},
      {R"({"type":{},"data":{}})", "invalid value: map, expected map with a single key"},
      {R"({"type":{"Thought":1},"data":{}})", "invalid type: integer `1`, expected unit"},
      {R"({"type":{"Bogus":1},"data":{}})", "unknown variant `Bogus`, expected one of `Thought`, `Circle`, `Note`"},
      {R"({"type":{"Thought":{}},"data":{"thought":"x"}})", "invalid type: map, expected unit"},
      {R"({"data":{"thought":"x"},"type":{"Thought":{}}})", "invalid type: map, expected unit"},
      {R"({"type":"Thought","data":null})", "invalid type: null, expected struct Thought"},
      {R"({"type":"Thought","data":["a","b"]})", "invalid length 2, expected fewer elements in array"},
      {R"({"data":["a","b"],"type":"Thought"})", "invalid length 2, expected 1 element in sequence"},
      {R"({"type":"Note","data":["a"]})", "invalid type: sequence, expected struct variant Shape::Note"},
      {R"([])", "invalid length 0, expected adjacently tagged enum Shape"},
      {R"(["Thought"])", "invalid length 1, expected adjacently tagged enum Shape"},
      {R"(["Bogus"])", "unknown variant `Bogus`, expected one of `Thought`, `Circle`, `Note`"},
      {R"([0,{"thought":"x"}])", "invalid type: integer `0`, expected variant identifier"},
      {R"([{"Thought":null},{"thought":"x"}])", "invalid type: map, expected variant identifier"},
      {R"(["Thought",{"thought":"x"},0])", "invalid length 3, expected fewer elements in array"},
      {R"(7)", "invalid type: integer `7`, expected adjacently tagged enum Shape"},
      {R"(null)", "invalid type: null, expected adjacently tagged enum Shape"},
  };
  // Unknown keys such as trace, x and note are skipped, and the tag may be a string or a
  // single-key map with a null unit. When data comes before type, the payload is read with the
  // buffered messages, as the two ["a","b"] cases show. The array form takes exactly a tag then a
  // payload.
  for (const auto& c : cases) EXPECT_EQ(shape_error(c.text), c.error) << c.text;
}

TEST(AdjacentUnion, BufferedPath) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"([1,{"r":2}])", "ok"},
      {R"([3,{"r":2}])", "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"([-1,{"r":2}])", "invalid type: integer `-1`, expected variant identifier"},
      {R"(["Thought",{"thought":"x"},0])", "invalid length 3, expected 2 elements in sequence"},
      {R"({"type":{"Thought":{}},"data":{"thought":"x"}})", "ok"},
  };
  // Only the buffered path takes an integer tag, read as a variant index: 1 is Circle, 3 is
  // outside the three variants, and -1 is not an identifier at all.
  for (const auto& c : cases) EXPECT_EQ(shape_error(c.text, true), c.error) << c.text;

  // Here type comes last, and the data [2.5] is read positionally as Circle's r with label
  // defaulted.
  Shape s = read_adjacent(parse(R"({"data":[2.5],"type":"Circle"})"), Ctx{}, kShape, read_shape_data);
  EXPECT_EQ(std::get<fx::Circle>(s).r, 2.5);
}

namespace {

// An internally tagged union with aliases: six names, four variants.
struct Mcp {
  std::size_t variant;
  fx::Circle record;
};
constexpr std::string_view kMcpNames[] = {"stdio", "http", "streamable-http", "sse", "websocket", "ws"};
// Maps each name to its variant: http and streamable-http both give 1, and websocket and ws both
// give 3. The 4 passed to Variants is the variant count, which bounds buffered integer tags.
constexpr std::uint8_t kMcpVariantOf[] = {0, 1, 1, 2, 3, 3};
const InternalSpec kMcp{"internally tagged enum McpServerConfigValue", "type",
                        Variants{kMcpNames, kMcpVariantOf, 4}};

// When variant is given, it is set only after a successful read; on failure it keeps its old
// value.
std::string mcp_error(std::string_view text, bool buffered = false, std::size_t* variant = nullptr) {
  try {
    // The callback builds the result from the mapped index and the data, which is read as a
    // Circle.
    Mcp m = read_internal_tagged(parse(text), Ctx{buffered}, kMcp, [](std::size_t v, Value&& data, Ctx c) {
      return Mcp{v, Codec<fx::Circle>::read(std::move(data), c)};
    });
    if (variant) *variant = m.variant;
  } catch (const DecodeError& e) {
    return e.what();
  }
  return "ok";
}

}  // namespace

TEST(InternalUnion, TagAmongTheFields) {
  std::size_t variant = 99;
  EXPECT_EQ(mcp_error(R"({"r":1,"type":"streamable-http","x":null})", false, &variant), "ok");
  EXPECT_EQ(variant, 1u);
  // In array form the tag comes first and the remaining elements fill Circle's fields, so 1 and
  // "l" become r and label. ["sse"] leaves zero fields and ["sse",1,"l",0] leaves three, against
  // Circle's two.
  EXPECT_EQ(mcp_error(R"(["websocket",1,"l"])", false, &variant), "ok");
  EXPECT_EQ(variant, 3u);
  EXPECT_EQ(mcp_error(R"(["sse",1,"l",0])"), "invalid length 3, expected 2 elements in sequence");
  EXPECT_EQ(mcp_error(R"(["sse"])"), "invalid length 0, expected struct Circle with 2 elements");
  EXPECT_EQ(mcp_error(R"({"r":1})"), "missing field `type`");
  EXPECT_EQ(mcp_error(R"([])"), "missing field `type`");
  EXPECT_EQ(mcp_error(R"({"type":"stdio"})"), "missing field `r`");
  EXPECT_EQ(mcp_error(R"({"type":"HTTP"})"),
            "unknown variant `HTTP`, expected one of `stdio`, `http`, `streamable-http`, `sse`, `websocket`, `ws`");
  EXPECT_EQ(mcp_error(R"({"type":1,"r":1})"), "invalid type: integer `1`, expected variant identifier");
  // On the buffered path an integer tag is a variant index, not a name position. 1 selects variant
  // 1, and 7 fails against the 4 variants even though there are 6 names.
  EXPECT_EQ(mcp_error(R"({"type":1,"r":1})", true, &variant), "ok");
  EXPECT_EQ(variant, 1u);
  EXPECT_EQ(mcp_error(R"({"type":7,"r":1})", true), "invalid value: integer `7`, expected variant index 0 <= i < 4");
  EXPECT_EQ(mcp_error(R"("npx")"),
            "invalid type: string \"npx\", expected internally tagged enum McpServerConfigValue");

  // Text cannot repeat a key (the parser keeps the last value), but a value
  // built in code can: a second tag is refused, not silently preferred.
  Object twice;
  twice.push_unique("type", Value("stdio"));
  twice.push_unique("r", Value(1));
  twice.push_unique("type", Value("sse"));
  std::string error = "ok";
  try {
    read_internal_tagged(Value(std::move(twice)), Ctx{}, kMcp,
                         [](std::size_t v, Value&& data, Ctx c) { return Mcp{v, Codec<fx::Circle>::read(std::move(data), c)}; });
  } catch (const DecodeError& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "duplicate field `type`");
}

TEST(ExternalUnion, NewtypeVariants) {
  constexpr std::string_view names[] = {"ReActAgentCard", "CodingAgentCard"};
  auto error = [&](std::string_view text) {
    try {
      // The lambda ignores the index and reads every payload as Thought. A bare string names a
      // unit variant, so it is refused here because each variant needs data.
      read_external_newtype(parse(text), Ctx{}, Variants{names}, [](std::size_t, Value&& v, Ctx c) {
        return Codec<fx::Thought>::read(std::move(v), c);
      });
    } catch (const DecodeError& e) {
      return std::string(e.what());
    }
    return std::string("ok");
  };
  EXPECT_EQ(error(R"({"CodingAgentCard":{"thought":"x"}})"), "ok");
  EXPECT_EQ(error(R"("ReActAgentCard")"), "invalid type: unit variant, expected newtype variant");
  EXPECT_EQ(error(R"("Other")"), "unknown variant `Other`, expected `ReActAgentCard` or `CodingAgentCard`");
  EXPECT_EQ(error(R"({"A":1,"B":2})"), "invalid value: map, expected map with a single key");
  EXPECT_EQ(error(R"({"Other":{}})"), "unknown variant `Other`, expected `ReActAgentCard` or `CodingAgentCard`");
  EXPECT_EQ(error(R"(3)"), "invalid type: integer `3`, expected string or map");
}
