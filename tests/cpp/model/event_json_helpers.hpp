// Reading and writing model records from JSON text in the event tests.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "json/errors.hpp"
#include "json/record.hpp"
#include "json/text.hpp"
#include "written.hpp"

namespace event_tests {

// Reads `text` as T (buffered: as content held before its tag) and gives the
// compact text T writes back, or the reader's error text.
// The direct writers are checked on the way (written.hpp).
template <class T>
std::string reread(std::string_view text, bool buffered = false) {
  try {
    const T value = vhc::json::Codec<T>::read(vhc::json::parse(text), vhc::json::Ctx{buffered});
    SCOPED_TRACE(text);
    return model_tests::written(value);
  } catch (const vhc::json::DecodeError& e) {
    return e.what();
  }
}

// One row of a table: a reader, its input, and the written text or error.
struct Row {
  std::string (*run)(std::string_view, bool);
  std::string_view input;
  std::string_view expect;  // "=" : the input itself, written back unchanged
  bool buffered = false;
};

inline void check_rows(std::initializer_list<Row> rows) {
  for (const Row& r : rows) {
    std::string want(r.expect == "=" ? r.input : r.expect);
    EXPECT_EQ(r.run(r.input, r.buffered), want) << r.input << (r.buffered ? " (buffered)" : "");
  }
}

}  // namespace event_tests
