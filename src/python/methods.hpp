// Methods, static methods, getters and module functions from plain C++
// functions.  Each becomes its own entry point (through `guard`); the kind of
// entry is read off the function's parameters:
//
//   R f(const T& self)                    instance method, no arguments
//   R f(const T& self, Args& a)           instance method with arguments
//   R f(Self<T> self[, Args& a])          the same, with the Python object too
//   R f() / R f(Args& a)                  static method or module function
//
// R is anything to_py converts (or void for None).  Arguments are matched
// against the text signature at the start of the docstring.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <tuple>
#include <type_traits>

#include "python/args.hpp"
#include "python/errors.hpp"
#include "python/signature.hpp"
#include "python/to_python.hpp"
#include "python/types.hpp"

namespace vhc::py {

template <class T>
struct Self {
  PyObject* object;  // borrowed
  const T& value;
};

// What a method entry knows about itself; the signature is parsed when its
// class is built (the class name is part of the error texts).
struct CallInfo {
  const char* name = nullptr;
  const char* doc = nullptr;
  Signature sig;
};

struct Method {
  PyMethodDef def;
  CallInfo* info;  // null for entries without arguments
};

struct Getter {
  PyGetSetDef def;
};

template <class F>
struct FnTraits;
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
  using Result = R;
  static constexpr std::size_t arity = sizeof...(A);
  template <std::size_t I>
  using Arg = std::remove_cvref_t<std::tuple_element_t<I, std::tuple<A...>>>;
};

template <class T>
struct SelfOf {
  using type = T;
};
template <class T>
struct SelfOf<Self<T>> {
  using type = T;
};

template <class Call>
PyObject* result_of(Call&& call) {
  using R = std::invoke_result_t<Call>;
  if constexpr (std::is_void_v<R>) {
    call();
    return Py_NewRef(Py_None);
  } else {
    return to_py(call());
  }
}

enum class EntryKind { Instance, Static, Function };

template <auto F, EntryKind K>
struct Entry {
  using Tr = FnTraits<decltype(F)>;
  static constexpr bool with_args = Tr::arity == (K == EntryKind::Instance ? 2u : 1u);
  // A function-local static: a template's static member would be initialised
  // in no fixed order relative to the class objects that fill it.
  static CallInfo& info() {
    static CallInfo i;
    return i;
  }

  // The receiver's value by reference: a method never copies its object.
  template <class P>
  static decltype(auto) self_arg(PyObject* self) {
    using T = typename SelfOf<P>::type;
    const T& value = downcast<T>(self);
    if constexpr (std::is_same_v<P, T>) return value;
    else return P{self, value};
  }

  static PyObject* noargs(PyObject* self, PyObject*) {
    return guard<PyObject*>(nullptr, [&] {
      if constexpr (K != EntryKind::Instance) {
        return result_of([] { return F(); });
      } else {
        using P = typename Tr::template Arg<0>;
        decltype(auto) s = self_arg<P>(self);
        return result_of([&] { return F(s); });
      }
    });
  }

  static PyObject* fast(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard<PyObject*>(nullptr, [&] {
      const Signature& sig = info().sig;
      Args a(sig);
      match_fastcall(sig, args, nargs, kwnames, a.slots());
      if constexpr (K != EntryKind::Instance) {
        return result_of([&] { return F(a); });
      } else {
        using P = typename Tr::template Arg<0>;
        decltype(auto) s = self_arg<P>(self);
        return result_of([&] { return F(s, a); });
      }
    });
  }

  static Method method(const char* name, const char* doc) {
    info().name = name;
    info().doc = doc;
    int flags = K == EntryKind::Static ? METH_STATIC : 0;
    if constexpr (with_args) {
      return Method{{name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fast)),
                     flags | METH_FASTCALL | METH_KEYWORDS, doc},
                    &info()};
    } else {
      return Method{{name, &noargs, flags | METH_NOARGS, doc}, nullptr};
    }
  }
};

// An instance method: F(const T&) or F(const T&, Args&).
template <auto F>
Method method(const char* name, const char* doc) {
  static_assert(FnTraits<decltype(F)>::arity >= 1, "an instance method takes self");
  return Entry<F, EntryKind::Instance>::method(name, doc);
}

// A static method: F() or F(Args&).
template <auto F>
Method static_method(const char* name, const char* doc) {
  static_assert(FnTraits<decltype(F)>::arity <= 1, "a static method takes no self");
  return Entry<F, EntryKind::Static>::method(name, doc);
}

template <class M>
struct MemberOf;
template <class T, class V>
struct MemberOf<V T::*> {
  using Class = T;
};

template <auto F>
PyObject* getter_entry(PyObject* self, void*) {
  return guard<PyObject*>(nullptr, [&] {
    if constexpr (std::is_member_object_pointer_v<decltype(F)>) {
      using T = typename MemberOf<decltype(F)>::Class;
      return to_py(downcast<T>(self).*F);
    } else {
      using T = typename FnTraits<decltype(F)>::template Arg<0>;
      return result_of([&] { return F(downcast<T>(self)); });
    }
  });
}

// A read-only attribute returning a copy of a field: field<&Tool::name>("name").
template <auto Member>
Getter field(const char* name, const char* doc = nullptr) {
  return Getter{{name, &getter_entry<Member>, nullptr, doc, nullptr}};
}

// A read-only attribute computed by F(const T&).
template <auto F>
Getter getter(const char* name, const char* doc = nullptr) {
  return Getter{{name, &getter_entry<F>, nullptr, doc, nullptr}};
}

// Fills in the signature of an entry with arguments (once).
void prepare_call(const char* cls, CallInfo* info);

// A module function, registered under its name for the module body to add
// (module.cpp).  Declare one at namespace scope:
//   const py::Function kUpdateEnvFile = py::function<&update_env_file>("update_env_file", doc);
// F() or F(Args&).
class Function {
 public:
  explicit Function(Method m, bool testing = false);
  Function(const Function&) = delete;
  Function& operator=(const Function&) = delete;

 private:
  Method method_;
};

template <auto F>
Function function(const char* name, const char* doc) {
  return Function(Entry<F, EntryKind::Function>::method(name, doc));
}

// A function of the private _testing namespace (tests and benchmarks only).
template <auto F>
Function testing_function(const char* name, const char* doc) {
  return Function(Entry<F, EntryKind::Function>::method(name, doc), true);
}

}  // namespace vhc::py
