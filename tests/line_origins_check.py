"""Checks tools/line_origins by the properties its origins must have, on one standard library.

usage: line_origins_check.py CHECK LIB
  stripped      for every program, both forms stripped of their origins are the program's own
                output, byte for byte (word_count also on a fixture with bytes 0x80 to 0xFF)
  statements    vector_capacity's 18 lines come from 18 distinct statements of main, in order
  print_writer  vector_edit's listings are written by print on behalf of the print(v) calls, and
                deque_demo's element lines by the loop in print_deque
  lifetime      lifetime_copy and lifetime_modify: the lines before the last six come from the
                push_back statements through the library, the last six from the end of main
  after_main    queue_demo's line is produced by main's loop and flushed after main returned
  errors        an unknown program, a missing gdb, a gdb refused by ptrace, an inFile too large
                to trace and an output that cannot be written all fail with a message
Exit status 0 when the property holds, 1 with a report when it does not.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from tool_checks import PRESETS, expect, programs, run, without_gdb

ROOT = Path(__file__).resolve().parent.parent
TOOL = ROOT / "tools" / "line_origins"
PROGRAMS = programs()
SAMPLE = ROOT / "word_count" / "inFile"
ANNOTATION = b"    "
NO_NEWLINE = b"    (no newline: the output ends here, after the line above)"


def tool(*args, env=None, wrapper=()):
    return subprocess.run([*wrapper, str(TOOL), *args], cwd=ROOT, stdin=subprocess.DEVNULL, capture_output=True,
                          env=env, timeout=600, check=False)


def rows(program, lib, *extra):
    done = tool(program, "--lib", lib, "--json", *extra)
    if not expect(done.returncode == 0, f"{program} --json failed: {done.stderr.decode(errors='replace')}"):
        return []
    return [json.loads(line) for line in done.stdout.decode("ascii").splitlines()]


def own_output(program, lib, infile):
    """What the program writes without the tool: the same build, run plainly in a fresh directory."""
    executable = ROOT / "build" / PRESETS[lib] / PROGRAMS[program] / program
    with tempfile.TemporaryDirectory() as directory:
        if infile is not None:
            shutil.copyfile(infile, Path(directory) / "inFile")
        return subprocess.run([str(executable)], cwd=directory, stdin=subprocess.DEVNULL, capture_output=True,
                              env=dict(os.environ, LC_ALL="C"), check=True).stdout


def joined(table):
    return b"".join(row["text"].encode("latin-1") + (b"\n" if row["newline"] else b"") for row in table)


def stripped_listing(listing):
    """The listing without its origin lines, and without the newline the tool added to an unended line."""
    lines = listing.split(b"\n")[:-1]
    out = b"".join(line + b"\n" for line in lines if not line.startswith(ANNOTATION))
    if lines and lines[-1] == NO_NEWLINE:
        out = out[:-1]
    return out


def check_stripped(lib):
    cases = [(program, None) for program in PROGRAMS]
    cases.append(("word_count", ROOT / "tests" / "fixtures" / "word_count" / "order.txt"))
    for program, infile in cases:
        extra = ("--infile", str(infile)) if infile else ()
        table = rows(program, lib, *extra)  # first: the tool builds the programs that own_output runs
        expected = own_output(program, lib, infile if infile else SAMPLE if program == "word_count" else None)
        expect(expected and joined(table) == expected, f"{program} {extra}: the --json lines are not its output")
        expect([row["n"] for row in table] == list(range(1, len(table) + 1)), f"{program}: n is not 1, 2, ...")
        expect(all(row["newline"] for row in table[:-1]), f"{program}: a line before the last lacks its newline")
        listing = tool(program, "--lib", lib, *extra)
        expect(listing.returncode == 0 and stripped_listing(listing.stdout) == expected,
               f"{program} {extra}: the listing without its origins is not its output")


def source_lines(path):
    return (ROOT / path).read_text(encoding="utf-8").splitlines()


def main_statement_lines(path):
    """Line numbers of main's statements that write (std::cout) or call a print routine."""
    lines = source_lines(path)
    start = next(i for i, line in enumerate(lines) if line.startswith("int main"))
    return [i + 1 for i, line in enumerate(lines) if i > start and re.match(r"\s*(std::cout|print\w*\()", line)]


def check_statements(lib):
    table = rows("vector_capacity", lib)
    path = "vector_demos/vector_capacity.cpp"
    lines = [row["statement"]["line"] for row in table if row["statement"]]
    expect(len(table) == 18 and len(lines) == 18, f"expected 18 lines with statements, got {len(table)}")
    expect(lines == sorted(set(lines)), f"statements are not distinct and in source order: {lines}")
    expect(lines == main_statement_lines(path), f"statements {lines} are not main's 18 output statements")
    for row in table:
        statement = row["statement"]
        expect(statement and statement["file"] == path
               and statement["source"] == source_lines(path)[statement["line"] - 1].strip(),
               f"line {row['n']}: wrong statement {statement}")
        expect(row["writer"] and row["writer"]["function"] == "main" and row["via"] == [],
               f"line {row['n']}: main writes it, directly: {row['writer']} via {row['via']}")


def check_print_writer(lib):
    # deque_demo's element lines come from print_deque's loop, not from the endl that ends them.
    path = "deque_demo/deque_demo.cpp"
    loop = next(i + 1 for i, line in enumerate(source_lines(path)) if "<< item <<" in line)
    elements = [row for row in rows("deque_demo", lib) if row["text"].endswith(" ")]
    expect(len(elements) == 7 and all(row["writer"] == {"file": path, "line": loop, "function": "print_deque"}
                                      and row["statement"]["source"] == "print_deque(d);" for row in elements),
           f"deque_demo: the element lines should be written by print_deque's line {loop}: "
           f"{[row['writer'] for row in elements]}")

    path = "vector_demos/vector_edit.cpp"
    table = rows("vector_edit", lib)
    calls = [n for n in main_statement_lines(path) if source_lines(path)[n - 1].strip() == "print(v);"]
    listed = [row for row in table if row["writer"] and row["writer"]["function"] == "print"]
    expect(len(calls) == 13 and [row["statement"]["line"] for row in listed] == calls,
           f"the listings should come from the print(v) calls on lines {calls}")
    for row in table:
        statement, writer = row["statement"], row["writer"]
        expect(statement and statement["file"] == path and writer and writer["file"] == path,
               f"line {row['n']}: {statement} {writer}")
        if writer and writer["function"] == "print":
            expect(statement["source"] == "print(v);" and row["via"] == [], f"line {row['n']}: {statement}")
        else:
            expect(writer and writer["function"] == "main" and statement["source"].startswith("std::cout"),
                   f"line {row['n']}: neither print nor main wrote it: {writer}")


def check_lifetime(lib):
    for program in ("lifetime_copy", "lifetime_modify"):
        path = f"lifetime_demos/{program}.cpp"
        lines = source_lines(path)
        pushes = [i + 1 for i, line in enumerate(lines) if line.strip().startswith("v.push_back(")]
        end = max(i + 1 for i, line in enumerate(lines) if line.strip() == "return 0;")
        table = rows(program, lib)
        if not expect(len(table) >= 6 and len(pushes) == 3, f"{program}: {len(table)} lines, pushes {pushes}"):
            continue
        for row in table:
            expect(row["writer"] and row["writer"]["function"] == "X::~X"
                   and row["writer"]["file"] == "lifetime_demos/x.cpp", f"{program} line {row['n']}: {row['writer']}")
            expect(not row["after_main"] and row["statement"], f"{program} line {row['n']}: no statement")
        for row in table[:-6]:
            expect(row["statement"]["line"] in pushes and "push_back" in "".join(row["via"][:1]),
                   f"{program} line {row['n']}: not from a push_back through the library: {row['statement']} "
                   f"via {row['via'][:1]}")
        for k, row in enumerate(table[-6:]):
            expect(row["statement"]["line"] >= end, f"{program} line {row['n']}: not the end of main")
            # The locals die by main's own call; the elements by the vector's destructor.
            expect((row["via"] == []) if k < 3 else ("~vector" in "".join(row["via"][:1])),
                   f"{program} line {row['n']}: via {row['via'][:1]}")


def check_after_main(lib):
    path = "adaptor_demos/queue_demo.cpp"
    loop = next(i + 1 for i, line in enumerate(source_lines(path)) if line.strip().startswith("std::cout <<"))
    table = rows("queue_demo", lib)
    expect(len(table) == 1, f"queue_demo: expected one line, got {len(table)}")
    for row in table:
        # Produced by main's loop, the words wait in the stream's buffer for the flush at exit.
        expect(row["statement"] == {"file": path, "line": loop, "source": source_lines(path)[loop - 1].strip()}
               and row["writer"] and row["writer"]["function"] == "main" and not row["newline"],
               f"queue_demo: not produced by main's loop on line {loop}: {row}")
        expect(row["flushed"] == {"statement": None, "after_main": True} and not row["after_main"],
               f"queue_demo: not flushed after main returned: {row['flushed']}")


def check_errors(lib):
    def refused(done, pattern, what):
        expect(done.returncode != 0 and done.stdout == b"" and re.search(pattern, done.stderr.decode()),
               f"{what}: status {done.returncode}, stdout {done.stdout[:80]!r}, stderr {done.stderr[:300]!r}")

    done = tool("no_such_program", "--lib", lib)
    refused(done, r"(?s)usage: tools/line_origins.*invalid choice.*" + ".*".join(PROGRAMS), "unknown program")
    expect(done.returncode == 2, "unknown program: status should be 2")
    done = tool("vector_edit", "--lib", lib, env=without_gdb())
    refused(done, r"^line_origins: [^\n]*Debian package gdb\n$", "gdb missing")
    # A process has one tracer at most: under strace, gdb's ptrace is refused as in a locked-down container.
    # TRACE_STORE=off: a recording kept from an earlier run would need no gdb at all.
    done = tool("vector_edit", "--lib", lib, env=dict(os.environ, TRACE_STORE="off"),
                wrapper=("strace", "-f", "-o", "/dev/null"))
    refused(done, r"refused permission to trace vector_edit", "ptrace refused")
    with open("/dev/full", "wb") as full:
        done = subprocess.run([str(TOOL), "vector_edit", "--lib", lib], cwd=ROOT, stdin=subprocess.DEVNULL,
                              stdout=full, stderr=subprocess.PIPE, timeout=600, check=False)
    expect(done.returncode == 1 and re.fullmatch(rb"line_origins: could not write the output[^\n]*\n", done.stderr),
           f"a full disk: status {done.returncode}, stderr {done.stderr[:300]!r}")
    with tempfile.TemporaryDirectory() as directory:
        big = Path(directory) / "many_words"
        big.write_text(" ".join(f"w{i}" for i in range(2001)) + "\n", encoding="ascii")
        refused(tool("word_count", "--lib", lib, "--infile", str(big)), r"writes 2001 lines", "inFile too large")


CHECKS = {"stripped": check_stripped, "statements": check_statements, "print_writer": check_print_writer,
          "lifetime": check_lifetime, "after_main": check_after_main, "errors": check_errors}


def main(argv):
    return run(CHECKS, __doc__, argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
