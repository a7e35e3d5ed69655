#!/usr/bin/env python3
"""Measures tools/serve from "Trace" to the first picture: POST /trace, then the page it names
fetched whole (a browser draws the first picture from it at once), for each of the ten and for a
30-line program of one's own (tests/serve_check.py's), under libstdc++ and under both. Prints a
Markdown table of wall times in seconds: "first" with an empty recording store and the own program
never built (a comment with a fresh number makes it new), "again" the same request once more.
Speed is never part of the test suite; run this by hand: bench/serve_times.py"""
import json
import os
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
import serve_check  # noqa: E402  pylint: disable=wrong-import-position


def timed(served, source, lib):
    started = time.monotonic()
    status, answer = served.trace(source, lib)
    if status != 200:
        raise SystemExit(f"bench/serve_times.py: {status} {json.dumps(answer)[:300]}")
    got, _ = served.request("GET", answer["page"])
    if got != 200:
        raise SystemExit(f"bench/serve_times.py: the page answered {got}")
    return time.monotonic() - started


def main():
    with tempfile.TemporaryDirectory() as store:
        os.environ["TRACE_STORE"] = store
        served = serve_check.Served()
        try:
            rows = []
            nonce = f"// {time.time_ns()}\n"
            sources = {name: (serve_check.ROOT / folder / f"{name}.cpp").read_text(encoding="utf-8")
                       for name, folder in serve_check.programs().items()}
            sources["own, 30 lines"] = nonce + serve_check.OWN
            for name, source in sources.items():
                times = []
                for lib in ("libstdc++", "both"):
                    if lib == "both" and name == "own, 30 lines":
                        source = nonce + "// both\n" + serve_check.OWN
                    times += [timed(served, source, lib), timed(served, source, lib)]
                rows.append(f"| `{name}` | " + " | ".join(f"{t:.2f}" for t in times) + " |")
        finally:
            served.stop()
    print("| program | libstdc++ first | libstdc++ again | both first | both again |")
    print("|---|---|---|---|---|")
    print("\n".join(rows))


if __name__ == "__main__":
    main()
