"""Builds what the tools trace, or records the ten programs once into the tools' recording store, on
one standard library: the set-up that the cases reading a recording stand on.

Usage: record_programs.py build LIB    build the ten as the tools trace them (preset origins-*)
       record_programs.py record LIB   record each of the ten in full and output only, as
                                       tools/trace and tools/line_origins ask for them by default

The recordings run side by side, one gdb each. Exit status 0, or 1 with what failed."""
import concurrent.futures
import os
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tools"))
from tracelib import session  # noqa: E402  pylint: disable=wrong-import-position
from tool_checks import LIBRARIES  # noqa: E402  pylint: disable=wrong-import-position

# More lines than any program writes with its default inFile: the line limit is checked as a
# recording is read, not as it is made.
MAX_LINES = 1 << 30


def build(lib):
    for program in session.programs():
        session.build(program, lib)
    print(f"built the ten programs as the tools trace them under {lib}")
    return 0


def record(lib):
    started = time.monotonic()
    runs = [(program, output_only) for program in session.programs() for output_only in (False, True)]

    def one(run):
        program, output_only = run
        session.record(program, lib, None, MAX_LINES, "record_programs", output_only)
        return time.monotonic() - started

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(len(runs), os.cpu_count() or 1)) as pool:
        for (program, output_only), future in zip(runs, [pool.submit(one, run) for run in runs]):
            what = f"{program} ({'output only' if output_only else 'in full'}) under {lib}"
            try:
                print(f"recorded {what}: done {future.result():.1f} s after the start")
            except session.Failure as failure:
                print(f"FAIL: {what}: {failure}")
                failed += 1
    return 1 if failed else 0


def main(argv):
    commands = {"build": build, "record": record}
    if len(argv) != 2 or argv[0] not in commands or argv[1] not in LIBRARIES:
        print(__doc__, file=sys.stderr)
        return 2
    return commands[argv[0]](argv[1])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
