"""Typed event decoding and encoding against the usual ways of doing the same
in Python, measured in the same run over the corpus of events_corpus.py:

  Event.from_json(text)   vs json.loads(text), orjson.loads(text), pydantic model_validate_json(text)
  event.to_json()         vs json.dumps(d) (compact), orjson.dumps(d), pydantic model_dump_json()
  Event.from_dict(d)      vs pydantic model_validate(d)
  event.to_dict()         vs pydantic model_dump(), and json.loads/orjson.loads of the text (the same dict made)

json and orjson produce or take untyped dicts; pydantic and Event give typed,
validated objects.  pydantic keeps the Python objects of its Any fields (tool
arguments and outputs, snapshot variables) as they are given, where Event
makes its own copy of their content.  Times are the best of several rounds, per event, averaged
over each size class, the cases of one operation taking turns; a ratio
below 1.00 means Event is faster.  Run with the module importable
(PYTHONPATH=build/dev python bench/bench_events.py)."""
import collections
import json
import sys
import time

import orjson

import events_corpus
import events_pydantic
from vantrel_harness_client import Event

P = events_pydantic.Event


def calibrate(fn, items, budget=0.04):
    """How many passes over items make one timed round of about `budget` s."""
    consume = collections.deque(maxlen=0).extend
    start = time.perf_counter()
    consume(map(fn, items))
    once = max(time.perf_counter() - start, 1e-7)
    return max(1, int(budget / once))


def timed(cases, rounds=9):
    """Best seconds per call of each (fn, items) case.  The cases take turns
    round by round, so that a slow spell of this shared machine falls on all
    of them rather than on one."""
    consume = collections.deque(maxlen=0).extend
    work = [(fn, items * calibrate(fn, items)) for fn, items in cases]
    best = [float("inf")] * len(work)
    for _ in range(rounds):
        for i, (fn, items) in enumerate(work):
            start = time.perf_counter()
            consume(map(fn, items))
            best[i] = min(best[i], (time.perf_counter() - start) / len(items))
    return best


def compact_dumps(d):
    return json.dumps(d, ensure_ascii=False, separators=(",", ":"))


def check(events, texts, dicts, models):
    for e, t, d, m in zip(events, texts, dicts, models):
        assert Event.from_json(t) == e and Event.from_dict(d) == e
        assert json.loads(t) == d == orjson.loads(t) and compact_dumps(d) == t
        assert P.model_validate_json(m.model_dump_json()) == m == P.model_validate(d)


def measure(events):
    texts = [e.to_json() for e in events]
    dicts = [e.to_dict() for e in events]
    models = [P.model_validate_json(t) for t in texts]
    check(events, texts, dicts, models)
    table = {
        "from_json": ((Event.from_json, texts), [
            ("json.loads", json.loads, texts),
            ("orjson.loads", orjson.loads, texts),
            ("pydantic model_validate_json", P.model_validate_json, texts),
        ]),
        "to_json": ((Event.to_json, events), [
            ("json.dumps", compact_dumps, dicts),
            ("orjson.dumps", orjson.dumps, dicts),
            ("pydantic model_dump_json", P.model_dump_json, models),
        ]),
        "from_dict": ((Event.from_dict, dicts), [
            ("pydantic model_validate", P.model_validate, dicts),
        ]),
        "to_dict": ((Event.to_dict, events), [
            ("json.loads (same dict)", json.loads, texts),
            ("orjson.loads (same dict)", orjson.loads, texts),
            ("pydantic model_dump", P.model_dump, models),
        ]),
    }
    results = {}
    for op, ((fn, items), baselines) in table.items():
        times = timed([(fn, items)] + [(b, b_items) for _, b, b_items in baselines])
        results[op] = (times[0], [(name, t) for (name, _, _), t in zip(baselines, times[1:])])
    return results


def main():
    corpus = events_corpus.corpus()
    missed = []
    for size, events in corpus.items():
        sizes = [len(e.to_json()) for e in events]
        print(f"\n== {size}: {len(events)} events, JSON {min(sizes)}..{max(sizes)} bytes "
              f"(mean {sum(sizes) // len(sizes)})")
        for op, (ours, baselines) in measure(events).items():
            print(f"  Event.{op:<10} {ours * 1e6:10.2f} us/op")
            for name, t in baselines:
                ratio = ours / t
                print(f"    {name:<30} {t * 1e6:10.2f} us/op   ratio {ratio:5.2f}")
                if op in ("from_json", "to_json"):
                    limit = 2.0 if name.startswith("orjson") else 1.0
                    if ratio >= limit:
                        missed.append(f"{size} {op} vs {name}: {ratio:.2f} (goal < {limit:.0f})")
    print("\ngoals (typed text decoding/encoding faster than json and pydantic, within 2x of orjson):",
          "all met" if not missed else "missed")
    for m in missed:
        print("  " + m)
    return 0


if __name__ == "__main__":
    sys.exit(main())
