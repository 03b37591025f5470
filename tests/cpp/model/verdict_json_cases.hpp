// Table helpers for the verdict and scan record tests: read a JSON text as T
// on the value or buffered path and report the error text, or write back
// what was read.
#pragma once

#include <string>
#include <string_view>

#include "json/record.hpp"
#include "json/text.hpp"
#include "written.hpp"

namespace verdict_test {

struct ReadCase {
  std::string text;
  const char* expected;  // the reader's error text, or "ok"
};

template <class T>
std::string read_error(std::string_view text, bool buffered = false) {
  try {
    vhc::json::Codec<T>::read(vhc::json::parse(text), vhc::json::Ctx{buffered});
  } catch (const vhc::json::DecodeError& e) {
    return e.what();
  }
  return "ok";
}

template <class T>
T read(std::string_view text, bool buffered = false) {
  return vhc::json::Codec<T>::read(vhc::json::parse(text), vhc::json::Ctx{buffered});
}

template <class T>
std::string write(const T& x) {
  return model_tests::written(x);
}

// Read, then write: the written text, which must also read back as an equal value.
template <class T>
std::string round_trip(std::string_view text, bool buffered = false) {
  T x = read<T>(text, buffered);
  std::string out = write(x);
  if (!(read<T>(out) == x)) return "does not read back: " + out;
  return out;
}

}  // namespace verdict_test
