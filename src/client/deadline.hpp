// The per-call deadline: read from VANTREL_HARNESS_ADJUDICATES_TIMEOUT_MS on
// the calling thread (workers never read the environment) and sent as
// "grpc-timeout".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vhc::client {

inline constexpr std::uint32_t kDefaultDeadlineMs = 7000;
inline constexpr const char* kDeadlineVariable = "VANTREL_HARNESS_ADJUDICATES_TIMEOUT_MS";

// 1..7000 from the variable's text; absent, invalid or out of range: 7000.
std::uint32_t resolve_deadline_ms(std::optional<std::string_view> value);
// Reads the variable now; call it where reading the environment is allowed.
std::uint32_t deadline_ms_from_environment();

// The finest unit whose value keeps to eight digits: "7000000u", "99000000n".
std::string grpc_timeout_text(std::uint64_t ms);

}  // namespace vhc::client
