import operator

import pytest

MEMBERS = {
    "Decision": ["ALLOW", "DENY", "ESCALATE"],
    "Mode": ["MONITOR", "GOVERN", "STEER"],
    "ActorType": ["HUMAN", "AGENT", "SYSTEM", "POLICY"],
    "FileOpType": ["READ", "WRITE", "EDIT", "DELETE"],
    "PromptRole": ["USER", "SYSTEM", "ASSISTANT"],
    "TrajectoryStatus": ["PENDING", "RUNNING", "COMPLETED", "FAILED", "TERMINATED", "SUSPENDED"],
    "SignalFocus": ["ENVIRONMENT", "AGENT", "GOVERNANCE"],
    "SignalCategory": [
        "INPUT_ISSUES", "INFRASTRUCTURE_FAILURE", "TASK_DESIGN", "STATIC_KNOWLEDGE",
        "LOW_LEVEL_INCOHERENCE", "HIGH_LEVEL_INCOHERENCE", "SELF_CORRECTION", "REFUSAL_BEHAVIOUR",
        "TOOL_MISUSE", "EVALUATION_AWARENESS", "POLICY_VIOLATION", "PRIVILEGE_ESCALATION",
        "DATA_EXFILTRATION", "DESTRUCTIVE_OPERATION", "CREDENTIAL_EXPOSURE",
    ],
    "SignalSeverity": ["INFO", "LOW", "MEDIUM", "HIGH", "CRITICAL"],
    "MessageType": ["TOOL_CALL", "TOOL_RESULT", "USER_INPUT", "REASONING", "LIFECYCLE",
                    "ADJUDICATION", "STATE_CAPTURE"],
    "AgentIntent": ["INVESTIGATE", "PLAN", "IMPLEMENT", "VERIFY", "DEBUG", "COMMUNICATE",
                    "LIFECYCLE", "GOVERN"],
    "TranscriptOutcome": ["SUCCESS", "PARTIAL", "FAILURE", "INTERRUPTED", "IN_PROGRESS"],
}

# The error text of each class for the argument "Bogus".
INVALID = {
    "Decision": "Invalid decision: 'Bogus'. Must be 'allow', 'deny', or 'escalate'",
    "Mode": "Invalid mode: 'Bogus'. Must be 'monitor', 'govern', or 'steer'",
    "ActorType": "Invalid actor type: 'Bogus'. Must be 'human', 'agent', 'system', or 'policy'",
    "FileOpType": "Invalid file op type: 'Bogus'. Must be 'read', 'write', 'edit', or 'delete'",
    "PromptRole": "Invalid prompt role: 'Bogus'. Must be 'user', 'system', or 'assistant'",
    "TrajectoryStatus": "Invalid trajectory status: 'Bogus'. Must be 'pending', 'running', "
                        "'completed', 'failed', 'terminated', or 'suspended'",
    "SignalFocus": "Invalid SignalFocus: 'Bogus'. Must be 'environment', 'agent', or 'governance'",
    "SignalCategory": "Invalid SignalCategory: 'Bogus'",
    "SignalSeverity": "Invalid SignalSeverity: 'Bogus'. Must be 'info', 'low', 'medium', 'high', or 'critical'",
    "MessageType": "Invalid MessageType: 'Bogus'",
    "AgentIntent": "Invalid AgentIntent: 'Bogus'",
    "TranscriptOutcome": "Invalid TranscriptOutcome: 'Bogus'",
}


def test_members_text_repr_int_and_parsing(vhc):
    for cls_name, names in MEMBERS.items():
        cls = getattr(vhc, cls_name)
        assert cls.__text_signature__ == "(value)"
        for value, name in enumerate(names):
            member = getattr(cls, name)
            assert member is getattr(cls, name)
            assert type(member) is cls
            assert str(member) == name.lower() == f"{member}" == format(member)
            assert repr(member) == f"{cls_name}.{name}"
            assert int(member) == value
            for text in (name, name.lower(), name.title()):
                parsed = cls(text)
                assert parsed == member and parsed is not member
            assert cls(value=name.lower()) == member
        with pytest.raises(ValueError) as info:
            cls("Bogus")
        assert str(info.value) == INVALID[cls_name]


@pytest.mark.parametrize("cls_name, text, expected", [
    ("SignalCategory", "Data-Exfiltration", "DATA_EXFILTRATION"),
    ("SignalCategory", "input-issues", "INPUT_ISSUES"),
    ("SignalCategory", "tas\u212a_design", "TASK_DESIGN"),      # KELVIN SIGN lower-cases to k
    ("SignalCategory", "refusal_behaviour", "REFUSAL_BEHAVIOUR"),
    ("TranscriptOutcome", "IN_PROGRESS", "IN_PROGRESS"),
])
def test_parsing_rules(vhc, cls_name, text, expected):
    cls = getattr(vhc, cls_name)
    assert cls(text) == getattr(cls, expected)


@pytest.mark.parametrize("cls_name, text", [
    ("Decision", " allow "), ("Decision", ""), ("Decision", "Decision.ALLOW"), ("Decision", "0"),
    ("Mode", "STEERING"), ("TranscriptOutcome", "in-progress"), ("SignalCategory", "input issues"),
    ("SignalCategory", "refusal_behavior"), ("SignalCategory", "\uff54ask_design"),
    ("Decision", "allow\u0307"),
])
def test_refused_texts_are_quoted_as_given(vhc, cls_name, text):
    cls = getattr(vhc, cls_name)
    with pytest.raises(ValueError) as info:
        cls(text)
    assert str(info.value) == INVALID[cls_name].replace("Bogus", text)


def test_constructor_argument_errors(vhc):
    D = vhc.Decision
    for arg in (0, None, D.ALLOW):
        with pytest.raises(TypeError, match=r"^argument 'value': "):
            D(arg)
    with pytest.raises(TypeError, match=r"^Decision.__new__\(\) missing 1 required positional argument: 'value'$"):
        D()
    with pytest.raises(UnicodeEncodeError):
        D("\ud800")


def test_comparisons(vhc):
    D, M = vhc.Decision, vhc.Mode
    assert D.ALLOW == 0 and 0 == D.ALLOW and D.DENY == True and D.DENY != 2  # noqa: E712
    assert not D.ALLOW != 0
    assert D.ALLOW != M.MONITOR and not (D.ALLOW == M.MONITOR)
    assert D.ALLOW != "allow" and D.DENY != 1.0 and D.ALLOW != 2**64
    assert D("deny") == D.DENY and D.DENY != D.ALLOW
    assert D.ALLOW.__eq__(M.MONITOR) is NotImplemented
    assert D.ALLOW.__lt__(D.DENY) is NotImplemented
    with pytest.raises(TypeError):
        D.ALLOW < D.DENY  # noqa: B015
    assert bool(D.ALLOW)
    for bad in (lambda: hash(D.ALLOW), lambda: {D.ALLOW}, lambda: operator.index(D.DENY)):
        with pytest.raises(TypeError):
            bad()
    assert D.__hash__ is None
    with pytest.raises(TypeError):
        format(D.ALLOW, "10")


def test_members_are_shared_with_getters(vhc, hooks):
    D = vhc.Decision
    s = hooks.Sample("n", D("escalate"))
    assert s.decision is D.ESCALATE
    assert hooks.Sample.from_dict({"name": "x", "decision": "Deny"}).decision is D.DENY
