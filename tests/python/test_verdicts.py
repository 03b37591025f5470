"""Verdicts and their policies: constructors and defaults, the policy context
and deny message, dict forms, provenance by identity, and a verdict read from
a response payload along the client's own road."""
import numpy as np
import pytest

from value_checks import check_refusals, check_value_class

PAYLOAD = {
    "decision": "Deny", "mode": "govern", "reason": "r", "x": 1,
    "metadata": [{"policy_id": "p1", "metadata": {"owner": "sec"}}, ["p2", None, True, "human"]],
    "guardrails": {"ifc": {"label": "internal", "available": None}},
    "steering": None,
    "policy_sources": [{"name": "ps", "version": -1, "labels": {"z": "1", "B": "2", "a": "3"},
                        "policies": [{"name": "deny-rm"}, ["allow-read", {}]]}],
}


def samples(v):
    """One object per case, with its repr and its to_dict()."""
    pm = v.PolicyMetadata(policy_id="p\n1", description="", escalate=True, escalate_arg="human",
                          metadata={"k": "v"})
    full = v.Adjudicated(v.Decision.ESCALATE, mode=v.Mode.STEER, reason="", metadata=[pm, v.PolicyMetadata()],
                         guardrails=v.GuardrailResults(), steering=v.Steering(instructions=("a", "b"), explanation="e"))
    return [
        (v.Adjudicated.allow(), "Adjudicated(decision=Decision.ALLOW, mode=Mode.MONITOR)",
         {"decision": "Allow", "mode": "monitor"}),
        (v.Adjudicated(v.Decision.DENY, mode=v.Mode.GOVERN, reason="no"),
         "Adjudicated(decision=Decision.DENY, mode=Mode.GOVERN)", {"decision": "Deny", "mode": "govern", "reason": "no"}),
        (full, "Adjudicated(decision=Decision.ESCALATE, mode=Mode.STEER)",
         {"decision": "Escalate", "mode": "steer", "reason": "",
          "metadata": [{"policy_id": "p\n1", "description": "", "escalate": True, "escalate_arg": "human",
                        "metadata": {"k": "v"}}, {}],
          "guardrails": {}, "steering": {"instructions": ["a", "b"], "explanation": "e"}}),
        (pm, r'PolicyMetadata(policy_id="p\n1")',
         {"policy_id": "p\n1", "description": "", "escalate": True, "escalate_arg": "human", "metadata": {"k": "v"}}),
        (v.PolicyMetadata(), "PolicyMetadata()", {}),
        (v.PolicyMetadata(description="d", escalate=False), "PolicyMetadata()", {"description": "d"}),
        (v.Steering(), 'Steering(instructions=0, explanation="")', {"instructions": [], "explanation": ""}),
        (v.Steering(instructions=["i"], explanation="x" * 50), f'Steering(instructions=1, explanation="{"x" * 50}")',
         {"instructions": ["i"], "explanation": "x" * 50}),
        (v.Steering(explanation="e\u0301" * 51), 'Steering(instructions=0, explanation="' + "e\\u{301}" * 50 + '...")',
         {"instructions": [], "explanation": "e\u0301" * 51}),
    ]


def test_repr_dict_and_round_trip(vhc):
    for obj, shown, as_dict in samples(vhc):
        check_value_class(obj, shown, as_dict)


def test_adjudicated_constructors_and_defaults(vhc):
    A, D, M = vhc.Adjudicated, vhc.Decision, vhc.Mode
    assert A(D.DENY) == A.deny() and A(D.DENY, mode=None) == A(decision=D("deny"), mode=M.MONITOR)
    assert A(D.DENY, mode=None).mode is M.MONITOR and A.deny().decision is D.DENY
    for make, member in [(A.allow, D.ALLOW), (A.deny, D.DENY), (A.escalate, D.ESCALATE)]:
        v = make()
        assert type(v) is A and v.decision is member and v.mode is M.MONITOR
        assert (v.reason, v.metadata, v.guardrails, v.steering, v.policy_sources) == (None, [], None, None, [])
    assert A(D.ALLOW, mode=M.STEER) != A.allow() and A(D.ALLOW, reason="") != A.allow()
    assert A(D.ALLOW, metadata=()) == A.allow() and A.allow() != A.deny()
    assert A.allow().__eq__(vhc.Thought("a")) is NotImplemented and A.allow() != "allow"
    # Signatures as published.
    assert A.__text_signature__ == "(decision, *, mode=None, reason=None, metadata=None, guardrails=None, steering=None)"
    assert A.__doc__ == vhc.PolicyProvenance.__doc__ == "Policy evaluation result (control event)."
    assert A.deny_message.__text_signature__ == "($self, default_reason)"
    assert A.allow.__doc__ == "Create an allow decision." and A.allow.__text_signature__ == "()"
    assert vhc.PolicyMetadata.escalate.__doc__ == "Whether this policy requires escalation to a human or other oracle."
    assert vhc.PolicyMetadata.escalate_arg.__doc__ == "The argument passed to @escalate, if any."
    assert vhc.PolicySetProvenance.__text_signature__ is None


def test_nested_values_are_copies(vhc):
    pm = vhc.PolicyMetadata(policy_id="p", metadata={"k": "v"})
    steering = vhc.Steering(instructions=["a"])
    v = vhc.Adjudicated(vhc.Decision.DENY, metadata=[pm], steering=steering, guardrails=vhc.GuardrailResults())
    assert v.metadata[0] == pm and v.metadata[0] is not pm and v.steering is not v.steering
    v.metadata.append(pm)
    v.metadata[0].metadata["x"] = "y"
    pm.metadata["z"] = "w"
    steering.instructions.append("b")
    assert v.metadata == [pm] and v.metadata[0].metadata == {"k": "v"} and v.steering.instructions == ["a"]
    # Maps compare as maps, whatever their order.
    assert vhc.PolicyMetadata(metadata={"a": "1", "b": "2"}) == vhc.PolicyMetadata(metadata={"b": "2", "a": "1"})
    assert vhc.PolicyMetadata(escalate=np.bool_(True)).escalate is True


def test_metadata_maps_large_and_with_repeated_texts(vhc):
    keys = [f"k{i}" for i in range(5000)]
    forward = {k: "v" for k in keys}
    backward = {k: "v" for k in reversed(keys)}
    for cls, make in [(vhc.PolicyMetadata, lambda m: vhc.PolicyMetadata(metadata=m)),
                      (vhc.SignatureGuardrailMatch, lambda m: vhc.SignatureGuardrailMatch("r", metadata=m))]:
        a, b = make(forward), make(backward)
        assert a == b and list(a.metadata) == keys and a.to_dict()["metadata"] == forward
        assert cls.from_dict(b.to_dict()) == a != make(dict(forward, k4999="w"))

    class Text(str):  # equal texts that a dict holds as distinct keys
        def __hash__(self):
            return id(self)

    repeated = {Text("a"): "1", "b": "x", Text("a"): "2"}
    assert len(repeated) == 3
    pm = vhc.PolicyMetadata(metadata=repeated)
    assert pm.metadata == {"a": "2", "b": "x"} and list(pm.to_dict()["metadata"]) == ["a", "b"]


def context_policies(v):
    return [v.PolicyMetadata(policy_id="p1", description="Blocks rm", metadata={"severity": "high", "owner": "sec"}),
            v.PolicyMetadata(description="Other"), v.PolicyMetadata()]


def test_policy_context_and_deny_message(vhc):
    A, P = vhc.Adjudicated, vhc.PolicyMetadata
    context = "[Policy: p1] Blocks rm\n  owner: sec\n  severity: high\nOther"
    v = A(vhc.Decision.DENY, metadata=context_policies(vhc))
    assert v.format_policy_context() == context
    assert v.deny_message("Denied") == "Denied\n\n" + context
    assert v.deny_message(default_reason="x") == "x\n\n" + context
    # The verdict's own reason wins, even empty; the decision is not consulted.
    assert A(vhc.Decision.DENY, reason="", metadata=context_policies(vhc)).deny_message("fallback") == "\n\n" + context
    assert A(vhc.Decision.ALLOW, reason="ok", metadata=context_policies(vhc)).deny_message("no") == "ok\n\n" + context
    assert A.allow().format_policy_context() is None and A.allow().deny_message("x") == "x"
    assert A(vhc.Decision.DENY, reason="r").deny_message("x") == "r"


@pytest.mark.parametrize("policy, block", [
    (dict(policy_id="p"), "[Policy: p]"),
    (dict(policy_id="p", description=""), "[Policy: p] "),
    (dict(), None),
    (dict(description=""), None),
    (dict(escalate=True, escalate_arg="a"), None),
    (dict(description="", metadata={"k": "v"}), "\n  k: v"),
    (dict(description="two\nlines", metadata={"k": "v\nw"}), "two\nlines\n  k: v\nw"),
])
def test_context_block_of_one_policy(vhc, policy, block):
    v = vhc.Adjudicated(vhc.Decision.DENY, metadata=[vhc.PolicyMetadata(**policy)])
    assert v.format_policy_context() == block
    assert v.deny_message("d") == ("d" if block is None else "d\n\n" + block)


def test_context_orders_metadata_keys_by_bytes(vhc):
    keys = ["a", "B", "Z", "b", "\u00e9", "\U0001F600", "\uffff", "a\u0301", ""]
    v = vhc.Adjudicated(vhc.Decision.DENY, metadata=[vhc.PolicyMetadata(metadata={k: "v" for k in keys})])
    # UTF-8 byte order is code-point order, which is how Python sorts str.
    assert v.format_policy_context() == "\n".join(f"  {k}: v" for k in sorted(keys))
    assert sorted(keys)[:4] == ["", "B", "Z", "a"]


def test_from_dict_takes_json_names_and_the_positional_form(vhc):
    A, D, M = vhc.Adjudicated, vhc.Decision, vhc.Mode
    assert A.from_dict({"decision": "Escalate"}) == A.escalate()
    assert A.from_dict({"decision": {"Deny": None}, "reason": None, "guardrails": None, "steering": None}) == A.deny()
    v = A.from_dict(["Deny", "govern", None, [], None, None])
    assert (v.decision, v.mode, v.reason, v.policy_sources) == (D.DENY, M.GOVERN, None, [])
    assert A.from_dict(("Allow", "steer", "why", [[None, None, True, None]], {}, [[], ""], [])).to_dict() == {
        "decision": "Allow", "mode": "steer", "reason": "why", "metadata": [{"escalate": True}], "guardrails": {},
        "steering": {"instructions": [], "explanation": ""}}
    assert vhc.PolicyMetadata.from_dict({"policy_id": "p1", "escalate": False, "escalate_arg": None}).to_dict() == {
        "policy_id": "p1"}
    assert vhc.Steering.from_dict([["i"], "x"]) == vhc.Steering(instructions=["i"], explanation="x")


def refusals(v):
    A, D = v.Adjudicated, v.Decision
    return [
        (lambda: A("deny"), TypeError, "argument 'decision': 'str' object is not an instance of 'Decision'"),
        (lambda: A(None), TypeError, "argument 'decision': 'None' is not an instance of 'Decision'"),
        (lambda: A(0), TypeError, "argument 'decision': 'int' object is not an instance of 'Decision'"),
        (lambda: A(), TypeError, "Adjudicated.__new__() missing 1 required positional argument: 'decision'"),
        (lambda: A(D.DENY, v.Mode.STEER), TypeError,
         "Adjudicated.__new__() takes 1 positional arguments but 2 were given"),
        (lambda: A(D.DENY, mode="steer"), TypeError, "argument 'mode': 'str' object is not an instance of 'Mode'"),
        (lambda: A(D.DENY, metadata="abc"), TypeError, None),
        (lambda: A(D.DENY, metadata={}), TypeError, "argument 'metadata': 'dict' object is not an instance of 'Sequence'"),
        (lambda: A(D.DENY, metadata=[v.Steering()]), TypeError,
         "argument 'metadata': 'Steering' object is not an instance of 'PolicyMetadata'"),
        (lambda: A(D.DENY, guardrails={}), TypeError,
         "argument 'guardrails': 'dict' object is not an instance of 'GuardrailResults'"),
        (lambda: A(D.DENY, steering=v.GuardrailResults()), TypeError,
         "argument 'steering': 'GuardrailResults' object is not an instance of 'Steering'"),
        (lambda: A(D.DENY, reason="r").deny_message(None), TypeError,
         "argument 'default_reason': 'None' is not an instance of 'str'"),
        (lambda: A.allow().deny_message(), TypeError,
         "Adjudicated.deny_message() missing 1 required positional argument: 'default_reason'"),
        (lambda: v.PolicyMetadata(escalate=None), TypeError, "argument 'escalate': 'None' is not an instance of 'bool'"),
        (lambda: v.PolicyMetadata(escalate=1), TypeError, "argument 'escalate': 'int' object is not an instance of 'bool'"),
        (lambda: v.PolicyMetadata(metadata={"k": 1}), TypeError,
         "argument 'metadata': 'int' object is not an instance of 'str'"),
        (lambda: v.PolicyMetadata(metadata=[("k", "v")]), TypeError,
         "argument 'metadata': 'list' object is not an instance of 'dict'"),
        (lambda: v.PolicyMetadata("p"), TypeError, None),
        (lambda: v.Steering(instructions="abc"), TypeError, None),
        (lambda: v.Steering(instructions=[1]), TypeError, "argument 'instructions': 'int' object is not an instance of 'str'"),
        (lambda: v.PolicyProvenance(), TypeError, "cannot create 'builtins.PolicyProvenance' instances"),
        (lambda: v.PolicySetProvenance(), TypeError, "cannot create 'builtins.PolicySetProvenance' instances"),
        (lambda: v.PolicySetProvenance.from_dict({}), AttributeError, None),
        (lambda: A.from_dict({}), ValueError, "missing field `decision`"),
        (lambda: A.from_dict({"decision": "allow"}), ValueError,
         "unknown variant `allow`, expected one of `Allow`, `Deny`, `Escalate`"),
        (lambda: A.from_dict({"decision": "Allow", "mode": "Monitor"}), ValueError,
         "unknown variant `Monitor`, expected one of `monitor`, `govern`, `steer`"),
        (lambda: A.from_dict({"decision": "Allow", "mode": None}), ValueError,
         "invalid type: null, expected string or map"),
        (lambda: A.from_dict({"decision": 1}), ValueError, "invalid type: integer `1`, expected string or map"),
        (lambda: A.from_dict({"decision": "Deny", "metadata": None}), ValueError,
         "invalid type: null, expected a sequence"),
        (lambda: A.from_dict(["Deny"]), ValueError, "invalid length 2, expected struct Adjudicated with 7 elements"),
        (lambda: A.from_dict("Deny"), ValueError, 'invalid type: string "Deny", expected struct Adjudicated'),
        (lambda: A.from_dict({1: "Deny"}), TypeError, "'int' object is not an instance of 'str'"),
        (lambda: A.from_dict({"decision": "Deny", "policy_sources": [{"name": "s", "version": 2**63}]}), ValueError,
         "invalid value: integer `9223372036854775808`, expected i64"),
        (lambda: v.PolicyMetadata.from_dict({"escalate": None}), ValueError, "invalid type: null, expected a boolean"),
        (lambda: v.PolicyMetadata.from_dict([None, None]), ValueError,
         "invalid length 3, expected struct PolicyMetadata with 5 elements"),
        (lambda: v.Steering.from_dict({"instructions": []}), ValueError, "missing field `explanation`"),
    ]


def test_refusals(vhc):
    check_refusals(refusals(vhc))


def test_policy_sources_compare_by_identity(vhc):
    v = vhc.Adjudicated.from_dict(PAYLOAD)
    first, second = v.policy_sources, v.policy_sources
    assert first[0] is not second[0] and first[0] != second[0] and first[0] == first[0]
    assert len({first[0], second[0], first[0]}) == 2  # hashed by identity
    assert repr(first[0]).startswith("<builtins.PolicySetProvenance object at ")
    ps = first[0]
    assert (ps.name, ps.version, ps.revision, ps.digest) == ("ps", -1, None, None)
    assert ps.labels == {"B": "2", "a": "3", "z": "1"}
    assert [p.name for p in ps.policies] == ["deny-rm", "allow-read"] and ps.policies[1].labels == {}
    assert ps.to_dict() == {"name": "ps", "version": -1, "labels": {"B": "2", "a": "3", "z": "1"},
                            "policies": [{"name": "deny-rm"}, {"name": "allow-read"}]}
    assert list(ps.to_dict()["labels"]) == ["B", "a", "z"]
    assert ps.policies[0].to_dict() == {"name": "deny-rm"}
    # The verdict itself compares its sources field by field.
    assert v == vhc.Adjudicated.from_dict(v.to_dict()) and v == vhc.Adjudicated.from_dict(PAYLOAD)
    other = dict(PAYLOAD, policy_sources=[dict(PAYLOAD["policy_sources"][0], labels={})])
    assert v != vhc.Adjudicated.from_dict(other)
    assert vhc.Adjudicated.from_dict({"decision": "Allow", "policy_sources": [{"name": "s", "version": 0}]}).to_dict() == {
        "decision": "Allow", "mode": "monitor", "policy_sources": [{"name": "s", "version": 0}]}


def test_verdict_read_from_a_response_payload(vhc, hooks):
    v = hooks.adjudicated_from_response(PAYLOAD)
    assert type(v) is vhc.Adjudicated and v == vhc.Adjudicated.from_dict(PAYLOAD)
    assert (v.decision, v.mode, v.reason) == (vhc.Decision.DENY, vhc.Mode.GOVERN, "r")
    assert v.metadata[1] == vhc.PolicyMetadata(policy_id="p2", escalate=True, escalate_arg="human")
    assert v.guardrails.ifc.available is None and v.guardrails.signature is None and v.steering is None
    assert v.policy_sources[0].version == -1
    assert v.deny_message("d") == "r\n\n[Policy: p1]\n  owner: sec\n[Policy: p2]"
    # Struct numbers are doubles: a whole one reads as an integer, a fraction does not.
    assert hooks.adjudicated_from_response(
        {"decision": "Allow", "policy_sources": [{"name": "s", "version": 3.0}]}).policy_sources[0].version == 3
    undecodable = ("decode error: Cannot deserialize adjudication response: validation error: "
                   "invalid adjudication DTO: could not decode payload for event 'evt-1'")
    for payload in [{"mode": "govern"}, {"decision": "allow"},
                    {"decision": "Allow", "policy_sources": [{"name": "s", "version": 1.5}]},
                    {"decision": "Allow", "guardrails": {"semantic": {}}}]:
        with pytest.raises(RuntimeError) as info:
            hooks.adjudicated_from_response(payload)
        assert str(info.value) == undecodable
