/*
 * Out-of-line parts of the argument converters: renaming a failing conversion's TypeError after
 * its argument, the str, bool and int extractors, the sequence and size checks, DictWalk's recheck
 * after a dict write, and the two named conversions for client functions. Conversions report
 * failure by throwing PythonError with the Python error left pending. wrap_argument_error rewrites
 * that pending error in place before the throw continues.
 */
#include "python/args.hpp"

#include "text/fault.hpp"

namespace vhc::py {

void wrap_argument_error(std::string_view name) {
  if (!PyErr_Occurred()) return;
  Ref exc = fetch_error();
  if (Py_TYPE(exc.get()) != reinterpret_cast<PyTypeObject*>(PyExc_TypeError)) {
    PyErr_SetRaisedException(exc.release_ref());
    return;
  }
  PyObject* detail = PyObject_Str(exc.get());
  // str() of the exception itself failed. That second error is reported as unraisable, unless
  // pass_unless_ordinary throws first, and the message falls back to "<unprintable T object>"
  // built from the type name.
  if (!detail) {
    pass_unless_ordinary();
    PyErr_WriteUnraisable(exc.get());
    PyObject* tname = PyType_GetName(Py_TYPE(exc.get()));
    detail = tname ? PyUnicode_FromFormat("<unprintable %U object>", tname)
                   : PyUnicode_FromString("<unprintable object>");
    if (!tname) PyErr_Clear();
    Py_XDECREF(tname);
    if (!detail) throw PythonError{};
  }
  // For example, name "tools" and detail "expected str" give "argument 'tools': expected str".
  // %.*s with the length is used because the name's view need not end in a NUL.
  PyObject* message = PyUnicode_FromFormat("argument '%.*s': %U", static_cast<int>(name.size()),
                                           name.data(), detail);
  Py_DECREF(detail);
  if (!message) throw PythonError{};
  PyObject* wrapped = PyObject_CallOneArg(PyExc_TypeError, message);
  Py_DECREF(message);
  if (!wrapped) throw PythonError{};
  // The original __cause__ carries over to the new TypeError. GetCause returns a new reference,
  // which SetCause steals.
  if (PyObject* cause = PyException_GetCause(exc.get())) PyException_SetCause(wrapped, cause);
  PyErr_SetRaisedException(wrapped);
}

std::string extract_str(PyObject* o) { return std::string(extract_str_view(o)); }

std::string_view extract_str_view(PyObject* o) {
  if (!PyUnicode_Check(o)) throw_type_check(o, "str");
  Py_ssize_t len = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(o, &len);
  if (!utf8) throw PythonError{};
  return std::string_view(utf8, static_cast<std::size_t>(len));
}

// Any object other than True or False goes to numpy_bool. A negative result means it is not a
// NumPy boolean, so values such as 1 or "yes" are refused as not a bool.
bool extract_bool(PyObject* o) {
  if (o == Py_True) return true;
  if (o == Py_False) return false;
  int truth = numpy_bool(o);
  if (truth < 0) throw_type_check(o, "bool");
  return truth != 0;
}

std::int64_t extract_long(PyObject* o) {
  long v = PyLong_AsLong(o);
  // -1 is a valid result, so only -1 with a pending error counts as a failure.
  if (v == -1 && PyErr_Occurred()) throw PythonError{};
  return v;
}

void throw_out_of_range() { throw_error(PyExc_OverflowError, "out of range integral type conversion attempted"); }

void check_sequence(PyObject* o) {
  if (PyUnicode_Check(o)) throw_error(PyExc_TypeError, "a str cannot be taken as a list of items");
  if (!PySequence_Check(o)) throw_type_check(o, "Sequence");
}

// For example, a len() of 10 reserves 10, a len() of 10**6 reserves 4096, and a failing __len__
// reserves nothing once its error is cleared.
Py_ssize_t size_hint(PyObject* o) {
  // A __len__ far beyond the real item count must not make the reservation
  // itself fail; past this many items the vector simply grows.
  constexpr Py_ssize_t kMaxReserved = 4096;
  Py_ssize_t n = PyObject_Size(o);
  if (n < 0) {
    clear_error();
    return 0;
  }
  return n < kMaxReserved ? n : kMaxReserved;
}

DictWalk::DictWalk(PyObject* dict) : dict_(dict), size_(PyDict_GET_SIZE(dict)), version_(version()) {}

void DictWalk::changed_size() { throw_error(PyExc_RuntimeError, "dictionary changed size during iteration"); }

void DictWalk::keys_changed() { throw_error(PyExc_RuntimeError, "dictionary keys changed during iteration"); }

// The dict was written to: the pass goes on only if the keys met so far are
// still the live entries before its position, in order.
void DictWalk::check_keys(const json::Object* visited) {
  // The keys object must have exactly as many members as entries seen so far. A null visited means
  // any write counts as a key change.
  if (!visited || visited->size() != static_cast<std::size_t>(seen_)) keys_changed();
  const std::vector<json::Member>& met = visited->members();
  std::size_t i = 0;
  Py_ssize_t pos = 0;
  PyObject *key, *value;
  // PyDict_Next leaves pos one past the entry it gives.
  while (PyDict_Next(dict_, &pos, &key, &value) && pos <= pos_) {
    if (i == met.size() || !PyUnicode_CheckExact(key)) keys_changed();
    Py_ssize_t len = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(key, &len);
    if (!utf8) {
      clear_error();
      keys_changed();
    }
    if (met[i++].first != std::string_view(utf8, static_cast<std::size_t>(len))) keys_changed();
  }
  // Fewer live entries before pos_ than keys met means a met key was removed.
  if (i != met.size()) keys_changed();
  // The keys checked out, so the new version becomes the baseline, and later calls recheck only
  // after another write.
  version_ = version();
}

void Args::throw_missing(std::size_t i) const {
  throw Fault("argument '" + sig_->names[i] + "' of " + sig_->full_name + " has no default");
}

namespace {

// Wraps any PythonError with the argument's name, as Args::get does for types whose wraps is true.
template <class T>
T convert_argument(PyObject* o, std::string_view name) {
  try {
    return FromPy<T>::convert(o);
  } catch (const PythonError&) {
    wrap_argument_error(name);
    throw;
  }
}

}  // namespace

std::vector<Ref> extract_sequence_argument(PyObject* o, std::string_view name) {
  return convert_argument<std::vector<Ref>>(o, name);
}

EnvUpdates extract_env_updates_argument(PyObject* o, std::string_view name) {
  return convert_argument<EnvUpdates>(o, name);
}

}  // namespace vhc::py
