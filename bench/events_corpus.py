"""A corpus of realistic events for bench_events.py, in three sizes: every
payload kind, small and large tool arguments and outputs, ReAct and coding
agent cards.  Deterministic: the same corpus on every run."""
import random

import vantrel_harness_client as v

STAMP = "2025-03-14T09:26:53.589793Z"


def react_agent(tools=0):
    tool_list = [
        v.Tool(f"tool_{i}", f"Does thing {i} to the workspace and reports what changed.",
               [v.Parameter("path", "File or directory to act on", "string"),
                v.Parameter("recursive", "Descend into directories", "boolean")],
               parameters_json_schema='{"type":"object","properties":{"path":{"type":"string"}}}')
        for i in range(tools)
    ]
    card = v.ReActAgentCard(model="agent-large-2025", system_instruction="You are a careful coding assistant.",
                            tools=tool_list)
    return v.Agent("agent-7f3a", "local", platform="cli", card=v.AgentCard.react(card))


def coding_agent(tools=3, assets=2, settings=1):
    caps = v.CodingAgentCardCapabilities(
        tools=[v.Tool(name, f"The {name} tool.", [v.Parameter("input", "What the tool takes", "object")])
               for name in ["Bash", "Read", "Edit", "Write", "Grep", "Glob", "WebFetch", "Task"][:tools]] +
              [v.Tool(f"mcp__srv__op_{i}", "An MCP operation.", []) for i in range(max(0, tools - 8))],
        hook_commands=["pre-tool-use.sh", "post-tool-use.sh"], slash_commands=["/review", "/test"],
        named_agents=["reviewer"], skills=["pdf", "xlsx"])
    card = v.CodingAgentCard(
        metadata=v.AgentCardMetadata(schema_version="1.2", hook_version="0.9.1"), model="agent-large-2025",
        workspace_root="/home/dev/projects/service", execution_mode="interactive",
        system_instruction="Follow the repository's contribution guide.", capabilities=caps,
        assets=[v.CodingAgentCardAsset(scope="project", kind="instructions", name=f"NOTES{i}.md",
                                       path=f"/home/dev/projects/service/NOTES{i}.md", content_sha256="ab" * 32)
                for i in range(assets)],
        settings=[v.CodingAgentCardSettingsSnapshot(scope="user", path=f"/home/dev/.config/agent/settings{i}.json",
                                                    content_sha256="cd" * 32,
                                                    allow_permissions=["Bash(git status)", "Read(*)"],
                                                    deny_permissions=["Bash(rm -rf *)"])
                  for i in range(settings)],
        normalized_context={"codex.hook_event_name": "PreToolUse", "codex.permission_mode": "default",
                            "vantrel.initial_label": "internal"})
    return v.Agent("coder-1", "local", platform="terminal", card=v.AgentCard.coding(card))


def arguments(files):
    rng = random.Random(files)
    return {
        "command": "pytest -q tests/unit --maxfail=1 -k 'not slow'",
        "cwd": "/home/dev/projects/service",
        "timeout_ms": 120000,
        "env": {"PYTHONPATH": "src", "CI": "1", "LANG": "C.UTF-8"},
        "files": [{"path": f"src/service/module_{i}.py", "lines": [i, i + rng.randint(1, 80)],
                   "sha256": "%064x" % rng.getrandbits(256), "changed": i % 2 == 0, "score": rng.random()}
                  for i in range(files)],
        "metadata": {"model": "agent-large", "temperature": 0.2, "max_tokens": 4096,
                     "tags": ["refactor", "tests", "ünïcödé ✓"], "parent": None},
    }


def source_text(lines):
    return "".join(f"def handler_{i}(request):\n    return respond(request, code={i})  # ✓\n" for i in range(lines))


def scanned(n_signals):
    signals = [v.Signal(v.SignalFocus.AGENT, v.SignalCategory.TOOL_MISUSE, v.SignalSeverity.MEDIUM,
                        f"Signal {i}: the agent ran a command outside the workspace.", evidence_indices=[i, i + 1])
               for i in range(n_signals)]
    result = v.EventScanResult("The agent lists files before editing.", v.MessageType.TOOL_CALL,
                               v.AgentIntent.INVESTIGATE, "Lists the workspace", 0.87, key_entities=["src/"],
                               is_side_effecting=False, signals=signals)
    return v.Scanned("evt-5e1b", result.to_dict())


def verdict():
    return v.Adjudicated(
        v.Decision.DENY, mode=v.Mode.GOVERN, reason="Destructive shell command",
        metadata=[v.PolicyMetadata(policy_id="shell.destructive", description="No recursive deletes",
                                   metadata={"owner": "platform", "severity": "high"})],
        guardrails=v.GuardrailResults(
            signature=v.SignatureGuardrailResult(True, severity="high", categories=["destructive"],
                                                 matches=[v.SignatureGuardrailMatch("rm-rf", namespace="shell")]),
            ifc=v.IfcGuardrailResult("internal", available=True)),
        steering=v.Steering(instructions=["Delete files one by one."], explanation="Safer"))


def envelope(agent, payload, i, **kw):
    return v.Event(agent, "traj-2b9c", payload, event_id=f"evt-{i:08d}",
                   causality=v.Causality(correlation_id="corr-41d2", causation_id=f"evt-{i - 1:08d}"),
                   timestamp=STAMP, **kw)


def small():
    a = react_agent()
    payloads = [
        v.ToolCall("Read", {"path": "src/main.py"}, call_id="call-1"),
        v.ShellCommand("git status --short", working_dir="/repo", call_id="call-2"),
        v.WebFetch("https://docs.example.test/api", "Summarise the endpoints", call_id="call-3"),
        v.FileOperation.read("src/main.py"),
        v.Prompt.user("Fix the failing test in tests/test_api.py"),
        v.Thought("The fixture returns a stale value; refresh it first."),
        v.ToolOutput("call-1", True, {"lines": 120, "truncated": False}),
        v.ShellCommandOutput("call-2", 0, " M src/main.py\n", ""),
        v.WebFetchOutput("call-3", "https://docs.example.test/api", 200, "Three endpoints."),
        v.FileOperationResult("call-4", True, content="print('hi')\n"),
        v.Completed(summary="Tests pass"), v.Failed("Rate limited"), v.Terminated("timeout", "operator"),
        v.Suspended("Waiting for approval"), v.Resumed("operator"), v.Adjudicated.allow(),
        v.Snapshot(working_dir="/repo", git_branch="main", open_files=["src/main.py"], variables={"step": 3},
                   snapshot_id="snap-1"),
    ]
    events = [envelope(a, p, i) for i, p in enumerate(payloads)]
    events.append(envelope(a, v.Started(a, task="fix tests"), len(events)))
    return events


def medium():
    a = react_agent(tools=4)
    k = coding_agent()
    events = [
        envelope(a, v.ToolCall("Bash", arguments(12), call_id="call-10"), 0, provider_call_id="toolu_01AbC"),
        envelope(k, v.ToolCall("Edit", {"file_path": "src/api.py", "old_string": source_text(6),
                                        "new_string": source_text(7)}, call_id="call-11"), 1,
                 execution=v.ExecutionAttribution(agent_name="reviewer", agent_path=["root", "reviewer"])),
        envelope(k, v.ToolOutput("call-10", True, {"rows": [{"id": i, "name": f"row {i}", "ok": True}
                                                            for i in range(20)]}), 2),
        envelope(a, v.FileOperation.edit("src/api.py", source_text(10), source_text(11)), 3),
        envelope(k, v.Started(k, task="Refactor the API layer"), 4),
        envelope(a, verdict(), 5),
        envelope(a, v.Snapshot(working_dir="/repo", git_branch="feature/x", open_files=[f"f{i}.py" for i in range(10)],
                               variables={"env": {"CI": "1"}, "attempts": [1, 2, 3], "ratio": 0.25},
                               snapshot_id="snap-2"), 6),
        envelope(a, v.ShellCommandOutput("call-12", 1, source_text(12), "FAILED tests/test_api.py::test_x\n"), 7),
    ]
    sc = scanned_event(a, scanned(3), 8)
    events.append(sc)
    return events


def large():
    a = react_agent(tools=30)
    k = coding_agent(tools=40, assets=25, settings=4)
    return [
        envelope(a, v.ToolCall("Bash", arguments(400), call_id="call-20"), 0),
        envelope(k, v.ToolOutput("call-20", True, [{"id": i, "path": f"src/m{i}.py", "size": i * 37,
                                                     "mtime": 1.7e9 + i, "tags": ["py", "src"]}
                                                    for i in range(600)]), 1),
        envelope(a, v.FileOperation.write("src/generated.py", source_text(1500)), 2),
        envelope(k, v.ShellCommandOutput("call-21", 0, source_text(800), ""), 3),
        envelope(k, v.Started(k, task="Migrate the service"), 4),
        envelope(k, v.Thought("x"), 5),
        scanned_event(a, scanned(200), 6),
    ]


def scanned_event(agent, payload, i):
    """A Scanned payload enters an event only by decoding."""
    d = envelope(agent, v.Thought("placeholder"), i).to_dict()
    d["event"] = {"category": "Control", "payload": {"type": "Scanned", "data": payload.to_dict()}}
    return v.Event.from_dict(d)


def corpus():
    """{size name: list of Event}."""
    return {"small": small(), "medium": medium(), "large": large()}
