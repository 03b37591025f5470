#include "python/types.hpp"

#include "text/fault.hpp"

namespace vhc::py {
namespace {

std::vector<Registration>& registry() {
  static std::vector<Registration> r;
  return r;
}

// Raises RuntimeError `message` with the pending exception as its cause.
[[noreturn]] void rethrow_wrapped(const std::string& message) {
  Ref cause = fetch_error();
  PyObject* text = PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
  if (!text) throw PythonError{};
  PyObject* exc = PyObject_CallOneArg(PyExc_RuntimeError, text);
  Py_DECREF(text);
  if (!exc) throw PythonError{};
  if (cause) PyException_SetCause(exc, cause.release_ref());
  PyErr_SetRaisedException(exc);
  throw PythonError{};
}

PyTypeObject* build(TypeDef& def) {
  if (def.prepare) {
    def.prepare(def);
    def.prepare = nullptr;
  }
  std::vector<PyType_Slot> slots;
  slots.push_back({Py_tp_doc, const_cast<char*>(def.doc)});
  bool has_new = false;
  for (const PyType_Slot& s : def.slots) {
    has_new |= s.slot == Py_tp_new;
    slots.push_back(s);
  }
  if (!def.methods.empty()) {
    if (def.methods.back().ml_name) def.methods.push_back({nullptr, nullptr, 0, nullptr});
    slots.push_back({Py_tp_methods, def.methods.data()});
  }
  if (!def.getsets.empty()) {
    if (def.getsets.back().name) def.getsets.push_back({nullptr, nullptr, nullptr, nullptr, nullptr});
    slots.push_back({Py_tp_getset, def.getsets.data()});
  }
  slots.push_back({Py_tp_base, &PyBaseObject_Type});
  slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(def.dealloc)});
  slots.push_back({0, nullptr});

  // CPython keeps a copy of the name; the module part makes __module__ "builtins".
  std::string full_name = std::string("builtins.") + def.name;
  PyType_Spec spec{full_name.c_str(), static_cast<int>(def.basicsize), 0,
                   has_new ? 0u : static_cast<unsigned>(Py_TPFLAGS_DISALLOW_INSTANTIATION), slots.data()};
  PyObject* type = PyType_FromSpec(&spec);
  if (!type) throw_pending();
  return reinterpret_cast<PyTypeObject*>(type);
}

}  // namespace

// Every value is computed before any is set, so a failure names the
// attribute that could not be made and leaves the class dictionary as it was.
void TypeDef::set_attributes() {
  filling = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{filling};
  std::vector<Ref> values;
  values.reserve(attributes.size());
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    try {
      values.push_back(Ref::steal(attribute(i)));
    } catch (const PythonError&) {
      rethrow_wrapped(std::string("An error occurred while initializing `") + name + "." + attributes[i] + "`");
    }
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (PyObject_SetAttrString(reinterpret_cast<PyObject*>(built), attributes[i].c_str(), values[i].get()) < 0) {
      rethrow_wrapped(std::string("An error occurred while initializing `") + name + ".__dict__`");
    }
  }
}

PyTypeObject* TypeDef::get() {
  if (type) return type;
  // Computing the class attributes may ask for the class again (an
  // enumeration's members are its instances): it gets the unfilled type.
  if (filling) return built;
  try {
    if (!built) built = build(*this);
    if (attribute) set_attributes();
  } catch (const PythonError&) {
    rethrow_wrapped(std::string("An error occurred while initializing class ") + name);
  }
  type = built;
  return type;
}

PyTypeObject* type_object(TypeDef* def, const char* what) {
  if (!def) throw Fault(std::string("no class is declared for native type ") + what);
  try {
    return def->get();
  } catch (const PythonError&) {
    PyErr_WriteUnraisable(nullptr);
    throw Fault(std::string("failed to create type object for `") + def->name + "`");
  }
}

void add_registration(const Registration& r) { registry().push_back(r); }
const std::vector<Registration>& registrations() { return registry(); }

}  // namespace vhc::py
