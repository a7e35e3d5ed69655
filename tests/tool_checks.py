"""What the checks of the tools share: collecting failures, an environment without gdb, and the
command line every check script has (CHECK LIB, exit status 1 with a report when a check fails)."""
import atexit
import os
import shutil
import sys
import tempfile
from pathlib import Path

LIBRARIES = ("libstdc++", "libc++")

failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)
    return condition


_bare = tempfile.mkdtemp(prefix="no_gdb.")
atexit.register(shutil.rmtree, _bare, True)


def without_gdb():
    """An environment whose PATH finds python3 and nothing else, as on a machine without gdb."""
    link = Path(_bare) / "python3"
    if not link.exists():
        link.symlink_to(sys.executable)
    env = dict(os.environ, PATH=_bare)
    env.pop("GDB", None)
    return env


def run(checks, usage, argv):
    """Runs the check named by argv[0] on the library argv[1]; prints what failed."""
    if len(argv) != 2 or argv[0] not in checks or argv[1] not in LIBRARIES:
        print(usage, file=sys.stderr)
        return 2
    checks[argv[0]](argv[1])
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0
