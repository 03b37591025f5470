/*
 * Parses a docstring's text signature into parameter names, required flags and positional counts,
 * then matches one call's arguments into a fixed array of slots indexed by parameter position.
 * Both matchers follow the same order: clear the slots, place positional arguments, assign
 * keywords by name, then check required parameters. Every mismatch raises a TypeError worded like
 * CPython's own messages. The slots hold borrowed references, so they are valid only while the
 * call's arguments are alive.
 */
#include "python/signature.hpp"

#include "python/errors.hpp"
#include "text/fault.hpp"

namespace vhc::py {

// The name used in every message is built from both parts, for example cls "Tool" and function
// "__new__" give "Tool.__new__()"; an empty cls gives just "function()".
Signature Signature::parse(std::string_view cls, std::string_view function, std::string_view doc) {
  Signature sig;
  sig.full_name = cls.empty() ? std::string(function) + "()"
                              : std::string(cls) + "." + std::string(function) + "()";
  // Only the first '(' and the first ')' are used; a docstring lacking either, or with ')' before
  // '(', raises a Fault instead of producing a signature.
  std::size_t open = doc.find('('), close = doc.find(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    throw Fault("text signature missing in docstring of " + sig.full_name);
  std::string_view params = doc.substr(open + 1, close - open - 1);
  bool keyword_only = false;
  // Each comma-separated piece is one parameter. For "a, b=1, *, c" the result is names a, b, c;
  // required true, false, true; positional 2; required_positional 1.
  while (!params.empty()) {
    std::size_t comma = params.find(',');
    std::string_view p = params.substr(0, comma);
    params = comma == std::string_view::npos ? std::string_view{} : params.substr(comma + 1);
    while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
    // Empty pieces (from "()" or a trailing comma) and a leading "$self" parameter occupy no slot.
    if (p.empty() || p.front() == '$') continue;
    if (p == "*") {
      keyword_only = true;
      continue;
    }
    std::size_t eq = p.find('=');
    bool required = eq == std::string_view::npos;
    sig.names.emplace_back(p.substr(0, eq));
    sig.required.push_back(required);
    if (!keyword_only) {
      ++sig.positional;
      // required_positional records the count up to the last required positional parameter, which
      // sets the lower bound quoted in the too-many message.
      if (required) sig.required_positional = sig.positional;
    }
  }
  // kMaxParams is the size of Slots, so a longer signature is rejected at parse time rather than
  // overrunning a call's slots.
  if (sig.names.size() > kMaxParams) throw Fault("too many parameters in " + sig.full_name);
  return sig;
}

namespace {

[[noreturn]] void fail(const std::string& message) { throw_error(PyExc_TypeError, message); }

// With 2 positional parameters, both required, and 3 given: "f() takes 2 positional arguments but
// 3 were given"; with only 1 required the message reads "takes from 1 to 2".
void too_many_positional(const Signature& sig, Py_ssize_t given) {
  std::string verb = given == 1 ? "was" : "were";
  // fail never returns, so the range form is reached only when some positional parameter is
  // optional.
  if (sig.required_positional == sig.positional) {
    fail(sig.full_name + " takes " + std::to_string(sig.positional) + " positional arguments but " +
         std::to_string(given) + " " + verb + " given");
  }
  fail(sig.full_name + " takes from " + std::to_string(sig.required_positional) + " to " +
       std::to_string(sig.positional) + " positional arguments but " + std::to_string(given) + " " +
       verb + " given");
}

// 'a'; 'a' and 'b'; 'a', 'b', and 'c'
std::string name_list(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Two names are joined by " and "; three or more are separated by ", ", with ", and " before
    // the last.
    if (i > 0) out += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
    out += "'";
    out.append(names[i]);
    out += "'";
  }
  return out;
}

// Only positions below required_positional are checked first. Keyword-only parameters are examined
// only when no positional one is missing, so one message names a single kind.
void check_missing(const Signature& sig, const Slots& slots) {
  std::vector<std::string_view> missing;
  for (std::size_t i = 0; i < sig.required_positional; ++i)
    if (!slots[i]) missing.push_back(sig.names[i]);
  const char* kind = "positional";
  if (missing.empty()) {
    kind = "keyword";
    for (std::size_t i = sig.positional; i < sig.names.size(); ++i)
      if (sig.required[i] && !slots[i]) missing.push_back(sig.names[i]);
  }
  if (missing.empty()) return;
  fail(sig.full_name + " missing " + std::to_string(missing.size()) + " required " + kind + " " +
       (missing.size() == 1 ? "argument" : "arguments") + ": " + name_list(missing));
}

// Fills the slot named by `key`, or fails with the matcher's text.
void assign_keyword(const Signature& sig, PyObject* key, PyObject* value, Slots& slots) {
  Py_ssize_t len = 0;
  // A non-str key, or one whose UTF-8 conversion fails, leaves utf8 null; the error is cleared and
  // the key is then reported as unexpected.
  const char* utf8 = PyUnicode_Check(key) ? PyUnicode_AsUTF8AndSize(key, &len) : nullptr;
  if (!utf8) PyErr_Clear();
  std::string_view name = utf8 ? std::string_view(utf8, static_cast<std::size_t>(len)) : std::string_view{};
  std::size_t found = kMaxParams;
  if (utf8) {
    // Keyword-only names are searched before positional ones, so positional parameters can also be
    // passed by keyword. kMaxParams works as "not found" because every real index is below
    // names.size(), which is at most kMaxParams.
    for (std::size_t i = sig.positional; i < sig.names.size() && found == kMaxParams; ++i)
      if (sig.names[i] == name) found = i;
    for (std::size_t i = 0; i < sig.positional && found == kMaxParams; ++i)
      if (sig.names[i] == name) found = i;
  }
  if (found == kMaxParams) {
    // %S inserts str(key), so a non-str key still appears in the message; if the formatting fails,
    // its own error stays set and PythonError is thrown all the same.
    PyObject* text = PyUnicode_FromFormat("%s got an unexpected keyword argument '%S'",
                                          sig.full_name.c_str(), key);
    if (text) {
      PyErr_SetObject(PyExc_TypeError, text);
      Py_DECREF(text);
    }
    throw PythonError{};
  }
  // This catches both a keyword that repeats an argument already filled by position and a repeated
  // keyword.
  if (slots[found]) fail(sig.full_name + " got multiple values for argument '" + sig.names[found] + "'");
  slots[found] = value;
}

}  // namespace

void match_fastcall(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    Slots& slots) {
  // The slots are cleared first so that nothing left over from an earlier call counts as a
  // supplied argument.
  slots.fill(nullptr);
  // PyVectorcall_NARGS strips the PY_VECTORCALL_ARGUMENTS_OFFSET flag bit, leaving the real count
  // of positional arguments.
  Py_ssize_t npos = PyVectorcall_NARGS(nargs);
  if (static_cast<std::size_t>(npos) > sig.positional) too_many_positional(sig, npos);
  for (Py_ssize_t i = 0; i < npos; ++i) slots[static_cast<std::size_t>(i)] = args[i];
  if (kwnames) {
    Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t i = 0; i < nkw; ++i)
      assign_keyword(sig, PyTuple_GET_ITEM(kwnames, i), args[npos + i], slots);
  }
  check_missing(sig, slots);
}

// This is the same matching for the classic tuple/dict calling convention; kwargs may be null when
// no keywords are passed.
void match_tuple_dict(const Signature& sig, PyObject* args, PyObject* kwargs, Slots& slots) {
  slots.fill(nullptr);
  Py_ssize_t npos = PyTuple_GET_SIZE(args);
  if (static_cast<std::size_t>(npos) > sig.positional) too_many_positional(sig, npos);
  for (Py_ssize_t i = 0; i < npos; ++i) slots[static_cast<std::size_t>(i)] = PyTuple_GET_ITEM(args, i);
  if (kwargs) {
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(kwargs, &pos, &key, &value)) assign_keyword(sig, key, value, slots);
  }
  check_missing(sig, slots);
}

}  // namespace vhc::py
