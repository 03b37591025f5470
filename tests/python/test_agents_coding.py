"""Coding agent cards: constructors, defaults, reprs, the fields that only
readers fill (inline asset content, MCP servers) and their dict forms."""
import pytest

from value_checks import check_value_class

CONTENT_KEYS = {"content_media_type", "content", "content_size_bytes", "content_truncated"}
ASSET = {"scope": "project", "kind": "instructions", "name": "notes.md", "path": "/repo/notes.md",
         "content_sha256": "h1"}
SNAPSHOT = {"scope": "user", "path": "/u/settings.json", "content_sha256": "h2", "allow_permissions": ["read"],
            "deny_permissions": [], "hook_commands": []}
EMPTY_CAPABILITIES = {"tools": [], "hook_commands": [], "slash_commands": [], "named_agents": [], "skills": []}


def minimal(v, **kw):
    kw.setdefault("capabilities", v.CodingAgentCardCapabilities())
    return v.CodingAgentCard(metadata=v.AgentCardMetadata(schema_version="1", hook_version="2"),
                             workspace_root="/repo", execution_mode="interactive", **kw)


def asset_with_content(v):
    return v.CodingAgentCardAsset.from_dict({**ASSET, "content": "# notes", "content_media_type": "text/markdown",
                                             "content_size_bytes": 7, "content_truncated": True})


def samples(v):
    caps = v.CodingAgentCardCapabilities(tools=[v.Tool("t", "d", [])], hook_commands=["h"], skills=["b", "a", "b"])
    return [
        (v.AgentCardMetadata(schema_version="1", hook_version="2"),
         'AgentCardMetadata(schema_version="1", hook_version="2")', {"schema_version": "1", "hook_version": "2"}),
        (v.CodingAgentCardCapabilities(), "CodingAgentCardCapabilities(tools=0, hook_commands=0, slash_commands=0, "
         "named_agents=0, skills=0)", EMPTY_CAPABILITIES),
        (caps, "CodingAgentCardCapabilities(tools=1, hook_commands=1, slash_commands=0, named_agents=0, skills=3)",
         {**EMPTY_CAPABILITIES, "tools": [{"name": "t", "description": "d", "parameters": []}],
          "hook_commands": ["h"], "skills": ["b", "a", "b"]}),
        (v.CodingAgentCardAsset(**ASSET), 'CodingAgentCardAsset(scope="project", kind="instructions", '
         'name="notes.md")', ASSET),
        (v.CodingAgentCardSettingsSnapshot(scope="user", path="/u/settings.json", content_sha256="h2",
                                           allow_permissions=("read",)),
         'CodingAgentCardSettingsSnapshot(scope="user", path="/u/settings.json")', SNAPSHOT),
        (minimal(v), 'CodingAgentCard(model=None, workspace_root="/repo", execution_mode="interactive", tools=0, '
         'assets=0, settings=0)',
         {"metadata": {"schema_version": "1", "hook_version": "2"}, "workspace_root": "/repo",
          "execution_mode": "interactive", "capabilities": EMPTY_CAPABILITIES, "assets": [], "settings": []}),
        (minimal(v, model="m1", system_instruction="be brief", normalized_context={"b": "2", "a": "1"}),
         'CodingAgentCard(model=Some("m1"), workspace_root="/repo", execution_mode="interactive", tools=0, '
         'assets=0, settings=0)',
         {"metadata": {"schema_version": "1", "hook_version": "2"}, "model": "m1", "workspace_root": "/repo",
          "execution_mode": "interactive", "system_instruction": "be brief", "capabilities": EMPTY_CAPABILITIES,
          "assets": [], "settings": [], "normalized_context": {"a": "1", "b": "2"}}),
    ]


def test_repr_dict_and_round_trip(vhc):
    for obj, shown, as_dict in samples(vhc):
        check_value_class(obj, shown, as_dict)


def test_defaults_and_context(vhc):
    card = minimal(vhc)
    assert (card.model, card.system_instruction, card.assets, card.settings, card.normalized_context) == \
        (None, "", [], [], {})
    ctx = {"b": "2", "a": "1"}
    card = minimal(vhc, normalized_context=ctx)
    assert card.normalized_context == ctx and list(card.to_dict()["normalized_context"]) == ["a", "b"]
    got = card.normalized_context
    got["c"] = "3"
    assert card.normalized_context == ctx
    caps = vhc.CodingAgentCardCapabilities(tools=[vhc.Tool("t", "d", [])] * 2, skills=["b", "a", "b"])
    assert caps.skills == ["b", "a", "b"]
    shown = minimal(vhc, capabilities=caps)
    assert "tools=2" in repr(shown) and shown.capabilities == caps and shown.capabilities is not shown.capabilities
    assert shown.metadata == vhc.AgentCardMetadata(schema_version="1", hook_version="2")


def test_argument_refusals(vhc):
    meta = vhc.AgentCardMetadata(schema_version="1", hook_version="2")
    caps = vhc.CodingAgentCardCapabilities()
    base = dict(metadata=meta, workspace_root="/r", execution_mode="i", capabilities=caps)
    cases = [
        (lambda: minimal(vhc, normalized_context={"k": 1}), "argument 'normalized_context'"),
        (lambda: minimal(vhc, normalized_context={1: "v"}), "argument 'normalized_context'"),
        (lambda: minimal(vhc, normalized_context=[("k", "v")]), "argument 'normalized_context'"),
        (lambda: vhc.CodingAgentCard(**{**base, "metadata": {"schema_version": "1", "hook_version": "2"}}),
         "argument 'metadata': 'dict' object is not an instance of 'AgentCardMetadata'"),
        (lambda: vhc.CodingAgentCard(**{**base, "capabilities": None}), "argument 'capabilities'"),
        (lambda: minimal(vhc, assets=[meta]),
         "argument 'assets': 'AgentCardMetadata' object is not an instance of 'CodingAgentCardAsset'"),
        (lambda: minimal(vhc, settings=[caps]), "argument 'settings'"),
        (lambda: vhc.CodingAgentCardCapabilities(skills="abc"), "argument 'skills'"),
        (lambda: vhc.CodingAgentCardCapabilities(tools=[1]), "argument 'tools'"),
        (lambda: vhc.CodingAgentCardSettingsSnapshot(scope="s", path="p", content_sha256="h", hook_commands=[None]),
         "argument 'hook_commands'"),
        (lambda: vhc.CodingAgentCardAsset(scope="s", kind="k", name="n", path="p"), None),
        (lambda: vhc.AgentCardMetadata("1", "2"), None),
        (lambda: vhc.CodingAgentCard(metadata=meta, workspace_root="/r", execution_mode="i"), None),
        (lambda: vhc.AgentCard.coding(vhc.ReActAgentCard()), "argument 'card'"),
    ]
    for call, text in cases:
        with pytest.raises(TypeError) as e:
            call()
        if text:
            assert str(e.value).startswith(text), str(e.value)


def test_from_dict_uses_the_readers_rules(vhc):
    with pytest.raises(ValueError, match="^missing field `tools`$"):
        vhc.CodingAgentCardCapabilities.from_dict({})
    with pytest.raises(ValueError, match="^missing field `allow_permissions`$"):
        vhc.CodingAgentCardSettingsSnapshot.from_dict({"scope": "s", "path": "p", "content_sha256": "h"})
    with pytest.raises(ValueError, match="^missing field `workspace_root`$"):
        vhc.CodingAgentCard.from_dict({"metadata": ["1", "2"]})
    with pytest.raises(ValueError, match="^invalid value: integer `-1`, expected u64$"):
        vhc.CodingAgentCardAsset.from_dict({**ASSET, "content_size_bytes": -1})
    with pytest.raises(ValueError, match="^invalid type: sequence, expected a map$"):
        vhc.CodingAgentCardSettingsSnapshot.from_dict({**SNAPSHOT, "mcp_servers": []})


def test_inline_content_is_kept_but_never_shown(vhc):
    a = asset_with_content(vhc)
    plain = vhc.CodingAgentCardAsset(**ASSET)
    assert a != plain and a.to_dict() == ASSET == plain.to_dict()
    assert not hasattr(a, "content")
    card = minimal(vhc, assets=[a])
    assert card.assets[0] == a and card.assets[0] != plain
    assert card != minimal(vhc, assets=[plain])
    agent = vhc.Agent("a", "p", card=vhc.AgentCard.coding(card))
    assert agent.card.coding_card == card
    assert repr(agent.card) == "AgentCard.coding(CodingAgentCard(model=None, tools=0, assets=1))"
    for d in (card.to_dict(), vhc.AgentCard.coding(card).to_dict(), agent.to_dict()):
        assert "content" not in str(d).replace("content_sha256", ""), d
    # The dict form drops the content, so it does not read back equal.
    assert vhc.CodingAgentCard.from_dict(card.to_dict()) == minimal(vhc, assets=[plain])


def test_mcp_servers_travel_only_through_dicts(vhc):
    snap = vhc.CodingAgentCardSettingsSnapshot.from_dict(
        {**SNAPSHOT, "mcp_servers": {"zeta": {"type": "websocket", "url": "u", "timeout": None},
                                     "alpha": ["stdio", "npx", ["-y"]]}})
    assert snap.to_dict()["mcp_servers"] == {
        "alpha": {"type": "stdio", "command": "npx", "args": ["-y"], "env": {}},
        "zeta": {"type": "ws", "url": "u", "headers": {}},
    }
    assert list(snap.to_dict()["mcp_servers"]) == ["alpha", "zeta"]
    built = vhc.CodingAgentCardSettingsSnapshot(scope="user", path="/u/settings.json", content_sha256="h2",
                                                allow_permissions=["read"])
    assert "mcp_servers" not in built.to_dict() and snap != built
    card = minimal(vhc, settings=[snap])
    assert card.settings[0] == snap
    assert "mcp_servers" in vhc.Agent("a", "p", card=vhc.AgentCard.coding(card)).to_dict()["card"][
        "CodingAgentCard"]["settings"][0]
    with pytest.raises(ValueError, match="^unknown variant `HTTP`, expected one of `stdio`, `http`, "
                                         "`streamable-http`, `sse`, `websocket`, `ws`$"):
        vhc.CodingAgentCardSettingsSnapshot.from_dict({**SNAPSHOT, "mcp_servers": {"s": {"type": "HTTP"}}})
