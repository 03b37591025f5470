// The guardrail result classes: what each guardrail reported with a verdict.
// They hold what they are given and check nothing.
#include <optional>
#include <string>
#include <vector>

#include "model/guardrails.hpp"
#include "python/kit.hpp"

namespace vhc::py {
namespace {

using namespace vhc::model;
using OptStr = std::optional<std::string>;

// Reads the arguments by index in the order of the class's doc signature: rule at 0, then the
// keyword-only namespace and metadata at 1 and 2.
SignatureGuardrailMatch make_match(Args& a) {
  SignatureGuardrailMatch m;
  m.rule = a.get<std::string>(0);
  // namespace_ keeps its absence as an empty optional, while metadata is a plain map, read with
  // get_or_empty rather than as an optional.
  m.namespace_ = a.get<OptStr>(1);
  m.metadata = a.get_or_empty<json::HashMap<std::string>>(2);
  return m;
}

// Index 0 is the only positional argument, triggered; the rest follow the keyword order of the doc
// signature.
SignatureGuardrailResult make_signature(Args& a) {
  SignatureGuardrailResult r;
  r.triggered = a.get<bool>(0);
  r.severity = a.get<OptStr>(1);
  r.categories = a.get_or_empty<std::vector<std::string>>(2);
  // The matches arrive already converted to SignatureGuardrailMatch values and are stored as
  // given.
  r.matches = a.get_or_empty<std::vector<SignatureGuardrailMatch>>(3);
  return r;
}

// label is the one required argument; the other three may each be absent.
IfcGuardrailResult make_ifc(Args& a) {
  IfcGuardrailResult r;
  r.label = a.get<std::string>(0);
  r.fallback_reason = a.get<OptStr>(1);
  // available is a three-way value here, unlike the plain bool of SemanticGuardrailResult, so
  // availability that was never reported stays distinct from false.
  r.available = a.get<std::optional<bool>>(2);
  r.explanation = a.get<OptStr>(3);
  return r;
}

// rubric_id and category are both required strings; only explanation may be absent.
SemanticGuardrailFinding make_finding(Args& a) {
  SemanticGuardrailFinding f;
  f.rubric_id = a.get<std::string>(0);
  f.category = a.get<std::string>(1);
  f.explanation = a.get<OptStr>(2);
  return f;
}

SemanticGuardrailResult make_semantic(Args& a) {
  SemanticGuardrailResult r;
  r.categories = a.get_or_empty<std::vector<std::string>>(0);
  // The doc signature gives available a default of False, yet it is read with get<bool> at index 1
  // like any other argument.
  r.available = a.get<bool>(1);
  r.findings = a.get_or_empty<std::vector<SemanticGuardrailFinding>>(2);
  r.unavailable_rubrics = a.get_or_empty<std::vector<std::string>>(3);
  return r;
}

// Each of the three guardrail slots is optional, so a result set may hold any subset of them,
// including none.
GuardrailResults make_results(Args& a) {
  GuardrailResults r;
  r.signature = a.get<std::optional<SignatureGuardrailResult>>(0);
  r.ifc = a.get<std::optional<IfcGuardrailResult>>(1);
  r.semantic = a.get<std::optional<SemanticGuardrailResult>>(2);
  return r;
}

// The IFC result shows its texts raw, unquoted and unescaped: callers parse
// this form as it stands.
std::string ifc_repr(const IfcGuardrailResult& r) {
  // Texts go in as they are. A label of allow with nothing else set gives label=allow,
  // fallback_reason=None, available=None, so a missing optional prints the bare word None.
  return repr::fill("IfcGuardrailResult(label={}, fallback_reason={}, available={}, has_explanation={})",
                    {r.label, r.fallback_reason.value_or("None"),
                     r.available ? repr::boolean(*r.available) : "None", repr::boolean(r.explanation.has_value())});
}

// Each registration ties a constructor function, a repr and one getter per field to a Python
// class, with to_dict and from_dict as its methods.
const Class<SignatureGuardrailMatch> kSignatureGuardrailMatch({
    .name = "SignatureGuardrailMatch",
    .doc = "SignatureGuardrailMatch(rule, *, namespace=None, metadata=None)\n--\n\nOne matched YARA signature rule.",
    .make = make_match,
    .repr = [](const SignatureGuardrailMatch& m) {
      // Metadata is left out of the repr; only the rule is quoted, and the namespace goes through
      // repr::optional.
      return repr::fill("SignatureGuardrailMatch(rule={}, namespace={})",
                        {repr::quoted(m.rule), repr::optional(m.namespace_)});
    },
    .getters = {field<&SignatureGuardrailMatch::rule>("rule"),
                field<&SignatureGuardrailMatch::namespace_>("namespace"),
                field<&SignatureGuardrailMatch::metadata>("metadata")},
    .methods = {to_dict<SignatureGuardrailMatch>(), from_dict<SignatureGuardrailMatch>()},
});

// The getters expose all four fields, including severity and categories, which the repr omits.
const Class<SignatureGuardrailResult> kSignatureGuardrailResult({
    .name = "SignatureGuardrailResult",
    .doc = "SignatureGuardrailResult(triggered, *, severity=None, categories=None, matches=None)\n--\n\n"
           "Structured results from signature-based guardrail scanning.",
    .make = make_signature,
    .repr = [](const SignatureGuardrailResult& r) {
      // The repr gives the number of matches rather than the matches themselves, and omits
      // severity and categories.
      return repr::fill("SignatureGuardrailResult(triggered={}, matches={})",
                        {repr::boolean(r.triggered), repr::count(r.matches)});
    },
    .getters = {field<&SignatureGuardrailResult::triggered>("triggered"),
                field<&SignatureGuardrailResult::severity>("severity"),
                field<&SignatureGuardrailResult::categories>("categories"),
                field<&SignatureGuardrailResult::matches>("matches")},
    .methods = {to_dict<SignatureGuardrailResult>(), from_dict<SignatureGuardrailResult>()},
});

// The repr is ifc_repr, the only one here that leaves its texts unquoted.
const Class<IfcGuardrailResult> kIfcGuardrailResult({
    .name = "IfcGuardrailResult",
    .doc = "IfcGuardrailResult(label, *, fallback_reason=None, available=None, explanation=None)\n--\n\n"
           "Structured guardrail results captured during adjudication.",
    .make = make_ifc,
    .repr = ifc_repr,
    .getters = {field<&IfcGuardrailResult::label>("label"),
                field<&IfcGuardrailResult::fallback_reason>("fallback_reason"),
                field<&IfcGuardrailResult::available>("available",
                                                      "`None` on records written before availability was reported."),
                field<&IfcGuardrailResult::explanation>("explanation")},
    .methods = {to_dict<IfcGuardrailResult>(), from_dict<IfcGuardrailResult>()},
});

// As with every class here, to_dict and from_dict pair with the getters' field names.
const Class<SemanticGuardrailFinding> kSemanticGuardrailFinding({
    .name = "SemanticGuardrailFinding",
    .doc = "SemanticGuardrailFinding(rubric_id, category, *, explanation=None)\n--\n\n"
           "A persisted finding selected by one semantic rubric.",
    .make = make_finding,
    .repr = [](const SemanticGuardrailFinding& f) {
      // The explanation is reported only as present or not, never by its text, while rubric_id and
      // category are quoted.
      return repr::fill("SemanticGuardrailFinding(rubric_id={}, category={}, has_explanation={})",
                        {repr::quoted(f.rubric_id), repr::quoted(f.category), repr::boolean(f.explanation.has_value())});
    },
    .getters = {field<&SemanticGuardrailFinding::rubric_id>("rubric_id"),
                field<&SemanticGuardrailFinding::category>("category"),
                field<&SemanticGuardrailFinding::explanation>("explanation")},
    .methods = {to_dict<SemanticGuardrailFinding>(), from_dict<SemanticGuardrailFinding>()},
});

// Every constructor argument is keyword-only, so make_semantic reads them all by their place in
// this doc signature.
const Class<SemanticGuardrailResult> kSemanticGuardrailResult({
    .name = "SemanticGuardrailResult",
    .doc = "SemanticGuardrailResult(*, categories=None, available=False, findings=None, unavailable_rubrics=None)"
           "\n--\n\nStructured result from decision-time semantic analysis.",
    .make = make_semantic,
    .repr = [](const SemanticGuardrailResult& r) {
      // Each list is shown by its count, so a result with two categories and no findings shows
      // categories=2, findings=0, and no entries appear in the text.
      return repr::fill("SemanticGuardrailResult(categories={}, findings={}, unavailable_rubrics={}, available={})",
                        {repr::count(r.categories), repr::count(r.findings), repr::count(r.unavailable_rubrics),
                         repr::boolean(r.available)});
    },
    .getters = {field<&SemanticGuardrailResult::categories>("categories"),
                field<&SemanticGuardrailResult::available>("available"),
                field<&SemanticGuardrailResult::findings>("findings"),
                field<&SemanticGuardrailResult::unavailable_rubrics>("unavailable_rubrics")},
    .methods = {to_dict<SemanticGuardrailResult>(), from_dict<SemanticGuardrailResult>()},
});

// The doc text matches that of IfcGuardrailResult, but this class holds the three optional results
// together.
const Class<GuardrailResults> kGuardrailResults({
    .name = "GuardrailResults",
    .doc = "GuardrailResults(*, signature=None, ifc=None, semantic=None)\n--\n\n"
           "Structured guardrail results captured during adjudication.",
    .make = make_results,
    .repr = [](const GuardrailResults& r) {
      // Nested results are shown only by presence; their own reprs are not called.
      return repr::fill("GuardrailResults(has_signature={}, has_ifc={}, has_semantic={})",
                        {repr::boolean(r.signature.has_value()), repr::boolean(r.ifc.has_value()),
                         repr::boolean(r.semantic.has_value())});
    },
    .getters = {field<&GuardrailResults::signature>("signature"), field<&GuardrailResults::ifc>("ifc"),
                field<&GuardrailResults::semantic>("semantic")},
    .methods = {to_dict<GuardrailResults>(), from_dict<GuardrailResults>()},
});

}  // namespace
}  // namespace vhc::py
