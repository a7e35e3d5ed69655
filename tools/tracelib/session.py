"""Builds a program unoptimised with debug information, runs it plainly and under gdb, and
returns the recording once both runs agree byte for byte."""
import json
import os
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

from . import libcxx, libstdcxx

ROOT = Path(__file__).resolve().parent.parent.parent
BUILD = ROOT / "build"
LIBRARIES = {"libstdc++": libstdcxx, "libc++": libcxx}
SAMPLE = ROOT / "word_count" / "inFile"
RUN_SECONDS = 60
TRACE_SECONDS = 300


class Failure(Exception):
    """A failure to report on stderr, with the exit status to leave with."""

    def __init__(self, message, status=1):
        super().__init__(message)
        self.status = status


def programs():
    """The programs, in the order the build lists them: {name: folder}."""
    found = {}
    top = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    for folder in re.findall(r"^add_subdirectory\((\w+)\)", top, re.M):
        listing = (ROOT / folder / "CMakeLists.txt").read_text(encoding="utf-8")
        for name in re.findall(r"^add_demo_program\((\w+)", listing, re.M):
            found[name] = folder
    return found


def sources_of(program):
    """The program's own source files, relative to the project: its .cpp, then any shared sources."""
    folder = programs()[program]
    listing = (ROOT / folder / "CMakeLists.txt").read_text(encoding="utf-8")
    extra = re.search(rf"^add_demo_program\({program}((?: [\w.]+)*)\)", listing, re.M).group(1).split()
    files = [f"{folder}/{program}.cpp"]
    for name in extra:
        header = Path(name).with_suffix(".hpp").name
        if (ROOT / folder / header).exists():
            files.append(f"{folder}/{header}")
        files.append(f"{folder}/{name}")
    return files


def find_gdb():
    named = os.environ.get("GDB")
    gdb = shutil.which(named or "gdb")
    if gdb is None and named:
        raise Failure(f"GDB names {named}, which is not a program here: unset GDB to use the gdb on the PATH")
    if gdb is None:
        raise Failure("gdb is not installed: install the Debian package gdb")
    return gdb


def build(program, lib):
    """Builds the programs in the tools' own build folder; returns the path of PROGRAM."""
    library = LIBRARIES[lib]
    preset = library.PRESET
    steps = []
    if not (BUILD / preset / "CMakeCache.txt").exists():
        steps.append(["cmake", "--preset", preset])
    # All ten programs, not just this one: later runs, of any program, then find nothing to build.
    steps.append(["cmake", "--build", "--preset", preset])
    for step in steps:
        done = subprocess.run(step, cwd=ROOT, stdin=subprocess.DEVNULL, capture_output=True, text=True, check=False)
        if done.returncode != 0:
            raise Failure(f"building {program} with {library.COMPILER} failed ({' '.join(step)}):\n"
                          f"{done.stdout}{done.stderr}".rstrip())
    return BUILD / preset / programs()[program] / program


def fresh_directory(parent, name, infile):
    """A new empty working directory, holding a copy of infile as inFile when there is one."""
    directory = parent / name
    directory.mkdir()
    if infile is not None:
        shutil.copyfile(infile, directory / "inFile")
    return directory


def environment():
    env = dict(os.environ)
    env["LC_ALL"] = "C"
    return env


def run_plainly(executable, directory):
    try:
        done = subprocess.run([str(executable)], cwd=directory, stdin=subprocess.DEVNULL, capture_output=True,
                              env=environment(), timeout=RUN_SECONDS, check=False)
    except subprocess.TimeoutExpired as timeout:
        raise Failure(f"{executable.name} did not finish within {RUN_SECONDS} s") from timeout
    return done.stdout, done.returncode


def run_traced(gdb, program, lib, executable, directory, record_path, output_only=False):
    """Runs the program under gdb with the recorder; returns the recording."""
    env = environment()
    env["TRACE_RECORD"] = str(record_path)
    env["TRACE_LIBRARY"] = lib
    env["TRACE_SOURCES"] = ":".join(str(ROOT / path) for path in sources_of(program))
    env["TRACE_OUTPUT_ONLY"] = "1" if output_only else "0"
    command = [gdb, "-nx", "-batch", "-q", "-x", str(ROOT / "tools" / "tracelib" / "recorder.py"), "--args",
               str(executable)]
    try:
        done = subprocess.run(command, cwd=directory, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              env=env, timeout=TRACE_SECONDS, check=False)
    except subprocess.TimeoutExpired as timeout:
        raise Failure(f"gdb did not finish tracing {executable.name} within {TRACE_SECONDS} s; "
                      "no listing was made") from timeout
    said = "\n".join(line for line in (done.stdout + done.stderr).splitlines()
                     if line.strip() and not re.fullmatch(r'Function "\w+" not defined\.', line))
    # What failed before the program started (the shell, ptrace) went where its stderr goes.
    startup = directory.parent / "stderr"
    if startup.exists():
        said = "\n".join(part for part in (said, startup.read_text(errors="replace").strip()) if part)
    record = None
    if record_path.exists():
        record = json.loads(record_path.read_text(encoding="utf-8"))
        if record["error"] is None:
            return record
    reason = "\n".join(part for part in (record["error"] if record else None, said) if part)
    if not reason:
        reason = f"nothing (it exited with status {done.returncode} and wrote no record)"
    if "ptrace" in reason or "not permitted" in reason.lower():
        raise Failure(f"gdb was refused permission to trace {executable.name} (tracing needs ptrace, which "
                      f"some containers forbid); no listing was made. gdb said:\n{reason}")
    raise Failure(f"gdb could not trace {executable.name}; no listing was made. gdb said:\n{reason}")


def check_infile(program, infile):
    if program != "word_count":
        return None
    infile = Path(infile) if infile is not None else SAMPLE
    if not infile.is_file():
        raise Failure(f"{infile} is not a readable file")
    return infile


def record(program, lib, infile, max_lines, tool, output_only=False):
    """Builds and traces PROGRAM under LIB; returns (recording, plain output bytes).

    An inFile that makes word_count write more than max_lines lines is refused before tracing. With
    output_only, only the steps and the output are recorded, which is all the origins of lines need."""
    infile = check_infile(program, infile)
    gdb = find_gdb()
    executable = build(program, lib)
    with tempfile.TemporaryDirectory(prefix="trace.") as scratch:
        scratch = Path(scratch)
        plain, status = run_plainly(executable, fresh_directory(scratch, "plain", infile))
        lines = plain.count(b"\n") + (0 if plain.endswith(b"\n") or not plain else 1)
        if lines > max_lines:
            why = ("every line takes a few stops in gdb" if output_only else
                   "the trace grows with the square of the words: every step reads the whole map")
            raise Failure(f"{program} writes {lines} lines for this inFile, more than the {max_lines} that "
                          f"{tool} traces ({why}); give --infile a smaller file")
        traced_dir = fresh_directory(scratch, "traced", infile)
        recording = run_traced(gdb, program, lib, executable, traced_dir, scratch / "record.json", output_only)
        traced = (scratch / "stdout").read_bytes()
        inserted = "".join(e["data"] for e in recording["events"] if e["kind"] == "insert").encode("latin-1")
        written = "".join(e["data"] for e in recording["events"] if e["kind"] == "write").encode("latin-1")
        if inserted != traced or written != traced or traced != plain or recording["exit_code"] != status:
            raise Failure(f"under gdb {program} wrote other bytes (or exited otherwise) than on its own; "
                          "no listing was made")
    return recording
