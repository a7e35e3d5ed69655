"""Checks tools/trace on the corpus of learner-style programs in tests/corpus/, one group of them
(a folder) on one standard library, against records the tool does not make.

usage: corpus_check.py GROUP LIB
  GROUP      a folder of tests/corpus (containers, nested, smart, exceptions, endings, output,
             pointers, threads, scopes), or
             "generated SEED..." programs of tests/program_writer.py (the seeds as separate words)

Each program is built here, apart from the tool, as the tool builds a file of one's own, and run
plainly in an empty directory: its standard output and error and its exit status are the record,
and so is the log of tests/alloc_log.cpp, preloaded into a second plain run: every block allocated
and freed during main. Then tools/trace FILE --lib LIB --json, whose every line must be valid
against docs/trace.schema.json, must:
  - exit 0 for a program that ends (1 for one killed by a signal, with the crash said), never 3,
    and never with a traceback;
  - spell the program's standard output with its output events and its standard error with its
    error output events, byte for byte;
  - end with one end event: main returned or exit was called with the status the plain run had,
    or the signal that killed it;
  - list the blocks the log has, in its order, each with its bytes and its allocator;
  - for every class type, have as many objects born as die, when main returned (a member, which
    ends inside its whole's end, counted with its whole);
  - have a step of main's closing brace only as the last statement's, where main returns;
  - catch an exception in main in the step of the clause that takes it, and make no step where
    nothing happens of a try block's closing brace before a clause ("} catch (...) {");
  - give no state of a local whose construction is seen before it begins or after it ends;
  - for a class that prints what happens to it ("make N", "copy N", "move N", "assign N",
    "destroy N" on lines of their own), list its constructions, assignments and destructions in
    the order and with the values it printed (a swap event standing for what std::swap does).
A program that starts threads says "// not logged: WHY" and is not held to the log: the
interposer's own thread-local storage makes a thread's first block larger, and the threads'
blocks come in the order the threads happen to run. Every state of a container lists as many
elements as its size, every state of a vector has the capacity its
block has room for (a std::vector<bool>'s both in bools), and each bit of a std::vector<bool> that a
step changes has a change event of its own, and no other has one.
A program may also say, on comment lines "// listing: LINE", lines the listing of tools/trace
FILE --lib LIB must hold, each a whole line but for its indent, "…" standing for any text: what
both libraries must say of it, whatever the numbers they choose.
tools/origins_page --html FILE must make the page of it too, and the listing and the pictures of a
program that ends must say what --json says, event for event (tests/views_check.py).
Exit status 0 when every property holds, 1 with a report when one does not.
"""
import concurrent.futures
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

import jsonschema

from alloc_check import differences, interposer, log_of
from tool_checks import COMPILERS, LIBRARIES, expect, failures, full_after

ROOT = Path(__file__).resolve().parent.parent
CORPUS = Path(__file__).resolve().parent / "corpus"
TOOLS = ROOT / "tools"
FLAGS = ["-std=c++17", "-O0", "-g"]
VALIDATOR = jsonschema.Draft202012Validator(json.loads((ROOT / "docs" / "trace.schema.json").read_text(encoding="utf-8")))
# A line the listing must hold, as a program of the corpus declares it.
DECLARED = re.compile(r"^// listing: (.+)$", re.M)
# A program whose blocks the interposer's log cannot match, saying why.
UNLOGGED = re.compile(r"^// not logged: .+$", re.M)
# A line a printing class writes: what happened to it, and its value.
PRINTED = re.compile(r"(make|copy|move|assign|destroy) (-?\d+)")


def plain_run(source, lib, scratch):
    """Builds source as the tool would and runs it plainly: (executable, stdout, stderr, status)."""
    executable = scratch / "program"
    subprocess.run([*COMPILERS[lib], *FLAGS, str(source), "-o", str(executable)], check=True)
    directory = scratch / "run"
    directory.mkdir()
    done = subprocess.run([str(executable)], cwd=directory, stdin=subprocess.DEVNULL, capture_output=True,
                          env=dict(os.environ, LC_ALL="C"), timeout=60, check=False)
    return executable, done.stdout, done.stderr, done.returncode


def events_of(steps, *kinds):
    return [(step, event) for step in steps for event in step["events"] if event["event"] in kinds]


def spelled(events):
    return "".join(e["text"] + ("\n" if e["newline"] else "") for _, e in events).encode("latin-1")


def printed_life(steps, out):
    """What a printing class said of itself, and what the trace lists of it, as (what, value) pairs."""
    said = [(m.group(1), int(m.group(2))) for m in map(PRINTED.fullmatch, out.decode("latin-1").splitlines()) if m]
    if not said:
        return [], []
    listed = []
    for _, event in events_of(steps, "construct", "destroy", "assign", "swap"):
        if event["type"].startswith("std::") or event.get("call") is False:
            continue  # a class of the program's own, whose functions ran
        if event["event"] == "swap":
            # std::swap is, by the standard, a temporary moved from the first, the first assigned
            # from the second, the second from the temporary, and the temporary's end.
            now = [int(re.search(r"-?\d+", value).group()) for value in event["values"]]
            listed += [("move or copy", now[1]), ("assign", now[0]), ("assign", now[1]), ("destroy", now[1])]
            continue
        value = re.fullmatch(r"value = (-?\d+)", str(event.get("value")))
        number = int(value.group(1)) if value else None  # None: a construction that failed has no value
        if event["event"] == "construct":
            what = {"value": "make", "default": "make", "copy": "copy"}.get(event["how"],
                                                                        "copy" if event.get("copies") else "move")
        else:
            what = event["event"]
        listed.append((what, number))
    return said, listed


def check_program(source, lib, library):
    shown = source.relative_to(ROOT)
    name = f"{shown} under {lib}"
    found = []

    def expect_here(condition, message):
        if not condition:
            found.append(f"{name}: {message}")
        return condition

    text = source.read_text(encoding="utf-8", errors="replace")
    with tempfile.TemporaryDirectory(prefix="corpus.") as scratch:
        executable, out, err, status = plain_run(source, lib, Path(scratch))
        log = log_of(name, executable, None, library) if library and not UNLOGGED.search(text) else None
    done = subprocess.run([str(TOOLS / "trace"), str(source), "--lib", lib, "--json"], cwd=ROOT,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=600, check=False)
    said = done.stderr.decode("utf-8", errors="replace")
    killed = status < 0
    if not expect_here(done.returncode == (1 if killed else 0) and "Traceback" not in said
                       and (killed or not said) and (not killed or "crashed in step" in said),
                       f"tools/trace exited {done.returncode} (the plain run {status}): {said[:600]}"):
        return found
    steps = [json.loads(line) for line in done.stdout.decode("ascii").splitlines()]
    for step in steps:
        errors = sorted(VALIDATOR.iter_errors(step), key=str)
        expect_here(not errors, f"step {step['step']} is not valid against the schema: {errors[:1]}")
    expect_here(spelled(events_of(steps, "output")) == out,
                f"the output events spell {spelled(events_of(steps, 'output'))[:300]!r}, the program wrote "
                f"{out[:300]!r}")
    expect_here(spelled(events_of(steps, "error output")) == err,
                f"the error output events spell {spelled(events_of(steps, 'error output'))[:300]!r}, the "
                f"program wrote {err[:300]!r} to standard error")
    ends = events_of(steps, "end")
    if expect_here(len(ends) == 1 and ends[0][0] is steps[-1] and steps[-1]["events"][-1] is ends[0][1],
                   f"not one end event, the last of the last step: {[e for _, e in ends]}"):
        end = ends[0][1]
        if killed:
            expect_here(end["how"] == "signal" and end.get("signal") == signal.Signals(-status).name,
                        f"killed by {signal.Signals(-status).name}, the end event says {end}")
        else:
            expect_here(end["how"] in ("return", "exit", "_exit") and end.get("status") == status,
                        f"ended with status {status}, the end event says {end}")
        if end["how"] == "return":
            born, died = {}, {}
            for _, event in events_of(steps, "construct", "destroy"):
                if event.get("failed"):
                    continue  # its constructor threw: it never began
                if event["object"]["kind"] == "member":
                    continue  # a part of a whole, which ends inside its whole's end
                tally = born if event["event"] == "construct" else died
                tally[event["type"]] = tally.get(event["type"], 0) + 1
            expect_here(born == died, f"objects born {born}, died {died}")
    if log is not None:
        blocks = [((e["event"], e["block"], e["bytes"], e.get("allocator", "operator new")), step["step"])
                  for step, e in events_of(steps, "allocate", "free") if not step["after_main"] or not log[1]]
        if log[0] != [e for e, _ in blocks]:
            found.extend(f"{name}: {text}" for text in differences("the log", log[0], blocks))
    # A temporary dies with its statement: each one a step makes of a type, it ends in that step
    # (what lives on is no temporary: an object new or make_unique made, an element). A step of
    # main's closing brace before the last holds code of the statement after it (g++ marks some of
    # a statement's code so): its temporaries end in the next step.
    closing = max((step["statement"]["line"] for step in steps if step["statement"]), default=None)
    for number, step in enumerate(steps):
        made, ended = {}, {}
        brace = step["statement"] and step["statement"]["line"] == closing and number + 2 < len(steps)
        for event in step["events"] + (steps[number + 1]["events"] if brace else []):
            if event["event"] in ("construct", "destroy") and event["object"]["kind"] in ("temporary", "library") \
                    and not event.get("failed"):
                tally = made if event["event"] == "construct" else ended
                tally[event["type"]] = tally.get(event["type"], 0) + 1
        expect_here(all(ended.get(t, 0) >= n for t, n in made.items()) or step["after_main"] or killed,
                    f"step {step['step']} makes temporaries {made} but ends {ended}")
    # main's closing brace is a step of its own only where main returns, as its last: code g++
    # marks with the brace's line belongs to a statement, whether or not main returns.
    text = source.read_text(encoding="utf-8", errors="replace").split("\n")
    brace = max(i for i, line in enumerate(text, 1) if line.rstrip() == "}")
    braces = [n for n, step in enumerate(steps) if step["statement"] and step["statement"]["line"] == brace]
    last = max((n for n, step in enumerate(steps) if step["statement"]), default=None)
    expect_here(braces in ([], [last]) or killed,
                f"steps {[steps[n]['step'] for n in braces]} are main's closing brace, "
                f"the last statement's step is {steps[last]['step'] if last is not None else None}")
    # main's catch clause that takes an exception is the statement of the step it is caught in,
    # whichever lines the code that picks the handler carries; and a try block's closing brace
    # that shares its line with a clause (`} catch (...) {`) is no step where nothing happens there.
    for step, event in events_of(steps, "catch"):
        where = event["where"]
        expect_here(where is None or where["function"] != "main" or step["statement"] is None
                    or step["statement"]["line"] == where["line"],
                    f"step {step['step']} at line {step['statement'] and step['statement']['line']} catches "
                    f"{event['type']} at line {where and where['line']}")
    for step in steps:
        expect_here(step["events"] or not step["statement"]
                    or not re.match(r"}\s*catch\b", step["statement"]["source"]),
                    f"step {step['step']}, where nothing happens, is of {(step['statement'] or {}).get('source')!r}")
    # A local whose beginning and end calls show has no state before it begins, nor after it ends
    # until it begins again (a loop body's): what its bytes hold then is none of its.
    alive, born = {}, {e["object"]["name"] for _, e in events_of(steps, "construct")
                      if e["object"]["kind"] == "local" and not e.get("failed")}
    for step in steps:
        for event in step["events"]:
            if event["event"] in ("construct", "destroy") and event["object"]["kind"] == "local" \
                    and not event.get("failed"):
                alive[event["object"]["name"]] = event["event"] == "construct"
        for entry in step["state"]:
            expect_here(entry["name"] not in born or alive.get(entry["name"], False),
                        f"step {step['step']} gives a state of {entry['name']}, which has "
                        f"{'ended' if entry['name'] in alive else 'not begun'}")
    # A block is a string's characters only when a string holds it.
    types = {entry["name"]: entry["type"] for step in steps for entry in step["state"]}
    for step, event in events_of(steps, "allocate"):
        held = re.match(r"the characters of (\w+)\[", event["owner"])
        expect_here(not held or "string" in types.get(held.group(1), "string"),
                    f"step {step['step']}: block {event['block']} is {event['owner']}, of a {types.get(held.group(1))}"
                    if held else "")
    # A vector's block has room for as many elements as its capacity says, whichever thread asked
    # operator new for a block at the same time.
    room = {e["block"]: e.get("holds") for _, e in events_of(steps, "allocate")}
    for step in steps:
        for entry in step["state"]:
            if entry["kind"] == "vector" and entry.get("block") in room:
                expect_here(room[entry["block"]] == entry["capacity"],
                            f"step {step['step']}: {entry['name']} has capacity {entry['capacity']} in block "
                            f"{entry['block']}, which has room for {room[entry['block']]}")
    # A container lists as many elements as its size says, its elements rebuilt from the edits of
    # every state of its name so far: none read from a local whose block has ended (a loop's body),
    # nor carried over to another block's local of the same name.
    rebuilt = {}
    for step in steps:
        for entry in step["state"]:
            if "edits" in entry:
                rebuilt[entry["name"]] = full_after(rebuilt.get(entry["name"], []), entry["edits"])
                expect_here(len(rebuilt[entry["name"]]) == entry["size"],
                            f"step {step['step']}: {entry['name']} has size {entry['size']}, and its elements "
                            f"are {rebuilt[entry['name']][:8]}")
    # A std::vector<bool>'s bits have no calls and no addresses: a change event names each bit whose
    # value a step changed, by its index, with its value before and after, and names nothing else.
    bits = {}
    for step in steps:
        told = {(e["object"]["container"], e["object"]["index"], e["before"], e["value"])
                for _, e in events_of([step], "change") if e["object"].get("bit")}
        changed = set()
        for entry in step["state"]:
            if "bits_per_word" not in entry:
                continue
            last = bits.get(entry["name"])
            now = list(last or [])
            for edit in entry["edits"]:
                if "set" in edit:
                    now[edit["at"]] = edit["set"]["value"]
                else:
                    now[edit["at"]:edit["at"] + edit["remove"]] = [item["value"] for item in edit["insert"]]
            changed |= {(entry["name"], i, a, b) for i, (a, b) in enumerate(zip(last or [], now)) if a != b}
            bits[entry["name"]] = now
        expect_here(told == changed, f"step {step['step']}: the bits changed are {sorted(changed)[:6]}, its change "
                                     f"events say {sorted(told)[:6]}")
    said_life, listed_life = printed_life(steps, out)
    expect_here(len(said_life) == len(listed_life)
                and all(a[0] in b[0].split(" or ") and b[1] in (a[1], None) for a, b in zip(said_life, listed_life)),
                f"the class printed {said_life}, the trace lists {listed_life}")
    declared = DECLARED.findall(source.read_text(encoding="utf-8", errors="replace"))
    if declared:
        listed = subprocess.run([str(TOOLS / "trace"), str(source), "--lib", lib], cwd=ROOT, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=600, check=False)
        lines = [line.strip() for line in listed.stdout.decode("utf-8", errors="replace").splitlines()]
        for line in declared:
            pattern = re.compile(".*?".join(map(re.escape, line.strip().split("…"))))
            expect_here(any(pattern.fullmatch(shown) for shown in lines), f"no line of the listing is {line!r}")
    page = subprocess.run([str(TOOLS / "origins_page"), "--html", str(source)], cwd=ROOT, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=600, check=False)
    expect_here(page.returncode == 0 and b"<html" in page.stdout,
                f"origins_page --html: status {page.returncode}, {page.stderr[:400]!r}")
    if not killed:  # the listing and the pictures say what the record says, event for event
        views = subprocess.run([sys.executable, str(Path(__file__).resolve().parent / "views_check.py"), "files", lib,
                                str(source)], cwd=ROOT, stdin=subprocess.DEVNULL, capture_output=True, timeout=600,
                               check=False)
        said = views.stdout.decode("utf-8", errors="replace").strip()
        expect_here(views.returncode == 0, f"the views disagree with --json:\n{said[:1500]}")
    return found


def sources_of(group):
    """The corpus folder's programs; or the generated ones, written into build/generated/ (a
    folder that stays, so that a seed traced before is read from the tools' recording store)."""
    if group[0] == "generated":
        sys.path.insert(0, str(Path(__file__).resolve().parent))
        import program_writer  # pylint: disable=import-outside-toplevel
        folder = ROOT / "build" / "generated"
        folder.mkdir(parents=True, exist_ok=True)
        paths = []
        for seed in group[1:]:
            path, text = folder / f"seed_{seed}.cpp", program_writer.write(int(seed))
            if not path.exists() or path.read_text(encoding="utf-8") != text:
                partial = path.with_name(f"{path.name}.{os.getpid()}")  # whole or not at all: checks share it
                partial.write_text(text, encoding="utf-8")
                os.replace(partial, path)
            paths.append(path)
        return paths
    return sorted((CORPUS / group[0]).glob("*.cpp"))


def main(argv):
    if len(argv) < 2 or argv[-1] not in LIBRARIES or not (argv[0] == "generated" or (CORPUS / argv[0]).is_dir()):
        print(__doc__, file=sys.stderr)
        return 2
    group, lib = argv[:-1], argv[-1]
    with tempfile.TemporaryDirectory(prefix="corpus_group.") as scratch:
        library = interposer(lib, scratch)
        sources = sources_of(group)
        expect(sources, f"no programs in {' '.join(group)}")
        with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
            for found in pool.map(lambda source: check_program(source, lib, library), sources):
                for failure in found:
                    expect(False, failure)
        print(f"{len(sources)} programs of {' '.join(group)} under {lib}")
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
