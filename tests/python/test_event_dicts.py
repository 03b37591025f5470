"""Event.to_dict() builds its dict straight from the event; it must be the very
dict the JSON value of the event gives once stripped (the testing hook
event_dict_via_value): same keys in the same order, same types (u64, negative
i64 and float kept apart), same omissions, inline asset content left out."""
import importlib.util
import pathlib

import pytest

from test_events import coding_agent, payloads

ROOT = pathlib.Path(__file__).resolve().parents[2]
ASSET = {"scope": "s", "kind": "k", "name": "n", "path": "p", "content_sha256": "h"}
CONTENT = {"content_media_type": "text/plain", "content": "secret", "content_size_bytes": 6,
           "content_truncated": True}


def same(a, b):
    """Equal as values and as forms: types, dict key order, list order."""
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return list(a) == list(b) and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(map(same, a, b))
    return a == b


def bench_corpus():
    spec = importlib.util.spec_from_file_location("events_corpus", ROOT / "bench" / "events_corpus.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return [e for events in module.corpus().values() for e in events]


def crafted(v):
    """Envelopes whose dicts take every turn of the writer: number forms in
    JSON content, asset-shaped objects in content and in maps, assets with
    and without inline content, optional envelope members."""
    numbers = {"u64": 2**64 - 1, "i64": -2**63, "neg": -1, "zero": 0, "f": 0.5, "negzero": -0.0, "big": 1e300,
               "nested": [[{"x": [None, True, False, ""]}], {}, []]}
    shaped = [dict(ASSET, **CONTENT), dict(ASSET), dict(CONTENT, scope="s"), {"content": 1, **ASSET, "extra": 2}]
    # Inline content enters an asset only by decoding.
    assets = [v.CodingAgentCardAsset.from_dict({**ASSET, **CONTENT, "content_truncated": flag}) for flag in (False, True)]
    card = v.CodingAgentCard(
        metadata=v.AgentCardMetadata(schema_version="1", hook_version="1"), workspace_root="/w",
        execution_mode="m", capabilities=v.CodingAgentCardCapabilities(), assets=assets + [v.CodingAgentCardAsset(scope="p", kind="k", name="bare", path="/q",
                                                                     content_sha256="1" * 64)],
        normalized_context=dict(ASSET))
    coder = v.Agent("c", "p", card=v.AgentCard.coding(card))
    plain = v.Agent("a", "p")
    return [
        v.Event(plain, "t", v.ToolCall("t", numbers, call_id="c")),
        v.Event(plain, "t", v.ToolOutput("c", True, shaped)),
        v.Event(plain, "t", v.Snapshot(variables=dict(ASSET, **CONTENT), snapshot_id="s")),
        v.Event(plain, "t", v.Snapshot(variables={"inner": dict(ASSET, **CONTENT)}, snapshot_id="s")),
        v.Event(coder, "t", v.Started(coder, task="x"), provider_call_id="toolu_1",
                execution=v.ExecutionAttribution(agent_name="r", agent_path=["root", "r"])),
        v.Event(coding_agent(v), "t", v.Thought("x")),
    ]


def fuzz_corpus(v):
    return [v.Event.from_json(p.read_text()) for p in sorted((ROOT / "fuzz" / "corpus" / "event_envelope").iterdir())]


def test_direct_dict_is_the_value_dict(vhc, hooks):
    agent = vhc.Agent("agent-1", "local", platform="cli")
    events = ([vhc.Event(agent, "t", payload) for payload, _, _ in payloads(vhc)[:-1]]
              + crafted(vhc) + fuzz_corpus(vhc) + bench_corpus())
    for event in events:
        direct, via_value = event.to_dict(), hooks.event_dict_via_value(event)
        assert same(direct, via_value), event


@pytest.mark.parametrize("where", ["arguments", "variables"])
def test_asset_shaped_content_loses_its_inline_content(vhc, hooks, where):
    agent = vhc.Agent("a", "p")
    holder = (vhc.ToolCall("t", [dict(ASSET, **CONTENT)], call_id="c") if where == "arguments"
              else vhc.Snapshot(variables=dict(ASSET, **CONTENT), snapshot_id="s"))
    d = vhc.Event(agent, "t", holder).to_dict()["event"]["payload"]["data"][where]
    assert (d[0] if where == "arguments" else d) == ASSET
