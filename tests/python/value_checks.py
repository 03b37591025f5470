"""Checks that every value class must pass, shared by the class tests."""
import operator

import pytest


def check_value_class(obj, shown, as_dict):
    """repr/str text, to_dict (keys in order), from_dict round trip,
    unhashable, unordered."""
    cls = type(obj)
    assert repr(obj) == shown and str(obj) == shown
    d = obj.to_dict()
    assert d == as_dict and list(d) == list(as_dict), shown
    back = cls.from_dict(d)
    assert back == obj and not (back != obj), shown
    with pytest.raises(TypeError):
        hash(obj)
    assert cls.__hash__ is None
    for compare in (operator.lt, operator.le, operator.gt, operator.ge):
        with pytest.raises(TypeError):
            compare(obj, obj)


def check_pairwise_distinct(objs):
    """Each object equals itself and none of the others, within and across classes."""
    for i, a in enumerate(objs):
        for j, b in enumerate(objs):
            assert (a == b) == (i == j)


def check_refusals(cases):
    """Each (call, exception type, text or None) raises exactly that type,
    with that text when one is given."""
    for call, exc, text in cases:
        with pytest.raises(exc) as info:
            call()
        if text is not None:
            assert str(info.value) == text
        assert type(info.value) is exc
