// The compact text a model value writes through its JSON value, checked on
// the way against the two direct writers of the same field tables: the text
// written straight (write_text) and the value built through a Sink (what
// to_dict builds from).
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "json/record.hpp"
#include "json/text.hpp"
#include "json/value_builder.hpp"

namespace model_tests {

template <class T>
std::string written(const T& x) {
  std::string through_value = vhc::json::write_compact(vhc::json::Codec<T>::write(x));
  vhc::json::TextWriter direct;
  vhc::json::write_text(x, direct);
  EXPECT_EQ(direct.out.view(), through_value);
  vhc::json::ValueBuilder built;
  vhc::json::write_to(x, built);
  EXPECT_EQ(vhc::json::write_compact(built.take()), through_value);
  return through_value;
}

}  // namespace model_tests
