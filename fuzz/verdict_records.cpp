// Reads parsed JSON as a verdict and as a scan, on the value and buffered
// paths; whatever reads must write back to text that reads as an equal value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/text.hpp"
#include "model/adjudicated.hpp"
#include "model/scanned.hpp"

using namespace vhc;

namespace {

template <class T>
void check(const json::Value& v, bool buffered) {
  T x;
  try {
    x = json::Codec<T>::read(json::Value(v), json::Ctx{buffered});
  } catch (const json::DecodeError&) {
    return;
  }
  // Text parses to finite doubles only, so everything read writes back exactly.
  json::Value written = json::Codec<T>::write(x);
  if (!(json::Codec<T>::read(json::parse(json::write_compact(written)), json::Ctx{}) == x)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  json::Value v;
  try {
    v = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const json::ParseError&) {
    return 0;
  }
  for (bool buffered : {false, true}) {
    check<model::Adjudicated>(v, buffered);
    check<model::Scanned>(v, buffered);
  }
  return 0;
}
