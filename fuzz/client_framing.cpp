// The deframer on arbitrary DATA split at arbitrary points: the messages it
// yields do not depend on the split, and a failure is final.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/framing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vhc::client;
  if (size < 1) return 0;
  std::size_t step = data[0] % 7 + 1;
  std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

  Deframer whole(64);
  Status whole_status = whole.feed(body, 200);

  Deframer split(64);
  Status split_status;
  for (std::size_t i = 0; i < body.size() && split_status.ok(); i += step)
    split_status = split.feed(body.substr(i, step), 200);

  if (!(whole_status == split_status)) std::abort();
  if (whole_status.ok() && whole.messages() != split.messages()) std::abort();
  for (const auto& m : whole.messages())
    if (m.size() > 64) std::abort();
  return 0;
}
