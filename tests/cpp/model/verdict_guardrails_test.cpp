/*
 * Checks the guardrail result records on the read path and on write-then-read. A record reads from
 * a JSON object or from an array in field order, and each table row pairs a text with the exact
 * error the reader must report, or "ok". Writing always produces the object form in declaration
 * order and leaves out null options and empty sequences. round_trip also checks that the written
 * text reads back as an equal value.
 */
#include <gtest/gtest.h>

#include "model/guardrails.hpp"
#include "verdict_json_cases.hpp"

using namespace vhc::model;
using namespace verdict_test;

TEST(VerdictGuardrails, ReadRules) {
  // Object keys are matched by exact case and unknown keys are skipped. In array form, the
  // reported length counts the fields filled so far, from elements or from defaults, at the first
  // required field with no element. For example, "[true]" fills one field and then finds the
  // second one missing, so the error says length 1. "[]" for semantic says length 1 because its
  // first field takes a default before "available" is found missing.
  const ReadCase results[] = {
      {R"({})", "ok"},
      {R"({"signature":null,"ifc":null,"semantic":null,"Signature":5})", "ok"},
      {R"(null)", "invalid type: null, expected struct GuardrailResults"},
      {R"([null,null])", "invalid length 2, expected struct GuardrailResults with 3 elements"},
      {R"([null,null,null,null])", "invalid length 4, expected fewer elements in array"},
      {R"({"signature":{"matches":[{"namespace":"n"}],"triggered":true}})", "missing field `rule`"},
      {R"({"signature":{"triggered":true,"categories":null}})", "invalid type: null, expected a sequence"},
      {R"({"signature":{"triggered":null}})", "invalid type: null, expected a boolean"},
      {R"({"signature":{"triggered":true,"matches":[{"rule":"r","metadata":{"k":3}}]}})",
       "invalid type: integer `3`, expected a string"},
      {R"({"signature":{"triggered":true,"matches":["r"]}})",
       "invalid type: string \"r\", expected struct SignatureGuardrailMatch"},
      {R"({"signature":{"triggered":true,"matches":[["r"]]}})",
       "invalid length 1, expected struct SignatureGuardrailMatch with 3 elements"},
      {R"({"signature":{"triggered":true,"matches":[["r",null]]}})", "ok"},
      {R"({"signature":[true]})", "invalid length 1, expected struct SignatureGuardrailResult with 4 elements"},
      {R"({"signature":[true,null]})", "ok"},
      {R"({"ifc":{"label":"x","available":"yes"}})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"ifc":{"Label":"x"}})", "missing field `label`"},
      {R"({"ifc":["x",null,true]})", "invalid length 3, expected struct IfcGuardrailResult with 4 elements"},
      {R"({"semantic":{}})", "missing field `available`"},
      {R"({"semantic":[]})", "invalid length 1, expected struct SemanticGuardrailResult with 4 elements"},
      {R"({"semantic":[[],true]})", "ok"},
      {R"({"semantic":{"available":false,"findings":[{}]}})", "missing field `rubric_id`"},
      {R"({"semantic":{"available":false,"findings":[{"rubric_id":"r"}]}})", "missing field `category`"},
      {R"({"semantic":{"available":false,"findings":[["r","c"]]}})",
       "invalid length 2, expected struct SemanticGuardrailFinding with 3 elements"},
  };
  // A too-long array fails with "expected fewer elements in array" on the value path. With
  // buffered set to true, the same case instead names the exact count the sequence needs.
  for (const auto& c : results) EXPECT_EQ(read_error<GuardrailResults>(c.text), c.expected) << c.text;
  EXPECT_EQ(read_error<GuardrailResults>(R"([null,null,null,null,null])", true),
            "invalid length 5, expected 3 elements in sequence");
}

// Each "out" is the exact text written. Fields come in declaration order whatever the input order,
// and array input comes back as an object. Empty category, finding and rubric lists and null
// options are dropped. available:false, an empty explanation string and the input order of match
// metadata keys are kept.
TEST(VerdictGuardrails, WriteOmitsWhatIsEmptyAndReadsBack) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({})", R"({})"},
      {R"({"signature":[false,null]})", R"({"signature":{"triggered":false}})"},
      {R"({"semantic":{"available":false,"categories":[],"findings":[],"unavailable_rubrics":[]}})",
       R"({"semantic":{"available":false}})"},
      {R"({"ifc":{"label":"x"}})", R"({"ifc":{"label":"x"}})"},
      {R"({"ifc":["x","f",false,"e"]})", R"({"ifc":{"label":"x","fallback_reason":"f","available":false,"explanation":"e"}})"},
      {R"({"semantic":{"unavailable_rubrics":["u"],"findings":[{"explanation":"","category":"c","rubric_id":"r"}],)"
       R"("available":true,"categories":["a"]}})",
       R"({"semantic":{"categories":["a"],"available":true,"findings":[{"rubric_id":"r","category":"c","explanation":""}],)"
       R"("unavailable_rubrics":["u"]}})"},
      {R"({"signature":{"matches":[{"metadata":{"b":"1","a":"2"},"namespace":"n","rule":"r"}],"severity":"high",)"
       R"("triggered":true,"categories":["c"]}})",
       R"({"signature":{"triggered":true,"severity":"high","categories":["c"],)"
       R"("matches":[{"rule":"r","namespace":"n","metadata":{"b":"1","a":"2"}}]}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(round_trip<GuardrailResults>(c.in), c.out) << c.in;
}
