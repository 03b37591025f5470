// The value-class template: a Python class over a plain model struct T.
//
// T is copyable and has operator==.  The class gets, from a ClassSpec<T>:
//   __new__         make(Args&) -> T, its arguments matched against the text
//                   signature in `doc` (no make: the class cannot be called)
//   __repr__        repr(const T&) -> std::string (see repr.hpp)
//   == and !=       T's operator==, only against the same class; != is the
//                   negation of the whole == protocol; ordering is not
//                   implemented; the class is unhashable (equality = false:
//                   identity comparison and hashing instead)
//   attributes      `getters`, each a copy of a field (field<&T::m>) or computed
//   methods         `methods`: method<F>, static_method<F>, to_dict<T>,
//                   from_dict<T> (dict.hpp)
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <concepts>
#include <string>
#include <vector>

#include "python/methods.hpp"
#include "python/types.hpp"
#include "text/fault.hpp"

namespace vhc::py {

template <class T>
struct ClassSpec {
  const char* name;
  const char* doc;  // "Tool(name, ...)\n--\n\nSummary", or the summary alone
  T (*make)(Args&) = nullptr;
  std::string (*repr)(const T&) = nullptr;
  bool equality = true;
  std::vector<Getter> getters = {};
  std::vector<Method> methods = {};
  bool testing = false;  // a class of the private _testing namespace
};

// Declares the class.  One object per class, at namespace scope in the
// class's own file:
//   const py::Class<model::Thought> kThought({.name = "Thought", ...});
template <class T>
class Class {
 public:
  explicit Class(ClassSpec<T> spec) : spec_(std::move(spec)) {
    self = this;
    def_.name = spec_.name;
    def_.doc = spec_.doc;
    def_.basicsize = sizeof(Box<T>);
    def_.dealloc = &dealloc_box<T>;
    if (spec_.make) def_.slots.push_back({Py_tp_new, reinterpret_cast<void*>(&tp_new)});
    if (spec_.repr) def_.slots.push_back({Py_tp_repr, reinterpret_cast<void*>(&tp_repr)});
    if (spec_.equality && std::equality_comparable<T>) def_.slots.push_back({Py_tp_richcompare, reinterpret_cast<void*>(&tp_richcompare)});
    for (const Method& m : spec_.methods) def_.methods.push_back(m.def);
    for (const Getter& g : spec_.getters) def_.getsets.push_back(g.def);
    def_.prepare = &prepare;
    TypeSlot<T>::def = &def_;
    add_registration(Registration{spec_.name, &def_, nullptr, nullptr, spec_.testing});
  }
  Class(const Class&) = delete;
  Class& operator=(const Class&) = delete;

 private:
  static inline Class* self = nullptr;

  static void prepare(TypeDef&) {
    if (self->spec_.make) self->new_sig_ = Signature::parse(self->spec_.name, "__new__", self->spec_.doc);
    for (Method& m : self->spec_.methods) prepare_call(self->spec_.name, m.info);
  }

  static PyObject* tp_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guard<PyObject*>(nullptr, [&] {
      Args a(self->new_sig_);
      match_tuple_dict(self->new_sig_, args, kwargs, a.slots());
      return create_instance(type, self->spec_.make(a));
    });
  }

  static PyObject* tp_repr(PyObject* obj) {
    return guard<PyObject*>(nullptr, [&] { return str_to_py(self->spec_.repr(downcast<T>(obj))); });
  }

  static PyObject* tp_richcompare(PyObject* a, PyObject* b, int op) {
    return guard<PyObject*>(nullptr, [&]() -> PyObject* {
      switch (op) {
        case Py_EQ:
          if constexpr (std::equality_comparable<T>) {
            if (!is_instance<T>(a) || !is_instance<T>(b)) Py_RETURN_NOTIMPLEMENTED;
            return Py_NewRef(value_of<T>(a) == value_of<T>(b) ? Py_True : Py_False);
          } else {
            Py_RETURN_NOTIMPLEMENTED;
          }
        case Py_NE: {
          Ref eq = check_ref(PyObject_RichCompare(a, b, Py_EQ));
          int truth = PyObject_IsTrue(eq.get());
          if (truth < 0) throw PythonError{};
          return Py_NewRef(truth ? Py_False : Py_True);
        }
        case Py_LT:
        case Py_LE:
        case Py_GT:
        case Py_GE:
          Py_RETURN_NOTIMPLEMENTED;
        default:
          throw Fault("invalid compareop");
      }
    });
  }

  ClassSpec<T> spec_;
  TypeDef def_;
  Signature new_sig_;
};

}  // namespace vhc::py
