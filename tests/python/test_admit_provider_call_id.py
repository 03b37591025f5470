"""admit_provider_call_id: usable provider call ids pass unchanged, unusable
ones degrade to None, unknown adapter tokens raise."""

import pytest

import vantrel_harness_client as vhc

admit = vhc.admit_provider_call_id

TOKENS = [
    "claude_code", "claude_cowork", "codex", "vscode_copilot_chat", "cursor_generic",
    "cursor_legacy", "opencode", "openhands", "hermes", "copilot_cli", "gemini_cli",
    "antigravity", "google_adk", "unknown",
]


@pytest.mark.parametrize("adapter", TOKENS)
def test_every_adapter_token_admits(adapter):
    assert admit(adapter, "call_01HX") == "call_01HX"
    assert admit(adapter=adapter, value=None) is None
    assert admit(adapter, "") is None


@pytest.mark.parametrize("value", [
    "a",
    " padded\t",          # returned with its blanks: trimming only decides "whitespace_only"
    "\u200b",             # zero width space is not White_Space
    "x" * 256,
    "\u00e9" * 128,       # 256 bytes
    "\U0001f600" * 64,    # 256 bytes
])
def test_usable_values_come_back_unchanged(value):
    out = admit("codex", value)
    assert type(out) is str and out == value


@pytest.mark.parametrize("value", [
    "",
    "   ",
    "\u00a0",
    "\t\n\x0b\x0c\r \x85\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000",
    "\x00",
    "a\x00b",
    "\x00" + "x" * 300,   # the NUL check runs before the length check
    "x" * 257,
    "\u00e9" * 129,       # 258 bytes
])
def test_unusable_values_degrade_to_none(value):
    assert admit("claude_code", value) is None


def test_a_str_subclass_comes_back_as_a_plain_str():
    class Tagged(str):
        pass

    out = admit("openhands", Tagged("call-7"))
    assert type(out) is str and out == "call-7"


@pytest.mark.parametrize("adapter", [
    "Claude_code", "claude_code ", " claude_code", "CODEX", "", "claude", "google-adk", "unknown\x00",
])
@pytest.mark.parametrize("value", [None, "call_1", ""])
def test_unknown_adapter_token_raises_whatever_the_value(adapter, value):
    with pytest.raises(ValueError) as info:
        admit(adapter, value)
    assert info.value.args == (f"Unknown adapter token: {adapter}",)


@pytest.mark.parametrize("call, exc, text", [
    (lambda: admit(1, "v"), TypeError, "argument 'adapter': 'int' object is not an instance of 'str'"),
    (lambda: admit(None, "v"), TypeError, "argument 'adapter': 'None' is not an instance of 'str'"),
    (lambda: admit("codex", 1), TypeError, "argument 'value': 'int' object is not an instance of 'str'"),
    (lambda: admit("codex", b"v"), TypeError, "argument 'value': 'bytes' object is not an instance of 'str'"),
    # Arguments are converted before the token is looked up.
    (lambda: admit("nope", 1), TypeError, "argument 'value': "),
    (lambda: admit(1, 2), TypeError, "argument 'adapter': "),
    (lambda: admit("codex"), TypeError, "admit_provider_call_id() missing 1 required positional argument: 'value'"),
    (lambda: admit(value="v"), TypeError, "admit_provider_call_id() missing 1 required positional argument: 'adapter'"),
    (lambda: admit("codex", "v", "w"), TypeError, "admit_provider_call_id() takes 2 positional arguments but 3 were given"),
    (lambda: admit("codex", "v", adapter="codex"), TypeError, "admit_provider_call_id() got multiple values for argument 'adapter'"),
    (lambda: admit("codex", "v", extra=1), TypeError, "admit_provider_call_id() got an unexpected keyword argument 'extra'"),
    (lambda: admit("codex", "\ud800"), UnicodeEncodeError, "'utf-8' codec can't encode character '\\ud800'"),
])
def test_argument_errors(call, exc, text):
    with pytest.raises(exc) as info:
        call()
    assert type(info.value) is exc
    assert str(info.value).startswith(text)


def test_signature_and_doc():
    assert admit.__text_signature__ == "(adapter, value)"
    assert admit.__doc__.startswith(
        "Admit an upstream provider call identity at an SDK adapter boundary.\n\n")
    assert "raised exception \u2014 the constructor's contract" in admit.__doc__
    assert admit.__doc__.endswith("so mislabeled metrics cannot ship.")



@pytest.mark.parametrize("value, reason", [
    ("", "empty"), (" \u3000", "whitespace_only"), ("a\x00", "contains_nul"), ("x" * 257, "too_long"),
])
def test_what_admission_drops_the_event_constructor_refuses(value, reason):
    args = (vhc.Agent("a", "p"), "traj", vhc.Thought("hm"))
    assert admit("claude_code", value) is None
    with pytest.raises(ValueError) as info:
        vhc.Event(*args, provider_call_id=value)
    assert info.value.args == (f"Invalid provider_call_id: {reason}",)
    assert vhc.Event(*args, provider_call_id=admit("claude_code", " x" * 128)).provider_call_id == " x" * 128
