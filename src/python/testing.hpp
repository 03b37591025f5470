// The private `_testing` namespace of the module: hooks for the tests and the
// benchmarks (the JSON converters, the repr forms, faults, the release queue)
// and the sample class.  It is an attribute of the module, never in __all__.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python/ref.hpp"
#include "python/types.hpp"

namespace vhc::py {

// A new reference to the class or function object of a registration.
Ref make_object(PyObject* module, const Registration& r);

// Adds `_testing` with every registration marked testing.
void add_testing_hooks(PyObject* module);

}  // namespace vhc::py
