"""Python -> JSON value -> Python for a realistic tool-call argument dict,
against the standard library's json.dumps + json.loads of the same dict in
the same run.  Prints time per round trip and the ratio (lower is better for
us; below 1.0 means faster than the baseline)."""
import json
import sys
import time

import vantrel_harness_client

convert = vantrel_harness_client._testing.json_roundtrip

ARGUMENTS = {
    "command": "pytest -q tests/unit --maxfail=1 -k 'not slow'",
    "cwd": "/home/dev/projects/service",
    "timeout_ms": 120000,
    "env": {"PYTHONPATH": "src", "CI": "1", "LANG": "C.UTF-8"},
    "files": [
        {"path": f"src/service/module_{i}.py", "lines": [i, i + 40], "sha256": "ab" * 32, "changed": i % 2 == 0}
        for i in range(12)
    ],
    "edits": [
        {"old": "def handler(request):\n    return None\n", "new": "def handler(request):\n    return respond(request)\n",
         "replace_all": False},
        {"old": "timeout = 3.5", "new": "timeout = 7.25", "replace_all": True},
    ],
    "metadata": {"model": "agent-large", "temperature": 0.2, "top_p": 0.95, "max_tokens": 4096,
                 "tags": ["refactor", "tests", "ünïcödé ✓"], "parent": None},
}


def best_of(fn, rounds=5, number=2000):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        for _ in range(number):
            fn(ARGUMENTS)
        best = min(best, (time.perf_counter() - start) / number)
    return best


def main():
    assert convert(ARGUMENTS) == json.loads(json.dumps(ARGUMENTS))
    ours = best_of(convert)
    baseline = best_of(lambda d: json.loads(json.dumps(d)))
    print(f"python_to_json + json_to_python: {ours * 1e6:8.2f} us per round trip")
    print(f"json.loads(json.dumps(d)):       {baseline * 1e6:8.2f} us per round trip")
    print(f"ratio (ours / json): {ours / baseline:.2f}")
    try:
        import orjson
    except ImportError:
        return 0
    fast = best_of(lambda d: orjson.loads(orjson.dumps(d)))
    print(f"orjson.loads(orjson.dumps(d)):   {fast * 1e6:8.2f} us per round trip")
    print(f"ratio (ours / orjson): {ours / fast:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
