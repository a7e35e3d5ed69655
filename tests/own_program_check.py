"""Checks tools/trace on programs of one's own, given as source files: the small programs in
tests/fixtures/trace/, none of them one of the ten, on one standard library. Each check is what the
standard or the program guarantees, never one library's numbers.

usage: own_program_check.py CHECK LIB
  bytes       for every fixture that runs to its end, the output events spell what the program
              writes when built and run here without the tool, the write events carry as many
              bytes, and tools/line_origins gives the same lines
  objects     for every class of the program's own, as many constructions as destructions, and
              none destroyed before it was built
  moves       lifetime_reserve: after v.reserve(3) no old storage dies and v keeps its block;
              noexcept_move: every relocation constructs from the rvalue without copying and
              destroys the sources as moved from; insert_strings: the insert shifts the strings
              by move assignment, and print's by-value copy lives and dies in its step;
              by_value_members: so do a constructor's and a member function's
  containers  map_scores: the map's keys in order in every state, a struct of the program's with
              its value, and main's arguments noted once; map_returned: a map that comes filled
              from a function keeps, in the state of that step, the values it came with, and the
              next step's state has the one changed in place; stack_notes: a stack over a
              container of the program's own says its layout is not known and nothing else, its
              blocks are its own, and its elements' events name it without an index;
              struct_temporaries: a string inside a temporary struct is a part of it; list_notes:
              the list's states in order, its elements named by position, each in a node block of
              its own; integer_names: an integer type named by the typedef the file writes for it
              (std::size_t), but by its builtin where the file writes that too
  files       a read-only copy outside the checkout is traced and named by its path; a second run
              builds nothing, an edit builds anew; --compare and origins_page --html take it too
  paths       a file whose path holds spaces, ':', quotes, markup or non-ASCII letters, or begins
              with a dash, is traced under the C locale and named by that path, its own class
              known; a symbolic link is built and named by its own name, not its target's; its
              page carries the name as text, never as markup; the page reads the program's
              output as UTF-8 and shows its control bytes as visible escapes, and so does the
              listing, which writes no control byte to the terminal
  errors      each bad input is refused with its message and status and nothing half-printed: a
              file that does not compile, a missing file, one that is not C++, two files, each
              limit (time, steps, memory, output), and a crash, listed up to where it happened
  schema      every line of --json for every fixture that runs, the crash's included, is valid
              against docs/trace.schema.json (with Debian's jsonschema, as trace_schema_check.py)
Exit status 0 when the property holds, 1 with a report when it does not.
"""
import functools
import html.parser
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
from pathlib import Path

from tool_checks import COMPILERS, expect, in_full, run

ROOT = Path(__file__).resolve().parent.parent
TOOLS = ROOT / "tools"
FIXTURES = ROOT / "tests" / "fixtures" / "trace"
OWN_BUILD = ROOT / "build" / "own"
# How the tool's documentation says it builds a file, for the run without it.
FLAGS = ["-std=c++17", "-O0", "-g"]
RUNS_TO_END = ("lifetime_reserve", "noexcept_move", "insert_strings", "map_scores", "map_returned", "list_notes",
               "stack_notes", "by_value_members", "struct_temporaries", "integer_names")


def tool(name, *args, cwd=ROOT):
    return subprocess.run([str(TOOLS / name), *map(str, args)], cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=600, check=False)


def fixture(name):
    return FIXTURES / f"{name}.cpp"


@functools.lru_cache(maxsize=None)
def steps(path, lib):
    done = tool("trace", path, "--lib", lib, "--json")
    if not expect(done.returncode == 0, f"{path} --json failed: {done.stderr.decode(errors='replace')}"):
        return []
    return in_full([json.loads(line) for line in done.stdout.decode("ascii").splitlines()])




def events(table, kind=None):
    for step in table:
        for event in step["events"]:
            if kind is None or event["event"] == kind:
                yield step, event


def plain_output(path, lib):
    """What the program writes, built and run here as the tool says it builds and runs it."""
    with tempfile.TemporaryDirectory() as directory:
        executable = Path(directory) / "program"
        subprocess.run([*COMPILERS[lib], *FLAGS, str(path), "-o", str(executable)], check=True)
        (Path(directory) / "run").mkdir()
        return subprocess.run([str(executable)], cwd=Path(directory) / "run", stdin=subprocess.DEVNULL,
                              capture_output=True, env=dict(os.environ, LC_ALL="C"), timeout=60, check=True).stdout


def own_class(type_name):
    """A class of the program's own: declared at namespace scope, not a template."""
    return "::" not in type_name and "<" not in type_name


def state_of(step, name):
    return next((entry for entry in step["state"] if entry["name"] == name), None)


def statement(step):
    return (step["statement"] or {}).get("source", "")


def check_bytes(lib):
    for name in RUNS_TO_END:
        table = steps(fixture(name), lib)
        expected = plain_output(fixture(name), lib)
        spelled = b"".join(e["text"].encode("latin-1") + (b"\n" if e["newline"] else b"")
                           for _, e in events(table, "output"))
        expect(table and spelled == expected, f"{name}: the output events spell {spelled!r}, it writes {expected!r}")
        written = sum(e["bytes"] for _, e in events(table, "write"))
        expect(written == len(expected), f"{name}: the writes carry {written} bytes, it writes {len(expected)}")
        done = tool("line_origins", fixture(name), "--lib", lib, "--json")
        rows = [json.loads(line) for line in done.stdout.decode("ascii").splitlines()]
        lines = b"".join(r["text"].encode("latin-1") + (b"\n" if r["newline"] else b"") for r in rows)
        expect(done.returncode == 0 and lines == expected, f"{name}: line_origins gives {lines!r}, status "
                                                           f"{done.returncode}: {done.stderr[:300]!r}")


def check_objects(lib):
    for name in ("lifetime_reserve", "noexcept_move", "map_scores", "list_notes"):
        alive, born = {}, {}
        for step, event in events(steps(fixture(name), lib)):
            if event["event"] not in ("construct", "destroy") or not own_class(event["type"]):
                continue
            kind = event["type"]
            if event["event"] == "construct":
                born[kind] = born.get(kind, 0) + 1
                alive[kind] = alive.get(kind, 0) + 1
                continue
            expect(alive.get(kind, 0) > 0, f"{name} step {step['step']}: a {kind} destroyed that was never built: "
                                           f"{event['object']}")
            alive[kind] = max(alive.get(kind, 0) - 1, 0)
        expect(born and not any(alive.values()), f"{name}: built {born}, never destroyed {alive}")


def check_moves(lib):
    table = steps(fixture("lifetime_reserve"), lib)
    reserved = next((s for s in table if statement(s) == "v.reserve(3);"), None)
    if expect(reserved is not None, "lifetime_reserve: no step of v.reserve(3)"):
        block = state_of(reserved, "v")["block"]
        later = [s for s in table if s["step"] > reserved["step"] and not s["after_main"]]
        old = [e for s in later for e in s["events"] if e["event"] == "destroy" and e["object"].get("storage") == "old"]
        expect(not old, f"lifetime_reserve: old storage dies after the reserve: {old}")
        blocks = {state_of(s, "v")["block"] for s in later if state_of(s, "v")}
        expect(blocks == {block}, f"lifetime_reserve: v holds blocks {blocks} after the reserve gave it {block}")
        copies = [e for s in later for e in s["events"]
                  if e["event"] == "construct" and e["object"].get("container") == "v"]
        expect(len(copies) == 3 and all(e["how"] == "copy" for e in copies),
               f"lifetime_reserve: the three push_backs construct {copies}")

    table = steps(fixture("noexcept_move"), lib)
    moved = [s for s in table if "v" in s["changed"] and state_of(s, "v").get("moved_from")]
    # reserve beyond the capacity must reallocate: there the two elements move across.
    expect(any(statement(s).startswith("v.reserve(") for s in moved), "noexcept_move: the reserve moved no storage")
    for step in moved:
        relocated = [e for e in step["events"]
                     if e["event"] == "construct" and e.get("from", {}).get("storage") == "old"]
        left = [e for e in step["events"] if e["event"] == "destroy" and e["object"].get("storage") == "old"]
        expect(relocated and all(e["how"] == "rvalue" and not e.get("copies") for e in relocated),
               f"noexcept_move step {step['step']}: relocated by {relocated}")
        expect(len(left) == len(relocated) and all(e.get("moved_from") for e in left),
               f"noexcept_move step {step['step']}: the old elements die as {left}")

    table = steps(fixture("insert_strings"), lib)
    insert = next((s for s in table if ".insert(" in statement(s)), None)
    if expect(insert is not None, "insert_strings: no step of the insert"):
        shifts = [e for e in insert["events"] if e["event"] == "assign" and e["how"] == "move"
                  and e["object"].get("container") == "words"]
        expect(shifts, f"insert_strings: the insert moves nothing by assignment: {insert['events']}")
        expect(state_of(insert, "words")["elements"] == ['"ant"', '"yak"', '"bee"', '"cat"', '"dog"'],
               f"insert_strings: after the insert words is {state_of(insert, 'words')}")
    printed = next((s for s in table if statement(s) == "print(words);"), None)
    if expect(printed is not None, "insert_strings: no step of print(words)"):
        copy = {e["block"] for e in printed["events"] if e["event"] == "allocate"
                and e["owner"] == "the copy of words made for print"}
        freed = {e["block"] for e in printed["events"] if e["event"] == "free"}
        expect(copy and copy <= freed, f"insert_strings: print's copy has blocks {copy}, the step frees {freed}")

    # A constructor's and a member function's by-value parameters are copies of their own too.
    table = steps(fixture("by_value_members"), lib)
    for call, function in (("Shelf shelf(sizes);", "Shelf::Shelf"), ("shelf.add(sizes);", "Shelf::add")):
        step = next((s for s in table if statement(s) == call), None)
        copy = {e["block"] for e in (step or {"events": []})["events"] if e["event"] == "allocate"
                and e["owned"] == {"as": "copy", "of": "sizes", "for": function,
                                   "parameter": "sizes" if function == "Shelf::Shelf" else "more"}}
        freed = {e["block"] for e in (step or {"events": []})["events"] if e["event"] == "free"}
        expect(copy and copy <= freed, f"by_value_members: {call} copies into blocks {copy}, frees {freed}")


def check_containers(lib):
    table = steps(fixture("map_scores"), lib)
    for step in table:
        entry = state_of(step, "table")
        if entry and "elements" in entry:
            keys = [re.match(r'\{"(\w+)"', value).group(1) for value in entry["elements"]]
            expect(keys == sorted(keys), f"map_scores step {step['step']}: keys out of order: {keys}")
    last = next((state_of(s, "table") for s in reversed(table) if state_of(s, "table")), {})
    expect([v[:6] for v in last.get("elements", [])] == ['{"ada"', '{"bob"'], f"map_scores: at the end {last}")
    first = [state_of(s, "first") for s in table if state_of(s, "first")]
    expect(first and first[0]["kind"] == "object" and first[0]["value"] == "{3, 1}",
           f"map_scores: the Score first is {first[:1]}")
    listing = tool("trace", fixture("map_scores"), "--lib", lib).stdout.decode("utf-8", errors="replace")
    expect(listing.count("main takes arguments") == 1, "map_scores: main's arguments are not noted once")

    after = {statement(s): state_of(s, "counts") for s in steps(fixture("map_returned"), lib) if state_of(s, "counts")}
    for source, elements in (("std::map<std::string, int> counts = made();", ['{"ada", 1}', '{"bob", 2}']),
                             ('counts["ada"] = 5;', ['{"ada", 5}', '{"bob", 2}'])):
        got = (after.get(source) or {}).get("elements")
        expect(got == elements, f"map_returned: after {source} the map holds {got}, not {elements}")

    table = steps(fixture("stack_notes"), lib)
    states = [state_of(s, "notes") for s in table if state_of(s, "notes")]
    guesses = ("size", "capacity", "elements", "edits", "block", "blocks")
    expect(states and all(e["kind"] == "unknown" and e["error"] == "layout not known"
                          and e["type"] == "std::stack<Note, Pile>"
                          and not any(key in e for key in guesses)
                          for e in states),
           f"stack_notes: the stack's states are {states[:2]}")
    ours = {e["block"] for _, e in events(table, "allocate") if e["owner"] == "notes"}
    freed = {e["block"] for _, e in events(table, "free") if e["owner"] == "notes"}
    expect(ours and freed == ours, f"stack_notes: blocks {ours} for notes, {freed} freed for it")
    elements = [(e["event"], e["object"]) for _, e in events(table) if e["event"] in ("construct", "destroy")
                and e["type"] == "Note" and e["object"].get("kind") == "element"]
    made = [kind for kind, _ in elements].count("construct")
    expect(made >= 2 and sorted(kind for kind, _ in elements) == ["construct"] * made + ["destroy"] * made
           and all(o["container"] == "notes" and o["index"] is None and o["block"] in ours for _, o in elements),
           f"stack_notes: the elements' lives are {elements}")

    # A string inside a temporary struct is a part of it, not a temporary of its own.
    table = steps(fixture("struct_temporaries"), lib)
    pushed = next((s for s in table if statement(s).startswith("books.push_back(")), None)
    strings = [e["object"] for e in (pushed or {"events": []})["events"]
               if e["event"] == "construct" and e["type"] == "std::string"]
    expect(strings and all(o == {"kind": "member", "of": "a temporary Book"} for o in strings),
           f"struct_temporaries: the title's string is {strings}")
    owners = [e["owned"] for _, e in events(table, "allocate") if e["owned"]["as"] == "pointee"]
    expect(not owners, f"struct_temporaries: a block taken for what a Book points to: {owners}")

    # An integer type the file names by a typedef is named so (std::size_t), unless the file also
    # writes the builtin the typedef stands for, where either name may be meant (long).
    table = steps(fixture("integer_names"), lib)
    typed = {entry["name"]: entry["type"] for step in table for entry in step["state"]}
    want = {"counts": "std::map<std::string, long>", "sizes": "std::vector<std::size_t>",
            "mixed": "std::map<long, long>"}
    expect(typed == want, f"integer_names: the containers are typed {typed}, not {want}")
    held = {e["holds_what"] for _, e in events(table, "allocate") if e["owner"] == "sizes"}
    expect(held == {"std::size_t"}, f"integer_names: sizes' block holds {held}")

    # A list the trace knows: its elements in order, each in a node of its own, named by position.
    table = in_full(steps(fixture("list_notes"), lib))
    lists = [state_of(s, "notes") for s in table]
    expect([(e["kind"], e["size"], e["elements"]) for e in lists[:5]]
           == [("list", 0, []), ("list", 1, ["n = 1"]), ("list", 2, ["n = 2", "n = 1"]), ("list", 1, ["n = 2"]),
               ("list", 1, ["n = 2"])],
           f"list_notes: the list's states are {lists[:5]}")
    ours = {e["block"] for _, e in events(table, "allocate") if e["owner"] == "notes"}
    placed = [(e["event"], e["object"].get("index"), e["object"].get("block")) for _, e in events(table)
              if e["event"] in ("construct", "destroy") and e["type"] == "Note" and e["object"].get("kind") == "element"]
    expect(len(placed) == 4 and all(block in ours for _, _, block in placed)
           and [(kind, index) for kind, index, _ in placed] == [("construct", 0), ("construct", 0), ("destroy", 1),
                                                                 ("destroy", 0)],
           f"list_notes: the elements' lives are {placed}")


def built(source):
    """Each program the tool has built for the file source, with when it was made: other checks,
    running beside this one, build files of their own."""
    found = {}
    for path in OWN_BUILD.glob("*/*/program") if OWN_BUILD.is_dir() else []:
        try:
            if (path.parent.parent / "source").read_text(encoding="utf-8").strip() == str(source):
                found[path] = path.stat().st_mtime_ns
        except OSError:
            continue
    return found


def check_files(lib):
    with tempfile.TemporaryDirectory(prefix="own_program.") as directory:
        folder = Path(directory) / "elsewhere"
        folder.mkdir()
        path = folder / "moving.cpp"
        shutil.copyfile(fixture("noexcept_move"), path)
        path.chmod(stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        folder.chmod(stat.S_IRWXU ^ stat.S_IWUSR)
        try:
            first = tool("trace", path, "--lib", lib, cwd=folder)
            before = built(path)
            second = tool("trace", path, "--lib", lib, cwd=folder)
            expect(first.returncode == 0 and first.stdout.startswith(f"{path} under ".encode())
                   and f"step 1  {path}:".encode() in first.stdout,
                   f"a file outside the checkout: status {first.returncode}, {first.stdout[:200]!r}, "
                   f"{first.stderr[:300]!r}")
            expect(second.stdout == first.stdout and built(path) == before,
                   "a second run of an unchanged file built again or listed otherwise")
            compared = tool("trace", path, "--compare", cwd=folder)
            expect(compared.returncode == 0 and b"under libstdc++ (g++) and libc++ (clang++)" in compared.stdout,
                   f"--compare on a file: status {compared.returncode}, {compared.stderr[:300]!r}")
            page = tool("origins_page", "--html", path)
            html = page.stdout.decode("utf-8", errors="replace")
            expect(page.returncode == 0 and "v.reserve(v.capacity() + 1);" in html and "libc++" in html
                   and f'id="{path}"' in html,
                   f"origins_page --html on a file: status {page.returncode}, {page.stderr[:300]!r}")
        finally:
            folder.chmod(stat.S_IRWXU)
            path.chmod(stat.S_IRUSR | stat.S_IWUSR)
        path.write_text(path.read_text().replace("size ", "elements "))
        before = built(path)
        edited = tool("trace", path, "--lib", lib)
        new = set(built(path)) - set(before)
        expect(edited.returncode == 0 and b"output line 4: elements 2" in edited.stdout and len(new) == 1,
               f"an edited file: status {edited.returncode}, new builds {sorted(map(str, new))}")


def running_from_own_build(sources, lib):
    """Processes running a program the tool built for one of the files sources with LIB's
    toolchain: the same check under the other library, running beside this one, runs its own."""
    programs = {str(path) for source in sources for path in built(source) if path.parent.name == lib}
    found = []
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and os.readlink(entry / "exe") in programs:
                found.append(entry.name)
        except OSError:
            continue
    return found


def check_errors(lib):
    with tempfile.TemporaryDirectory(prefix="own_program.") as directory:
        text = Path(directory) / "notes.txt"
        text.write_text("not a program\n")
        usage = r"(?s)^usage: tools/{}.*error: "
        cases = [  # tool, arguments, status, what standard error says
            ("trace", [fixture("does_not_compile")], 1,
             r"(?s)does not compile with (g|clang)\+\+[^\n]*:\n.*no_such_name"),
            ("trace", [Path(directory) / "missing.cpp"], 2,
             usage.format("trace") + r"[^\n]*missing\.cpp: no such file"),
            ("trace", [text], 2, usage.format("trace") + r"[^\n]*notes\.txt is not a C\+\+ source file"),
            ("trace", [fixture("map_scores"), fixture("list_notes")], 2,
             usage.format("trace") + "tracing more than one file is not supported"),
            ("line_origins", [fixture("map_scores"), fixture("list_notes")], 2,
             usage.format("line_origins") + "tracing more than one file is not supported"),
            ("trace", [fixture("endless_call"), "--max-seconds", "2"], 1,
             r"did not end within 2 s \(the time limit\)[^\n]*wait_forever[^\n]*--max-seconds"),
            ("trace", [fixture("endless_main"), "--max-steps", "50"], 1,
             r"did not end within 50 steps of main \(the step limit\)[^\n]*--max-steps"),
            # g++ gives the whole loop one line; clang gives its condition a line of its own.
            ("trace", [fixture("endless_line"), "--max-steps", "50", "--max-seconds", "30"], 1,
             r"did not end within 50 steps of main \(the step limit"
             + (r"; each time round a loop on one line counts as one, \d+ of them\)" if lib == "libstdc++" else r"\)")
             + r"[^\n]*--max-steps"),
            ("trace", [fixture("allocates_forever"), "--max-memory", "64"], 1,
             r"ran out of memory[^\n]*64 MiB[^\n]*\(the memory limit\)[^\n]*--max-memory"),
            ("trace", [fixture("map_scores"), "--max-lines", "2"], 1,
             r"writes 3 lines, more than the 2 that trace traces \(the output limit\)[^\n]*--max-lines"),
        ]
        for name, args, status, said in cases:
            done = tool(name, *args, "--lib", lib)
            stderr = done.stderr.decode("utf-8", errors="replace")
            expect(done.returncode == status and done.stdout == b"" and re.search(said, stderr),
                   f"{name} {' '.join(map(str, args))}: status {done.returncode}, stdout {done.stdout[:80]!r}, "
                   f"stderr {stderr[:400]!r}")
        sources = {fixture(name) for name in ("endless_call", "endless_main", "endless_line", "allocates_forever")}
        left = running_from_own_build(sources, lib)
        expect(not left, f"programs left running: {left}")
    for name in ("trace", "line_origins"):
        done = tool(name, fixture("null_store"), "--lib", lib)
        out, err = done.stdout.decode("utf-8", errors="replace"), done.stderr.decode("utf-8", errors="replace")
        crash = r"crashed in step (\d+): SIGSEGV, [^\n]*in store, at tests/fixtures/trace/null_store\.cpp:\d+ [^\n]*"
        expect(done.returncode == 1 and "before the crash" in out and "never printed" not in out
               and re.search(crash + r"still in the buffer", err),
               f"{name} null_store: status {done.returncode}, stdout {out[-300:]!r}, stderr {err[:300]!r}")
        if name == "trace":
            last = out.rstrip("\n").split("\n")
            step = re.fullmatch(crash, last[-1])
            heading = [line for line in last if line.startswith("step ")][-1]
            expect(step and heading.startswith(f"step {step.group(1)}  ") and heading.endswith("store(nowhere, 1);"),
                   f"trace null_store: the listing ends {last[-3:]}")
            # The line that waited in the buffer is told in the step that put it there, as lost.
            told = out.split('std::cout << "still in the buffer\\n";\n', 1)[-1].split("\nstep ", 1)[0]
            expect("into standard output's buffer: \"still in the buffer\\n\"" in told and "lost when the program crashed"
                   in told, f"trace null_store: the step of the buffered line says {told[:300]!r}")


def check_schema(lib):
    # Only this check needs jsonschema, and trace_schema_check.py says how to name what breaks.
    import jsonschema  # pylint: disable=import-outside-toplevel
    from trace_schema_check import SCHEMA, line_errors, place, property_names  # pylint: disable=import-outside-toplevel

    schema = json.loads(SCHEMA.read_text(encoding="utf-8"))
    validator, named = jsonschema.Draft202012Validator(schema), property_names(schema)
    for name in RUNS_TO_END + ("null_store",):
        done = tool("trace", fixture(name), "--lib", lib, "--json")
        lines = done.stdout.decode("ascii").splitlines()
        expect(lines and done.returncode == (1 if name == "null_store" else 0),
               f"{name} --json: status {done.returncode}, {done.stderr[:300]!r}")
        for line in lines:
            step = json.loads(line)
            for path, message, schema_path in line_errors(validator, step, named):
                expect(False, f"{name} step {step['step']}: {place(path)}: {message} (schema: {schema_path})")


class Markup(html.parser.HTMLParser):
    """The elements and attributes of a page, and its text."""

    def __init__(self):
        super().__init__()
        self.tags, self.attributes, self.text = [], [], []

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        self.attributes.extend(attrs)

    def handle_data(self, data):
        self.text.append(data)


def check_paths(lib):
    with tempfile.TemporaryDirectory(prefix="own paths.") as directory:
        hostile = Path(directory) / 'we: "ünï" <img src=x onerror=alert(1)>'
        hostile.mkdir()
        paths = [hostile / "-lives.cpp", Path(directory) / "a:b c.cpp"]
        for path in paths:
            shutil.copyfile(fixture("noexcept_move"), path)
            # Under the C locale, and with a leading dash given after "--", as a shell user would.
            done = subprocess.run([str(TOOLS / "trace"), "--lib", lib, "--", str(path)], cwd=ROOT,
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=600, check=False,
                                  env=dict(os.environ, LC_ALL="C"))
            listing = done.stdout.decode("utf-8", errors="replace")
            expect(done.returncode == 0 and listing.startswith(f"{path} under ") and "seen in memory" not in listing
                   and re.search(r"destroy [^\n]*\(Tracked\)", listing),
                   f"{path}: status {done.returncode}, its class Tracked not known or the path not named: "
                   f"{listing[:300]!r} {done.stderr[:300]!r}")
        # A symbolic link is built by its own name, as its user named it: __FILE__ says so.
        (Path(directory) / "real").mkdir()
        target, link = Path(directory) / "real" / "file_name.cpp", Path(directory) / "linked.cpp"
        target.write_text('#include <cstdio>\nint main()\n{\n    std::puts(__FILE__);\n    return 0;\n}\n',
                          encoding="utf-8")
        link.symlink_to(target)
        said = tool("trace", "--lib", lib, link).stdout.decode("utf-8", errors="replace")
        expect(said.startswith(f"{link} under ") and f"output line 1: {link}" in said and str(target) not in said,
               f"{link}, a link to {target}: {said[:400]!r}")
        page = tool("origins_page", "--html", "--", paths[0])
        markup = Markup()
        markup.feed(page.stdout.decode("utf-8", errors="replace"))
        events = [name for name, _ in markup.attributes if name.startswith("on")]
        ids = {value for name, value in markup.attributes if name == "id"}
        unnamed = [value for name, value in markup.attributes
                   if name == "aria-labelledby" and not all(token in ids for token in value.split())]
        expect(not unnamed and not any(re.search(r"\s", value) for value in ids),
               f"the page of {paths[0]}: an id holds white space, or aria-labelledby names no id: {unnamed[:2]}")
        expect(page.returncode == 0 and "img" not in markup.tags and not events
               and any(str(paths[0]) in text for text in markup.text),
               f"the page of {paths[0]}: status {page.returncode}, elements {sorted(set(markup.tags))}, "
               f"event attributes {events}")
        shown = tool("origins_page", "--html", ROOT / "tests" / "corpus" / "output" / "text_bytes.cpp")
        text = shown.stdout.decode("utf-8")
        expect(shown.returncode == 0 and "caf\u00e9 \u2713" in text and "\x07" not in text
               and '<span class="ctl" title="byte 0x07">\\x07</span>' in text and "\x1b" not in text,
               "text_bytes' page: its UTF-8 output is not shown as text, or a control byte reaches the page")
        listing = tool("trace", "--lib", lib, ROOT / "tests" / "corpus" / "output" / "text_bytes.cpp").stdout
        expect(b"output line 2: bell\\x07 tab\t esc\\x1b[0m" in listing and b"\x07" not in listing
               and b"\x1b" not in listing and "caf\u00e9 \u2713".encode() in listing,
               "text_bytes' listing: a control byte reaches the terminal, or its UTF-8 output is not as written")


CHECKS = {"bytes": check_bytes, "objects": check_objects, "moves": check_moves, "containers": check_containers,
          "paths": check_paths, "files": check_files, "errors": check_errors, "schema": check_schema}


def main(argv):
    return run(CHECKS, __doc__, argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
