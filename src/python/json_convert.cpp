#include "python/json_convert.hpp"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
  // A new reference to a str of `key`; null when it cannot be made.
  PyObject* get(std::string_view key) {
    if (key.size() > kMaxKey) return make(key);
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    Slot& slot = slots_[h % kSlots];
    if (slot.object && slot.size == key.size() && std::memcmp(slot.bytes, key.data(), key.size()) == 0)
      return Py_NewRef(slot.object);
    PyObject* object = make(key);
    if (!object) return nullptr;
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
    return PyUnicode_FromStringAndSize(key.data(), static_cast<Py_ssize_t>(key.size()));
  }
  Slot slots_[kSlots];
};

KeyCache& key_cache() {
  static KeyCache* cache = new KeyCache();  // lives as long as the process, like its strings
  return *cache;
}

// dict[key] = x, taking over the reference to x.  Plain references: this
// runs with the lock held, inside an entry.
void set_member(KeyCache& keys, PyObject* dict, std::string_view key, PyObject* x) {
  PyObject* k = keys.get(key);
  const int failed = k ? PyDict_SetItem(dict, k, x) : -1;
  Py_XDECREF(k);
  Py_DECREF(x);
  if (failed < 0) throw_pending();
}

// An object of the filter's shape: its members in the order the filter's
// removals leave.  Out of line, so that the common case recurses in small
// frames.
[[gnu::noinline]] void set_filtered_members(PyObject* dict, const json::Object& o, const json::MemberFilter* filter) {
  for (std::size_t i : filter->kept_order(o)) {
    const json::Member& m = o.members()[i];
    set_member(key_cache(), dict, m.first, json_to_python(m.second, filter));
  }
}

}  // namespace

PyObject* dict_key(std::string_view key) { return check(key_cache().get(key)); }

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
      if (filter && filter->matches(o)) {
        set_filtered_members(dict.get(), o, filter);
      } else {
        KeyCache& keys = key_cache();
        for (const json::Member& m : o) set_member(keys, dict.get(), m.first, json_to_python(m.second, filter));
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

json::Value text_of(PyObject* obj) {
  Ref s = check_ref(PyObject_Str(obj));
  return json::Value(python_str_of(s.get()));
}

// What the rules make of an object: a value of its own, or a container whose
// items are converted in turn.
enum class Shape : std::uint8_t { Leaf, List, Tuple, Dict };

// The rules past the exact built-in types, in their order.  A list, tuple or
// dict (a subclass) that no earlier rule took sets `shape`, for the walk to
// open; anything else is returned as a value.
json::Value classify_other(PyObject* obj, Shape& shape) {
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
  if (PyFloat_CheckExact(obj)) return text_of(obj);  // not finite
  // An exact tuple has no float form; skip the attempt.
  if (!PyTuple_CheckExact(obj)) {
    double d = PyFloat_AsDouble(obj);
    if (d == -1.0 && PyErr_Occurred()) clear_error();
    else if (std::isfinite(d)) return json::Value(d);
  }
  if (PyUnicode_Check(obj)) {
    Py_ssize_t len = 0;
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &len))
      return json::Value(std::string(utf8, static_cast<std::size_t>(len)));
    clear_error();
  } else if (PyList_Check(obj)) {
    shape = Shape::List;
    return json::Value();
  } else if (PyTuple_Check(obj)) {
    shape = Shape::Tuple;
    return json::Value();
  } else if (PyDict_Check(obj)) {
    shape = Shape::Dict;
    return json::Value();
  }
  return text_of(obj);
}

// The rules in their order.  A list, tuple or dict that no earlier rule took
// sets `shape`, for the walk to open (the value returned is then null);
// anything else is returned as its value.
[[gnu::always_inline]] inline json::Value classify(PyObject* obj, Shape& shape) {
  // The exact built-in types first: the rules give them these values.
  PyTypeObject* exact = Py_TYPE(obj);
  if (exact == &PyUnicode_Type) {
    Py_ssize_t len = 0;
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &len))
      return json::Value(std::string(utf8, static_cast<std::size_t>(len)));
    clear_error();
    return text_of(obj);
  }
  if (exact == &PyLong_Type) return integer_value(obj, obj);
  if (exact == &PyDict_Type) shape = Shape::Dict;
  else if (exact == &PyList_Type) shape = Shape::List;
  else if (exact == &PyFloat_Type && std::isfinite(PyFloat_AS_DOUBLE(obj))) return json::Value(PyFloat_AS_DOUBLE(obj));
  else if (obj == Py_True || obj == Py_False) return json::Value(obj == Py_True);
  else if (obj != Py_None) return classify_other(obj, shape);
  return json::Value();
}

// A container the walk has opened.  The walk keeps its own stack of them
// instead of recursing, so that neither the nesting allowed nor Python code
// run at the bottom of it (a __str__, a __float__) is short of native stack,
// however small the thread's.  Both references are owned: the container, and
// the item of a list or dict being converted (Python code run meanwhile may
// drop it from its container).
struct Open {
  PyObject* container;
  PyObject* item = nullptr;
  // Where the container's value is built: the result, or the place of its
  // item in the container around it.  The array or object there is reserved
  // for as many items as its container had, and a container that changes
  // size is refused, so the places never move while the walk runs.
  json::Value* out;
  // The array or object at `out`.
  json::Array* items = nullptr;
  json::Object* members = nullptr;
  Py_ssize_t index = 0, size = 0;  // a list or tuple
  std::optional<DictWalk> dict;
  Shape shape;
  bool unique = true;  // a dict whose keys so far were all exact str
};

// The stack of a walk.  Each thread keeps one for its next walk, its room
// reused; a walk started meanwhile by Python code that an outer walk runs (a
// __str__ that converts) takes one of its own.  On the way out the references
// of the containers still open are released.
class Stack {
 public:
  Stack() : pooled_(!busy_), open_(pooled_ ? kept_ : own_) { busy_ = true; }
  ~Stack() {
    for (Open& o : open_) {
      Py_XDECREF(o.item);
      Py_DECREF(o.container);
    }
    open_.clear();
    if (pooled_) busy_ = false;
  }
  Stack(const Stack&) = delete;
  Stack& operator=(const Stack&) = delete;

  std::size_t depth() const { return open_.size(); }
  // The deepest nesting met so far.
  std::size_t deepest() const { return deepest_; }

  // A new innermost container, whose value is built at `out`; the new top.
  [[gnu::always_inline]] Open* open(PyObject* container, Shape shape, json::Value* out) {
    Open& o = open_.emplace_back();
    if (open_.size() > deepest_) deepest_ = open_.size();
    o.container = Py_NewRef(container);
    o.out = out;
    o.shape = shape;
    if (shape == Shape::Dict) {
      o.dict.emplace(container);
      o.members = &out->v.emplace<json::Object>();
      o.members->reserve(static_cast<std::size_t>(PyDict_GET_SIZE(container)));
    } else {
      o.size = shape == Shape::List ? PyList_GET_SIZE(container) : PyTuple_GET_SIZE(container);
      o.items = &out->v.emplace<json::Array>();
      o.items->reserve(static_cast<std::size_t>(o.size));
    }
    return &o;
  }

  // Closes the innermost container; the new top, null when none is left.
  Open* close() {
    PyObject* container = open_.back().container;
    open_.pop_back();
    Py_DECREF(container);
    if (open_.empty()) return nullptr;
    Open& o = open_.back();
    Py_CLEAR(o.item);
    return &o;
  }

 private:
  static thread_local std::vector<Open> kept_;
  static thread_local bool busy_;
  bool pooled_;
  std::vector<Open> own_;
  std::vector<Open>& open_;
  std::size_t deepest_ = 0;
};

thread_local std::vector<Open> Stack::kept_;
thread_local bool Stack::busy_ = false;

// The next item of an open container, null when done: borrowed, and held in
// o.item while Python code could drop it from its list or dict; a dict's key
// in `key` (valid until Python code runs).  A list is read by index while its
// length stays what it was at the start.
PyObject* next_item(Open& o, std::string_view& key) {
  switch (o.shape) {
    case Shape::List:
      if (PyList_GET_SIZE(o.container) != o.size) throw_error(PyExc_RuntimeError, "list changed size during iteration");
      if (o.index == o.size) return nullptr;
      o.item = Py_NewRef(PyList_GET_ITEM(o.container, o.index++));
      return o.item;
    case Shape::Tuple:  // its items stay, held by the tuple held here
      if (o.index == o.size) return nullptr;
      return PyTuple_GET_ITEM(o.container, o.index++);
    default: {
      PyObject *k, *value;
      if (!o.dict->next(k, value, o.unique ? o.members : nullptr)) return nullptr;
      key = extract_str_view(k);
      // Exact str keys of one dict are distinct texts; only str subclasses
      // with their own __eq__/__hash__ can repeat a text.
      o.unique = o.unique && PyUnicode_CheckExact(k);
      o.item = Py_NewRef(value);
      return o.item;
    }
  }
}

// Converts `root` (taken as a dict when `shape` says so), refusing containers
// nested more than `limit` deep; `depth`, when given, gets the deepest
// nesting met.  A container item takes a null place in the value around it,
// which the walk then builds in.
json::Value convert(PyObject* root, int limit, Shape shape = Shape::Leaf, int* depth = nullptr) {
  json::Value result;
  if (depth) *depth = 0;
  if (shape == Shape::Leaf) {
    result = classify(root, shape);
    if (shape == Shape::Leaf) return result;
  }
  Stack stack;
  Open* top = stack.open(root, shape, &result);
  std::string_view key;
  while (top) {
    PyObject* item = next_item(*top, key);
    if (!item) {
      top = stack.close();
      continue;
    }
    Shape inner = Shape::Leaf;
    json::Value* place;
    if (top->items) {
      top->items->push_back(classify(item, inner));
      place = &top->items->back();
    } else if (top->unique) {
      std::string text(key);
      top->members->push_unique(std::move(text), classify(item, inner));
      place = inner == Shape::Leaf ? nullptr : &top->members->members().back().second;
    } else {
      // A text met again keeps its first place and takes the later value.
      std::string text(key);
      top->members->insert_or_assign(text, classify(item, inner));
      place = top->members->find(text);
    }
    if (inner == Shape::Leaf) {
      Py_CLEAR(top->item);
      continue;
    }
    if (stack.depth() >= static_cast<std::size_t>(limit)) throw_error(PyExc_ValueError, json::kTooDeep);
    top = stack.open(item, inner, place);
  }
  if (depth) *depth = static_cast<int>(stack.deepest());
  return result;
}

}  // namespace

json::Value python_to_json(PyObject* obj) { return convert(obj, json::kMaxDepth); }

json::Value python_document_to_json(PyObject* obj, int& depth) {
  return convert(obj, json::kMaxDocumentDepth, Shape::Leaf, &depth);
}

json::Object python_dict_to_json(PyObject* dict) {
  // The dict itself is no content: the depth of each value counts from it.
  return std::move(convert(dict, json::kMaxDepth + 1, Shape::Dict).as_object());
}

// ---------------------------------------------------------------- assets

void strip_inline_asset_content(json::Value& v) { model::kInlineAssetContent.apply(v); }

const json::MemberFilter& inline_asset_content() { return model::kInlineAssetContent; }

}  // namespace vhc::py
