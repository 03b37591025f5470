#include "python/json_convert.hpp"

#include <cmath>
#include <cstring>

#include "json/text.hpp"
#include "model/coding_card.hpp"
#include "python/args.hpp"
#include "python/errors.hpp"

namespace vhc::py {

// ---------------------------------------------------------------- to Python

namespace {

// The same few keys come back in every dict made (call_id, id, type, ...): a
// small cache hands out one str object per short key, whose hash CPython has
// already computed, instead of a new string to make and hash each time.
// Touched only with the interpreter lock held.
class KeyCache {
 public:
  // A new reference to a str of `key`.
  PyObject* get(std::string_view key) {
    if (key.size() > kMaxKey) return make(key);
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    Slot& slot = slots_[h % kSlots];
    if (slot.object && slot.size == key.size() && std::memcmp(slot.bytes, key.data(), key.size()) == 0)
      return Py_NewRef(slot.object);
    PyObject* object = make(key);
    if (PyObject_Hash(object) == -1) {  // cannot fail for a str; keep it uncached if it does
      PyErr_Clear();
      return object;
    }
    Py_XSETREF(slot.object, Py_NewRef(object));
    slot.size = key.size();
    std::memcpy(slot.bytes, key.data(), key.size());
    return object;
  }

 private:
  static constexpr std::size_t kMaxKey = 32;
  static constexpr std::size_t kSlots = 512;
  struct Slot {
    PyObject* object = nullptr;
    std::size_t size = 0;
    char bytes[kMaxKey];
  };
  static PyObject* make(std::string_view key) {
    return check(PyUnicode_FromStringAndSize(key.data(), static_cast<Py_ssize_t>(key.size())));
  }
  Slot slots_[kSlots];
};

KeyCache& key_cache() {
  static KeyCache* cache = new KeyCache();  // lives as long as the process, like its strings
  return *cache;
}

}  // namespace

PyObject* dict_key(std::string_view key) { return key_cache().get(key); }

PyObject* json_to_python(const json::Value& v, const json::MemberFilter* filter) {
  switch (v.kind()) {
    case json::Kind::Null:
      return Py_NewRef(Py_None);
    case json::Kind::Bool:
      return Py_NewRef(v.as_bool() ? Py_True : Py_False);
    case json::Kind::U64:
      return check(PyLong_FromUnsignedLongLong(v.as_u64()));
    case json::Kind::I64:
      return check(PyLong_FromLongLong(v.as_i64()));
    case json::Kind::F64:
      return check(PyFloat_FromDouble(v.as_double()));
    case json::Kind::String: {
      const std::string& s = v.as_string();
      return check(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
    }
    case json::Kind::Array: {
      const json::Array& a = v.as_array();
      Ref list = check_ref(PyList_New(static_cast<Py_ssize_t>(a.size())));
      for (std::size_t i = 0; i < a.size(); ++i)
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), json_to_python(a[i], filter));
      return list.release_ref();
    }
    case json::Kind::Object: {
      const json::Object& o = v.as_object();
      Ref dict = check_ref(PyDict_New());
      KeyCache& keys = key_cache();
      auto add = [&](const json::Member& m) {
        // Plain references: this runs with the lock held, inside an entry.
        PyObject* k = keys.get(m.first);
        PyObject* x;
        try {
          x = json_to_python(m.second, filter);
        } catch (...) {
          Py_DECREF(k);
          throw;
        }
        const int failed = PyDict_SetItem(dict.get(), k, x);
        Py_DECREF(k);
        Py_DECREF(x);
        if (failed < 0) throw PythonError{};
      };
      if (filter && filter->matches(o)) {
        for (std::size_t i : filter->kept_order(o)) add(o.members()[i]);
      } else {
        for (const json::Member& m : o) add(m);
      }
      return dict.release_ref();
    }
  }
  return Py_NewRef(Py_None);
}

// ---------------------------------------------------------------- from Python

std::string python_str_of(PyObject* obj) {
  Ref s = Ref::steal(PyObject_Str(obj));
  if (!s) {
    pass_unless_ordinary();
    PyErr_WriteUnraisable(obj);
    PyObject* name = PyType_GetName(Py_TYPE(obj));
    const char* utf8 = name ? PyUnicode_AsUTF8(name) : nullptr;
    std::string out = utf8 ? std::string("<unprintable ") + utf8 + " object>" : "<unprintable object>";
    if (!utf8) PyErr_Clear();
    Py_XDECREF(name);
    return out;
  }
  Py_ssize_t len = 0;
  if (const char* utf8 = PyUnicode_AsUTF8AndSize(s.get(), &len)) return std::string(utf8, static_cast<std::size_t>(len));
  clear_error();
  // Lone surrogates: their bytes, each invalid one read as U+FFFD.
  Ref bytes = check_ref(PyUnicode_AsEncodedString(s.get(), "utf-8", "surrogatepass"));
  Ref fixed = check_ref(PyUnicode_DecodeUTF8(PyBytes_AS_STRING(bytes.get()), PyBytes_GET_SIZE(bytes.get()), "replace"));
  const char* utf8 = PyUnicode_AsUTF8AndSize(fixed.get(), &len);
  if (!utf8) throw PythonError{};
  return std::string(utf8, static_cast<std::size_t>(len));
}

int numpy_bool(PyObject* obj) {
  PyTypeObject* type = Py_TYPE(obj);
  // Cheap filter on the C-level name before asking for __module__.
  const char* tp_name = type->tp_name;
  const char* dot = std::strrchr(tp_name, '.');
  const char* short_name = dot ? dot + 1 : tp_name;
  if (std::strcmp(short_name, "bool_") != 0 && std::strcmp(short_name, "bool") != 0) return -1;
  if (type == &PyBool_Type) return obj == Py_True;
  bool is_numpy = false;
  if (Ref module = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__module__"))) {
    is_numpy = PyUnicode_Check(module.get()) && PyUnicode_CompareWithASCIIString(module.get(), "numpy") == 0;
  } else {
    clear_error();
  }
  if (is_numpy) {
    Ref name = Ref::steal(PyType_GetName(type));
    if (!name) {
      clear_error();
      return -1;
    }
    is_numpy = PyUnicode_CompareWithASCIIString(name.get(), "bool_") == 0 ||
               PyUnicode_CompareWithASCIIString(name.get(), "bool") == 0;
  }
  if (!is_numpy) return -1;
  inquiry nb_bool = type->tp_as_number ? type->tp_as_number->nb_bool : nullptr;
  if (!nb_bool) {
    PyObject* text = PyUnicode_FromFormat("object of type '%S' does not define a '__bool__' conversion", type);
    if (text) {
      PyErr_SetObject(PyExc_TypeError, text);
      Py_DECREF(text);
    }
    throw PythonError{};
  }
  int truth = nb_bool(obj);
  if (truth < 0) throw PythonError{};
  return truth;
}

namespace {

// The integer rule: i64, else u64, else the out-of-range ValueError naming
// str(original).  Throws PythonError with OverflowError pending cleared.
json::Value integer_value(PyObject* integer, PyObject* original) {
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(integer, &overflow);
  if (v == -1 && PyErr_Occurred()) throw PythonError{};
  if (!overflow) return json::Value(static_cast<std::int64_t>(v));
  if (overflow > 0) {
    unsigned long long u = PyLong_AsUnsignedLongLong(integer);
    if (!(u == static_cast<unsigned long long>(-1) && PyErr_Occurred()))
      return json::Value(static_cast<std::uint64_t>(u));
    clear_error();
  }
  Ref text = check_ref(PyObject_Str(original));
  throw_error(PyExc_ValueError, "integer out of range for JSON number: " + python_str_of(text.get()) +
                                    " is outside signed or unsigned 64-bit range");
}

json::Value convert(PyObject* obj, int depth);

json::Value convert_list(PyObject* list, int depth) {
  Py_ssize_t size = PyList_GET_SIZE(list);
  json::Array out;
  out.reserve(static_cast<std::size_t>(size));
  for (Py_ssize_t i = 0; i < size; ++i) {
    if (PyList_GET_SIZE(list) != size) throw_error(PyExc_RuntimeError, "list changed size during iteration");
    // Held while converted (its __str__ may change the list); plain counts,
    // the lock being held.
    PyObject* item = Py_NewRef(PyList_GET_ITEM(list, i));
    try {
      out.push_back(convert(item, depth));
    } catch (...) {
      Py_DECREF(item);
      throw;
    }
    Py_DECREF(item);
  }
  if (PyList_GET_SIZE(list) != size) throw_error(PyExc_RuntimeError, "list changed size during iteration");
  return json::Value(std::move(out));
}

json::Value convert_tuple(PyObject* tuple, int depth) {
  Py_ssize_t size = PyTuple_GET_SIZE(tuple);
  json::Array out;
  out.reserve(static_cast<std::size_t>(size));
  for (Py_ssize_t i = 0; i < size; ++i) out.push_back(convert(PyTuple_GET_ITEM(tuple, i), depth));
  return json::Value(std::move(out));
}

json::Value convert_dict(PyObject* dict, int depth) {
  json::Object out;
  out.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(dict)));
  // Exact str keys of one dict are distinct texts; only str subclasses with
  // their own __eq__/__hash__ can repeat a text, so lookups start with them.
  bool unique = true;
  for_each_dict_item(dict, [&](PyObject* key, PyObject* value) {
    std::string k = extract_str(key);
    unique = unique && PyUnicode_CheckExact(key);
    if (unique) out.push_unique(std::move(k), convert(value, depth));
    else out.insert_or_assign(std::move(k), convert(value, depth));
  });
  return json::Value(std::move(out));
}

json::Value text_of(PyObject* obj) {
  Ref s = check_ref(PyObject_Str(obj));
  return json::Value(python_str_of(s.get()));
}

json::Value convert_container(PyObject* obj, int depth) {
  if (depth >= json::kMaxDepth) throw_error(PyExc_ValueError, "recursion limit exceeded");
  if (PyList_Check(obj)) return convert_list(obj, depth + 1);
  if (PyTuple_Check(obj)) return convert_tuple(obj, depth + 1);
  return convert_dict(obj, depth + 1);
}

json::Value convert(PyObject* obj, int depth) {
  // The exact built-in types first: the rules below give them the same result.
  PyTypeObject* exact = Py_TYPE(obj);
  if (exact == &PyUnicode_Type) {
    Py_ssize_t len = 0;
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &len))
      return json::Value(std::string(utf8, static_cast<std::size_t>(len)));
    clear_error();
    return text_of(obj);
  }
  if (exact == &PyLong_Type) return integer_value(obj, obj);
  if (exact == &PyDict_Type || exact == &PyList_Type) return convert_container(obj, depth);
  if (exact == &PyFloat_Type && std::isfinite(PyFloat_AS_DOUBLE(obj))) return json::Value(PyFloat_AS_DOUBLE(obj));
  if (obj == Py_None) return json::Value(nullptr);
  if (obj == Py_True || obj == Py_False) return json::Value(obj == Py_True);
  try {
    int truth = numpy_bool(obj);
    if (truth >= 0) return json::Value(truth != 0);
  } catch (const PythonError&) {
    clear_error();
  }
  if (PyLong_Check(obj)) return integer_value(obj, obj);
  PyTypeObject* type = Py_TYPE(obj);
  // NumPy integers and the like: exact through __index__, before any float.
  if (type->tp_as_number && type->tp_as_number->nb_index && !PyFloat_Check(obj)) {
    if (Ref index = Ref::steal(PyNumber_Index(obj))) return integer_value(index.get(), obj);
    clear_error();
  }
  if (PyFloat_CheckExact(obj)) {
    double d = PyFloat_AS_DOUBLE(obj);
    if (std::isfinite(d)) return json::Value(d);
    return text_of(obj);
  }
  // Exact str and containers have no float form; skip the attempt.
  if (!PyUnicode_CheckExact(obj) && !PyList_CheckExact(obj) && !PyTuple_CheckExact(obj) &&
      !PyDict_CheckExact(obj)) {
    double d = PyFloat_AsDouble(obj);
    if (d == -1.0 && PyErr_Occurred()) clear_error();
    else if (std::isfinite(d)) return json::Value(d);
  }
  if (PyUnicode_Check(obj)) {
    Py_ssize_t len = 0;
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &len))
      return json::Value(std::string(utf8, static_cast<std::size_t>(len)));
    clear_error();
    return text_of(obj);
  }
  if (PyList_Check(obj) || PyTuple_Check(obj) || PyDict_Check(obj)) return convert_container(obj, depth);
  return text_of(obj);
}

}  // namespace

json::Value python_to_json(PyObject* obj) { return convert(obj, 0); }

// ---------------------------------------------------------------- assets

void strip_inline_asset_content(json::Value& v) { model::kInlineAssetContent.apply(v); }

const json::MemberFilter& inline_asset_content() { return model::kInlineAssetContent; }

}  // namespace vhc::py
