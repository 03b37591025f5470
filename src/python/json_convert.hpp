// Between the JSON value model and plain Python objects.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <string_view>

#include "json/text.hpp"
#include "json/value.hpp"

namespace vhc::py {

// A new Python object: None, bool, int, float, str, list or dict (objects keep
// their member order).  With a filter, the objects of its shape lose its
// members as MemberFilter::apply would remove them.
PyObject* json_to_python(const json::Value& v, const json::MemberFilter* filter = nullptr);

// A str for a dict key (a new reference): short keys come from a cache, hash
// computed.
PyObject* dict_key(std::string_view key);

// Any Python object as JSON content: None, bools (NumPy's too), integers in
// the 64-bit ranges (objects with __index__ as well), finite floats, str,
// list, tuple, dict with str keys; anything else becomes the text of
// str(obj).  Throws PythonError: ValueError for an integer out of range or
// data nested deeper than json::kMaxDepth, TypeError for a key that is not a
// str, RuntimeError for a list or dict changed while it is read, or whatever
// str() raised.  Exceptions that are no Exception (KeyboardInterrupt) always
// go on to the caller, never into a fallback.
json::Value python_to_json(PyObject* obj);
// The same for a whole document (the data of from_dict, an envelope handed to
// adjudicate), which may nest its content inside structure of its own: up to
// json::kMaxDocumentDepth; the readers then hold the content to its limit.
// `depth` gets the deepest nesting met, for json::Ctx::for_document.
json::Value python_document_to_json(PyObject* obj, int& depth);
// A dict (or subclass) whose values are content each (Snapshot variables): its
// members, with the depth of each value counted from the value.
json::Object python_dict_to_json(PyObject* dict);

// str(obj) as UTF-8; text that cannot be encoded has its bad code points
// replaced by U+FFFD.  A failing str() is reported as unraisable and gives
// "<unprintable {type} object>".
std::string python_str_of(PyObject* obj);

// Removes the inline content members ("content_media_type", "content",
// "content_size_bytes", "content_truncated") of every agent-card asset (an
// object with "scope", "kind", "name", "path" and "content_sha256") anywhere in
// the value.
void strip_inline_asset_content(json::Value& v);
// The filter behind it.
const json::MemberFilter& inline_asset_content();

// NumPy booleans are recognised without importing NumPy: a type named "bool_"
// or "bool" whose __module__ is "numpy".  Returns -1 for any other object, else
// the truth from the type's nb_bool (throws PythonError if that fails).
int numpy_bool(PyObject* obj);

}  // namespace vhc::py
