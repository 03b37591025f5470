/*
 * Tests prefixed id generation. generate_prefixed_id appends a 36-character lowercase UUID to the
 * prefix, with the version digit forced to 4 and the variant digit to 8 through b, whatever bytes
 * the entropy source supplies. A test hook swaps that source so a test can fix the bytes or force
 * a failure, and each failure must surface as a vhc::Fault with a specific text.
 * given_or_generated_id draws random bytes even when it keeps a given id.
 */
#include "model/ids.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "text/fault.hpp"

namespace {

using vhc::model::generate_prefixed_id;
using vhc::model::given_or_generated_id;
using vhc::model::set_entropy_source_for_testing;

// Resets the hook to nullptr when a test scope ends, including an early return from a failed
// ASSERT, so a fake source never carries over into later tests.
struct RestoreEntropy {
  ~RestoreEntropy() { set_entropy_source_for_testing(nullptr); }
};

TEST(GeneratedIds, HavePrefixVersionAndVariant) {
  for (const std::string prefix : {"evt-", "call-", "snap-", "corr-"}) {
    const std::string id = generate_prefixed_id(prefix);
    ASSERT_EQ(id.size(), prefix.size() + 36) << id;
    EXPECT_EQ(id.compare(0, prefix.size(), prefix), 0) << id;
    const std::string uuid = id.substr(prefix.size());
    for (std::size_t i = 0; i < uuid.size(); ++i) {
      // Positions 8, 13, 18 and 23 hold the hyphens of the 8-4-4-4-12 grouping.
      if (i == 8 || i == 13 || i == 18 || i == 23) {
        EXPECT_EQ(uuid[i], '-') << id;
      } else {
        // The && uuid[i] is needed because strchr also finds the string's terminating NUL.
        EXPECT_TRUE(std::strchr("0123456789abcdef", uuid[i]) && uuid[i]) << id;
      }
    }
    // Index 14 starts the third group (the version digit), and index 19 starts the fourth (the
    // variant digit, whose top two bits are 10, giving 8, 9, a or b).
    EXPECT_EQ(uuid[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos) << id;
  }
  // The prefix length plus 36 gives 4 + 36 = 40 and 5 + 36 = 41.
  EXPECT_EQ(generate_prefixed_id("evt-").size(), 40u);
  EXPECT_EQ(generate_prefixed_id("call-").size(), 41u);
  EXPECT_NE(generate_prefixed_id("call-"), generate_prefixed_id("call-"));
}

TEST(GeneratedIds, SetBitsOverWhateverTheSourceGives) {
  RestoreEntropy restore;
  // All-one bytes show the fixed bits being overwritten: ffff becomes 4fff and bfff. All-zero
  // bytes below give 4000 and 8000.
  set_entropy_source_for_testing([](void* buf, std::size_t len) {
    std::memset(buf, 0xff, len);
    return 0;
  });
  EXPECT_EQ(generate_prefixed_id("snap-"), "snap-ffffffff-ffff-4fff-bfff-ffffffffffff");
  set_entropy_source_for_testing([](void* buf, std::size_t len) {
    std::memset(buf, 0, len);
    return 0;
  });
  EXPECT_EQ(generate_prefixed_id("evt-"), "evt-00000000-0000-4000-8000-000000000000");
}

TEST(GeneratedIds, ReportEntropyFailureAsFault) {
  RestoreEntropy restore;
  struct Case {
    vhc::model::EntropySource source;
    const char* text;
  };
  // A negative return is reported with the errno text and number, or a fixed text when errno is 0.
  // A return of 7 counts as an unexpected situation.
  const Case cases[] = {
      {[](void*, std::size_t) { errno = ENOSYS; return -1; },
       "could not retrieve random bytes for uuid: Function not implemented (os error 38)"},
      {[](void*, std::size_t) { errno = EIO; return -1; },
       "could not retrieve random bytes for uuid: Input/output error (os error 5)"},
      {[](void*, std::size_t) { errno = 0; return -1; },
       "could not retrieve random bytes for uuid: errno: did not return a positive value"},
      {[](void*, std::size_t) { return 7; }, "could not retrieve random bytes for uuid: unexpected situation"},
  };
  for (const Case& c : cases) {
    set_entropy_source_for_testing(c.source);
    try {
      generate_prefixed_id("call-");
      ADD_FAILURE() << "no fault for " << c.text;
    } catch (const vhc::Fault& fault) {
      EXPECT_STREQ(fault.what(), c.text);
    }
  }
}

TEST(GeneratedIds, AGivenIdIsKeptAfterTheDraw) {
  RestoreEntropy restore;
  // Static so the capture-less lambda can count calls.
  static int draws = 0;
  set_entropy_source_for_testing([](void* buf, std::size_t len) {
    ++draws;
    std::memset(buf, 0, len);
    return 0;
  });
  EXPECT_EQ(given_or_generated_id(std::string("x"), "call-"), "x");
  EXPECT_EQ(given_or_generated_id(std::string(), "call-"), "");
  EXPECT_EQ(given_or_generated_id(std::nullopt, "corr-"), "corr-00000000-0000-4000-8000-000000000000");
  // Three draws for three calls: a given id, even an empty one, still costs a draw, so the failing
  // source below throws although "x" would be kept.
  EXPECT_EQ(draws, 3);
  set_entropy_source_for_testing([](void*, std::size_t) { errno = EIO; return -1; });
  EXPECT_THROW(given_or_generated_id(std::string("x"), "call-"), vhc::Fault);
}

}  // namespace
