// Small helpers of the agent-record JSON tests: read a text as a record on
// either path and report the error text, or write what was read.
#pragma once

#include <string>
#include <string_view>

#include "json/record.hpp"
#include "json/text.hpp"
#include "written.hpp"

namespace agent_test {

enum Path : bool { Value = false, Buffered = true };

// The reader's error text, or "ok".
template <class T>
std::string read_error(std::string_view text, Path path = Value) {
  try {
    vhc::json::Codec<T>::read(vhc::json::parse(text), vhc::json::Ctx{path == Buffered});
  } catch (const vhc::json::DecodeError& e) {
    return e.what();
  }
  return "ok";
}

template <class T>
T read(std::string_view text, Path path = Value) {
  return vhc::json::Codec<T>::read(vhc::json::parse(text), vhc::json::Ctx{path == Buffered});
}

template <class T>
std::string write(const T& x) {
  return model_tests::written(x);
}

// Read on the value path, then write.
template <class T>
std::string rewrite(std::string_view text) {
  return write(read<T>(text));
}

struct Case {
  const char* text;
  const char* error;  // "ok" when the text reads
};

// Every case on one path; the failing text is printed with the case.
template <class T>
void expect_errors(std::initializer_list<Case> cases, Path path = Value) {
  for (const Case& c : cases) EXPECT_EQ(read_error<T>(c.text, path), c.error) << c.text;
}

}  // namespace agent_test
