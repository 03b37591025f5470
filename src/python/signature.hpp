// Matching a call's arguments against a published text signature.
//
// A Signature is parsed once from the text signature that also serves as the
// docstring's first line ("Tool(name, description, parameters, *, id=None)",
// "deny_message($self, default_reason)"), so the matcher and the documentation
// cannot disagree.  A parameter with "=" is optional; the ones after "*" are
// keyword-only.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vhc::py {

inline constexpr std::size_t kMaxParams = 16;

struct Signature {
  std::string full_name;  // "Tool.__new__()", "update_env_file()"
  std::vector<std::string> names;  // positional parameters first, then keyword-only ones
  std::vector<bool> required;
  std::size_t positional = 0;
  std::size_t required_positional = 0;

  // `cls` may be empty (module functions).  `doc` starts with the text
  // signature "name(params)".
  static Signature parse(std::string_view cls, std::string_view function, std::string_view doc);
};

// The slots of one call: borrowed references, null when left out.
using Slots = std::array<PyObject*, kMaxParams>;

// Both throw PythonError with the matcher's TypeError.
void match_fastcall(const Signature& sig, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, Slots& slots);
void match_tuple_dict(const Signature& sig, PyObject* args, PyObject* kwargs, Slots& slots);

}  // namespace vhc::py
