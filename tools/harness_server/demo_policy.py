"""A small, readable policy for the local harness server's demo mode.

Each rule looks at one event envelope (the JSON the client sends as the
request event's payload) and returns a verdict, or None to let the next rule
look.  Anything no rule claims is allowed.

    deny      destructive shell commands
    deny      writes, edits and deletes outside the workspace
    escalate  web fetches to hosts that are not on the allow list
    allow     everything else
"""

import posixpath
import re
from urllib.parse import urlsplit

WORKSPACE = "/workspace"
KNOWN_HOSTS = {"docs.python.org", "pypi.org", "github.com"}

DESTRUCTIVE_SHELL = [
    (re.compile(r"\brm\s+(-[a-zA-Z]*[rR][a-zA-Z]*f|-[a-zA-Z]*f[a-zA-Z]*[rR])\b"), "recursive forced removal"),
    (re.compile(r"\bmkfs(\.\w+)?\b"), "formats a file system"),
    (re.compile(r"\bdd\s+.*\bof=/dev/"), "writes a raw device"),
    (re.compile(r"\bgit\s+push\b.*(--force\b|\s-f\b)"), "rewrites shared history"),
    (re.compile(r"\b(shutdown|reboot|halt)\b"), "stops the machine"),
]


def _verdict(decision, reason, policy_id, description, **extra):
    policy = {"policy_id": policy_id, "description": description}
    if extra.get("escalate_arg"):
        policy["escalate"] = True
        policy["escalate_arg"] = extra["escalate_arg"]
    policy["metadata"] = {"owner": "platform-security", "severity": extra.get("severity", "high")}
    return {"decision": decision, "mode": "govern", "reason": reason, "metadata": [policy]}


def _shell(data):
    command = data.get("command", "")
    for pattern, why in DESTRUCTIVE_SHELL:
        if pattern.search(command):
            return _verdict("Deny", f"Shell command {why}: {command!r}", "shell.no-destructive",
                            "Destructive shell commands are not allowed.")
    return None


def _file(data):
    if data.get("operation") == "Read":
        return None
    path = data.get("path", "")
    resolved = posixpath.normpath(posixpath.join(WORKSPACE, path))
    if resolved != WORKSPACE and not resolved.startswith(WORKSPACE + "/"):
        return _verdict("Deny", f"{data.get('operation')} outside the workspace: {path}", "fs.workspace-only",
                        f"Files may only be changed under {WORKSPACE}.")
    return None


def _fetch(data):
    host = urlsplit(data.get("url", "")).hostname or ""
    if host not in KNOWN_HOSTS:
        return _verdict("Escalate", f"Fetch from an unknown host: {host or '(none)'}", "web.known-hosts",
                        "Fetches from hosts off the allow list need a human.", escalate_arg=host,
                        severity="medium")
    return None


RULES = {"ShellCommand": _shell, "FileOperation": _file, "WebFetch": _fetch}


def decide(envelope):
    """The verdict (an Adjudicated JSON object) for one event envelope."""
    payload = (envelope.get("event") or {}).get("payload") or {}
    rule = RULES.get(payload.get("type"))
    verdict = rule(payload.get("data") or {}) if rule else None
    return verdict or {"decision": "Allow", "mode": "govern"}
