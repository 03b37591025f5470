// Generated identifiers: a fixed prefix and a random version-4 UUID.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vhc::model {

// "evt-" + "xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx" in lower case.  Throws
// vhc::Fault when the operating system has no random bytes to give.
std::string generate_prefixed_id(std::string_view prefix);

// The caller's identifier when there is one, else a new one.  The random
// bytes are drawn in either case, so a constructor whose entropy source fails
// fails the same way whether or not its caller named the identifier.
std::string given_or_generated_id(std::optional<std::string> given, std::string_view prefix);

// Tests replace the entropy source to reach the failure path.  The function
// fills buf and returns 0, or returns -1 with errno set.
using EntropySource = int (*)(void* buf, std::size_t len);
void set_entropy_source_for_testing(EntropySource source);  // nullptr restores getentropy

}  // namespace vhc::model
