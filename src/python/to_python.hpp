// Results: one conversion from any field type to a new Python object.
//
//   std::string, string_view -> str          bool -> True / False
//   integers -> int, double -> float          std::optional<X> -> None or X
//   std::vector<X> -> list                    std::map / json::HashMap -> dict
//   json::Value -> json_to_python             model enumeration -> its cached member
//   model struct -> a new instance of its class holding a copy (or the moved value)
//   PyObject* (a new reference) and Ref -> passed through
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/value.hpp"
#include "model/enums.hpp"
#include "python/errors.hpp"
#include "python/json_convert.hpp"
#include "python/types.hpp"

namespace vhc::py {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class V, class C, class A>
struct IsStringMap<std::map<std::string, V, C, A>> : std::true_type {};
template <class T>
concept PairEntries = requires(const T& m) {
  m.entries.begin()->first;
  m.entries.begin()->second;
};

// The shared member object of an enumeration (a new reference).  The
// class attributes hold the same objects.
template <model::ModelEnum E>
PyObject* enum_member(E e) {
  static PyObject* cache[model::enum_size<E>] = {};
  PyObject*& slot = cache[static_cast<std::size_t>(e)];
  if (!slot) {
    PyObject* obj = wrap(E{e});
    // Creating it may have run Python code that filled the slot meanwhile.
    if (slot) Py_DECREF(obj);
    else slot = obj;
  }
  return Py_NewRef(slot);
}

inline PyObject* str_to_py(std::string_view s) {
  return check(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

template <class T>
PyObject* to_py(T&& v) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<V, PyObject*>) {
    return check(v);
  } else if constexpr (std::is_same_v<V, Ref>) {
    return check(v.release_ref());
  } else if constexpr (std::is_same_v<V, bool>) {
    return Py_NewRef(v ? Py_True : Py_False);
  } else if constexpr (std::is_enum_v<V>) {
    return enum_member(v);
  } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) {
    return check(PyLong_FromLongLong(v));
  } else if constexpr (std::is_integral_v<V>) {
    return check(PyLong_FromUnsignedLongLong(v));
  } else if constexpr (std::is_floating_point_v<V>) {
    return check(PyFloat_FromDouble(v));
  } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
    return str_to_py(v);
  } else if constexpr (IsOptional<V>::value) {
    if (!v) return Py_NewRef(Py_None);
    return to_py(*std::forward<T>(v));
  } else if constexpr (IsVector<V>::value) {
    Ref list = check_ref(PyList_New(static_cast<Py_ssize_t>(v.size())));
    Py_ssize_t i = 0;
    for (auto&& item : v) {
      if constexpr (std::is_rvalue_reference_v<T&&>) PyList_SET_ITEM(list.get(), i++, to_py(std::move(item)));
      else PyList_SET_ITEM(list.get(), i++, to_py(item));
    }
    return list.release_ref();
  } else if constexpr (IsStringMap<V>::value || PairEntries<V>) {
    Ref dict = check_ref(PyDict_New());
    auto add = [&](const std::string& key, const auto& value) {
      Ref k = Ref::steal(str_to_py(key));
      Ref x = Ref::steal(to_py(value));
      if (PyDict_SetItem(dict.get(), k.get(), x.get()) < 0) throw PythonError{};
    };
    if constexpr (PairEntries<V>) {
      for (const auto& [key, value] : v.entries) add(key, value);
    } else {
      for (const auto& [key, value] : v) add(key, value);
    }
    return dict.release_ref();
  } else if constexpr (std::is_same_v<V, json::Value>) {
    return json_to_python(v);
  } else {
    return wrap(V(std::forward<T>(v)));
  }
}

}  // namespace vhc::py
