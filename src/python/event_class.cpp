// Event: the envelope every trajectory event travels in.  The constructor
// applies the defaults and checks of a new event; from_dict and from_json
// decode an envelope as it is, after the hook-envelope normaliser.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "json/text.hpp"
#include "model/event.hpp"
#include "python/kit.hpp"

namespace vhc::py {
namespace {

using namespace vhc::model;

constexpr std::string_view kPayloadRefusal =
    "event must be one of: ToolCall, ShellCommand, WebFetch, FileOperation, Prompt, Thought, ToolOutput, "
    "ShellCommandOutput, WebFetchOutput, FileOperationResult, Started, Completed, Failed, Terminated, Suspended, "
    "Resumed, Adjudicated, Snapshot";

// One payload class of one category: a copy of the object's value when it is
// an instance.  Scanned is never taken: it enters an event only by decoding.
template <class Category, class Payload>
bool take_payload(PyObject* o, TrajectoryEvent& out) {
  if constexpr (std::is_same_v<Payload, Scanned>) {
    return false;
  } else {
    if (!is_instance<Payload>(o)) return false;
    out.emplace<Category>(std::in_place_type<Payload>, value_of<Payload>(o));
    return true;
  }
}

template <class Category>
bool take_payload_of(PyObject* o, TrajectoryEvent& out) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (take_payload<Category, std::variant_alternative_t<I, Category>>(o, out) || ...);
  }(std::make_index_sequence<std::variant_size_v<Category>>{});
}

// Tested category by category in declaration order, which is the order of
// the refusal's list.
TrajectoryEvent payload_from(PyObject* o) {
  TrajectoryEvent out;
  const bool found = [&]<std::size_t... C>(std::index_sequence<C...>) {
    return (take_payload_of<std::variant_alternative_t<C, TrajectoryEvent>>(o, out) || ...);
  }(std::make_index_sequence<std::variant_size_v<TrajectoryEvent>>{});
  if (!found) throw_error(PyExc_TypeError, kPayloadRefusal);
  return out;
}

// Every argument is converted, in signature order, before the payload is
// looked at; `raw` is accepted and dropped.
Event make_event(Args& a) {
  Agent agent = a.get<Agent>(0);
  std::string trajectory_id = a.get<std::string>(1);
  PyObject* payload = a[2];
  EventOptions o;
  o.actor = a.get<std::optional<Actor>>(3);
  o.causality = a.get<std::optional<Causality>>(4);
  o.execution = a.get<std::optional<ExecutionAttribution>>(5);
  o.provider_call_id = a.get<std::optional<std::string>>(6);
  o.event_id = a.get<std::optional<std::string>>(7);
  o.timestamp = a.get<std::optional<std::string>>(8);
  return build_event(std::move(agent), std::move(trajectory_id), payload_from(payload), std::move(o));
}

std::string event_repr(const Event& e) {
  return repr::fill("Event(event_id={}, category={}, event_type={})",
                    {repr::quoted(e.event_id), repr::quoted(category_name(e.event)),
                     repr::quoted(event_type_name(e.event))});
}

std::string timestamp_text(const Event& e) { return format_timestamp(e.timestamp, "+00:00"); }
std::string_view category(const Event& e) { return category_name(e.event); }
std::string_view event_type(const Event& e) { return event_type_name(e.event); }

// A new object of the payload's own class.
PyObject* payload_object(const Event& e) {
  return std::visit([](const auto& in_category) { return std::visit([](const auto& p) { return to_py(p); }, in_category); },
                    e.event);
}

// to_dict (Assets::Strip below) and to_json leave out inline asset content.
// The text is written straight from the event, without the JSON value in
// between, into a buffer each thread keeps: its room is reused by the next call, unless
// one large event left it too big to keep.
PyObject* event_to_json(const Event& e) {
  constexpr std::size_t kKeptRoom = std::size_t{1} << 20;
  thread_local json::TextWriter w{.filter = &kInlineAssetContent};
  w.out.clear();
  json::write_text(e, w);
  PyObject* text = PyUnicode_FromStringAndSize(w.out.data(), static_cast<Py_ssize_t>(w.out.size()));
  if (w.out.capacity() > kKeptRoom) w.out.release();
  return check(text);
}

Event event_from_dict(Args& a) {
  int depth = 0;
  json::Value data = python_document_to_json(a[0], depth);
  return event_from_json_value(std::move(data), json::Ctx::for_document(depth));
}

Event event_from_json(Args& a) {
  std::string_view text = a.get<std::string_view>(0);
  json::Value v;
  int depth = 0;
  try {
    v = json::parse(text, depth);
  } catch (const json::ParseError& e) {
    throw json::DecodeError(e.what());
  }
  return event_from_json_value(std::move(v), json::Ctx::for_document(depth));
}

const Class<Event> kEvent({
    .name = "Event",
    .doc = "Event(agent, trajectory_id, event, *, actor=None, causality=None, execution=None, provider_call_id=None, "
           "event_id=None, timestamp=None, raw=None)\n--\n\nEvent envelope wrapping a trajectory event with metadata.",
    .make = make_event,
    .repr = event_repr,
    .getters =
        {
            field<&Event::event_id>("event_id"),
            field<&Event::trajectory_id>("trajectory_id"),
            field<&Event::agent>("agent"),
            getter<&timestamp_text>("timestamp"),
            getter<&payload_object>("event", "The concrete event payload (ToolCall, Prompt, Started, etc.)."),
            getter<&category>("category", "Event category: \"action\", \"observation\", \"control\", or \"state\"."),
            getter<&event_type>("event_type", "Specific event type name, e.g. \"tool_call\", \"prompt\", \"started\"."),
            field<&Event::actor>("actor"),
            field<&Event::causality>("causality"),
            field<&Event::execution>("execution"),
            field<&Event::provider_call_id>("provider_call_id"),
        },
    .methods =
        {
            to_dict<Event, Assets::Strip>(),
            method<&event_to_json>("to_json", "to_json($self)\n--\n\n"),
            static_method<&event_from_dict>("from_dict", "from_dict(data)\n--\n\n"),
            static_method<&event_from_json>("from_json", "from_json(json_str)\n--\n\n"),
        },
});

}  // namespace
}  // namespace vhc::py
