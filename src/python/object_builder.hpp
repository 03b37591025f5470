// Plain Python objects built straight from model values: the writer that
// json::write_to drives, so that to_dict() reads the same field tables as
// to_json() and makes no JSON value in between.  The result is the object
// json_to_python gives for Codec<T>::write(x), filtered as that value would
// be by the writer's filter.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "json/record.hpp"
#include "json/text.hpp"

namespace vhc::py {

class ObjectBuilder final : public json::Sink {
 public:
  explicit ObjectBuilder(const json::MemberFilter* filter = nullptr) : Sink(filter) {}
  ObjectBuilder(const ObjectBuilder&) = delete;
  ObjectBuilder& operator=(const ObjectBuilder&) = delete;
  ~ObjectBuilder() override;

  // The object written (a new reference); the builder is empty after.
  PyObject* release();

  void null() override;
  void boolean(bool b) override;
  void u64(std::uint64_t n) override;
  void i64(std::int64_t n) override;
  void f64(double d) override;
  void string(std::string_view s) override;
  void value(const json::Value& v) override;

 private:
  void open_object(std::size_t n) override;
  void open_array(std::size_t n) override;
  void put_key(std::string_view k) override;
  void close() override;

  // Places a new reference (checked: null means a Python error is set) in
  // the innermost open container, or as the result.
  void put(PyObject* x);
  void open(PyObject* container, Py_ssize_t size);

  struct Open {
    PyObject* container;  // borrowed: held by its parent, or as result_
    Py_ssize_t next;      // a list's next index; -1 for a dict
    Py_ssize_t size;      // a list's size as made
  };
  std::vector<Open> open_;
  PyObject* key_ = nullptr;  // the innermost dict's key to come
  PyObject* result_ = nullptr;
};

// C::write(x) as a plain Python object, written through ObjectBuilder.
template <class T, class C = json::Codec<T>>
PyObject* build_object(const T& x, const json::MemberFilter* filter) {
  ObjectBuilder b(filter);
  json::write_to<T, C>(x, b);
  return b.release();
}

}  // namespace vhc::py
