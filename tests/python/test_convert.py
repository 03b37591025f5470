"""Python objects <-> JSON values, seen through the compact JSON text."""
import decimal
import sys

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
