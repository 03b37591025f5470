/*
 * Produces a random version-4 UUID string behind a caller-supplied prefix. It draws 16 bytes from
 * getentropy, or from a function that a test has installed in an atomic pointer. When the draw
 * fails, the errno captured right after it is turned into a message carrying the OS error text and
 * number, and is thrown as a Fault.
 */
#include "model/ids.hpp"

#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>

#include "text/fault.hpp"

namespace vhc::model {
namespace {

// Stored and loaded atomically, so installing a source on one thread and drawing ids on another
// does not race.
std::atomic<EntropySource> test_source{nullptr};

// strerror_r comes in a GNU form (returns the text) and an XSI form (fills the
// buffer); overloading on the return type accepts whichever the libc declares.
[[maybe_unused]] const char* strerror_text(const char* gnu, const char*) { return gnu; }
[[maybe_unused]] const char* strerror_text(int, const char* buf) { return buf; }

std::string entropy_failure(int rc, int err) {
  std::string text = "could not retrieve random bytes for uuid: ";
  // Any return other than -1 is outside the EntropySource contract, so errno is not consulted.
  if (rc != -1) return text + "unexpected situation";
  if (err <= 0) return text + "errno: did not return a positive value";
  char buf[256] = "";
  text += strerror_text(strerror_r(err, buf, sizeof buf), buf);
  char digits[16];
  // err is positive here and has at most 10 digits, so 16 characters always suffice.
  const auto end = std::to_chars(digits, digits + sizeof digits, err).ptr;
  text += " (os error ";
  text.append(digits, end);
  text += ')';
  return text;
}

}  // namespace

void set_entropy_source_for_testing(EntropySource source) { test_source.store(source); }

std::string generate_prefixed_id(std::string_view prefix) {
  std::uint8_t b[16];
  const EntropySource source = test_source.load();
  // Cleared first, so a source that returns -1 without setting errno yields the "did not return a
  // positive value" text rather than a stale code.
  errno = 0;
  const int rc = source ? source(b, sizeof b) : getentropy(b, sizeof b);
  if (rc != 0) throw Fault(entropy_failure(rc, errno));
  // For example, byte 6 = 0xd3 becomes 0x43, so the third group always starts with 4, and byte 8
  // always ends up between 0x80 and 0xbf.
  b[6] = (b[6] & 0x0f) | 0x40;  // version 4
  b[8] = (b[8] & 0x3f) | 0x80;  // RFC 4122 variant

  static constexpr char hex[] = "0123456789abcdef";
  std::string id;
  id.reserve(prefix.size() + 36);
  id.append(prefix);
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 hex digits, 36 characters,
    // matching the reserve above.
    if (i == 4 || i == 6 || i == 8 || i == 10) id.push_back('-');
    id.push_back(hex[b[i] >> 4]);
    id.push_back(hex[b[i] & 15]);
  }
  return id;
}

std::string given_or_generated_id(std::optional<std::string> given, std::string_view prefix) {
  std::string generated = generate_prefixed_id(prefix);
  return given ? std::move(*given) : std::move(generated);
}

}  // namespace vhc::model
