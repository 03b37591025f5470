// The private `_testing` namespace, and the sample value classes that show the
// kit's pattern end to end (see kit.hpp).
#include "python/testing.hpp"

#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "json/record.hpp"
#include "json/text.hpp"
#include "model/enums.hpp"
#include "model/event.hpp"
#include "model/ids.hpp"
#include "python/kit.hpp"
#include "text/fault.hpp"

namespace vhc::model {

// Plain model structs: copyable, operator==, a JSON schema.
struct SampleItem {
  // One label is the item's only state; it is compared with the defaulted operator==.
  std::string label;
  friend bool operator==(const SampleItem&, const SampleItem&) = default;
};

// Sample has one member of each field kind the converters handle: string, enumeration, optional,
// bool, signed and unsigned ints, double, lists, a nested struct list, a string map and raw JSON.
struct Sample {
  std::string name;
  Decision decision = Decision::Allow;
  std::optional<std::string> note;
  bool flag = false;
  std::int32_t count = 0;
  std::uint32_t size = 0;
  double score = 0;
  std::vector<std::string> tags;
  std::vector<SampleItem> items;
  std::map<std::string, std::string> labels;
  json::Value data;
  friend bool operator==(const Sample&, const Sample&) = default;
};

}  // namespace vhc::model

namespace vhc::json {

template <>
struct Schema<model::SampleItem> {
  static constexpr std::string_view name = "SampleItem";
  static constexpr Field<model::SampleItem> fields[] = {field<&model::SampleItem::label>("label")};
};

template <>
struct Schema<model::Sample> {
  using S = model::Sample;
  static constexpr std::string_view name = "Sample";
  // Only name and decision lack defaulted(). The omit_if_ marks are set on note, flag, tags, items
  // and labels.
  static constexpr Field<S> fields[] = {
      field<&S::name>("name"),
      field<&S::decision>("decision"),
      field<&S::note>("note").omit_if_absent(),
      field<&S::flag>("flag").defaulted().omit_if_false(),
      field<&S::count>("count").defaulted(),
      field<&S::size>("size").defaulted(),
      field<&S::score>("score").defaulted(),
      field<&S::tags>("tags").defaulted().omit_if_empty(),
      field<&S::items>("items").defaulted().omit_if_empty(),
      field<&S::labels>("labels").defaulted().omit_if_empty(),
      field<&S::data>("data").defaulted(),
  };
};

}  // namespace vhc::json

namespace vhc::py {
namespace {

using model::Sample;
using model::SampleItem;

// ------------------------------------------------------------ sample classes

SampleItem make_item(Args& a) { return SampleItem{a.get<std::string>(0)}; }

std::string item_repr(const SampleItem& i) { return repr::fill("SampleItem(label={})", {repr::quoted(i.label)}); }

// testing = true keeps the class out of the public module; add_testing_hooks places it under
// _testing.
const Class<SampleItem> kSampleItem({
    .name = "SampleItem",
    .doc = "SampleItem(label)\n--\n\nOne item of a Sample.",
    .make = make_item,
    .repr = item_repr,
    .getters = {field<&SampleItem::label>("label")},
    .methods = {to_dict<SampleItem>(), from_dict<SampleItem>()},
    .testing = true,
});

// Arguments are converted in signature order; the JSON one goes last, as
// ToolCall does with its arguments.
Sample make_sample(Args& a) {
  // Argument indices follow the docstring signature: name 0, decision 1, then the keyword-only
  // parameters from note 2 to data 10.
  Sample s;
  s.name = a.get<std::string>(0);
  s.decision = a.get<model::Decision>(1);
  s.note = a.get<std::optional<std::string>>(2);
  s.flag = a.get<bool>(3);
  s.count = a.get<std::int32_t>(4);
  s.size = a.get<std::uint32_t>(5);
  s.score = a.get<double>(6);
  s.tags = a.get<std::vector<std::string>>(7);
  // items and labels default to None in the signature, so None (or leaving them out) becomes an
  // empty vector or map.
  s.items = a.get<std::optional<std::vector<SampleItem>>>(8).value_or(std::vector<SampleItem>{});
  s.labels = a.get<std::optional<std::map<std::string, std::string>>>(9).value_or(std::map<std::string, std::string>{});
  s.data = a.get<json::Value>(10);
  return s;
}

std::string sample_repr(const Sample& s) {
  // count, size, labels and data are left out of the repr; the name is shortened to 5 by
  // repr::truncated, and items appear only as a count.
  return repr::fill("Sample(name={}, decision={}, note={}, flag={}, score={}, tags={}, items={})",
                    {repr::truncated(s.name, 5), repr::member(s.decision), repr::optional(s.note),
                     repr::boolean(s.flag), repr::two_decimals(s.score), repr::string_list(s.tags),
                     std::to_string(s.items.size())});
}

// The kind getter is derived from flag rather than stored: true gives "flagged", false gives
// "plain".
std::string sample_kind(const Sample& s) { return s.flag ? "flagged" : "plain"; }

// Method arguments are indexed without self, so prefix is argument 0; describe("x: ") on a Sample
// named "n" returns "x: n".
std::string describe(const Sample& s, Args& a) { return a.get<std::string>(0) + s.name; }

// The result carries every member initializer: an empty name, Decision::Allow, no note, zeros and
// empty containers.
Sample blank() { return Sample{}; }

const Class<Sample> kSample({
    .name = "Sample",
    .doc = "Sample(name, decision, *, note=None, flag=False, count=0, size=0, score=0.0, tags=..., "
           "items=None, labels=None, data=None)\n--\n\nA value class that exercises every converter.",
    .make = make_sample,
    .repr = sample_repr,
    .getters =
        {
            field<&Sample::name>("name"),
            field<&Sample::decision>("decision"),
            field<&Sample::note>("note"),
            field<&Sample::flag>("flag"),
            field<&Sample::count>("count"),
            field<&Sample::size>("size"),
            field<&Sample::score>("score"),
            field<&Sample::tags>("tags"),
            field<&Sample::items>("items"),
            field<&Sample::labels>("labels"),
            field<&Sample::data>("data"),
            getter<&sample_kind>("kind", "\"flagged\" or \"plain\"."),
        },
    .methods =
        {
            method<&describe>("describe", "describe($self, prefix)\n--\n\nThe prefix and the name."),
            to_dict<Sample>(),
            static_method<&blank>("blank", "blank()\n--\n\nAn empty sample."),
            from_dict<Sample>(),
        },
    .testing = true,
});

// Opaque has no make, repr, getters or methods, and its registration turns equality off.
struct Opaque {
  int n = 0;
};
const Class<Opaque> kOpaque({
    .name = "Opaque",
    .doc = "A class without constructor, comparison or methods.",
    .equality = false,
    .testing = true,
});

// ------------------------------------------------------------ hooks

PyObject* json_roundtrip(Args& a) { return json_to_python(python_to_json(a[0])); }

// The object is converted to a json::Value first and then written compactly, so the text reflects
// the converter's view of the object.
std::string json_text(Args& a) { return json::write_compact(python_to_json(a[0])); }

// Both objects are compared after conversion, which exercises json::Value equality rather than
// Python's ==.
bool json_equal(Args& a) { return python_to_json(a[0]) == python_to_json(a[1]); }

// The asset stripping runs in place on the converted value before it is turned back into a Python
// object.
PyObject* strip_assets(Args& a) {
  json::Value v = python_to_json(a[0]);
  strip_inline_asset_content(v);
  return json_to_python(v);
}

// Event.to_dict() the way it was made before the direct build: through the
// JSON value, stripped afterwards.  The tests hold the two to the same dicts.
PyObject* event_dict_via_value(Args& a) {
  // The event is taken from argument 0 as a model::Event and written by its Codec before the same
  // stripping step.
  json::Value v = json::Codec<model::Event>::write(a.get<model::Event>(0));
  strip_inline_asset_content(v);
  return json_to_python(v);
}

std::string str_of(Args& a) { return python_str_of(a[0]); }
std::string quoted(Args& a) { return repr::quoted(a.get<std::string>(0)); }
// n is read as uint32, so a negative or oversized number fails in argument conversion rather than
// in the truncation.
std::string truncate(Args& a) { return repr::truncated(a.get<std::string>(0), a.get<std::uint32_t>(1)); }
std::string two_decimals(Args& a) { return repr::two_decimals(a.get<double>(0)); }
std::string optional_form(Args& a) { return repr::optional(a.get<std::optional<std::string>>(0)); }
std::string list_form(Args& a) { return repr::string_list(a.get<std::vector<std::string>>(0)); }
std::string generate_id(Args& a) { return model::generate_prefixed_id(a.get<std::string>(0)); }

// The Fault is thrown from a hook so the tests can see how the module turns a Fault into a Python
// exception.
void fault(Args& a) { throw Fault(a.get<std::string>(0)); }

// Drops a reference on a thread that does not hold the interpreter lock: it
// stays queued until the next entry into the module.
void drop_on_thread(Args& a) {
  // The reference is moved into the thread's lambda and reset there; join() makes sure that drop
  // has happened before the hook returns.
  Ref r = a.get<Ref>(0);
  std::thread([r = std::move(r)]() mutable { r = Ref(); }).join();
}

// "events" is passed along as the parameter name for extract_sequence_argument to use.
std::vector<Ref> sequence(Args& a) { return extract_sequence_argument(a[0], "events"); }

PyObject* env_updates(Args& a) {
  EnvUpdates u = extract_env_updates_argument(a[0], "updates");
  return to_py(u);
}

// Signatures the sample classes lack: required keyword-only parameters, and
// optional positional ones.
PyObject* params(Args& a) { return PyLong_FromLong(static_cast<long>(a.signature().names.size())); }
// Only argument 1 (token) is returned, so the tests can pass token alone by keyword while endpoint
// stays an empty slot.
std::optional<std::string> optional_pair(Args& a) { return a.get<std::optional<std::string>>(1); }

// Each docstring holds just the text signature that is parsed for matching. params has three
// positional and three keyword-only parameters with d and e required, so leaving them out reports
// missing keyword arguments.
const Function kHooks[] = {
    testing_function<&params>("params", "params(a, b, c, *, d, e, f=None)\n--\n\n"),
    testing_function<&optional_pair>("optional_pair", "optional_pair(endpoint=None, token=None)\n--\n\n"),
    testing_function<&json_roundtrip>("json_roundtrip", "json_roundtrip(obj)\n--\n\n"),
    testing_function<&json_text>("json_text", "json_text(obj)\n--\n\n"),
    testing_function<&json_equal>("json_equal", "json_equal(a, b)\n--\n\n"),
    testing_function<&strip_assets>("strip_assets", "strip_assets(obj)\n--\n\n"),
    testing_function<&event_dict_via_value>("event_dict_via_value", "event_dict_via_value(event)\n--\n\n"),
    testing_function<&str_of>("str_of", "str_of(obj)\n--\n\n"),
    testing_function<&quoted>("quoted", "quoted(text)\n--\n\n"),
    testing_function<&truncate>("truncate", "truncate(text, n)\n--\n\n"),
    testing_function<&two_decimals>("two_decimals", "two_decimals(x)\n--\n\n"),
    testing_function<&optional_form>("optional_form", "optional_form(text)\n--\n\n"),
    testing_function<&list_form>("list_form", "list_form(items)\n--\n\n"),
    testing_function<&generate_id>("generate_id", "generate_id(prefix)\n--\n\n"),
    testing_function<&fault>("fault", "fault(message)\n--\n\n"),
    testing_function<&drop_on_thread>("drop_on_thread", "drop_on_thread(obj)\n--\n\n"),
    testing_function<&sequence>("sequence", "sequence(events)\n--\n\n"),
    testing_function<&env_updates>("env_updates", "env_updates(updates)\n--\n\n"),
};

}  // namespace

// Only registrations marked testing are made into objects and set on the namespace; the namespace
// is then attached as the module's _testing attribute. Any failing attribute set throws
// PythonError.
void add_testing_hooks(PyObject* module) {
  // PyModule_New creates a module object without entering it in sys.modules, so _testing is
  // reached as an attribute, not imported by its dotted name.
  Ref ns = check_ref(PyModule_New("vantrel_harness_client._testing"));
  for (const Registration& r : registrations()) {
    if (!r.testing) continue;
    Ref object = make_object(module, r);
    if (PyObject_SetAttrString(ns.get(), r.name, object.get()) < 0) throw PythonError{};
  }
  if (PyObject_SetAttrString(module, "_testing", ns.get()) < 0) throw PythonError{};
}

}  // namespace vhc::py
