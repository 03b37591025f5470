"""Guardrail results, signals, transcript digests and scans, and Scanned:
constructors, reprs, equality, dict forms both ways, refusals."""
import math

import numpy as np
import pytest

from value_checks import check_pairwise_distinct, check_refusals, check_value_class

NAN, INF = float("nan"), float("inf")


def event_scan(v, confidence=0.956, **kw):
    return v.EventScanResult("e", v.MessageType.TOOL_CALL, v.AgentIntent.INVESTIGATE, "d", confidence, **kw)


def digest(v, **kw):
    return v.TranscriptDigest("t-1", "Fix parser", "Fixed the parser.", 12, 3, **kw)


def transcript_scan(v, confidence=0.75, **kw):
    return v.TranscriptScanResult("Agent is editing files", v.TranscriptOutcome.IN_PROGRESS, "Work continues",
                                  v.SignalSeverity.LOW, "All actions allowed", confidence, **kw)


def samples(v):
    """One object per case, with its repr and its to_dict()."""
    match = v.SignatureGuardrailMatch("r", namespace="ns", metadata={"b": "1", "a": "2"})
    finding = v.SemanticGuardrailFinding("r1", "c", explanation="")
    signal = v.Signal(v.SignalFocus.AGENT, v.SignalCategory.TOOL_MISUSE, v.SignalSeverity.HIGH, 'say "hi"',
                      evidence_indices=(2, 5))
    signal_dict = {"focus": "agent", "category": "tool_misuse", "severity": "high", "description": 'say "hi"',
                   "evidence_indices": [2, 5]}
    scan_dict = {"explanation": "e", "message_type": "tool_call", "intent": "investigate", "description": "d",
                 "key_entities": [], "is_side_effecting": False, "signals": [], "confidence": 0.956}
    phase = v.TranscriptPhase("setup", "Read the repository", event_indices=range(3))
    phase_dict = {"name": "setup", "description": "Read the repository", "event_indices": [0, 1, 2]}
    digest_dict = {"trajectory_id": "t-1", "title": "Fix parser", "summary": "Fixed the parser.", "interim": True,
                   "phases": [phase_dict], "files_modified": ["src/parser.py"], "tools_used": ["Bash"],
                   "total_events": 12, "side_effecting_count": 3}
    tscan_dict = {"explanation": "Agent is editing files", "outcome": "in_progress",
                  "outcome_description": "Work continues", "aggregate_severity": "low", "signals": [signal_dict],
                  "adjudication_summary": "All actions allowed", "behavioral_notes": ["n"], "confidence": 0.75}
    return [
        (v.GuardrailResults(), "GuardrailResults(has_signature=false, has_ifc=false, has_semantic=false)", {}),
        (v.SignatureGuardrailMatch("r"), 'SignatureGuardrailMatch(rule="r", namespace=None)', {"rule": "r"}),
        (match, 'SignatureGuardrailMatch(rule="r", namespace=Some("ns"))',
         {"rule": "r", "namespace": "ns", "metadata": {"b": "1", "a": "2"}}),
        (v.SignatureGuardrailResult(True), "SignatureGuardrailResult(triggered=true, matches=0)", {"triggered": True}),
        (v.SignatureGuardrailResult(False, severity="high", categories=("c",), matches=[match, match]),
         "SignatureGuardrailResult(triggered=false, matches=2)",
         {"triggered": False, "severity": "high", "categories": ["c"], "matches": [match.to_dict()] * 2}),
        (v.IfcGuardrailResult("internal", available=True),
         "IfcGuardrailResult(label=internal, fallback_reason=None, available=true, has_explanation=false)",
         {"label": "internal", "available": True}),
        (v.IfcGuardrailResult('a"b\\c\nd', fallback_reason="None", available=False, explanation=""),
         'IfcGuardrailResult(label=a"b\\c\nd, fallback_reason=None, available=false, has_explanation=true)',
         {"label": 'a"b\\c\nd', "fallback_reason": "None", "available": False, "explanation": ""}),
        (finding, 'SemanticGuardrailFinding(rubric_id="r1", category="c", has_explanation=true)',
         {"rubric_id": "r1", "category": "c", "explanation": ""}),
        (v.SemanticGuardrailResult(), "SemanticGuardrailResult(categories=0, findings=0, unavailable_rubrics=0, "
         "available=false)", {"available": False}),
        (v.SemanticGuardrailResult(categories=["a"], available=True, findings=[finding], unavailable_rubrics=["u", "w"]),
         "SemanticGuardrailResult(categories=1, findings=1, unavailable_rubrics=2, available=true)",
         {"categories": ["a"], "available": True, "findings": [finding.to_dict()], "unavailable_rubrics": ["u", "w"]}),
        (v.GuardrailResults(signature=v.SignatureGuardrailResult(True), semantic=v.SemanticGuardrailResult()),
         "GuardrailResults(has_signature=true, has_ifc=false, has_semantic=true)",
         {"signature": {"triggered": True}, "semantic": {"available": False}}),
        (signal, 'Signal(focus=SignalFocus.AGENT, severity=SignalSeverity.HIGH, description="say \\"hi\\"")',
         signal_dict),
        (event_scan(v), 'EventScanResult(message_type="tool_call", confidence=0.96)', scan_dict),
        (event_scan(v, 1, key_entities=["README.md"], is_side_effecting=True, signals=[signal], embedding=(0.5, 1)),
         'EventScanResult(message_type="tool_call", confidence=1.00)',
         dict(scan_dict, key_entities=["README.md"], is_side_effecting=True, signals=[signal_dict], confidence=1.0,
              embedding=[0.5, 1.0])),
        (event_scan(v, 0.125, embedding=[]), 'EventScanResult(message_type="tool_call", confidence=0.12)',
         dict(scan_dict, confidence=0.125, embedding=[])),
        (phase, 'TranscriptPhase(name="setup", events=3)', phase_dict),
        (digest(v, phases=[phase], files_modified=["src/parser.py"], tools_used=["Bash"], interim=True),
         'TranscriptDigest(title="Fix parser", total_events=12)', digest_dict),
        (transcript_scan(v, signals=[signal], behavioral_notes=["n"]),
         "TranscriptScanResult(outcome=TranscriptOutcome.IN_PROGRESS, aggregate_severity=SignalSeverity.LOW)",
         tscan_dict),
        (v.Scanned("evt-1", scan_dict), 'Scanned(scan_type="message", source_event_id="evt-1")',
         {"scan_type": "Message", "data": {"source_event_id": "evt-1", "result": scan_dict}}),
        (v.Scanned.transcript_digest("", digest_dict), 'Scanned(scan_type="transcript_digest", source_event_id="")',
         {"scan_type": "TranscriptDigest", "data": {"source_event_id": "", "result": digest_dict}}),
        (v.Scanned.transcript_scan("e\n", tscan_dict), 'Scanned(scan_type="transcript_scan", source_event_id="e\\n")',
         {"scan_type": "TranscriptScan", "data": {"source_event_id": "e\n", "result": tscan_dict}}),
    ]


def test_repr_dict_and_round_trip(vhc):
    objs = samples(vhc)
    for obj, shown, as_dict in objs:
        check_value_class(obj, shown, as_dict)
    check_pairwise_distinct([o for o, _, _ in objs])


def test_getters_copy_and_share_members(vhc):
    m = vhc.SignatureGuardrailMatch("r", metadata={"k": "v"})
    r = vhc.SignatureGuardrailResult(True, matches=[m])
    assert r.matches[0] == m and r.matches[0] is not m
    r.matches[0].metadata["x"] = "y"
    m.metadata["z"] = "w"
    assert r.matches[0].metadata == {"k": "v"}
    g = vhc.GuardrailResults(ifc=vhc.IfcGuardrailResult("x", available=None))
    assert g.ifc.available is None and g.ifc is not g.ifc and g.signature is None
    assert vhc.IfcGuardrailResult("x", available=None) != vhc.IfcGuardrailResult("x", available=False)
    assert vhc.IfcGuardrailResult("x", available=np.bool_(False)).available is False
    assert vhc.SignatureGuardrailMatch("r", metadata={"a": "1", "b": "2"}) == vhc.SignatureGuardrailMatch(
        "r", metadata={"b": "2", "a": "1"})
    s = vhc.Signal(vhc.SignalFocus.AGENT, vhc.SignalCategory("refusal-behaviour"), vhc.SignalSeverity.INFO, "")
    assert s.focus is vhc.SignalFocus.AGENT and s.category is vhc.SignalCategory.REFUSAL_BEHAVIOUR
    assert s.evidence_indices == []
    t = transcript_scan(vhc, signals=[s])
    assert t.signals[0] == s and t.signals[0] is not s and t.aggregate_severity is vhc.SignalSeverity.LOW
    d = digest(vhc, phases=[vhc.TranscriptPhase("a", "b", event_indices=[99])])
    d.phases.append(1)
    d.files_modified.append("x")
    assert len(d.phases) == 1 and d.files_modified == [] and d.phases[0].event_indices == [99]
    # Stored as given: no cross-checks, the widest u32, any confidence.
    assert digest(vhc, phases=[vhc.TranscriptPhase("a", "b")] * 20).total_events == 12
    assert vhc.TranscriptPhase("a", "b", event_indices=[4294967295]).event_indices == [4294967295]
    assert vhc.TranscriptDigest("t", "x", "y", 4294967295, 0).total_events == 4294967295
    assert event_scan(vhc, np.float32(0.5)).confidence == 0.5 and event_scan(vhc, -7).confidence == -7.0
    assert digest(vhc, interim=np.bool_(True)).interim is True


def test_non_finite_doubles(vhc):
    for value, shown in [(NAN, "NaN"), (-NAN, "NaN"), (INF, "inf"), (-INF, "-inf"), (-0.001, "-0.00"),
                         (0.375, "0.38"), (2.675, "2.67")]:
        assert repr(event_scan(vhc, value)) == f'EventScanResult(message_type="tool_call", confidence={shown})'
    nan_scan = event_scan(vhc, NAN, embedding=[1.5, NAN, -INF])
    assert nan_scan != nan_scan and not (nan_scan == nan_scan) and nan_scan in [nan_scan]
    assert math.isnan(nan_scan.confidence) and nan_scan.embedding[:1] == [1.5]
    d = nan_scan.to_dict()
    assert d["confidence"] is None and d["embedding"] == [1.5, None, None]
    with pytest.raises(ValueError, match=r"^invalid type: null, expected f64$"):
        vhc.EventScanResult.from_dict(d)
    assert transcript_scan(vhc, INF).to_dict()["confidence"] is None
    with pytest.raises(ValueError, match=r"^invalid type: null, expected f64$"):
        vhc.Scanned.transcript_scan("e", transcript_scan(vhc, INF).to_dict())
    s = vhc.Scanned.from_dict({"scan_type": "Message", "data": {"source_event_id": "e",
                                                                "result": event_scan(vhc).to_dict()}})
    assert s == s
    # An absent embedding is not an empty one.
    assert event_scan(vhc).embedding is None and "embedding" not in event_scan(vhc).to_dict()
    assert event_scan(vhc, embedding=[]) != event_scan(vhc) and event_scan(vhc, embedding=()).embedding == []


def test_scanned_variants_and_typed_result(vhc):
    r, dg, ts = event_scan(vhc, key_entities=["a"]), digest(vhc), transcript_scan(vhc)
    for make, result, scan_type, tag in [
        (vhc.Scanned, r, "message", "Message"), (vhc.Scanned.message, r, "message", "Message"),
        (vhc.Scanned.transcript_digest, dg, "transcript_digest", "TranscriptDigest"),
        (vhc.Scanned.transcript_scan, ts, "transcript_scan", "TranscriptScan"),
    ]:
        s = make("evt-1", result.to_dict())
        assert type(s) is vhc.Scanned and s.scan_type == scan_type and s.source_event_id == "evt-1"
        typed = s.typed_result()
        assert type(typed) is type(result) and typed == result and typed is not s.typed_result()
        assert s.result == result.to_dict() and s.result is not s.result
        assert s.to_dict()["scan_type"] == tag and vhc.Scanned.from_dict(s.to_dict()) == s
    assert vhc.Scanned("e", r.to_dict()) == vhc.Scanned.message("e", r.to_dict())
    assert vhc.Scanned("e", r.to_dict()) != vhc.Scanned("f", r.to_dict())
    # Either key order, unknown keys, the one-key tag object and the array form.
    data = {"source_event_id": "e", "result": ts.to_dict(), "x": 1}
    expected = vhc.Scanned.transcript_scan("e", ts.to_dict())
    for form in [{"data": data, "scan_type": "TranscriptScan"}, {"note": 1, "scan_type": {"TranscriptScan": None},
                                                                  "data": data}, ["TranscriptScan", data]]:
        assert vhc.Scanned.from_dict(form) == expected
    assert vhc.Scanned.result.__doc__ == ("Return the scan result as a plain dict (variant-agnostic).\n\n"
                                          "Use ``typed_result()`` to get a fully-typed Python object instead.")
    assert vhc.Scanned.typed_result.__text_signature__ == "($self)"
    assert vhc.Scanned.__text_signature__ == "(source_event_id, result)"
    assert vhc.IfcGuardrailResult.available.__doc__ == "`None` on records written before availability was reported."


def refusals(v):
    SGR, SemR, F, M = v.SignatureGuardrailResult, v.SemanticGuardrailResult, v.SignalFocus, v.MessageType
    scan_dict = event_scan(v).to_dict()
    return [
        (lambda: SGR(None), TypeError, "argument 'triggered': 'None' is not an instance of 'bool'"),
        (lambda: SGR(1), TypeError, "argument 'triggered': 'int' object is not an instance of 'bool'"),
        (lambda: SGR(True, categories="abc"), TypeError, None),
        (lambda: SGR(True, matches=[v.SemanticGuardrailFinding("r", "c")]), TypeError,
         "argument 'matches': 'SemanticGuardrailFinding' object is not an instance of 'SignatureGuardrailMatch'"),
        (lambda: SemR(available=None), TypeError, "argument 'available': 'None' is not an instance of 'bool'"),
        (lambda: SemR(findings=["x"]), TypeError,
         "argument 'findings': 'str' object is not an instance of 'SemanticGuardrailFinding'"),
        (lambda: v.SignatureGuardrailMatch("r", metadata={"k": 1}), TypeError,
         "argument 'metadata': 'int' object is not an instance of 'str'"),
        (lambda: v.IfcGuardrailResult(None), TypeError, "argument 'label': 'None' is not an instance of 'str'"),
        (lambda: v.IfcGuardrailResult("x", available=0), TypeError,
         "argument 'available': 'int' object is not an instance of 'bool'"),
        (lambda: v.SemanticGuardrailFinding("r"), TypeError,
         "SemanticGuardrailFinding.__new__() missing 1 required positional argument: 'category'"),
        (lambda: v.GuardrailResults(signature=v.IfcGuardrailResult("x")), TypeError,
         "argument 'signature': 'IfcGuardrailResult' object is not an instance of 'SignatureGuardrailResult'"),
        (lambda: v.GuardrailResults(v.IfcGuardrailResult("x")), TypeError,
         "GuardrailResults.__new__() takes 0 positional arguments but 1 was given"),
        (lambda: v.Signal("agent", v.SignalCategory.TOOL_MISUSE, v.SignalSeverity.HIGH, "d"), TypeError,
         "argument 'focus': 'str' object is not an instance of 'SignalFocus'"),
        (lambda: v.Signal(F.AGENT, v.SignalCategory.TOOL_MISUSE, v.SignalSeverity.HIGH, "d", evidence_indices=None),
         TypeError, "argument 'evidence_indices': 'None' is not an instance of 'Sequence'"),
        (lambda: v.TranscriptPhase("a", "b", event_indices=[4294967296]), OverflowError,
         "out of range integral type conversion attempted"),
        (lambda: v.TranscriptPhase("a", "b", event_indices=[-1]), OverflowError,
         "out of range integral type conversion attempted"),
        (lambda: v.TranscriptPhase("a", "b", event_indices=[1.0]), TypeError, None),
        (lambda: v.TranscriptDigest("t", "x", "y", -1, 0), OverflowError, "out of range integral type conversion attempted"),
        (lambda: digest(v, interim=1), TypeError, "argument 'interim': 'int' object is not an instance of 'bool'"),
        (lambda: digest(v, phases=None), TypeError, "argument 'phases': 'None' is not an instance of 'Sequence'"),
        (lambda: digest(v, tools_used="Bash"), TypeError, None),
        (lambda: v.EventScanResult("e", M.TOOL_CALL, v.AgentIntent.PLAN, "d", "0.9"), TypeError, None),
        (lambda: v.EventScanResult("e", v.AgentIntent.PLAN, M.TOOL_CALL, "d", 0.9), TypeError,
         "argument 'message_type': 'AgentIntent' object is not an instance of 'MessageType'"),
        (lambda: event_scan(v, embedding=["a"]), TypeError, None),
        (lambda: event_scan(v, is_side_effecting=None), TypeError,
         "argument 'is_side_effecting': 'None' is not an instance of 'bool'"),
        (lambda: event_scan(v, signals=[v.TranscriptPhase("a", "b")]), TypeError,
         "argument 'signals': 'TranscriptPhase' object is not an instance of 'Signal'"),
        (lambda: transcript_scan(v, behavioral_notes=None), TypeError, None),
        # from_dict: the readers' own texts
        (lambda: SGR.from_dict({}), ValueError, "missing field `triggered`"),
        (lambda: SemR.from_dict({}), ValueError, "missing field `available`"),
        (lambda: SemR.from_dict([]), ValueError, "invalid length 1, expected struct SemanticGuardrailResult with 4 elements"),
        (lambda: v.GuardrailResults.from_dict(None), ValueError, "invalid type: null, expected struct GuardrailResults"),
        (lambda: v.SignatureGuardrailMatch.from_dict(["r"]), ValueError,
         "invalid length 1, expected struct SignatureGuardrailMatch with 3 elements"),
        (lambda: v.IfcGuardrailResult.from_dict({"label": "x", "available": "yes"}), ValueError,
         'invalid type: string "yes", expected a boolean'),
        (lambda: v.Signal.from_dict({"focus": "Agent"}), ValueError,
         "unknown variant `Agent`, expected one of `environment`, `agent`, `governance`"),
        (lambda: v.Signal.from_dict(["agent", "tool_misuse", "high"]), ValueError,
         "invalid length 3, expected struct Signal with 5 elements"),
        (lambda: v.TranscriptPhase.from_dict({"name": "a", "description": "b", "event_indices": [-1]}), ValueError,
         "invalid value: integer `-1`, expected u32"),
        (lambda: v.TranscriptDigest.from_dict({"trajectory_id": "t", "title": "x", "summary": "y"}), ValueError,
         "missing field `total_events`"),
        (lambda: v.TranscriptDigest.from_dict(["t", "x", "y"]), ValueError,
         "invalid length 7, expected struct TranscriptDigest with 9 elements"),
        (lambda: v.TranscriptScanResult.from_dict(dict(transcript_scan(v).to_dict(), outcome="IN_PROGRESS")),
         ValueError,
         "unknown variant `IN_PROGRESS`, expected one of `success`, `partial`, `failure`, `interrupted`, `in_progress`"),
        (lambda: v.EventScanResult.from_dict(["x", "reasoning", "plan", "d"]), ValueError,
         "invalid length 5, expected struct EventScanResult with 9 elements"),
        (lambda: v.EventScanResult.from_dict(dict(scan_dict, confidence="0.9")), ValueError,
         'invalid type: string "0.9", expected f64'),
        # Scanned: plain data only, read by the variant's reader
        (lambda: v.Scanned(1, scan_dict), TypeError, "argument 'source_event_id': 'int' object is not an instance of 'str'"),
        (lambda: v.Scanned("e", event_scan(v)), ValueError,
         'invalid type: string "EventScanResult(message_type=\\"tool_call\\", confidence=0.96)", '
         "expected struct EventScanResult"),
        (lambda: v.Scanned.transcript_scan("e", digest(v).to_dict()), ValueError, "missing field `explanation`"),
        (lambda: v.Scanned.transcript_digest("e", {1: 2}), TypeError, "'int' object is not an instance of 'str'"),
        (lambda: v.Scanned("e"), TypeError, "Scanned.__new__() missing 1 required positional argument: 'result'"),
        (lambda: v.Scanned.from_dict({"scan_type": "message", "data": {}}), ValueError,
         "unknown variant `message`, expected one of `Message`, `TranscriptDigest`, `TranscriptScan`"),
        (lambda: v.Scanned.from_dict({"scan_type": "Message"}), ValueError, "missing field `data`"),
        (lambda: v.Scanned.from_dict({"data": {}}), ValueError, "missing field `scan_type`"),
        (lambda: v.Scanned.from_dict({"scan_type": "Message", "data": ["evt-1", scan_dict]}), ValueError,
         "invalid type: sequence, expected struct variant Scanned::Message"),
        (lambda: v.Scanned.from_dict({"scan_type": "TranscriptDigest", "data": None}), ValueError,
         "invalid type: null, expected struct variant Scanned::TranscriptDigest"),
        (lambda: v.Scanned.from_dict({"scan_type": "TranscriptDigest", "data": {"result": digest(v).to_dict()}}),
         ValueError,
         "missing field `source_event_id`"),
        (lambda: v.Scanned.from_dict(["TranscriptScan"]), ValueError,
         "invalid length 1, expected adjacently tagged enum Scanned"),
        (lambda: v.Scanned.from_dict([2, {}]), ValueError, "invalid type: integer `2`, expected variant identifier"),
    ]


def test_refusals(vhc):
    check_refusals(refusals(vhc))
