// Reads parsed JSON as an Agent on both paths; any read that succeeds must
// write back to JSON that reads as an equal agent, on either path.
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "json/text.hpp"
#include "model/agent.hpp"

using namespace vhc::json;
using vhc::model::Agent;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Value v;
  try {
    v = parse(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const ParseError&) {
    return 0;
  }
  for (bool buffered : {false, true}) {
    std::optional<Agent> agent;
    try {
      agent = Codec<Agent>::read(Value(v), Ctx{buffered});
    } catch (const DecodeError&) {
      continue;
    }
    Value written = Codec<Agent>::write(*agent);
    for (bool again : {false, true})
      if (!(Codec<Agent>::read(Value(written), Ctx{again}) == *agent)) std::abort();
  }
  return 0;
}
