/*
 * Checks the member tables of each model enumeration and the JSON codec that reads and writes
 * enumerations through them. expect_consistent_table walks EnumInfo<E>::members by index. It
 * requires each member's text to equal its name in lower case, and each text to map back to the
 * member at that index. It also requires names and JSON spellings to be distinct within a table.
 */
#include "model/enums.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "json/record.hpp"
#include "json/text.hpp"

namespace vhc::model {
namespace {

template <class E>
void expect_consistent_table() {
  std::set<std::string_view> names, texts, json;
  for (std::size_t i = 0; i < enum_size<E>; ++i) {
    // Members are indexed by underlying value, so members[i] must describe static_cast<E>(i), as
    // the check at the end of the loop requires.
    const EnumMember& m = EnumInfo<E>::members[i];
    names.insert(m.name);
    texts.insert(m.text);
    json.insert(m.json);
    // The Python text is the attribute name in lower case.
    std::string lower(m.name);
    // Only the bytes A to Z are lowered; every other byte is kept, so the result is compared byte
    // for byte with text.
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    EXPECT_EQ(lower, m.text) << EnumInfo<E>::type_name;
    EXPECT_EQ(enum_from_text<E>(m.text), static_cast<E>(i));
  }
  // A set drops duplicates, so a size equal to enum_size means no two members share a name, and
  // likewise for JSON spellings.
  EXPECT_EQ(names.size(), enum_size<E>);
  EXPECT_EQ(json.size(), enum_size<E>);
  // The empty string must match no member.
  EXPECT_FALSE(enum_from_text<E>("").has_value());
}

TEST(Enums, TablesAreConsistent) {
  expect_consistent_table<Decision>();
  expect_consistent_table<Mode>();
  expect_consistent_table<ActorType>();
  expect_consistent_table<FileOpType>();
  expect_consistent_table<PromptRole>();
  expect_consistent_table<TrajectoryStatus>();
  expect_consistent_table<SignalFocus>();
  expect_consistent_table<SignalCategory>();
  expect_consistent_table<SignalSeverity>();
  expect_consistent_table<MessageType>();
  expect_consistent_table<AgentIntent>();
  expect_consistent_table<TranscriptOutcome>();
  // These pin the member counts of two enumerations, so adding or removing a member fails here.
  EXPECT_EQ(enum_size<SignalCategory>, 15u);
  EXPECT_EQ(enum_size<AgentIntent>, 8u);
}

// The record engine reads and writes the enumerations by their JSON names.
TEST(Enums, JsonNamesDriveTheUnitCodec) {
  // The JSON spelling may differ from the name in case: Decision writes Escalate capitalised,
  // while Mode writes steer in lower case.
  EXPECT_EQ(json::write_compact(json::Codec<Decision>::write(Decision::Escalate)), "\"Escalate\"");
  EXPECT_EQ(json::write_compact(json::Codec<Mode>::write(Mode::Steer)), "\"steer\"");
  EXPECT_EQ(json::Codec<ActorType>::read(json::parse("\"Policy\""), {}), ActorType::Policy);
  // A unit variant is also read from a single-key object whose value is null, as in_progress is
  // here.
  EXPECT_EQ(json::Codec<TranscriptOutcome>::read(json::parse("{\"in_progress\":null}"), {}),
            TranscriptOutcome::InProgress);
  // Reading matches the JSON names case-sensitively, so user must fail for PromptRole with the
  // list of accepted spellings.
  try {
    json::Codec<PromptRole>::read(json::parse("\"user\""), {});
    FAIL() << "lower-case role accepted";
  } catch (const json::DecodeError& e) {
    EXPECT_STREQ(e.what(), "unknown variant `user`, expected one of `User`, `System`, `Assistant`");
  }
}

}  // namespace
}  // namespace vhc::model
