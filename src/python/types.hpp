// Type objects, instances and the registration table.
//
// Every class of the module is a heap type named "builtins.<Class>" whose
// instances are a Box<T>: the object header followed by one native value T
// (a model struct, or an enumeration's member value).  A class is described
// by a TypeDef, built into its type object once per process on first use, and
// found from C++ through TypeSlot<T>.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <new>
#include <typeinfo>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/errors.hpp"

namespace vhc::py {

template <class T>
struct Box {
  PyObject ob_base;
  T value;
};

// What a type object is built from.  Lives as long as the process (the type
// refers to its tables).
struct TypeDef {
  const char* name = nullptr;  // "Event"
  const char* doc = nullptr;   // "Event(agent, ...)\n--\n\nSummary", or the summary alone
  Py_ssize_t basicsize = 0;
  destructor dealloc = nullptr;
  std::vector<PyType_Slot> slots;  // tp_new, tp_repr, tp_str, nb_int, tp_richcompare
  std::vector<PyMethodDef> methods;
  std::vector<PyGetSetDef> getsets;
  // The class attributes (enumeration members), set once the type exists:
  // their names, and the value of the one at `index` as a new reference.
  std::vector<std::string> attributes;
  PyObject* (*attribute)(std::size_t index) = nullptr;
  // Called once before the first build, to finish the tables (signatures).
  void (*prepare)(TypeDef& def) = nullptr;

  PyTypeObject* built = nullptr;  // the type object, once built
  PyTypeObject* type = nullptr;   // the same, once its class attributes are set
  bool filling = false;

  // The type object, built now if needed.  Throws PythonError with
  // RuntimeError "An error occurred while initializing class {}".
  PyTypeObject* get();

 private:
  void set_attributes();
};

// Where C++ code finds the class of a native type.
template <class T>
struct TypeSlot {
  static inline TypeDef* def = nullptr;
};

// The type object of T's class, for bodies that cannot go on without it: a
// class that was never declared, or whose type object cannot be made, is a
// fault.
PyTypeObject* type_object(TypeDef* def, const char* what);
template <class T>
PyTypeObject* type_of() {
  return type_object(TypeSlot<T>::def, typeid(T).name());
}

template <class T>
bool is_instance(PyObject* obj) {
  PyTypeObject* type = type_of<T>();
  return Py_TYPE(obj) == type || PyType_IsSubtype(Py_TYPE(obj), type);
}

template <class T>
const T& value_of(PyObject* obj) {
  return reinterpret_cast<Box<T>*>(obj)->value;
}

// The value of an instance of T's class, or the type-check error.
template <class T>
const T& downcast(PyObject* obj) {
  if (!is_instance<T>(obj)) throw_type_check(obj, TypeSlot<T>::def->name);
  return value_of<T>(obj);
}

// A new instance of `type` holding the value (moved in).
template <class T>
PyObject* create_instance(PyTypeObject* type, T&& value) {
  using V = std::remove_cvref_t<T>;
  PyObject* obj = type->tp_alloc(type, 0);
  if (!obj) throw_pending();
  try {
    new (&reinterpret_cast<Box<V>*>(obj)->value) V(std::forward<T>(value));
  } catch (...) {
    // A copy that runs out of memory leaves no half-built instance: the
    // box is freed without running the value's destructor.
    type->tp_free(obj);
    Py_DECREF(type);
    throw;
  }
  return obj;
}

// A new instance of T's own class.
template <class T>
PyObject* wrap(T&& value) {
  return create_instance(type_of<std::remove_cvref_t<T>>(), std::forward<T>(value));
}

template <class T>
void dealloc_box(PyObject* self) {
  EntryScope scope;
  PyTypeObject* type = Py_TYPE(self);
  reinterpret_cast<Box<T>*>(self)->value.~T();
  type->tp_free(self);
  Py_DECREF(type);
}

// ---------------------------------------------------------------- registry

// A module attribute: a class or a module function.  Each class or function
// file registers its own entries with a static Registration; the module body
// adds them in the fixed order of its name table (module.cpp).
struct CallInfo;
struct Registration {
  const char* name;
  TypeDef* type = nullptr;          // a class
  PyMethodDef* function = nullptr;  // or a module function
  CallInfo* call = nullptr;         // the function's signature, parsed when added
  bool testing = false;             // only in the private _testing namespace
};

void add_registration(const Registration& r);
// Every registration, in load order.
const std::vector<Registration>& registrations();

struct Register {
  explicit Register(Registration r) { add_registration(r); }
};

}  // namespace vhc::py
