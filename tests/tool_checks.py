"""What the checks of the tools share: collecting failures, an environment without gdb, and the
command line every check script has (CHECK LIB, exit status 1 with a report when a check fails)."""
import atexit
import os
import re
import shutil
import sys
import tempfile
from pathlib import Path

LIBRARIES = ("libstdc++", "libc++")
ROOT = Path(__file__).resolve().parent.parent
# The build folders the tools trace the ten in, and how a check builds a program on its own (with
# the flags it adds), per library.
PRESETS = {"libstdc++": "origins-gcc", "libc++": "origins-clang"}
COMPILERS = {"libstdc++": ["g++"], "libc++": ["clang++", "-stdlib=libc++"]}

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


def programs():
    """The ten programs, in the order the build lists them: {name: folder}."""
    found = {}
    top = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    for folder in re.findall(r"^add_subdirectory\((\w+)\)", top, re.M):
        for name in re.findall(r"^add_demo_program\((\w+)", (ROOT / folder / "CMakeLists.txt").read_text(), re.M):
            found[name] = folder
    return found


def in_full(table):
    """tools/trace --json's steps with each one's whole state, and in "changed" the names of what
    it changed: the JSON gives what a step changed, a container's elements as edits of its list as
    the step before left it."""
    current = {}
    for step in table:
        for entry in step["state"]:
            whole = dict(entry)
            if "edits" in entry:
                elements = list(current.get(entry["name"], {}).get("elements", []))
                for edit in entry["edits"]:
                    if "set" in edit:
                        elements[edit["at"]] = edit["set"]["value"]
                    else:
                        elements[edit["at"]:edit["at"] + edit["remove"]] = [i["value"] for i in edit["insert"]]
                whole["elements"] = elements
            current[entry["name"]] = whole
        step["changed"] = [entry["name"] for entry in step["state"]]
        step["state"] = list(current.values())
    return table


# ---- a trace's containers ------------------------------------------------------------------------

def full_elements(table, part="value"):
    """step -> container -> its elements after the step, in full, from the steps of --json (each
    element's value, or with part="slot" where it lies, [block, slot]): a state gives them as a
    list or as edits of the list the step before left."""
    latest, out = {}, {}
    for step in table:
        for entry in step["state"]:
            if "elements" in entry:
                latest[entry["name"]] = list(entry["elements"] if part == "value" else entry.get("slots", []))
            elif "edits" in entry:
                latest[entry["name"]] = full_after(latest.get(entry["name"], []), entry["edits"], part)
        out[step["step"]] = {name: list(values) for name, values in latest.items()}
    return out


def full_after(before, edits, part="value"):
    """A container's elements after a state's edits of those it had before."""
    items = list(before)
    for edit in edits:
        if "set" in edit:
            items[edit["at"]] = _part(edit["set"], part)
        else:
            items[edit["at"]:edit["at"] + edit["remove"]] = [_part(i, part) for i in edit["insert"]]
    return items


def _part(item, part):
    return item.get(part) if isinstance(item, dict) else item
