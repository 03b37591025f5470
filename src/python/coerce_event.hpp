// Whatever a caller passes as an event, made into an Event value before
// anything is sent: an Event object (copied), an object with a to_json
// method, a dict, or a JSON string.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "model/event.hpp"

namespace vhc::py {

// Throws PythonError with the ValueError of the first test that applies:
// "Invalid Event JSON: {}", "Invalid Event dict: {}", "Invalid Event JSON
// string: {}", the normaliser's message without its prefix, or "Expected an
// Event object, dict, or JSON string".  May run Python code (to_json, str()).
model::Event coerce_event(PyObject* obj);

}  // namespace vhc::py
