// The dict pattern of the value classes: to_dict() writes the value with its
// JSON codec and converts the result to Python; from_dict(data) converts data
// to JSON (its errors unchanged) and reads it with the codec, a reader error
// becoming ValueError with the reader's text.  No constructor rule applies to
// from_dict: no identifier is generated and no default is filled in.
#pragma once

#include "json/record.hpp"
#include "python/json_convert.hpp"
#include "python/methods.hpp"

namespace vhc::py {

enum class Assets { Keep, Strip };

template <class T, Assets A = Assets::Keep>
PyObject* to_dict_body(const T& value) {
  json::Value v = json::Codec<T>::write(value);
  if constexpr (A == Assets::Strip) strip_inline_asset_content(v);
  return json_to_python(v);
}

template <class T>
T from_dict_body(Args& a) {
  return json::Codec<T>::read(python_to_json(a[0]), json::Ctx{});
}

// `to_dict($self)`; Assets::Strip drops inline asset content (agent cards and
// what contains them).
template <class T, Assets A = Assets::Keep>
Method to_dict() {
  return method<&to_dict_body<T, A>>("to_dict", "to_dict($self)\n--\n\n");
}

// static `from_dict(data)`.
template <class T>
Method from_dict() {
  return static_method<&from_dict_body<T>>("from_dict", "from_dict(data)\n--\n\n");
}

}  // namespace vhc::py
