// The dict pattern of the value classes: to_dict() builds what its JSON codec
// writes, as plain Python objects (object_builder.hpp); from_dict(data) converts data
// to JSON (its errors unchanged) and reads it with the codec, a reader error
// becoming ValueError with the reader's text.  No constructor rule applies to
// from_dict: no identifier is generated and no default is filled in.
#pragma once

#include "json/record.hpp"
#include "python/json_convert.hpp"
#include "python/methods.hpp"
#include "python/object_builder.hpp"

namespace vhc::py {

enum class Assets { Keep, Strip };

template <class T, Assets A = Assets::Keep>
PyObject* to_dict_body(const T& value) {
  return build_object(value, A == Assets::Strip ? &inline_asset_content() : nullptr);
}

template <class T>
T from_dict_body(Args& a) {
  int depth = 0;
  json::Value data = python_document_to_json(a[0], depth);
  return json::Codec<T>::read(std::move(data), json::Ctx::for_document(depth));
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
