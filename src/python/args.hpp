// Argument conversion: one converter per C++ type, chosen by the type the
// body asks for.  The C++ type is the argument kind:
//
//   std::string                 str (None refused)
//   std::string_view            str, its UTF-8 viewed in place: valid while
//                               the argument lives, i.e. for the call
//   std::optional<X>            X, or None / left out -> nullopt
//   bool                        exactly True/False or a NumPy boolean; left out -> false
//   int32_t, uint32_t, int64_t  an int or an object with __index__, range-checked
//   double                      float, or anything float() accepts
//   std::vector<X>              any sequence except str, items converted as X;
//                               None refused, left out -> empty
//   std::map<std::string, V>,   a dict with str keys, values converted as V
//   json::HashMap<V>, EnvUpdates
//   json::Value                 any object through python_to_json (errors unprefixed)
//   PyObject*                   any object, borrowed, unconverted
//   Ref                         any object, a new reference
//   a model struct              an instance of its class; the value is copied
//   a model enumeration         an instance of its enumeration class
//
// A TypeError raised by a conversion (exact type, not a subclass) becomes
// "argument '{name}': {message}"; other errors pass unchanged.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json/value.hpp"
#include "python/errors.hpp"
#include "python/json_convert.hpp"
#include "python/signature.hpp"
#include "python/types.hpp"
#include "text/fault.hpp"

namespace vhc::py {

// Re-raises a pending exact TypeError as "argument '{name}': {message}".
void wrap_argument_error(std::string_view name);

// Common pieces of the converters.
std::string extract_str(PyObject* o);
std::string_view extract_str_view(PyObject* o);  // valid while o lives
bool extract_bool(PyObject* o);
std::int64_t extract_long(PyObject* o);  // PyLong_AsLong
[[noreturn]] void throw_out_of_range();   // OverflowError, unprefixed
void check_sequence(PyObject* o);         // the str refusal and PySequence_Check
// len(), 0 when it fails.  Only a hint for reserving room: a sequence may
// claim any length, so the result is capped and the items decide the size.
Py_ssize_t size_hint(PyObject* o);

template <class T>
struct FromPy {  // model structs and enumerations
  static constexpr bool wraps = true;
  static T convert(PyObject* o) { return downcast<T>(o); }
};

template <>
struct FromPy<std::string> {
  static constexpr bool wraps = true;
  static std::string convert(PyObject* o) { return extract_str(o); }
};

// Large texts (JSON) are read where they lie: CPython keeps the UTF-8 form of
// a str with the object, so no copy is made.
template <>
struct FromPy<std::string_view> {
  static constexpr bool wraps = true;
  static std::string_view convert(PyObject* o) { return extract_str_view(o); }
};

template <class T>
struct FromPy<std::optional<T>> {
  static constexpr bool wraps = FromPy<T>::wraps;
  static std::optional<T> convert(PyObject* o) {
    if (o == Py_None) return std::nullopt;
    return FromPy<T>::convert(o);
  }
};

template <>
struct FromPy<bool> {
  static constexpr bool wraps = true;
  static bool convert(PyObject* o) { return extract_bool(o); }
};

template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
struct FromPy<I> {
  static constexpr bool wraps = true;
  static I convert(PyObject* o) {
    std::int64_t v = extract_long(o);
    if (!std::in_range<I>(v)) throw_out_of_range();
    return static_cast<I>(v);
  }
};

template <>
struct FromPy<double> {
  static constexpr bool wraps = true;
  static double convert(PyObject* o) {
    if (PyFloat_CheckExact(o)) return PyFloat_AS_DOUBLE(o);
    double d = PyFloat_AsDouble(o);
    if (d == -1.0 && PyErr_Occurred()) throw PythonError{};
    return d;
  }
};

template <>
struct FromPy<json::Value> {
  static constexpr bool wraps = false;
  static json::Value convert(PyObject* o) { return python_to_json(o); }
};

template <>
struct FromPy<PyObject*> {
  static constexpr bool wraps = false;
  static PyObject* convert(PyObject* o) { return o; }
};

template <>
struct FromPy<Ref> {
  static constexpr bool wraps = false;
  static Ref convert(PyObject* o) { return Ref::borrow(o); }
};

template <class T>
struct FromPy<std::vector<T>> {
  static constexpr bool wraps = true;
  static std::vector<T> convert(PyObject* o) {
    check_sequence(o);
    std::vector<T> out;
    out.reserve(static_cast<std::size_t>(size_hint(o)));
    Ref it = check_ref(PyObject_GetIter(o));
    while (Ref item = Ref::steal(PyIter_Next(it.get()))) out.push_back(FromPy<T>::convert(item.get()));
    if (PyErr_Occurred()) throw PythonError{};
    return out;
  }
};

// One pass over a dict's entries in order, guarded against Python code run
// meanwhile that changes the dict (RuntimeError "dictionary changed size
// during iteration" or "dictionary keys changed during iteration").  Keys
// changed at an unchanged size (a dict emptied and refilled) are found through
// the dict's version, which CPython renews on every write: once it has moved,
// the keys met so far must still be the live entries before the pass's
// position, in the same order, or the pass would meet keys twice and miss
// others.  The dict must outlive the pass.
class DictWalk {
 public:
  explicit DictWalk(PyObject* dict);
  // The next entry (borrowed references); false at the end.  `visited` holds
  // the keys met so far, in the order met (the object built from them while
  // every key was an exact str); without it, any write to the dict counts as
  // a change of its keys.
  bool next(PyObject*& key, PyObject*& value, const json::Object* visited = nullptr) {
    if (PyDict_GET_SIZE(dict_) != size_) changed_size();
    if (version() != version_) check_keys(visited);
    if (!PyDict_Next(dict_, &pos_, &key, &value)) return false;
    if (++seen_ > size_) keys_changed();
    return true;
  }

 private:
  // PEP 509's version tag: deprecated for reading, still renewed by CPython
  // on every write to the dict.
  std::uint64_t version() const {
    _Py_COMP_DIAG_PUSH
    _Py_COMP_DIAG_IGNORE_DEPR_DECLS
    return reinterpret_cast<PyDictObject*>(dict_)->ma_version_tag;
    _Py_COMP_DIAG_POP
  }
  [[noreturn]] static void changed_size();
  [[noreturn]] static void keys_changed();
  void check_keys(const json::Object* visited);

  PyObject* dict_;
  Py_ssize_t size_, pos_ = 0, seen_ = 0;
  std::uint64_t version_;
};

// Visits a dict's entries in order, with the guards of DictWalk.
// `visit(key, value)` gets borrowed references.
template <class F>
void for_each_dict_item(PyObject* dict, F&& visit) {
  if (!PyDict_Check(dict)) throw_type_check(dict, "dict");
  DictWalk walk(dict);
  PyObject *key, *value;
  while (walk.next(key, value)) {
    // Held while visited (the visit may run Python code that changes the
    // dict); plain counts, as this runs with the lock held.
    Py_INCREF(key);
    Py_INCREF(value);
    try {
      visit(key, value);
    } catch (...) {
      Py_DECREF(key);
      Py_DECREF(value);
      throw;
    }
    Py_DECREF(key);
    Py_DECREF(value);
  }
}

// A map kept as a list of pairs in insertion order (json::HashMap, EnvUpdates).
template <class T>
concept PairList = requires(T m) { m.entries.front().second; };

template <class M>
struct MapValue {
  using type = typename M::mapped_type;
};
template <PairList M>
struct MapValue<M> {
  using type = typename decltype(M::entries)::value_type::second_type;
};

template <class Map>
Map convert_dict(PyObject* o) {
  Map out;
  // Exact str keys of one dict are distinct texts; only str subclasses with
  // their own __eq__/__hash__ can repeat one, so only they need the search.
  bool unique = true;
  for_each_dict_item(o, [&](PyObject* k, PyObject* v) {
    std::string key = extract_str(k);
    auto value = FromPy<typename MapValue<Map>::type>::convert(v);
    unique = unique && PyUnicode_CheckExact(k);
    if constexpr (requires { out.push_unique(std::string(), std::move(value)); }) {
      if (unique) {
        out.push_unique(std::move(key), std::move(value));
        return;
      }
    }
    out.insert_or_assign(std::move(key), std::move(value));
  });
  return out;
}

// A dict's keys are distinct objects but not always distinct texts (a str
// subclass may hash as it likes): a text met again keeps its first place and
// takes the later value.  Repeats are found through an index over the stored
// keys, so a large dict converts in linear time.
template <PairList Map>
Map convert_dict(PyObject* o) {
  Map out;
  std::unordered_map<std::string_view, std::size_t> seen;
  if (PyDict_Check(o)) {
    // The index views the stored keys: the visit never yields more items
    // than the dict held at its start, so the entries never move.
    out.entries.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(o)));
    seen.reserve(out.entries.capacity());
  }
  for_each_dict_item(o, [&](PyObject* k, PyObject* v) {
    std::string key = extract_str(k);
    auto value = FromPy<typename MapValue<Map>::type>::convert(v);
    if (out.entries.size() == out.entries.capacity()) throw Fault("dictionary grew during conversion");
    out.entries.emplace_back(std::move(key), std::move(value));
    auto [at, fresh] = seen.try_emplace(out.entries.back().first, out.entries.size() - 1);
    if (!fresh) {
      out.entries[at->second].second = std::move(out.entries.back().second);
      out.entries.pop_back();
    }
  });
  return out;
}

template <class V>
struct FromPy<std::map<std::string, V>> {
  static constexpr bool wraps = true;
  static std::map<std::string, V> convert(PyObject* o) { return convert_dict<std::map<std::string, V>>(o); }
};

template <PairList M>
struct FromPy<M> {
  static constexpr bool wraps = true;
  static M convert(PyObject* o) { return convert_dict<M>(o); }
};

// The `updates` of update_env_file: str -> str or None, in dict order.
struct EnvUpdates {
  std::vector<std::pair<std::string, std::optional<std::string>>> entries;
  void insert_or_assign(std::string k, std::optional<std::string> v) {
    for (auto& e : entries)
      if (e.first == k) {
        e.second = std::move(v);
        return;
      }
    entries.emplace_back(std::move(k), std::move(v));
  }
  void push_unique(std::string k, std::optional<std::string> v) { entries.emplace_back(std::move(k), std::move(v)); }
};

// The arguments of one call after matching.
class Args {
 public:
  explicit Args(const Signature& sig) : sig_(&sig) {}
  Slots& slots() { return slots_; }

  // The argument object, borrowed; null when left out.
  PyObject* operator[](std::size_t i) const { return slots_[i]; }
  bool given(std::size_t i) const { return slots_[i] != nullptr; }

  // Slot i converted as T; a left-out argument gives T{} (nullopt, an empty
  // list, false).
  template <class T>
  T get(std::size_t i) const {
    PyObject* o = slots_[i];
    if (!o) {
      if constexpr (std::is_default_constructible_v<T>) return T{};
      else throw_missing(i);
    }
    try {
      return FromPy<T>::convert(o);
    } catch (const PythonError&) {
      if constexpr (FromPy<T>::wraps) wrap_argument_error(sig_->names[i]);
      throw;
    }
  }

  // Slot i as T, with None and a left-out argument both giving T{}: the
  // "=None" lists, maps and texts that default to empty.
  template <class T>
  T get_or_empty(std::size_t i) const {
    return get<std::optional<T>>(i).value_or(T{});
  }

  const Signature& signature() const { return *sig_; }

 private:
  [[noreturn]] void throw_missing(std::size_t i) const;
  const Signature* sig_;
  Slots slots_{};
};

// The two conversions the client and configuration functions name.
std::vector<Ref> extract_sequence_argument(PyObject* o, std::string_view name);
EnvUpdates extract_env_updates_argument(PyObject* o, std::string_view name);

}  // namespace vhc::py
