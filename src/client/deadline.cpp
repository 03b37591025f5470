/*
 * Turns the deadline variable's text into milliseconds and turns milliseconds into a grpc-timeout
 * header value.
 */
#include "client/deadline.hpp"

#include "config/environment.hpp"
#include "config/utf8.hpp"
#include "text/unicode.hpp"

namespace vhc::client {

namespace {

std::string_view trim_white_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t i = begin;
    // decode_utf8 advances i past one code point, so begin only moves over whole white-space
    // characters.
    if (!text::is_white_space(text::decode_utf8(s, i))) break;
    begin = i;
  }
  std::size_t end = begin;
  for (std::size_t i = begin; i < s.size();) {
    // end ends up just past the last character that is not white space; trailing white space is
    // left out.
    if (!text::is_white_space(text::decode_utf8(s, i))) end = i;
  }
  return s.substr(begin, end - begin);
}

}  // namespace

std::uint32_t resolve_deadline_ms(std::optional<std::string_view> value) {
  // Text that is not valid UTF-8 is rejected before trimming, which decodes it.
  if (!value || !config::is_valid_utf8(*value)) return kDefaultDeadlineMs;
  std::string_view s = trim_white_space(*value);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return kDefaultDeadlineMs;
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return kDefaultDeadlineMs;
    auto d = static_cast<std::uint64_t>(c - '0');
    // Stops before n * 10 + d could wrap; such text is out of range anyway.
    if (n > (UINT64_MAX - d) / 10) return kDefaultDeadlineMs;
    n = n * 10 + d;
  }
  // Example: "  +250 " gives 250, while "0", "8000" and "-5" each give 7000.
  return n >= 1 && n <= kDefaultDeadlineMs ? static_cast<std::uint32_t>(n) : kDefaultDeadlineMs;
}

std::uint32_t deadline_ms_from_environment() {
  auto v = config::env::get(kDeadlineVariable);
  return resolve_deadline_ms(v ? std::optional<std::string_view>(*v) : std::nullopt);
}

std::string grpc_timeout_text(std::uint64_t ms) {
  static constexpr struct { std::uint64_t per_ms_num, per_ms_den; char unit; } kUnits[] = {
      {1000000, 1, 'n'}, {1000, 1, 'u'}, {1, 1, 'm'}, {1, 1000, 'S'}, {1, 60000, 'M'}, {1, 3600000, 'H'},
  };
  for (const auto& u : kUnits) {
    // Example: 7000 ms gives 7,000,000,000 in 'n', which is too long, then 7,000,000 in 'u', which
    // fits, so the result is "7000000u".
    std::uint64_t v = ms * u.per_ms_num / u.per_ms_den;
    // The eight-digit limit keeps the value within what the grpc-timeout format allows.
    if (v < 100000000) return std::to_string(v) + u.unit;
  }
  return "99999999H";
}

}  // namespace vhc::client
