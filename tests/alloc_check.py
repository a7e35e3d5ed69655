"""Checks the blocks tools/trace lists against a record it did not make, on one standard library.

usage: alloc_check.py CHECK LIB
  allocations  for every program, the trace's allocate and free events are the blocks the program
               allocates and frees during main, as tests/alloc_log.cpp logs them in a plain run
Exit status 0 when the property holds, 1 with a report when it does not.

The record: the program's traced build (the one tools/trace --json has just built and traced) runs
plainly, with the interposer tests/alloc_log.cpp preloaded, in a fresh empty directory (word_count
with the sample as inFile), LC_ALL=C, stdin /dev/null and stdout and stderr to files, as under the
trace. The interposer logs every operator new, new[], delete and delete[] (sized or not) and every
malloc, calloc, posix_memalign, realloc and free, and marks where main starts and returns. The trace records from
main's first statement until exit, which is the same span: nothing allocates before main's first
statement, and the C library calls exit as soon as main returns. For libstdc++ the interposer is
the one CMake built with g++ (ALLOC_LOG_LIBRARY names it), else this check builds it with g++; for
libc++ it builds it with clang++ -stdlib=libc++, so that it stands in for libc++abi's operator new.

What is compared: of the log between "main" and "end", every allocation (operator new and new[]
as "operator new", malloc, calloc and posix_memalign each by its name), numbered 1, 2, ... in the
order they happen across all of them, and every delete, delete[] or free of a block so numbered,
with the allocator its call belongs to (for free, the C function that gave the block) and the
block's size. Their sequence must be the trace's allocate
and free events in step order, each with the same block number, bytes and allocator (an event
without "allocator" is an "operator new" one), so each free names the same block and stands in
the same place among the allocations.
Why all of the log's mallocs are compared, though the trace lists only those made on behalf of
the program's statements: run under both libraries, every malloc during main is one. They are
standard output's buffer (glibc's _IO_file_doallocate, at the first output, as big as the output
file's st_blksize; never freed, exit does not free it); word_count's ifstream's FILE (fopen, at
its construction; freed by in.close()); and with libc++ that FILE's read buffer too (at the first
>>, freed by in.close() just before the FILE). No malloc during main comes from elsewhere (the
dynamic linker, the locale), so leaving any out would hide a block the trace dropped.
What is left out, and why: the lines before "main" (the start-up code's); the mallocs made inside
operator new (the library's operator new takes its block from malloc, and that block is the one
operator new returns, not a second; the interposer's calls __libc_malloc, which is not interposed,
and marks the time it runs, so the malloc for an exception it throws is not logged either); a free
of a null pointer, which frees no block (libc++'s ios_base destructor makes several; the
interposer does not log them); a free during main of a block allocated before it, which the trace
cannot number (none happens today). The size a sized delete passes is not compared: the free's
bytes are the block's, from its allocation. A realloc, which none of the programs makes, fails the
check, as how the trace would show one is not settled.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
from difflib import SequenceMatcher
from pathlib import Path

from tool_checks import COMPILERS, PRESETS, expect, programs, run

ROOT = Path(__file__).resolve().parent.parent
TOOL = ROOT / "tools" / "trace"
INTERPOSER = Path(__file__).resolve().parent / "alloc_log.cpp"
SAMPLE = ROOT / "word_count" / "inFile"
ALLOCATES = {"new": "operator new", "new[]": "operator new", "malloc": "malloc", "calloc": "calloc",
             "posix_memalign": "posix_memalign"}
# free takes back what any of the C library's functions gave: its event names the block's.
FREES = {"delete": "operator new", "delete[]": "operator new", "free": None}


def interposer(lib, scratch):
    """The interposer's shared library for LIB: CMake's g++ build, or one built here."""
    built = os.environ.get("ALLOC_LOG_LIBRARY")
    if lib == "libstdc++" and built:
        return Path(built) if expect(Path(built).is_file(), f"ALLOC_LOG_LIBRARY names {built}, not a file") else None
    library = Path(scratch) / "alloc_log.so"
    command = [*COMPILERS[lib], "-std=c++17", "-O2", "-shared", "-fPIC", str(INTERPOSER), "-o", str(library)]
    done = subprocess.run(command, capture_output=True, text=True, check=False)
    if not expect(done.returncode == 0, f"building the interposer failed ({' '.join(command)}):\n{done.stderr}"):
        return None
    return library


def traced(program, lib):
    """The trace's allocate and free events in order: ((event, block, bytes, allocator), step)."""
    done = subprocess.run([str(TOOL), program, "--lib", lib, "--json"], cwd=ROOT, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=600, check=False)
    if not expect(done.returncode == 0, f"{program} --json failed: {done.stderr.decode(errors='replace')}"):
        return None
    found = []
    for line in done.stdout.decode("ascii").splitlines():
        step = json.loads(line)
        for e in step["events"]:
            if e["event"] in ("allocate", "free"):
                found.append(((e["event"], e["block"], e["bytes"], e.get("allocator", "operator new")), step["step"]))
    return found


def logged(program, lib, library):
    """The allocate and free events of the program's plain run with the interposer, between the
    log's "main" and "end": (event, block, bytes, allocator), blocks numbered in allocation order."""
    executable = ROOT / "build" / PRESETS[lib] / programs()[program] / program
    log = log_of(program, executable, SAMPLE if program == "word_count" else None, library)
    return None if log is None else log[0]


def log_of(name, executable, infile, library):
    """The interposer's record of a plain run of executable (with infile as inFile, if given):
    (the allocate and free events between "main" and "end", or to the log's last line when the
    program was killed before its end; whether "end" was reached)."""
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        directory = scratch / "run"
        directory.mkdir()
        if infile is not None:
            shutil.copyfile(infile, directory / "inFile")
        log = scratch / "alloc.log"
        env = dict(os.environ, LC_ALL="C", LD_PRELOAD=str(library), ALLOC_LOG=str(log))
        with open(scratch / "stdout", "wb") as out, open(scratch / "stderr", "wb") as err:
            done = subprocess.run([str(executable)], cwd=directory, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                  env=env, timeout=60, check=False)
        lines = log.read_text(encoding="ascii").splitlines() if log.exists() else []
    ended = lines.count("end") == 1
    if not expect(lines.count("main") == 1 and (ended or done.returncode < 0) and lines.count("end") <= 1,
                  f"{name}: the log has no single main ... end (status {done.returncode}, {len(lines)} lines)"):
        return None
    found, live, number = [], {}, 0
    for line in lines[lines.index("main") + 1:lines.index("end") if ended else len(lines)]:
        call, *fields = line.split()
        if call == "realloc" and int(fields[0], 16) == 0:  # realloc of no block is malloc
            call, fields = "malloc", fields[1:]
        if call in ALLOCATES:
            number += 1
            live[int(fields[1], 16)] = (number, int(fields[0]), ALLOCATES[call])
            found.append(("allocate", number, int(fields[0]), ALLOCATES[call]))
        elif call in FREES:
            block = live.pop(int(fields[0], 16), None)
            if block is not None:  # None: a block from before main
                by = FREES[call] or (block[2] if block[2] != "operator new" else "malloc")
                found.append(("free", *block[:2], by))
        else:
            expect(False, f"{name}: the log holds a call this check cannot compare: {line}")
    return found, ended


def shown(events):
    return "; ".join(f"{kind} block {block} ({size} bytes, {allocator})" for kind, block, size, allocator in events)


def differences(program, log, trace):
    """What tells the trace's events from the log's: events one has and the other lacks, or has
    otherwise (matched by kind, size and allocator); when there are none, the first block that differs."""
    def at(j):
        return f"step {trace[j][1]}" if j < len(trace) else "the end"

    def between(j):
        after, before = trace[j - 1][1] if j > 0 else None, trace[j][1] if j < len(trace) else None
        if after is None or before is None:
            return f"before step {before}'s events" if after is None else f"after step {after}'s events"
        return f"among step {after}'s events" if after == before else f"between step {after}'s events and {before}'s"

    events = [e for e, _ in trace]
    matcher = SequenceMatcher(None, [(e[0], e[2], e[3]) for e in log], [(e[0], e[2], e[3]) for e in events],
                              autojunk=False)
    found = []
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        if tag == "delete":
            found.append(f"the trace lacks, {between(j1)}, the log's {shown(log[i1:i2])}")
        elif tag == "insert":
            found.append(f"the trace has, in {at(j1)}, what the log lacks: {shown(events[j1:j2])}")
        elif tag == "replace" and [e[:3] for e in log[i1:i2]] == [e[:3] for e in events[j1:j2]]:
            found += [f"the log's {a[0]} block {a[1]} ({a[2]} bytes) is by {a[3]}, the trace's in {at(j)} by {b[3]}"
                      for a, b, j in zip(log[i1:i2], events[j1:j2], range(j1, j2))]
        elif tag == "replace":
            found.append(f"where the log has {shown(log[i1:i2])}, the trace has, from {at(j1)}, {shown(events[j1:j2])}")
    if not found:
        first = next(i for i, (a, b) in enumerate(zip(log, events)) if a != b)
        found.append(f"event {first + 1}, in {at(first)}: the log has {shown([log[first]])}, "
                     f"the trace {shown([events[first]])}")
    return [f"{program}: {text}" for text in found]


def check_allocations(lib):
    with tempfile.TemporaryDirectory() as scratch:
        library = interposer(lib, scratch)
        if library is None:
            return
        for program in programs():
            trace = traced(program, lib)
            log = logged(program, lib, library) if trace is not None else None
            if log is None:
                continue
            # Every program writes output, and standard output's buffer is allocated at its first.
            expect(log, f"{program}: the log holds no allocation at all: the interposer did not take the calls")
            if log != [e for e, _ in trace]:
                for failure in differences(program, log, trace):
                    expect(False, failure)


CHECKS = {"allocations": check_allocations}


def main(argv):
    return run(CHECKS, __doc__, argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
