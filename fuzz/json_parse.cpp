// Parses arbitrary bytes; whatever parses must survive write -> parse unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  vhc::json::Value v;
  try {
    v = vhc::json::parse(text);
  } catch (const vhc::json::ParseError& e) {
    // A parse error must report a nonzero line.
    if (e.line() == 0) std::abort();
    return 0;
  }
  std::string written = vhc::json::write_compact(v);
  vhc::json::Value again = vhc::json::parse(written);
  // Written text must parse to an equal value and write identically again, making it a fixed
  // point.
  if (!(again == v) || vhc::json::write_compact(again) != written) std::abort();
  return 0;
}
