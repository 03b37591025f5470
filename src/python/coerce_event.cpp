#include "python/coerce_event.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "json/text.hpp"
#include "model/normalize.hpp"
#include "python/args.hpp"
#include "python/errors.hpp"
#include "python/json_convert.hpp"
#include "python/types.hpp"

namespace vhc::py {
namespace {

[[noreturn]] void refuse(std::string_view prefix, std::string_view detail) {
  std::string text(prefix);
  text += detail;
  throw_error(PyExc_ValueError, text);
}

// Normalises and reads an envelope of the nesting `depth`.  The normaliser's
// refusal is shown by its message alone, without the prefix the Event class
// shows; the reader's message gets the caller's prefix.
model::Event read_envelope(json::Value envelope, int depth, std::string_view prefix) {
  try {
    model::normalize_event_envelope(envelope);
  } catch (const model::UnnormalizedEventError& e) {
    throw_error(PyExc_ValueError, e.message());
  }
  try {
    return json::Codec<model::Event>::read(std::move(envelope), json::Ctx::for_document(depth));
  } catch (const json::DecodeError& e) {
    refuse(prefix, e.what());
  }
}

model::Event read_text(std::string_view text, std::string_view prefix) {
  json::Value value;
  int depth = 0;
  try {
    value = json::parse(text, depth);
  } catch (const json::ParseError& e) {
    refuse(prefix, e.what());
  } catch (const json::DecodeError& e) {
    refuse(prefix, e.what());
  }
  return read_envelope(std::move(value), depth, prefix);
}

bool is_event(PyObject* obj) {
  // The class may be absent from a build; then nothing is an Event object.
  return TypeSlot<model::Event>::def && is_instance<model::Event>(obj);
}

// The text of obj.to_json() when obj has such a method and it returns a
// str; a failing call, or any other result, counts as no text.
std::optional<std::string> to_json_text(PyObject* obj) {
  Ref method = Ref::steal(PyObject_GetAttrString(obj, "to_json"));
  if (!method) {
    clear_error();
    return std::nullopt;
  }
  Ref text = Ref::steal(PyObject_CallNoArgs(method.get()));
  if (!text) {
    clear_error();
    return std::nullopt;
  }
  if (!PyUnicode_Check(text.get())) return std::nullopt;
  return extract_str(text.get());
}

}  // namespace

model::Event coerce_event(PyObject* obj) {
  if (is_event(obj)) return value_of<model::Event>(obj);
  if (auto text = to_json_text(obj)) return read_text(*text, "Invalid Event JSON: ");
  if (!PyUnicode_Check(obj)) {
    std::optional<json::Value> converted;
    int depth = 0;
    try {
      converted = python_document_to_json(obj, depth);
    } catch (const PythonError&) {
      clear_error();
    }
    if (converted && converted->is_object()) return read_envelope(std::move(*converted), depth, "Invalid Event dict: ");
  }
  if (PyUnicode_Check(obj)) return read_text(extract_str(obj), "Invalid Event JSON string: ");
  throw_error(PyExc_ValueError, "Expected an Event object, dict, or JSON string");
}

}  // namespace vhc::py
