/*
 * This file implements the error helpers: setting a Python exception and throwing PythonError to
 * unwind, building type-check messages, making the panic exception class on demand, and
 * translating caught C++ exceptions. guard calls translate_exception inside its catch block, where
 * the nested handlers map each C++ type to a pending Python error. A panic exception coming back
 * from Python is not passed on as an ordinary error: fetch_error prints it and throws a Fault,
 * which translate_exception raises again as a new panic.
 */
#include "python/errors.hpp"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "json/errors.hpp"
#include "text/fault.hpp"

namespace vhc::py {

void throw_error(PyObject* type, std::string_view message) {
  // If even the message string cannot be made, its own error (usually MemoryError) stays pending
  // instead of `type`, and PythonError is still thrown.
  PyObject* text = PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
  if (text) {
    PyErr_SetObject(type, text);
    Py_DECREF(text);
  }
  throw PythonError{};
}

void throw_pending() {
  if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
  throw PythonError{};
}

Ref required_ref(PyObject* o) {
  if (!o) {
    // PyErr_WriteUnraisable reports and clears the pending error, so the Fault's panic does not
    // land on top of it.
    PyErr_WriteUnraisable(nullptr);
    throw Fault("PyObject pointer is null");
  }
  return Ref::steal(o);
}

std::string type_qualname(PyObject* obj) {
  PyObject* name = PyType_GetQualName(Py_TYPE(obj));
  const char* utf8 = name ? PyUnicode_AsUTF8(name) : nullptr;
  std::string out = utf8 ? utf8 : "<failed to extract type name>";
  // This drops the error left by a failed name lookup or UTF-8 conversion, so the fallback text is
  // returned with nothing pending.
  if (!utf8) PyErr_Clear();
  Py_XDECREF(name);
  return out;
}

std::string type_check_message(PyObject* obj, std::string_view expected) {
  std::string out;
  if (obj == Py_None) {
    out = "'None' is not an instance of '";
  } else {
    out = "'" + type_qualname(obj) + "' object is not an instance of '";
  }
  out.append(expected);
  out += "'";
  return out;
}

void throw_type_check(PyObject* obj, std::string_view expected) {
  throw_error(PyExc_TypeError, type_check_message(obj, expected));
}

namespace {
PyObject* g_panic_type = nullptr;
}

PyObject* panic_type() {
  PyObject*& type = g_panic_type;
  // The class is made once and its reference is never released, so every later raise uses the same
  // class. Without it no fault could be reported, hence the abort.
  if (!type) {
    type = PyErr_NewExceptionWithDoc(
        "_vantrel_native.PanicException",
        "Raised when native code called from Python faults.\n\n"
        "Like SystemExit, it derives from BaseException, so it usually propagates\n"
        "all the way up and ends the interpreter.",
        PyExc_BaseException, nullptr);
    if (!type) {
      std::fputs("vantrel_harness_client: failed to initialize new exception type.\n", stderr);
      std::abort();
    }
  }
  return type;
}

namespace {

std::string str_or(PyObject* obj, const char* fallback) {
  PyObject* s = PyObject_Str(obj);
  const char* utf8 = s ? PyUnicode_AsUTF8(s) : nullptr;
  std::string out = utf8 ? utf8 : fallback;
  if (!utf8) PyErr_Clear();
  Py_XDECREF(s);
  return out;
}

void raise_panic(const std::string& message) {
  std::fprintf(stderr, "vantrel_harness_client: internal fault: %s\n", message.c_str());
  throw_error(panic_type(), message);
}

}  // namespace

Ref fetch_error() {
  PyObject* exc = PyErr_GetRaisedException();
  // Matching is against the class object, so a subclass of the panic exception counts too.
  if (exc && PyErr_GivenExceptionMatches(exc, panic_type())) {
    std::fputs("vantrel_harness_client: resuming a fault after fetching the panic exception from Python\n"
               "Python stack trace below:\n",
               stderr);
    std::string message = str_or(exc, "Unwrapped panic from Python code");
    // The exception is put back only so PyErr_PrintEx can print it with its traceback. Printing
    // clears it again, so nothing is pending when the Fault is thrown.
    PyErr_SetRaisedException(exc);
    PyErr_PrintEx(0);
    throw Fault(message);
  }
  return Ref::steal(exc);
}

void pass_unless_ordinary() {
  // Only Exception subclasses count as ordinary; KeyboardInterrupt or SystemExit stays pending and
  // stops the body.
  if (PyErr_Occurred() && !PyErr_ExceptionMatches(PyExc_Exception)) throw PythonError{};
}

void clear_error() {
  pass_unless_ordinary();
  (void)fetch_error();
}

void translate_exception() noexcept {
  // raise_panic itself throws PythonError, so the inner handlers can throw. The outer try absorbs
  // that throw, which keeps the noexcept promise.
  try {
    try {
      throw;
    } catch (const PythonError&) {
      if (!PyErr_Occurred()) {
        PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
      } else if (g_panic_type && PyErr_ExceptionMatches(g_panic_type)) {
        // A fault that came back through Python code: resumed as a new one.
        try {
          (void)fetch_error();
        } catch (const Fault& e) {
          // fetch_error has already printed the returning panic. Raising it again writes the
          // stderr line and sets a fresh panic with the same message.
          raise_panic(e.what());
        }
      }
    } catch (const json::DecodeError& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const Fault& e) {
      raise_panic(e.what());
    } catch (const std::bad_alloc&) {
      PyErr_NoMemory();
    } catch (const std::exception& e) {
      raise_panic(e.what());
    } catch (...) {
      raise_panic("native code raised an exception of unknown type");
    }
  } catch (const PythonError&) {
    // raise_panic has set the panic exception.
  } catch (...) {
    // Converting the error failed (no memory for the message).
    if (!PyErr_Occurred()) PyErr_NoMemory();
  }
}

}  // namespace vhc::py
