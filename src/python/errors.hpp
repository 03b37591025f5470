// Errors across the native boundary.
//
// Below the binding, code throws C++ exceptions; no exception ever unwinds into
// CPython.  Every entry point runs its body through `guard`, which turns the
// exception into the Python error it stands for (translate_exception, the one
// place of that mapping):
//   PythonError          a Python exception is already set: raised unchanged
//   json::DecodeError    ValueError with what()
//   vhc::Fault           the panic exception (a BaseException) with what()
//   std::bad_alloc       MemoryError
//   anything else        the panic exception
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <string_view>

#include "python/ref.hpp"

namespace vhc::py {

// Thrown when a Python exception is set and the body must stop.
struct PythonError {};

[[noreturn]] void throw_error(PyObject* type, std::string_view message);
// Throws PythonError for the pending Python error; a CPython call that failed
// without setting one leaves SystemError "attempted to fetch exception but
// none was set", as the interpreter itself reports such a call.
[[noreturn]] void throw_pending();
// Checks a CPython result: null means an exception is set.
inline PyObject* check(PyObject* o) {
  if (!o) throw_pending();
  return o;
}
inline Ref check_ref(PyObject* o) { return Ref::steal(check(o)); }

// Checks a CPython result that the body cannot do without: null reports the
// pending error through the unraisable hook and is the fault "PyObject
// pointer is null".
Ref required_ref(PyObject* o);

// The type-check error: "'{type}' object is not an instance of '{expected}'",
// or "'None' is not an instance of '{expected}'".
[[noreturn]] void throw_type_check(PyObject* obj, std::string_view expected);
std::string type_check_message(PyObject* obj, std::string_view expected);

// The qualified name of an object's type (PyType_GetQualName), or
// "<failed to extract type name>".
std::string type_qualname(PyObject* obj);

// Takes the pending exception.  An exception of the panic class coming back
// from Python code is not an ordinary error: it is reported and resumed as a
// new fault carrying the same message.
Ref fetch_error();
// Drops the pending exception, for a fallback that replaces a failed call.
// Only an ordinary error (an Exception) is dropped: anything else
// (KeyboardInterrupt, SystemExit, the panic exception) stays pending and
// PythonError is thrown, so that no fallback swallows a user's interrupt.
void clear_error();
// Throws PythonError, the exception left pending, unless the pending
// exception is an ordinary error: the test of clear_error, for the places
// that report an error instead of dropping it.
void pass_unless_ordinary();

// The panic exception class, made on first use; derives from BaseException.
PyObject* panic_type();

// Converts the exception being handled into a pending Python error.  Call only
// inside a catch block.
void translate_exception() noexcept;

// Runs `body` as an entry point: the module's lock bookkeeping, pending
// releases, and the conversion of any exception into a Python error.  `failed`
// is what CPython expects on error (nullptr, or -1).
template <class R, class F>
R guard(R failed, F&& body) noexcept {
  EntryScope scope;
  try {
    return body();
  } catch (...) {
    translate_exception();
    return failed;
  }
}

}  // namespace vhc::py
