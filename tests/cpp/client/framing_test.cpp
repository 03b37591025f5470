// Length-prefixed framing and its limits in both directions.
#include <gtest/gtest.h>

#include "client/framing.hpp"

namespace vhc::client {
namespace {

// Builds the 5-byte frame header the tests expect: the flag byte, then the length as a 32-bit
// big-endian number, so prefix(0, 7) gives four zero bytes and then 7.
std::string prefix(int flag, std::uint32_t len) {
  return {static_cast<char>(flag), static_cast<char>(len >> 24), static_cast<char>(len >> 16),
          static_cast<char>(len >> 8), static_cast<char>(len)};
}

TEST(Framing, RequestPrefixAndLimit) {
  wire::AdjudicatesRequest r;
  r.events.push_back(wire::Event{.event_id = "abc"});
  std::string out;
  ASSERT_TRUE(frame_request(r, out).ok());
  // With no limit given, the 7-byte encoding is framed whole: a header with flag 0 and length 7,
  // then the body.
  EXPECT_EQ(out, prefix(0, 7) + std::string("\x0a\x05\x0a\x03" "abc", 7));

  // One byte over the limit: nothing to send.
  Status s = frame_request(r, out, 6);
  EXPECT_EQ(s.code, Code::OutOfRange);
  EXPECT_EQ(s.message, "Error, encoded message length too large: found 7 bytes, the limit is: 6 bytes");
  EXPECT_TRUE(out.empty());
}

TEST(Framing, RequestOfSixteenMiBPlusOne) {
  wire::AdjudicatesRequest r;
  // 16 MiB - 4 bytes of id give a record of exactly limit + 1 bytes
  // (key, 4-byte length, key, 4-byte length, id).
  r.events.push_back(wire::Event{.event_id = std::string(wire::kMaxMessageSize - 9, 'x')});
  std::string out;
  Status s = frame_request(r, out);
  EXPECT_EQ(s.message, "Error, encoded message length too large: found 16777217 bytes, the limit is: 16777216 bytes");
  // Dropping one id byte makes the body exactly 16777216 bytes, which is accepted; the frame is
  // then that body plus the 5-byte header.
  r.events[0].event_id.pop_back();
  EXPECT_TRUE(frame_request(r, out).ok());
  EXPECT_EQ(out.size(), wire::kMaxMessageSize + 5);
}

TEST(Framing, DeframerSplitsAcrossChunks) {
  Deframer d;
  std::string data = prefix(0, 3) + "abc" + prefix(0, 0) + prefix(0, 2) + "xy";
  // Feeding one byte per call splits every header and every body across calls, and the zero-length
  // frame still yields an empty message.
  for (char c : data) ASSERT_TRUE(d.feed(std::string_view(&c, 1), 200).ok());
  ASSERT_EQ(d.messages().size(), 3u);
  EXPECT_EQ(d.messages()[0], "abc");
  EXPECT_EQ(d.messages()[1], "");
  EXPECT_EQ(d.messages()[2], "xy");
  EXPECT_FALSE(d.partial());
  // A header announcing 4 bytes with no body yet leaves the deframer waiting for the rest.
  EXPECT_TRUE(d.feed(prefix(0, 4), 200).ok());
  EXPECT_TRUE(d.partial());
}

TEST(Framing, DeframerFailures) {
  struct Case {
    std::string data;
    Code code;
    const char* message;
  } cases[] = {
      {prefix(1, 1) + "a", Code::Internal,
       "protocol error: received message with compressed-flag but no grpc-encoding was specified"},
      {prefix(2, 1), Code::Internal,
       "protocol error: received message with invalid compression flag: 2 (valid flags are 0 and "
       "1) while receiving response with status: 200 OK"},
      {prefix(0, 16777217), Code::OutOfRange,
       "Error, decoded message length too large: found 16777217 bytes, the limit is: 16777216 bytes"},
  };
  // The 200 passed to feed is the response status that appears in the invalid-flag message, and
  // the oversized case fails from its header alone, with no body sent.
  for (const auto& c : cases) {
    Deframer d;
    Status s = d.feed(c.data, 200);
    EXPECT_EQ(s.code, c.code);
    EXPECT_EQ(s.message, c.message);
    EXPECT_EQ(d.feed("more", 200), s);  // stays failed
  }
  // A length equal to the limit is accepted from the header alone, so the limit is inclusive.
  Deframer at_limit;
  EXPECT_TRUE(at_limit.feed(prefix(0, 16777216), 200).ok());
}

}  // namespace
}  // namespace vhc::client
