import re

import pytest


@pytest.mark.parametrize("text, shown", [
    ('a"b\\c', r'"a\"b\\c"'),
    ("\0\t\n\r", r'"\0\t\n\r"'),
    ("it's", '"it\'s"'),
    ("\x1b\x7f\xa0", r'"\u{1b}\u{7f}\u{a0}"'),
    ("e\u0301", r'"e\u{301}"'),
    ("\u00e9", '"\u00e9"'),
    ("\U0001F600", '"\U0001F600"'),
    ("\U0001F469\u200d\U0001F4BB", '"\U0001F469\\u{200d}\U0001F4BB"'),
    ("\u2764\ufe0f", '"\u2764\\u{fe0f}"'),
    ("\u00ad\u200b\u2028\ufeff\ue000", r'"\u{ad}\u{200b}\u{2028}\u{feff}\u{e000}"'),
    ("\U000e0001\U0010ffff", r'"\u{e0001}\u{10ffff}"'),
    ("\u0378", r'"\u{378}"'),        # unassigned
    ("a b\u3000", r'"a b\u{3000}"'),  # only U+0020 among the spaces is printable
])
def test_quoted_form(hooks, text, shown):
    assert hooks.quoted(text) == shown


def test_truncation_counts_grapheme_clusters(hooks):
    fifty = "x" * 50
    assert hooks.truncate(fifty, 50) == f'"{fifty}"'
    assert hooks.truncate(fifty + "y", 50) == f'"{fifty}..."'
    marks = "e\u0301" * 50
    assert hooks.truncate(marks, 50) == '"' + "e\\u{301}" * 50 + '"'
    assert hooks.truncate(marks + "e\u0301", 50) == '"' + "e\\u{301}" * 50 + '..."'
    assert hooks.truncate("", 50) == '""'
    flags = "\U0001F1EB\U0001F1F7" * 3
    assert hooks.truncate(flags, 2) == '"' + "\U0001F1EB\U0001F1F7" * 2 + '..."'
    family = "\U0001F468\u200d\U0001F469\u200d\U0001F467"
    assert hooks.truncate(family + "a", 1) == '"\U0001F468\\u{200d}\U0001F469\\u{200d}\U0001F467..."'
    # GB9c: a Devanagari conjunct (KA, VIRAMA, SSA) is one cluster.
    assert hooks.truncate("\u0915\u094d\u0937x", 1) == '"\u0915\\u{94d}\u0937..."'
    assert hooks.truncate("\u1100\u1161\u11a8x", 1) == '"\u1100\u1161\u11a8..."'
    assert hooks.truncate("\r\nx", 1) == r'"\r\n..."'


@pytest.mark.parametrize("x, shown", [
    (0.125, "0.12"), (0.375, "0.38"), (2.675, "2.67"), (-0.001, "-0.00"), (-0.0, "-0.00"),
    (1e20, "100000000000000000000.00"), (float("nan"), "NaN"), (-float("nan"), "NaN"),
    (float("inf"), "inf"), (-float("inf"), "-inf"),
])
def test_two_decimals(hooks, x, shown):
    assert hooks.two_decimals(x) == shown


def test_optional_and_list_forms(hooks):
    assert hooks.optional_form(None) == "None"
    assert hooks.optional_form('x"') == 'Some("x\\"")'
    assert hooks.list_form([]) == "[]"
    assert hooks.list_form(["a", "b\n"]) == '["a", "b\\n"]'


def test_value_class_repr(vhc, hooks):
    s = hooks.Sample("h\u00e9llo world", vhc.Decision.DENY, note="n", flag=True, score=0.375, tags=["t"],
                     items=[hooks.SampleItem("i")])
    expected = ('Sample(name="h\u00e9llo...", decision=Decision.DENY, note=Some("n"), flag=true, '
                'score=0.38, tags=["t"], items=1)')
    assert repr(s) == str(s) == expected


def test_generated_ids(hooks):
    pattern = re.compile(r"call-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")
    ids = {hooks.generate_id("call-") for _ in range(64)}
    assert len(ids) == 64
    for i in ids:
        assert pattern.fullmatch(i) and len(i) == 41 and i[19] == "4" and i[24] in "89ab"
    assert len(hooks.generate_id("evt-")) == 40
