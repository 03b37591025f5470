// Provider call id admission: the adapter tokens, and the claims counter that
// counts each refused value once under the adapter's label.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/provenance.hpp"
#include "recording_telemetry.hpp"

namespace vhc::client {
namespace {

using testing::recorder;

// The counter's name, and the spec string that RecordingMeter writes for it: name, description and
// unit joined by '|'.
constexpr const char kClaims[] = "vantrel.trajectory.provenance.claims";
constexpr const char kClaimsSpec[] =
    "vantrel.trajectory.provenance.claims|Provider call id claim outcomes for action events "
    "(outcome=claimed|duplicate_delivery|collision|invalid_key). `collision` is alert-worthy: it "
    "means a provider reused one call id for differing payloads and the key no longer resolves.|{claim}";

// Counts how many times the claims counter has been created so far.
std::size_t claims_specs() {
  const auto& names = recorder().spec_names;
  return static_cast<std::size_t>(std::count(names.begin(), names.end(), kClaimsSpec));
}

TEST(Provenance, AdapterTokensMatchExactly) {
  for (std::string_view token : kAdapterTokens) {
    auto kind = AdapterKind::parse(token);
    ASSERT_TRUE(kind) << token;
    EXPECT_EQ(kind->token(), token);
  }
  // Matching is exact, so a different case, a trailing space, a shorter name or an empty string is
  // refused.
  for (std::string_view other : {"Claude_code", "claude_code ", "claude", "", "UNKNOWN", "google-adk"})
    EXPECT_FALSE(AdapterKind::parse(other)) << other;
}

TEST(Provenance, EachRefusalCountedOnceWithItsReason) {
  struct Case {
    std::string value;
    std::string_view adapter, reason;
  };
  // The fifth case fixes the order of checks: a NUL inside a 302-byte value is reported as
  // contains_nul, not too_long; the no-break space counts as whitespace.
  const Case cases[] = {
      {"", "claude_code", "empty"},
      {"   ", "codex", "whitespace_only"},
      {"\u00a0", "google_adk", "whitespace_only"},
      {std::string("\0", 1), "unknown", "contains_nul"},
      {std::string("a\0", 2) + std::string(300, 'b'), "hermes", "contains_nul"},
      {std::string(257, 'x'), "gemini_cli", "too_long"},
  };
  for (const Case& c : cases) {
    // Counts are taken before each case instead of clearing, so records left by other tests do not
    // matter.
    std::size_t records = recorder().records(kClaims).size(), specs = claims_specs();
    EXPECT_FALSE(admit_provider_call_id(*AdapterKind::parse(c.adapter), c.value)) << c.reason;
    auto claims = recorder().records(kClaims);
    ASSERT_EQ(claims.size(), records + 1) << c.reason;
    // The counter is built anew for every refusal, with no creation record.
    EXPECT_EQ(claims_specs(), specs + 1);
    const auto& r = claims.back();
    EXPECT_EQ(r.meter, "vantrel.trajectory.provenance");
    EXPECT_EQ(r.value, 1.0);
    // Attributes come in the order adapter, outcome, reason, and each refusal adds 1.
    EXPECT_EQ(r.attributes, (telemetry::Attributes{{"adapter", std::string(c.adapter)},
                                                   {"outcome", std::string("invalid_key")},
                                                   {"reason", std::string(c.reason)}}));
  }
}

TEST(Provenance, AcceptedValuesRecordNothing) {
  std::size_t records = recorder().records(kClaims).size(), specs = claims_specs();
  auto adapter = *AdapterKind::parse("cursor_generic");
  for (const std::string& value : {std::string("call_1"), std::string(" padded "), std::string("\u200b"),
                                   std::string(256, 'x')})
    EXPECT_TRUE(admit_provider_call_id(adapter, value)) << value;
  // Accepted values neither add a record nor create a counter.
  EXPECT_EQ(recorder().records(kClaims).size(), records);
  EXPECT_EQ(claims_specs(), specs);
}

}  // namespace
}  // namespace vhc::client
