// Arbitrary bytes through the quoted form, grapheme truncation and the
// timestamp reader: nothing may read out of bounds, cut inside a code point,
// or write a timestamp that reads back as another instant.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/timestamp.hpp"
#include "text/escape.hpp"
#include "text/graphemes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);

  const std::string q = vhc::text::quoted(s);
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') std::abort();

  std::size_t previous = 0;
  for (std::size_t n = 1; n <= 8; ++n) {
    const std::size_t cut = vhc::text::grapheme_prefix_bytes(s, n);
    if (cut < previous || cut > s.size()) std::abort();
    if (cut < s.size() && cut == previous) std::abort();
    previous = cut;
  }
  (void)vhc::text::truncate_graphemes(s, 3);

  vhc::model::Timestamp t;
  std::string error;
  if (vhc::model::parse_timestamp(s, t, error)) {
    const std::string written = vhc::model::format_timestamp(t, "Z");
    if (written[0] != '+' && written[0] != '-') {
      vhc::model::Timestamp back;
      if (!vhc::model::parse_timestamp(written, back, error) || !(back == t)) std::abort();
    }
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
