import math

import pytest


class EqualsAll:
    def __eq__(self, other):
        return True


class RaisesOnEq:
    def __eq__(self, other):
        raise KeyError("eq")


def test_field_by_field(vhc, hooks):
    S, D = hooks.Sample, vhc.Decision
    base = dict(name="n", decision=D.DENY, tags=["a"], labels={"x": "1", "y": "2"}, data={"a": 1, "b": [1, 2]})
    a = S(**base)
    assert a == S(**base) and not (a != S(**base))
    # Map and JSON object member order play no part; list order does.
    assert a == S(**{**base, "labels": {"y": "2", "x": "1"}, "data": {"b": [1, 2], "a": 1}})
    for change in ({"name": "n\u0301"}, {"decision": D.ALLOW}, {"tags": []}, {"note": ""},
                   {"flag": True}, {"count": 1}, {"score": -0.5}, {"data": {"a": 1.0, "b": [1, 2]}},
                   {"data": {"a": 1, "b": [2, 1]}}, {"items": [hooks.SampleItem("i")]}):
        other = S(**{**base, **change})
        assert a != other and not (a == other), change
    assert S("n", D.DENY, score=0.0) == S("n", D.DENY, score=-0.0)


def test_nan_is_unequal_to_itself(vhc, hooks):
    x = hooks.Sample("n", vhc.Decision.DENY, score=math.nan)
    assert x != x and not (x == x)
    assert x in [x]


def test_other_classes_and_ordering(vhc, hooks):
    s = hooks.Sample("a", vhc.Decision.DENY)
    i = hooks.SampleItem("a")
    assert s != 5 and not (s == 5) and s != "a"
    assert s.__eq__("a") is NotImplemented
    assert s.__ne__("a") is True
    assert (i == hooks.SampleItem("a")) and i != s
    assert not (s != EqualsAll())
    with pytest.raises(KeyError):
        s != RaisesOnEq()  # noqa: B015
    for op in ("__lt__", "__le__", "__gt__", "__ge__"):
        assert getattr(s, op)(s) is NotImplemented
    with pytest.raises(TypeError):
        s < s  # noqa: B015


def test_unhashable_and_identity_classes(hooks, vhc):
    s = hooks.Sample("a", vhc.Decision.DENY)
    assert hooks.Sample.__hash__ is None
    for bad in (lambda: hash(s), lambda: {s}, lambda: {s: 1}):
        with pytest.raises(TypeError):
            bad()


def test_getters_return_copies(vhc, hooks):
    s = hooks.Sample("a", vhc.Decision.DENY, tags=["t"], items=[hooks.SampleItem("i")], labels={"k": "v"},
                     data={"x": [1]})
    assert s.tags is not s.tags and s.tags == s.tags
    s.tags.append("more")
    s.labels["new"] = "x"
    s.data["x"].append(2)
    assert (s.tags, s.labels, s.data) == (["t"], {"k": "v"}, {"x": [1]})
    assert s.items[0] is not s.items[0] and s.items[0] == s.items[0]


def test_dict_round_trip(vhc, hooks):
    s = hooks.Sample("a", vhc.Decision.ESCALATE, note="n", tags=["t"], items=[hooks.SampleItem("i")],
                     data={"x": [1, None]})
    d = s.to_dict()
    assert d["decision"] == "Escalate" and d["items"] == [{"label": "i"}]
    assert hooks.Sample.from_dict(d) == s
    with pytest.raises(ValueError, match="^missing field `decision`$"):
        hooks.Sample.from_dict({"name": "a"})
    with pytest.raises(ValueError, match="^unknown variant `deny`, expected one of `Allow`, `Deny`, `Escalate`$"):
        hooks.Sample.from_dict({"name": "a", "decision": "deny"})
    with pytest.raises(TypeError, match="^'int' object is not an instance of 'str'$"):
        hooks.Sample.from_dict({1: 2})
    # The positional form, through a tuple.
    assert hooks.SampleItem.from_dict(("x",)) == hooks.SampleItem("x")
