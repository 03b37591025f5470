// The response decoder on arbitrary bytes: it must fail cleanly or yield a
// response that re-encodes and decodes to the same records.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vhc::client;
  auto first = wire::decode_response({reinterpret_cast<const char*>(data), size});
  if (!first.response) {
    if (first.status.code != Code::Internal) std::abort();
    return 0;
  }
  std::string again;
  wire::encode(*first.response, again);
  auto second = wire::decode_response(again);
  // NaN payloads compare unequal to themselves, so compare the bytes.
  std::string third;
  if (!second.response) std::abort();
  wire::encode(*second.response, third);
  if (third != again) std::abort();
  return 0;
}
