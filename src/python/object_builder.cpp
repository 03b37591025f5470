/*
 * Builds a Python object as json::write_to drives this sink: put places each value as the result
 * when no container is open, otherwise in the innermost dict under the pending key or in the
 * innermost list. Lists are made at their announced size and filled by index.
 */
#include "python/object_builder.hpp"

#include "python/errors.hpp"
#include "python/json_convert.hpp"

namespace vhc::py {

// Runs with the interpreter lock held, inside an entry: plain reference counts.

ObjectBuilder::~ObjectBuilder() {
  Py_XDECREF(key_);
  Py_XDECREF(result_);
}

PyObject* ObjectBuilder::release() {
  PyObject* out = result_;
  result_ = nullptr;
  open_.clear();
  if (!out) throw_error(PyExc_SystemError, "nothing was written");
  return out;
}

void ObjectBuilder::put(PyObject* x) {
  if (!x) throw PythonError{};
  if (open_.empty()) {
    Py_XSETREF(result_, x);
    return;
  }
  Open& top = open_.back();
  // A next of -1 marks a dict: the key set by put_key is used up here, so each value must follow
  // its own key, and both references are dropped whether or not the insert succeeds.
  if (top.next < 0) {
    PyObject* key = key_;
    key_ = nullptr;
    const int failed = key ? PyDict_SetItem(top.container, key, x) : -1;
    Py_XDECREF(key);
    Py_DECREF(x);
    if (failed < 0) {
      if (!key) throw_error(PyExc_SystemError, "a dict member without its key");
      throw PythonError{};
    }
  } else if (top.next < top.size) {
    // PyList_SET_ITEM steals x into a slot of the preallocated list, so no decref follows.
    PyList_SET_ITEM(top.container, top.next++, x);
  } else {
    // With more elements than announced, the rest are appended and next keeps counting.
    const int failed = PyList_Append(top.container, x);
    Py_DECREF(x);
    if (failed < 0) throw PythonError{};
    ++top.next;
  }
}

void ObjectBuilder::open(PyObject* container, Py_ssize_t size) {
  // put runs before push_back, so the new container lands in its parent rather than inside itself.
  put(container);  // its parent (or result_) holds it from here on
  open_.push_back({container, size < 0 ? -1 : 0, size});
}

void ObjectBuilder::open_object(std::size_t) { open(PyDict_New(), -1); }

void ObjectBuilder::open_array(std::size_t n) {
  const auto size = static_cast<Py_ssize_t>(n);
  open(PyList_New(size), size);
}

void ObjectBuilder::put_key(std::string_view k) { Py_XSETREF(key_, dict_key(k)); }

void ObjectBuilder::close() {
  if (open_.empty()) return;
  Open top = open_.back();
  open_.pop_back();
  // Fewer elements than announced: the unused slots go.
  if (top.next >= 0 && top.next < top.size && PyList_SetSlice(top.container, top.next, top.size, nullptr) < 0)
    throw PythonError{};
}

void ObjectBuilder::null() { put(Py_NewRef(Py_None)); }
void ObjectBuilder::boolean(bool b) { put(Py_NewRef(b ? Py_True : Py_False)); }
void ObjectBuilder::u64(std::uint64_t n) { put(PyLong_FromUnsignedLongLong(n)); }
void ObjectBuilder::i64(std::int64_t n) { put(PyLong_FromLongLong(n)); }
void ObjectBuilder::f64(double d) { put(PyFloat_FromDouble(d)); }
void ObjectBuilder::string(std::string_view s) {
  put(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}
void ObjectBuilder::value(const json::Value& v) { put(json_to_python(v, filter)); }

}  // namespace vhc::py
