"""Tools, ReAct cards, agent cards and agents: constructors, defaults,
refusals, reprs, dict forms, getters that copy, sub-agent order."""
import pytest

from value_checks import check_value_class


def samples(v):
    """One object per case, with its repr and its to_dict()."""
    p = v.Parameter("q", "query", "string")
    full_tool = v.Tool("t", "d", [p], id="t1", parameters_json_schema='{"type": "object"}', response="r",
                       response_json_schema="{}", source=v.SourceCode("py", "pass"))
    return [
        (p, 'Parameter(name="q", type="string")', {"name": "q", "description": "query", "type": "string"}),
        (v.SourceCode("py", "x"), 'SourceCode(language="py")', {"language": "py", "code": "x"}),
        (v.Tool("t", "d", []), 'Tool(name="t", parameters=0)', {"name": "t", "description": "d", "parameters": []}),
        (full_tool, 'Tool(name="t", parameters=1)',
         {"id": "t1", "name": "t", "description": "d",
          "parameters": [{"name": "q", "description": "query", "type": "string"}],
          "parameters_json_schema": '{"type": "object"}', "response": "r", "response_json_schema": "{}",
          "source": {"language": "py", "code": "pass"}}),
        (v.ReActSubAgentDescriptor(name="a", parent_path=("x", "y")),
         'ReActSubAgentDescriptor(name="a", parent_path=["x", "y"], collaboration_mode="")',
         {"name": "a", "parent_path": ["x", "y"]}),
        (v.ReActSubAgentDescriptor(name="r", description="d", model="m", collaboration_mode="c",
                                   owned_tool_names=["b", "a", "b"]),
         'ReActSubAgentDescriptor(name="r", parent_path=[], collaboration_mode="c")',
         {"name": "r", "description": "d", "model": "m", "collaboration_mode": "c", "owned_tool_names": ["b", "a", "b"]}),
        (v.ReActAgentCard(), "ReActAgentCard(model=None, tools=0, sub_agents=0)", {}),
        (v.ReActAgentCard(model="m", system_instruction="s", tools=[full_tool, full_tool],
                          sub_agents=[v.ReActSubAgentDescriptor(name="n")]),
         'ReActAgentCard(model=Some("m"), tools=2, sub_agents=1)',
         {"model": "m", "system_instruction": "s", "tools": [full_tool.to_dict(), full_tool.to_dict()],
          "sub_agents": [{"name": "n"}]}),
        (v.AgentCard.react(v.ReActAgentCard(model="m", tools=[full_tool])),
         'AgentCard.react(ReActAgentCard(model=Some("m"), tools=1))',
         {"ReActAgentCard": {"model": "m", "tools": [full_tool.to_dict()]}}),
        (v.Agent("a", "p"), 'Agent(id="a", provider="p")',
         {"id": "a", "provider": "p", "platform": "", "card": {"ReActAgentCard": {}}}),
        (v.Agent("agent-1", "local", platform="cli"), 'Agent(id="agent-1", provider="local")',
         {"id": "agent-1", "provider": "local", "platform": "cli", "card": {"ReActAgentCard": {}}}),
    ]


def test_repr_dict_and_round_trip(vhc):
    for obj, shown, as_dict in samples(vhc):
        check_value_class(obj, shown, as_dict)


def test_defaults(vhc):
    t = vhc.Tool("t", "d", ())
    assert (t.parameters, t.id, t.source, t.response) == ([], None, None, None)
    assert vhc.Tool("t", "d", [], source=None) == vhc.Tool("t", "d", [])
    assert vhc.Tool("t", "d", [], id="x") != vhc.Tool("t", "d", [])
    d = vhc.ReActSubAgentDescriptor(name="n")
    assert (d.parent_path, d.description, d.model, d.collaboration_mode, d.owned_tool_names) == ([], "", None, "", [])
    c = vhc.ReActAgentCard(system_instruction=None)
    assert (c.model, c.system_instruction, c.tools, c.sub_agents) == (None, "", [], [])
    a = vhc.Agent("a", "p")
    assert a.platform == "" and a.card.variant == "ReActAgentCard" and a.card.react_card == vhc.ReActAgentCard()
    assert a.card.coding_card is None
    assert vhc.Agent("a", "p", platform=None) == a == vhc.Agent("a", "p", card=None)
    assert repr(a.card) == "AgentCard.react(ReActAgentCard(model=None, tools=0))"


def test_getters_copy(vhc):
    p = vhc.Parameter("n", "d", "string")
    t = vhc.Tool("t", "d", [p])
    assert t.parameters[0] == p and t.parameters[0] is not p
    got = t.parameters
    got.append(1)
    assert len(t.parameters) == 1
    card = vhc.ReActAgentCard(tools=[t, t])
    assert card.tools is not card.tools and card.tools == card.tools == [t, t]
    a = vhc.Agent("a", "p", card=vhc.AgentCard.react(card))
    assert a.card is not a.card and a.card == a.card
    d = vhc.ReActSubAgentDescriptor(name="n", parent_path=["x"])
    d.parent_path.append("y")
    assert d.parent_path == ["x"]


def test_immutable(vhc):
    t = vhc.Tool("t", "d", [])
    for action in (lambda: setattr(t, "name", "x"), lambda: delattr(t, "name"), lambda: setattr(t, "extra", 1)):
        with pytest.raises(AttributeError):
            action()
    assert t.name == "t"


def test_argument_refusals(vhc):
    p = vhc.Parameter("a", "b", "c")
    cases = [
        (lambda: vhc.Tool("t", "d", "abc"), "argument 'parameters'"),
        (lambda: vhc.Tool("t", "d", [p, 1]),
         "argument 'parameters': 'int' object is not an instance of 'Parameter'"),
        (lambda: vhc.Tool("t", "d", (x for x in [p])), "argument 'parameters'"),
        (lambda: vhc.Tool("t", "d", None), "argument 'parameters'"),
        (lambda: vhc.Tool("t", 1, []), "argument 'description'"),
        (lambda: vhc.Tool("t", "d", [], source={"language": "py", "code": ""}), "argument 'source'"),
        (lambda: vhc.Tool("t", "d", [], "id"), None),
        (lambda: vhc.Parameter("a", "b"), None),
        (lambda: vhc.ReActSubAgentDescriptor("n"), None),
        (lambda: vhc.ReActSubAgentDescriptor(), None),
        (lambda: vhc.ReActSubAgentDescriptor(name="n", parent_path="x"), "argument 'parent_path'"),
        (lambda: vhc.ReActSubAgentDescriptor(name="n", owned_tool_names=[1]), "argument 'owned_tool_names'"),
        (lambda: vhc.ReActAgentCard(tools=[p]), "argument 'tools': 'Parameter' object is not an instance of 'Tool'"),
        (lambda: vhc.ReActAgentCard(sub_agents=[p]),
         "argument 'sub_agents': 'Parameter' object is not an instance of 'ReActSubAgentDescriptor'"),
        (lambda: vhc.ReActAgentCard(unknown=1), None),
        (lambda: vhc.Agent("a", "p", card=vhc.ReActAgentCard()),
         "argument 'card': 'ReActAgentCard' object is not an instance of 'AgentCard'"),
        (lambda: vhc.Agent("a", "p", "cli"), None),
        (lambda: vhc.Agent("a"), None),
        (lambda: vhc.AgentCard(), None),
        (lambda: vhc.AgentCard.react(vhc.Agent("a", "p")), "argument 'card'"),
        (lambda: vhc.AgentCard.react(), None),
    ]
    for call, text in cases:
        with pytest.raises(TypeError) as e:
            call()
        if text:
            assert str(e.value).startswith(text), str(e.value)


def names(card):
    return [(s.parent_path, s.name) for s in card.sub_agents]


def test_constructor_orders_sub_agents_without_duplicates(vhc):
    D = vhc.ReActSubAgentDescriptor
    card = vhc.ReActAgentCard(sub_agents=[D(name="b"), D(name="a")])
    assert names(card) == [([], "a"), ([], "b")]
    card = vhc.ReActAgentCard(sub_agents=[D(name="z", parent_path=["a"]), D(name="a", parent_path=["b"]), D(name="q")])
    assert names(card) == [([], "q"), (["a"], "z"), (["b"], "a")]
    assert repr(vhc.ReActAgentCard(sub_agents=[D(name="a"), D(name="a")])) == \
        "ReActAgentCard(model=None, tools=0, sub_agents=1)"

    owner = D(name="n", owned_tool_names=["b", "a", "b"])
    card = vhc.ReActAgentCard(sub_agents=[owner, D(name="n", owned_tool_names=["a", "b"])])
    assert owner.owned_tool_names == ["b", "a", "b"]
    assert [s.owned_tool_names for s in card.sub_agents] == [["a", "b"]]

    t = vhc.Tool("t", "d", [])
    assert len(vhc.ReActAgentCard(tools=[t, t]).tools) == 2


def test_from_dict_keeps_the_order_it_reads(vhc):
    D = vhc.ReActSubAgentDescriptor
    read = vhc.ReActAgentCard.from_dict({"sub_agents": [{"name": "b"}, {"name": "a"}, {"name": "a"}]})
    assert [s.name for s in read.sub_agents] == ["b", "a", "a"]
    assert read != vhc.ReActAgentCard(sub_agents=[D(name="b"), D(name="a")])
    # Wrapping the card copies it as it is.
    wrapped = vhc.AgentCard.react(read)
    assert [s.name for s in wrapped.react_card.sub_agents] == ["b", "a", "a"]
    assert vhc.AgentCard.from_dict({"ReActAgentCard": read.to_dict()}) == wrapped


def test_from_dict_forms_and_errors(vhc):
    assert vhc.Parameter.from_dict(["n", "d", "t"]) == vhc.Parameter("n", "d", "t")
    assert vhc.Tool.from_dict(["t1", "n", "d"]) == vhc.Tool("n", "d", [], id="t1")
    assert vhc.Agent.from_dict(["a", "p", "c", {"ReActAgentCard": {}}]) == vhc.Agent("a", "p", platform="c")
    value_errors = [
        (vhc.Parameter, "x", 'invalid type: string "x", expected struct Parameter'),
        (vhc.Parameter, {"name": "p", "description": "q", "param_type": "s"}, "missing field `type`"),
        (vhc.Tool, {"name": "n", "description": "d", "parameters": None}, "invalid type: null, expected a sequence"),
        (vhc.Tool, [], "invalid length 1, expected struct Tool with 8 elements"),
        (vhc.SourceCode, {"language": "py"}, "missing field `code`"),
        (vhc.ReActSubAgentDescriptor, {"description": "d"}, "missing field `name`"),
        (vhc.ReActAgentCard, [None, "", [], [], 0], "invalid length 5, expected fewer elements in array"),
        (vhc.Agent, {"id": "a", "provider": "p", "platform": "c"}, "missing field `card`"),
        (vhc.AgentCard, "ReActAgentCard", "invalid type: unit variant, expected newtype variant"),
        (vhc.AgentCard, {"reactagentcard": {}},
         "unknown variant `reactagentcard`, expected `ReActAgentCard` or `CodingAgentCard`"),
        (vhc.AgentCard, {"ReActAgentCard": {}, "CodingAgentCard": {}},
         "invalid value: map, expected map with a single key"),
        (vhc.AgentCard, {"ReActAgentCard": None}, "invalid type: null, expected struct ReActAgentCard"),
    ]
    for cls, data, text in value_errors:
        with pytest.raises(ValueError) as e:
            cls.from_dict(data)
        assert str(e.value) == text, (cls, data)
    with pytest.raises(TypeError, match="'int' object is not an instance of 'str'"):
        vhc.Tool.from_dict({1: "x"})


def test_signatures_and_docs(vhc):
    assert vhc.Tool.__text_signature__ == ("(name, description, parameters, *, id=None, parameters_json_schema=None, "
                                           "response=None, response_json_schema=None, source=None)")
    assert vhc.Agent.__text_signature__ == "(id, provider, *, platform=None, card=None)"
    assert vhc.Agent.__doc__ == "Agent represents a unique AI agent in the environment."
    assert vhc.AgentCard.__text_signature__ is None
    assert vhc.AgentCard.__doc__ == "Agent card enum wrapping the card variant attached to an Agent."
    assert vhc.AgentCard.react.__text_signature__ == "(card)"
    assert vhc.AgentCard.variant.__doc__ == 'Returns the variant name: "ReActAgentCard" or "CodingAgentCard".'
    assert vhc.Tool.name.__doc__ is None
    assert vhc.Tool.__module__ == "builtins"
