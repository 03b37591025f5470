"""The argument matcher and converters: call -> exception type and exact text."""
import numpy as np
import pytest


class TypeErrorSub(TypeError):
    pass


class BadIter(list):
    def __init__(self, exc):
        super().__init__()
        self.exc = exc

    def __iter__(self):
        raise self.exc


class Overstated:
    """A sequence whose __len__ claims far more items than it yields."""

    def __len__(self):
        return 2**62

    def __getitem__(self, i):
        if i < 2:
            return "ab"[i]
        raise IndexError(i)


def caused():
    try:
        raise KeyError("k")
    except KeyError as e:
        exc = TypeError("inner")
        exc.__cause__ = e
        return exc


def cases(vhc, h):
    D = vhc.Decision
    S, I = h.Sample, h.SampleItem
    s = S("n", D.ALLOW)
    return [
        # matching
        (lambda: I(), TypeError, "SampleItem.__new__() missing 1 required positional argument: 'label'"),
        (lambda: S(), TypeError, "Sample.__new__() missing 2 required positional arguments: 'name' and 'decision'"),
        (lambda: h.params(), TypeError, "params() missing 3 required positional arguments: 'a', 'b', and 'c'"),
        (lambda: h.params(1, 2, 3), TypeError, "params() missing 2 required keyword arguments: 'd' and 'e'"),
        (lambda: h.params(1, 2, 3, d=1), TypeError, "params() missing 1 required keyword argument: 'e'"),
        (lambda: h.params(1, 2, 3, 4), TypeError, "params() takes 3 positional arguments but 4 were given"),
        (lambda: I("a", "b"), TypeError, "SampleItem.__new__() takes 1 positional arguments but 2 were given"),
        (lambda: I("a", "b", bogus=1), TypeError, "SampleItem.__new__() takes 1 positional arguments but 2 were given"),
        (lambda: h.optional_pair(1, 2, 3), TypeError, "optional_pair() takes from 0 to 2 positional arguments but 3 were given"),
        (lambda: h.optional_pair(1, 2, 3, 4), TypeError, "optional_pair() takes from 0 to 2 positional arguments but 4 were given"),
        (lambda: s.blank(1), TypeError, "Sample.blank() takes no arguments (1 given)"),
        (lambda: I("a", label="b"), TypeError, "SampleItem.__new__() got multiple values for argument 'label'"),
        (lambda: h.params(1, 2, 3, d=1, d2=2, e=3), TypeError, "params() got an unexpected keyword argument 'd2'"),
        (lambda: S(nam="x"), TypeError, "Sample.__new__() got an unexpected keyword argument 'nam'"),
        (lambda: I(**{"\udc80": 1}), TypeError, "SampleItem.__new__() got an unexpected keyword argument '\udc80'"),
        (lambda: s.describe(), TypeError, "Sample.describe() missing 1 required positional argument: 'prefix'"),
        # conversions, wrapped
        (lambda: S(1, D.ALLOW), TypeError, "argument 'name': 'int' object is not an instance of 'str'"),
        (lambda: S("n", None), TypeError, "argument 'decision': 'None' is not an instance of 'Decision'"),
        (lambda: S("n", "allow"), TypeError, "argument 'decision': 'str' object is not an instance of 'Decision'"),
        (lambda: S("n", vhc.Mode.MONITOR), TypeError, "argument 'decision': 'Mode' object is not an instance of 'Decision'"),
        (lambda: S("n", D.ALLOW, flag=1), TypeError, "argument 'flag': 'int' object is not an instance of 'bool'"),
        (lambda: S("n", D.ALLOW, flag=None), TypeError, "argument 'flag': 'None' is not an instance of 'bool'"),
        (lambda: S("n", D.ALLOW, count="1"), TypeError, "argument 'count': 'str' object cannot be interpreted as an integer"),
        (lambda: S("n", D.ALLOW, count=1.0), TypeError, "argument 'count': 'float' object cannot be interpreted as an integer"),
        (lambda: S("n", D.ALLOW, score="x"), TypeError, "argument 'score': must be real number, not str"),
        (lambda: S("n", D.ALLOW, tags="abc"), TypeError, "argument 'tags': a str cannot be taken as a list of items"),
        (lambda: S("n", D.ALLOW, tags={}), TypeError, "argument 'tags': 'dict' object is not an instance of 'Sequence'"),
        (lambda: S("n", D.ALLOW, tags=None), TypeError, "argument 'tags': 'None' is not an instance of 'Sequence'"),
        (lambda: S("n", D.ALLOW, tags=(c for c in "a")), TypeError, "argument 'tags': 'generator' object is not an instance of 'Sequence'"),
        (lambda: S("n", D.ALLOW, tags=("a", 1)), TypeError, "argument 'tags': 'int' object is not an instance of 'str'"),
        (lambda: S("n", D.ALLOW, items=("x",)), TypeError, "argument 'items': 'str' object is not an instance of 'SampleItem'"),
        (lambda: S("n", D.ALLOW, labels={"k": 1}), TypeError, "argument 'labels': 'int' object is not an instance of 'str'"),
        (lambda: S("n", D.ALLOW, labels={1: "v"}), TypeError, "argument 'labels': 'int' object is not an instance of 'str'"),
        (lambda: S("n", D.ALLOW, labels=[]), TypeError, "argument 'labels': 'list' object is not an instance of 'dict'"),
        (lambda: S("n", D.ALLOW, tags=BadIter(caused())), TypeError, "argument 'tags': inner"),
        # conversions, unchanged
        (lambda: S("n", D.ALLOW, count=2**31), OverflowError, "out of range integral type conversion attempted"),
        (lambda: S("n", D.ALLOW, count=-2**31 - 1), OverflowError, "out of range integral type conversion attempted"),
        (lambda: S("n", D.ALLOW, size=-1), OverflowError, "out of range integral type conversion attempted"),
        (lambda: S("n", D.ALLOW, size=2**32), OverflowError, "out of range integral type conversion attempted"),
        (lambda: S("n", D.ALLOW, count=2**64), OverflowError, "Python int too large to convert to C long"),
        (lambda: S("n", D.ALLOW, tags=BadIter(TypeErrorSub("sub"))), TypeErrorSub, "sub"),
        (lambda: S("n", D.ALLOW, tags=BadIter(ValueError("v"))), ValueError, "v"),
        (lambda: S("n", D.ALLOW, data={1: 2}), TypeError, "'int' object is not an instance of 'str'"),
        (lambda: S("\ud800", D.ALLOW), UnicodeEncodeError, None),
        # the client's and the configuration's converters
        (lambda: h.sequence("ab"), TypeError, "argument 'events': a str cannot be taken as a list of items"),
        (lambda: h.sequence({1}), TypeError, "argument 'events': 'set' object is not an instance of 'Sequence'"),
        (lambda: h.env_updates([]), TypeError, "argument 'updates': 'list' object is not an instance of 'dict'"),
        (lambda: h.env_updates({1: "a"}), TypeError, "argument 'updates': 'int' object is not an instance of 'str'"),
        (lambda: h.env_updates({"a": 1}), TypeError, "argument 'updates': 'int' object is not an instance of 'str'"),
    ]


def test_argument_errors(vhc, hooks):
    for call, exc_type, text in cases(vhc, hooks):
        with pytest.raises(BaseException) as info:
            call()
        assert type(info.value) is exc_type, (text, info.value)
        if text is not None:
            assert str(info.value) == text


def raising(exc, *hooks, name="Hooked", **attrs):
    """An object whose `hooks` (special methods) raise exc."""
    def hook(*args):
        raise exc()
    return type(name, (), {**dict.fromkeys(hooks, hook), **attrs})()


def interrupt_cases(vhc, h, exc):
    """Calls where a user's hook raises exc while the module would fall back
    to something else for an ordinary error."""
    S, D = h.Sample, vhc.Decision

    class UnprintableIndexError:
        def __index__(self):
            raise TypeError(raising(exc, "__str__"))

    return [
        lambda: S("n", D.ALLOW, data=raising(exc, "__index__")),  # else: a float, else its str()
        lambda: S("n", D.ALLOW, data=raising(exc, "__float__")),
        lambda: S("n", D.ALLOW, data=[raising(exc, "__bool__", name="bool_", __module__="numpy")]),
        lambda: S("n", D.ALLOW, tags=raising(exc, "__len__", __getitem__=lambda self, i: "ab"[i])),  # else: no size hint
        lambda: S("n", D.ALLOW, count=UnprintableIndexError()),  # else: "<unprintable TypeError object>"
        lambda: D.DENY == raising(exc, "__index__"),  # else: not equal
        lambda: h.str_of(raising(exc, "__str__")),  # else: reported as unraisable
    ]


@pytest.mark.parametrize("exc", [KeyboardInterrupt, SystemExit])
def test_interrupts_pass_every_fallback(vhc, hooks, exc):
    for call in interrupt_cases(vhc, hooks, exc):
        with pytest.raises(BaseException) as info:
            call()
        assert type(info.value) is exc


def test_wrapped_error_keeps_the_cause_not_the_original(vhc, hooks):
    with pytest.raises(TypeError) as info:
        hooks.Sample("n", vhc.Decision.ALLOW, tags=BadIter(caused()))
    assert isinstance(info.value.__cause__, KeyError)
    assert info.value.__context__ is None


def test_accepted_forms(vhc, hooks):
    D = vhc.Decision
    s = hooks.Sample(
        name="n", decision=D.DENY, flag=np.bool_(True), count=np.int64(-5), size=2**32 - 1,
        score=np.float32(0.5), tags=range(0) or ("a", "b"), items=[hooks.SampleItem("i")],
        labels={"k": "v"}, note=None,
    )
    assert (s.flag, s.count, s.size, s.score, s.tags, s.note) == (True, -5, 2**32 - 1, 0.5, ["a", "b"], None)
    assert hooks.Sample("n", D.DENY, flag=np.bool_(False), count=True).flag is False
    assert hooks.Sample("n", D.DENY, tags=["x"]).tags == ["x"]
    # Left out: the defaults of the signature.
    s = hooks.Sample("n", D.DENY)
    assert (s.note, s.flag, s.count, s.tags, s.items, s.labels, s.data) == (None, False, 0, [], [], {}, None)
    # A static method called through an instance behaves as through the class.
    assert s.blank() == hooks.Sample.blank()
    # len() is only a hint: a sequence that overstates it is read to its real end.
    assert hooks.Sample("n", D.DENY, tags=Overstated()).tags == ["a", "b"]
    assert hooks.sequence(Overstated()) == ["a", "b"]
    items = [object(), 1]
    assert hooks.sequence(items) == items
    assert hooks.sequence(tuple(items)) == items
    assert hooks.sequence(range(3)) == [0, 1, 2]
    assert hooks.env_updates({"b": None, "a": "x"}) == {"b": None, "a": "x"}
    assert hooks.optional_pair(token="t") == "t"
