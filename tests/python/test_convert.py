"""Python objects <-> JSON values, seen through the compact JSON text."""
import decimal
import subprocess
import sys
import textwrap

import numpy as np
import pytest


class Str:
    def __init__(self, text):
        self.text = text

    def __str__(self):
        return self.text


class Failing:
    def __str__(self):
        raise KeyError("nope")


class IndexOnly:
    def __index__(self):
        return 7


class BadIndex(float):
    pass


class Key(str):
    pass


@pytest.mark.parametrize("obj, text", [
    (None, "null"),
    (True, "true"),
    (np.bool_(False), "false"),
    (0, "0"),
    (-1, "-1"),
    (2**63, "9223372036854775808"),
    (2**64 - 1, "18446744073709551615"),
    (-2**63, "-9223372036854775808"),
    (1.0, "1.0"),
    (1.5, "1.5"),
    (float("nan"), '"nan"'),
    (float("inf"), '"inf"'),
    (-float("inf"), '"-inf"'),
    (decimal.Decimal("1.5"), "1.5"),
    (IndexOnly(), "7"),
    (np.int64(-3), "-3"),
    (np.uint64(2**64 - 1), "18446744073709551615"),    # exact, through __index__
    (np.float64(0.25), "0.25"),
    ("\ud800x", '"\ufffd\ufffd\ufffdx"'),
    ((1, (2, "a")), '[1,[2,"a"]]'),
    ([], "[]"),
    ({1, }, '"{1}"'),
    (b"ab", "\"b'ab'\""),
    (Str("shown"), '"shown"'),
    ({"b": 1, "a": [None]}, '{"b":1,"a":[null]}'),
    ({Key("k"): 1, "k": 2}, '{"k":2}'),
])
def test_python_to_json(hooks, obj, text):
    assert hooks.json_text(obj) == text


def test_value_objects_convert_to_their_text(vhc, hooks):
    assert hooks.json_text(vhc.Decision.DENY) == '"deny"'
    item = hooks.SampleItem("a")
    assert hooks.json_text(item) == hooks.json_text(repr(item))


@pytest.mark.parametrize("obj, exc_type, text", [
    (2**64, ValueError,
     "integer out of range for JSON number: 18446744073709551616 is outside signed or unsigned 64-bit range"),
    (-2**63 - 1, ValueError,
     "integer out of range for JSON number: -9223372036854775809 is outside signed or unsigned 64-bit range"),
    ({1: 2}, TypeError, "'int' object is not an instance of 'str'"),
    ([{"a": {None: 1}}], TypeError, "'None' is not an instance of 'str'"),
    ({"\ud800": 1}, UnicodeEncodeError, None),
    (Failing(), KeyError, None),
    ([1, Failing()], KeyError, None),
])
def test_python_to_json_errors(hooks, obj, exc_type, text):
    with pytest.raises(BaseException) as info:
        hooks.json_text(obj)
    assert type(info.value) is exc_type
    if text is not None:
        assert str(info.value) == text


def test_containers_changed_while_read(hooks):
    items = []

    class Grow:
        def __str__(self):
            items.append(1)
            return "g"

    items.extend([Grow(), 2])
    with pytest.raises(RuntimeError, match="^list changed size during iteration$"):
        hooks.json_text(items)

    class Shrink:
        def __str__(self):
            items.clear()
            return "s"

    items[:] = [1, Shrink()]
    with pytest.raises(RuntimeError, match="^list changed size during iteration$"):
        hooks.json_text(items)

    d = {}

    class Insert:
        def __str__(self):
            d["new"] = 1
            return "i"

    d.update(a=Insert(), b=2)
    with pytest.raises(RuntimeError, match="^dictionary changed size during iteration$"):
        hooks.json_text(d)

    fresh = {}

    class Swap:
        def __str__(self):
            del fresh["a"]  # the size stays, but a third key comes up
            fresh["c"] = 3
            return "s"

    fresh.update(a=Swap(), b=2)
    with pytest.raises(RuntimeError, match="^dictionary keys changed during iteration$"):
        hooks.json_text(fresh)


def rebuilt_dict():
    """A dict that one of its values empties and refills at the same size,
    its own key last: read on, it would give "a" twice and lose "b"."""
    d = {}

    class Rebuild:
        def __str__(self):
            d.pop("a")
            d.clear()
            d.update(b=2, c=3)
            d["a"] = self
            return "r"

    d.update(a=Rebuild(), b=2, c=3)
    return d


def test_dict_rebuilt_at_the_same_size(vhc, hooks):
    convert = [hooks.json_text, lambda d: vhc.ToolCall("t", d), lambda d: vhc.Snapshot(variables=d),
               lambda d: vhc.ToolCall("t", {"outer": [d]})]
    for run in convert:
        with pytest.raises(RuntimeError, match="^dictionary keys changed during iteration$"):
            run(rebuilt_dict())

    # Only the keys count: a value written meanwhile is read as it then is.
    d = {}

    class Write:
        def __str__(self):
            d["b"] = 3
            return "w"

    d.update(a=Write(), b=2)
    assert hooks.json_text(d) == '{"a":"w","b":3}'


def test_deep_nesting_is_refused(hooks):
    ok = []
    for _ in range(127):
        ok = [ok]
    assert hooks.json_text(ok).count("[") == 128
    deep = ok
    for _ in range(10**5):
        deep = {"k": deep}
    with pytest.raises(ValueError, match="^recursion limit exceeded$"):
        hooks.json_text(deep)
    loop = []
    loop.append(loop)
    with pytest.raises(ValueError, match="^recursion limit exceeded$"):
        hooks.json_text(loop)
    tup = ()
    for _ in range(200):
        tup = (tup,)
    with pytest.raises(ValueError, match="^recursion limit exceeded$"):
        hooks.json_text(tup)


# Every conversion both ways on a thread of 64 KiB of stack: content of the
# full depth (lists and dicts, with Python code run at the bottom of it), and
# refusals of deeper content and documents, far deeper ones included.
SMALL_STACK = textwrap.dedent("""
    import json, threading, traceback
    import vantrel_harness_client as vhc

    def nested(depth, kind, inner=1):
        v = inner
        for _ in range(depth):
            v = [v] if kind is list else {"k": v}
        return v

    class Shown:
        def __str__(self):
            return json.dumps(nested(30, dict))

    def refused(make, size):
        try:
            make()
        except ValueError as e:
            assert str(e).startswith("recursion limit exceeded"), e
        else:
            raise AssertionError(f"nesting of {size} accepted")

    def work():
        agent = vhc.Agent("a", "p")
        for kind in (list, dict):
            content = nested(128, kind)
            for payload in (vhc.ToolCall("t", content), vhc.ToolOutput("c", True, content),
                            vhc.Snapshot(variables={"v": content})):
                e = vhc.Event(agent, "t", payload)
                assert e.event == payload
                assert vhc.Event.from_dict(e.to_dict()) == e
                assert vhc.Event.from_json(e.to_json()) == e
                assert type(payload).from_dict(payload.to_dict()) == payload
            call = vhc.ToolCall("t", content, call_id="c")
            assert vhc.ToolCall("t", call.arguments, call_id="c") == call
            vhc.ToolCall("t", nested(128, kind, Shown()))
            refused(lambda: vhc.ToolCall("t", nested(129, kind)), 129)
            data = call.to_dict()
            data["arguments"] = nested(129, kind)
            refused(lambda: vhc.ToolCall.from_dict(data), 129)
            far = nested(10**5, kind)
            refused(lambda: vhc.ToolCall("t", far), "far")
            refused(lambda: vhc.Event.from_dict(far), "far")
        refused(lambda: vhc.Event.from_json("[" * 10**5), "far")
        print("ok")

    def main():
        try:
            work()
        except BaseException:
            traceback.print_exc()

    threading.stack_size(64 * 1024)
    thread = threading.Thread(target=main)
    thread.start()
    thread.join()
""")


def test_nesting_fits_a_small_thread_stack():
    done = subprocess.run([sys.executable, "-c", SMALL_STACK], capture_output=True, text=True, timeout=120)
    assert (done.returncode, done.stderr, done.stdout) == (0, "", "ok\n")


def test_json_to_python(hooks):
    obj = {"b": [1, -1, 2**64 - 1, 0.5, "x", None, True], "a": {}}
    back = hooks.json_roundtrip(obj)
    assert back == obj and list(back) == ["b", "a"]
    assert type(back["b"][3]) is float and type(back["b"][2]) is int
    assert hooks.json_roundtrip((1, 2)) == [1, 2]


def test_str_of_replaces_what_cannot_be_encoded(hooks):
    assert hooks.str_of(Str("a\udcffb")) == "a\ufffd\ufffd\ufffdb"
    assert hooks.str_of(5) == "5"


def test_str_of_a_failing_object(hooks):
    seen = []
    old = sys.unraisablehook
    sys.unraisablehook = seen.append
    try:
        assert hooks.str_of(Failing()) == "<unprintable Failing object>"
    finally:
        sys.unraisablehook = old
    assert isinstance(seen[0].exc_value, KeyError)


def test_strip_inline_asset_content(hooks):
    asset = {"scope": 1, "content": "c", "kind": 2, "name": 3, "path": 4, "content_sha256": 5, "extra": 6,
             "content_truncated": False}
    nested = {"args": [asset, {"scope": 1, "content": "kept"}]}
    out = hooks.strip_assets(nested)
    assert list(out["args"][0]) == ["scope", "extra", "kind", "name", "path", "content_sha256"]
    assert out["args"][1] == {"scope": 1, "content": "kept"}
    written = {"scope": "s", "kind": "k", "name": "n", "path": "p", "content_sha256": "h",
               "content_media_type": "m", "content": "c", "content_size_bytes": 1, "content_truncated": True}
    assert list(hooks.strip_assets(written)) == ["scope", "kind", "name", "path", "content_sha256"]


@pytest.mark.parametrize("a, b, equal", [
    ({"a": 1, "b": 2}, {"b": 2, "a": 1}, True),
    ([1, 2], [2, 1], False),
    (1, 1.0, False),
    (True, 1, False),
    ("1", 1, False),
    (2**64 - 1, 2**64 - 1, True),
    ({"a": [1, {"b": None}]}, {"a": [1, {"b": None}]}, True),
    ({"a": 1}, {"a": 1, "b": 1}, False),
])
def test_json_equality(hooks, a, b, equal):
    assert hooks.json_equal(a, b) is equal
