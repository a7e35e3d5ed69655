"""Builds a program unoptimised with debug information, runs it plainly and under gdb, and
returns the recording once both runs agree byte for byte.

A program is one of the ten, by name, or a C++17 source file of one's own, by path: such a file is
built on its own, by both toolchains, into a folder of build/own/ named by its contents."""
import dataclasses
import fcntl
import hashlib
import json
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

from . import libcxx, libstdcxx

ROOT = Path(__file__).resolve().parent.parent.parent
BUILD = ROOT / "build"
OWN_BUILD = BUILD / "own"
LIBRARIES = {"libstdc++": libstdcxx, "libc++": libcxx}
SAMPLE = ROOT / "word_count" / "inFile"
SUFFIXES = (".cpp", ".cc", ".cxx")
# A file of one's own is built as the origins presets build the ten (CMakePresets.json and
# cmake/project_flags.cmake): C++17 without extensions, unoptimised, with debug information, and
# libc++ for clang++, compiling and linking. The ten's warnings, errors there, are the project's own
# rules and are left out: a file that compiles is traced.
OWN_COMMANDS = {"libstdc++": ["g++", "-std=c++17", "-O0", "-g", "-fno-omit-frame-pointer"],
                "libc++": ["clang++", "-stdlib=libc++", "-std=c++17", "-O0", "-g", "-fno-omit-frame-pointer"]}
MAX_OUTPUT_BYTES = 16 << 20  # more than any listing shows: a program writing more is stopped
MAX_ERROR_BYTES = 64 << 10   # what is kept of the program's standard error
GDB_GRACE = 30  # seconds gdb has, after the time limit, to stop the program and write the record
POLL = 0.02
# Where the recordings are kept, each under a digest of all that decides it; TRACE_STORE names
# another folder, or "off" to trace anew every time.
STORE = BUILD / "recordings"
# The tools' own sources that make a recording: a change to any of them makes every recording anew.
RECORDING_SOURCES = ("session.py", "recorder.py", "memory.py", "names.py", "libstdcxx.py", "libcxx.py", "unwind.py",
                     "entries.py")


@dataclasses.dataclass(frozen=True)
class Limits:
    """How far a program may go before it is stopped: steps of main, seconds of each run (on its
    own and under gdb) and MiB of address space, set on the program before it starts, not on gdb."""
    steps: int = 10_000
    seconds: float = 120
    memory: int = 1024


class Failure(Exception):
    """A failure to report on stderr, with the exit status to leave with."""

    def __init__(self, message, status=1, recording=None):
        super().__init__(message)
        self.status = status
        self.recording = recording  # at the step or time limit: the steps up to there, for a caller to show


def programs():
    """The programs, in the order the build lists them: {name: folder}."""
    found = {}
    top = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    for folder in re.findall(r"^add_subdirectory\((\w+)\)", top, re.M):
        listing = (ROOT / folder / "CMakeLists.txt").read_text(encoding="utf-8")
        for name in re.findall(r"^add_demo_program\((\w+)", listing, re.M):
            found[name] = folder
    return found


_given = {}  # each source file given as a program, resolved: how listings name it


def own_file(program):
    """The resolved path of a program given as a source file; None for one of the ten."""
    if program in programs():
        return None
    path = Path(program).resolve()
    _given.setdefault(path, os.path.abspath(program))
    return path


_companions = {}  # a file given as a program: the other source files built with it, resolved


def build_with(program, sources):
    """Has a file of one's own built and traced together with other source files: a header it
    includes and the file that defines what the header declares (as tools/serve does for an edited
    copy of a lifetime program, which includes x.hpp). The listings name them after the file."""
    _companions[own_file(program)] = [Path(path).resolve() for path in sources]


def companions(own):
    """The other source files a file of one's own is built with; none unless build_with named some."""
    return _companions.get(own, [])


def own_sources():
    """Every source file given as a program so far, and those built with one, resolved."""
    return set(_given).union(*_companions.values())


def shown(path):
    """A source file as the listings name it: relative to the project when it lies inside it, as
    the ten's files are named; else by its full path, as it was given (ROOT / it is the file)."""
    resolved = Path(path).resolve()
    if ROOT in resolved.parents:
        return resolved.relative_to(ROOT).as_posix()
    return _given.get(resolved, str(path))


def program_name(program):
    """How a listing names a program: one of the ten by its name, a file by its path."""
    own = own_file(program)
    return program if own is None else shown(own)


def sources_of(program):
    """The program's own source files, as listings name them: for one of the ten its .cpp, then
    any shared sources, relative to the project; for a file, the file."""
    own = own_file(program)
    if own is not None:
        return [shown(own)] + [shown(path) for path in companions(own)]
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


def build(program, lib, limits=None):
    """Builds the programs in the tools' own build folder; returns the path of PROGRAM. A file of
    one's own is compiled under the time limit of LIMITS (and COMPILE_MEMORY), as its text may
    make the compiler run on."""
    own = own_file(program)
    if own is not None:
        return build_own(own, lib, limits or Limits())
    library = LIBRARIES[lib]
    preset = library.PRESET
    steps = []
    if not (BUILD / preset / "CMakeCache.txt").exists():
        steps.append(["cmake", "--preset", preset])
    # All ten programs, not just this one: later runs, of any program, then find nothing to build.
    steps.append(["cmake", "--build", "--preset", preset])
    BUILD.mkdir(exist_ok=True)
    # One build at a time in a folder: tools and tests that run side by side take turns here, and
    # a build that finds nothing to do takes a moment.
    with open(BUILD / f"{preset}.lock", "wb") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        for step in steps:
            if step[1] == "--preset" and (BUILD / preset / "CMakeCache.txt").exists():
                continue  # configured by another run while this one waited
            done = subprocess.run(step, cwd=ROOT, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                  check=False)
            if done.returncode != 0:
                raise Failure(f"building {program} with {library.COMPILER} failed ({' '.join(step)}):\n"
                              f"{done.stdout}{done.stderr}".rstrip())
    return BUILD / preset / programs()[program] / program


# MiB of address space the compiler of a file of one's own may have: far more than any program
# here takes, far less than the machine has.
COMPILE_MEMORY = 4096


def build_own(source, lib, limits=Limits()):
    """Builds one source file with LIB's toolchain into build/own/<key>/<lib>/, the key a digest of
    the file's contents, its path (which the debug information names) and both toolchains'
    commands, so an unchanged file is built once and an edited one again; build/own/<key>/source
    names the file."""
    try:
        content = source.read_bytes()
    except OSError as error:
        raise Failure(f"{shown(source)} cannot be read: {error.strerror}", 2) from error
    others = companions(source)
    try:
        for path in others:
            content += b"\0" + str(path).encode() + b"\0" + path.read_bytes()
    except OSError as error:
        raise Failure(f"{error.filename} cannot be read: {error.strerror}", 2) from error
    # Compiled by the path it was given by, a symbolic link's own: what __FILE__, an assert's
    # message and the compiler's own messages say. gdb names the file it resolves to.
    given = _given.get(source, str(source))
    made_by = json.dumps({"file": str(source), "given": given, "commands": OWN_COMMANDS}, sort_keys=True).encode()
    key = hashlib.sha256(content + b"\0" + made_by).hexdigest()[:16]
    folder = OWN_BUILD / key / lib
    executable = folder / "program"
    if executable.exists():
        return executable
    command = OWN_COMMANDS[lib]
    if shutil.which(command[0]) is None:
        packages = "g++" if lib == "libstdc++" else "clang libc++-14-dev libc++abi-14-dev"
        raise Failure(f"{command[0]} is not installed: install the Debian packages {packages}")
    folder.mkdir(parents=True, exist_ok=True)
    (folder.parent / "source").write_text(f"{source}\n", encoding="utf-8")  # whose build this is
    # Built under a name of its own and renamed when complete: a run beside this one never finds
    # half a program.
    partial = folder / f"program.{os.getpid()}"
    built = [str(path) for path in others if path.suffix in SUFFIXES]
    # In a session of its own, which a cancel or the tool's end ends (end_all) as it ends a run's.
    compiler = subprocess.Popen(  # pylint: disable=subprocess-popen-preexec-fn
        [*command, given, *built, "-o", str(partial)], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
        stderr=subprocess.PIPE, text=True, env=environment(), preexec_fn=address_space(COMPILE_MEMORY),
        start_new_session=True)
    RUNNING.add(compiler.pid)
    try:
        out, err = compiler.communicate(timeout=limits.seconds)
    except subprocess.TimeoutExpired:
        end_process(compiler)
        compiler.communicate()
        partial.unlink(missing_ok=True)
        raise Failure(f"{shown(source)} did not compile within {limits.seconds:g} s (the time limit): the compiler "
                      f"was stopped and no listing was made. Raise the limit with --max-seconds S") from None
    finally:
        end_process(compiler)
        RUNNING.discard(compiler.pid)  # reaped: its number may be another's session next
    done = subprocess.CompletedProcess(compiler.args, compiler.returncode, out, err)
    if done.returncode != 0:
        partial.unlink(missing_ok=True)
        if done.returncode < 0:
            raise Failure(f"the compiler of {shown(source)} was stopped by {signal.Signals(-done.returncode).name}; "
                          f"no listing was made")
        said = (done.stdout + done.stderr).replace(given, shown(source))
        for path in others:
            said = said.replace(str(path), shown(path))
        said = said.rstrip()
        raise Failure(f"{shown(source)} does not compile with {command[0]} ({LIBRARIES[lib].NAME}):\n{said}")
    os.replace(partial, executable)
    return executable


def fresh_directory(parent, name, infile):
    """A new empty working directory, holding a copy of infile as inFile when there is one."""
    directory = parent / name
    directory.mkdir()
    if infile is not None:
        shutil.copyfile(infile, directory / "inFile")
    return directory


# Every program run here, and gdb, carries this in its environment, which what it starts inherits
# whatever session that moves to: a program that starts a session of its own (a daemon) is still
# found, and ended, once its run is over. Of one length always, so the stack is laid out alike.
RUN_MARK = f"TRACE_RUN={os.getpid():010d}.{os.urandom(8).hex()}"


def environment():
    env = dict(os.environ)
    env["LC_ALL"] = "C"
    name, value = RUN_MARK.split("=", 1)
    env[name] = value
    return env


def marked():
    """The live processes whose environment carries this tool's RUN_MARK."""
    mark = RUN_MARK.encode() + b"\0"
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if mark not in environ.read():
                    continue
            with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as stat:
                if stat.read().rsplit(")", 1)[1].split()[0] != "Z":
                    found.append(int(entry))
        except OSError:
            continue
    return found


def end_marked():
    """Ends every process a run started that is left once all runs are over, such as one that
    started a session of its own and so outlived its run's session."""
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        left = marked()
        if not left:
            return
        for pid in left:
            kill(pid)
        time.sleep(0.005)


def address_space(mib):
    """For preexec_fn: the memory limit, set in the child before the program starts."""
    limit = mib << 20

    def set_limit():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    return set_limit


class Plain:
    """The program run on its own under the memory limit, beside the traced run. Its output is read
    as it comes; it is stopped once it writes more than MAX_OUTPUT_BYTES or runs past the time limit."""

    def __init__(self, executable, directory, limits):
        self.limits = limits
        self.started = time.monotonic()
        self.output, self.errors = bytearray(), bytearray()
        self.too_much = self.timed_out = False
        # The limit is set in the child between fork and exec, which nothing else here runs beside.
        self.process = subprocess.Popen(  # pylint: disable=subprocess-popen-preexec-fn
            [str(executable)], cwd=directory, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=environment(), preexec_fn=address_space(limits.memory), start_new_session=True)
        RUNNING.add(self.process.pid)
        self.readers = [threading.Thread(target=self._read, args=args, daemon=True)
                        for args in ((self.process.stdout, self.output, MAX_OUTPUT_BYTES),
                                     (self.process.stderr, self.errors, MAX_ERROR_BYTES))]
        for reader in self.readers:
            reader.start()

    def _read(self, pipe, into, most):
        while True:
            chunk = pipe.read1(1 << 16)
            if not chunk:
                return
            into.extend(chunk[:max(0, most - len(into))])
            if len(into) >= most and into is self.output:
                self.too_much = True
                self.kill()

    def kill(self):
        """Ends the program and every process it started, which share its session."""
        end_process(self.process)

    def finished(self):
        """Whether it has ended (or been stopped) and all its output is read."""
        if not ended(self.process):
            if time.monotonic() - self.started > self.limits.seconds:
                self.timed_out = True
                self.kill()
            return False
        for reader in self.readers:
            reader.join(1)
        return True

    def lines(self):
        output = bytes(self.output)
        return output.count(b"\n") + (0 if output.endswith(b"\n") or not output else 1)

    def out_of_memory(self):
        """Whether it ended for want of memory: an uncaught std::bad_alloc, which aborts."""
        return self.process.returncode == -signal.SIGABRT and b"bad_alloc" in self.errors


class Traced:
    """The program run under gdb with the recorder, which stops it at the step limit or the time
    limit, and where it crashes; the program alone runs under the memory limit."""

    def __init__(self, gdb, program, lib, executable, directory, output_only, limits):
        self.name, self.directory, self.limits = program_name(program), directory, limits
        self.record_path = directory.parent / "record.json"
        env = environment()
        env["TRACE_RECORD"] = str(self.record_path)
        env["TRACE_LIBRARY"] = lib
        env["TRACE_SOURCES"] = json.dumps([str(path) for path in source_files(program)])
        env["TRACE_OUTPUT_ONLY"] = "1" if output_only else "0"
        env["TRACE_MAX_STEPS"] = str(limits.steps)
        env["TRACE_MAX_SECONDS"] = str(limits.seconds)
        self.progress_path = directory.parent / "progress"
        env["TRACE_PROGRESS"] = str(self.progress_path)
        prlimit = shutil.which("prlimit")
        if prlimit is None:
            raise Failure("prlimit, which sets the memory limit on the traced program, is not installed: "
                          "install the Debian package util-linux")
        # gdb starts the program through the wrapper, so the limit is the program's, not gdb's.
        # Paths reach gdb's Python as UTF-8 whatever the locale, so a source file may be named in any script.
        command = [gdb, "-nx", "-batch", "-q", "-iex", "set host-charset UTF-8",
                   "-ex", f"set exec-wrapper {prlimit} --as={limits.memory << 20} --",
                   "-x", str(ROOT / "tools" / "tracelib" / "recorder.py"), "--args", str(executable)]
        self.log_path = directory.parent / "gdb.log"
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(command, cwd=directory, stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT, env=env, start_new_session=True)
        RUNNING.add(self.process.pid)
        self.deadline = time.monotonic() + limits.seconds + GDB_GRACE
        self.overdue = False
        self.recording = None  # read as soon as the recorder has written it

    def stop(self):
        """Ends gdb, the program it runs and every process the program started, which share gdb's
        session, the program and what it started first: a traced process whose tracer is gone
        would run on."""
        if self.process.returncode is None:
            for pid in children(self.process.pid):
                kill(pid)
        end_process(self.process)

    def finished(self):
        """Whether gdb has ended, or has written a recording without an error, which the recorder
        does last: what gdb does then (ending the program, freeing what it read) is waited for no
        longer than it takes to end it."""
        if not ended(self.process) and time.monotonic() > self.deadline:
            self.overdue = True
            self.stuck = processes_of(self.process.pid)
            self.stop()
        if ended(self.process):
            return True
        if self.recording is None and self.record_path.exists():
            self.recording = with_frames(json.loads(self.record_path.read_text(encoding="utf-8")))
        return self.recording is not None and self.recording["error"] is None

    def result(self):
        """The recording; a Failure when gdb could not make one."""
        if self.overdue:
            last = self.log_path.read_text(errors="replace").strip().splitlines()[-10:]
            raise Failure(f"gdb did not finish tracing {self.name} within {self.limits.seconds + GDB_GRACE:g} s, "
                          "though the time limit should have stopped it; no listing was made"
                          + ("; gdb said last:\n" + "\n".join(last) if last else "")
                          + "\nthe processes then, each with its state and where it waited:\n" + self.stuck)
        said = "\n".join(line for line in self.log_path.read_text(errors="replace").splitlines()
                         if line.strip() and not re.fullmatch(r'Function "\w+" not defined\.', line))
        # What failed before the program started (the shell, ptrace) went where its stderr goes.
        startup = self.directory.parent / "stderr"
        if startup.exists():
            said = "\n".join(part for part in (said, startup.read_text(errors="replace").strip()) if part)
        record = self.recording
        if record is None and self.record_path.exists():
            record = with_frames(json.loads(self.record_path.read_text(encoding="utf-8")))
        if record is not None and record["error"] is None:
            return record
        reason = "\n".join(part for part in (record["error"] if record else None, said) if part)
        if not reason:
            reason = f"nothing (it exited with status {self.process.returncode} and wrote no record)"
        if "ptrace" in reason or "not permitted" in reason.lower():
            raise Failure(f"gdb was refused permission to trace {self.name} (tracing needs ptrace, which "
                          f"some containers forbid); no listing was made. gdb said:\n{reason}")
        raise Failure(f"gdb could not trace {self.name}; no listing was made. gdb said:\n{reason}")


def with_frames(record):
    """A recording with each event's frames as the frames themselves: the recorder gives them as
    indexes into its table of frames (the same frame object, then, for every event it names)."""
    table = record.get("frames")
    if table is not None:
        for event in record["events"]:
            if "frames" in event:
                event["frames"] = [table[i] if isinstance(i, int) else i for i in event["frames"]]
    return record


def without_frames(record):
    """A recording with its events' frames as indexes into its table again, as the recorder wrote it."""
    table = record.get("frames")
    if table is None:
        return record
    number = {id(frame): i for i, frame in enumerate(table)}
    return dict(record, events=[dict(event, frames=[number.get(id(frame), frame) for frame in event["frames"]])
                                if "frames" in event else event for event in record["events"]])


# The sessions started for the program, on its own and under gdb, that have not been ended yet:
# whatever ends the tool ends them (end_all).
RUNNING = set()


def kill(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


def ended(process):
    """Whether a process started in a session of its own has ended. Once it has, what is left of
    its session is ended too, before the process is reaped: until then its pid, which is the
    session's id, cannot be another's, so no other process is taken for one of the session's."""
    if process.returncode is not None:
        return True
    try:
        if os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is None:
            return False
    except ChildProcessError:  # reaped elsewhere
        pass
    end_process(process)
    return True


def end_process(process):
    """Ends a process started in a session of its own, and its session, then reaps it; nothing
    for one reaped already, whose session was ended then."""
    if process.returncode is None:
        end_session(process.pid)
        process.wait()


def end_session(sid):
    """Kills every process of the session sid (its leader included) until none is left: a program
    that forks leaves no process behind, unless it starts a session of its own."""
    RUNNING.discard(sid)
    # A killed process may take a while to go (one that holds a gigabyte gives it back first),
    # longer on a busy machine: waited for, as long as any of the session is left.
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        members = in_session(sid)
        if not members:
            return
        for pid in members:
            kill(pid)
        time.sleep(0.005)


def in_session(sid):
    """The live processes of a session; a zombie is dead and waits to be reaped."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == sid and fields[0] != "Z":
            found.append(int(entry))
    return found


def end_all():
    """Ends every session still running, and every process its runs left: on the tool's way out,
    however it leaves."""
    for sid in list(RUNNING):
        end_session(sid)
    end_marked()


def processes_of(pid):
    """gdb and what it runs, a line each (pid, state, the kernel function it waits in, command),
    for a message when gdb does not finish."""
    lines = []
    for each in [pid] + children(pid):
        try:
            with open(f"/proc/{each}/stat", encoding="ascii", errors="replace") as stat:
                state = stat.read().rsplit(")", 1)[1].split()[0]
            with open(f"/proc/{each}/wchan", encoding="ascii", errors="replace") as wchan:
                waits = wchan.read().strip() or "-"
            with open(f"/proc/{each}/cmdline", "rb") as cmdline:
                command = cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip()[:200]
        except OSError:
            continue
        lines.append(f"  {each} {state} {waits} {command}")
    return "\n".join(lines)


def children(pid):
    """Every descendant of a process, the deepest first."""
    found = []
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/children", encoding="ascii") as listing:
                for child in map(int, listing.read().split()):
                    found.extend(children(child) + [child])
        except OSError:
            continue
    return found


def source_files(program):
    """The program's own source files, resolved: what gdb names them."""
    own = own_file(program)
    return [own, *companions(own)] if own is not None else [ROOT / path for path in sources_of(program)]


def check_infile(program, infile):
    """The file to copy in as inFile: word_count's sample unless another is given; a file of one's
    own gets one only when it is given."""
    if program != "word_count" and (infile is None or own_file(program) is None):
        return None
    infile = Path(infile) if infile is not None else SAMPLE
    if not infile.is_file():
        raise Failure(f"{infile} is not a readable file")
    return infile


def place(frames, program):
    """Where a stack (newest first) stands, as a learner reads it: the innermost function of the
    program's own source with its file and line, and the library function it had called, if any;
    an exception on its way out, uncaught, said so."""
    sources = set(source_files(program))
    own = next((i for i, f in enumerate(frames) if f["file"] and Path(f["file"]) in sources), None)
    if own is None:
        return "outside the program's own code"
    frame = frames[own]
    function = re.sub(r"\(.*\)( const)?$", "", frame["name"])
    text = f"{function}, at {shown(frame['file'])}:{frame['line']} ({line_of(Path(frame['file']), frame['line'])})"
    if any(f["name"] == "__cxa_throw" for f in frames[:own]):
        return f"{text}, where an exception was thrown that nothing caught"
    if own > 0:
        library = re.sub(r"^__GI_|[(<].*", "", frames[own - 1]["name"])  # glibc's inner names drop __GI_
        text = f"{library}, called from {text}"
    return text


def line_of(path, number):
    """The text of a line of a source file."""
    try:
        lines = Path(path).read_text(encoding="utf-8", errors="replace").splitlines()
    except OSError:
        return ""
    return lines[number - 1].strip() if 0 < number <= len(lines) else ""


def refuse_plain(plain, program, infile, max_lines, tool, output_only, limits):
    """Stops here, with the limit named, when the run on its own went beyond the output limit or
    the memory limit."""
    name = program_name(program)
    if plain.too_much:
        raise Failure(f"{name} writes more than {MAX_OUTPUT_BYTES >> 20} MiB (the output limit), far more than "
                      f"{tool} can list; it was stopped and no listing was made")
    refuse_lines(plain.lines(), plain.timed_out, program, infile, max_lines, tool, output_only)


def refuse_memory(plain, recording, program, limits):
    """Stops here, with the limit named, when the program ran out of memory: it ended with a
    std::bad_alloc on its own, and under gdb that came from the library (operator new), not from a
    throw expression of the program's own, which is no limit of the trace's."""
    if not plain.out_of_memory():
        return
    throws = [e for e in recording["events"] if e["kind"] == "throw" and "bad_alloc" in e["type"]]
    if not throws or not throws[-1].get("by_program"):
        raise Failure(f"{program_name(program)} ran out of memory: it asked for more than the {limits.memory} MiB "
                      f"of address space it may have (the memory limit) and ended with std::bad_alloc; no listing "
                      f"was made. Raise the limit with --max-memory MIB")


def refuse_lines(lines, more, program, infile, max_lines, tool, output_only):
    """Stops here, with the limit named, when the program wrote more than max_lines lines (more
    than that, when it was stopped before it ended)."""
    if lines <= max_lines:
        return
    name = program_name(program)
    count = f"more than {lines}" if more else str(lines)
    if program == "word_count":
        why = ("every line takes a few stops in gdb" if output_only else
               "every word and every line take a few steps, each a few stops in gdb")
        raise Failure(f"{program} writes {count} lines for this inFile, more than the {max_lines} that "
                      f"{tool} traces ({why}); give --infile a smaller file, or raise the limit with "
                      f"--max-lines N")
    raise Failure(f"{name} writes {count} lines{' for this inFile' if infile else ''}, more than the "
                  f"{max_lines} that {tool} traces (the output limit); raise the limit with --max-lines N")


def refuse_stopped(recording, program, limits):
    """Stops here, with the limit named, when the recorder stopped the program at a limit."""
    stopped = recording.get("stopped") or {}
    name = program_name(program)
    if stopped.get("limit") == "steps":
        line = stopped["line"]
        rounds = stopped.get("rounds", 0)
        counted = f"; each time round a loop on one line counts as one, {rounds:,} of them" if rounds else ""
        raise Failure(f"{name} did not end within {limits.steps:,} steps of main (the step limit{counted}): main "
                      f"was at line {line} ({line_of(source_files(program)[0], line)}) as one more step would "
                      f"begin; no listing was made. Raise the limit with --max-steps N", recording=recording)
    if stopped.get("limit") == "time":
        where = place(stopped.get("frames", []), program)
        raise Failure(f"{name} did not end within {limits.seconds:g} s (the time limit): it was still running in "
                      f"{where}; no listing was made. Raise the limit with --max-seconds S", recording=recording)


def record(program, lib, infile, max_lines, tool, output_only=False, limits=Limits(), progress=None):
    """Builds and traces PROGRAM under LIB; returns the recording.

    The program runs on its own and under gdb at once. Whichever run first shows it beyond a limit
    stops the other: an output of more than max_lines lines (an inFile that makes word_count write
    more is refused as soon as its plain run ends), more steps, seconds or memory than LIMITS allow.
    A program that crashes gives the recording up to there, with "stopped" saying where. With
    output_only, only the steps and the output are recorded, which is all the origins of lines need.
    progress, when given, takes the place of Progress: made with the tool and the program's name,
    it is shown the progress file on each poll and told when the run is done."""
    infile = check_infile(program, infile)
    gdb = find_gdb()
    executable = build(program, lib, limits)
    name = program_name(program)
    store = Store.at(gdb, program, lib, executable, infile, output_only, limits)
    kept = store.recording() if store else None
    if kept is not None:
        refuse_lines(written_lines(kept), False, program, infile, max_lines, tool, output_only)
        return kept
    with tempfile.TemporaryDirectory(prefix="trace.") as scratch:
        scratch = Path(scratch)
        plain = Plain(executable, fresh_directory(scratch, "plain", infile), limits)
        traced = None
        progress = (progress or Progress)(tool, name)
        try:
            traced = Traced(gdb, program, lib, executable, fresh_directory(scratch, "traced", infile),
                            output_only, limits)
            checked = False  # the plain run's output checked against the limits, once it has ended
            while True:
                progress.show(traced.progress_path)
                plain_done, traced_done = plain.finished(), traced.finished()
                if plain_done and not checked:
                    refuse_plain(plain, program, infile, max_lines, tool, output_only, limits)
                    checked = True
                if traced_done:
                    recording = traced.result()
                    if plain_done:
                        refuse_memory(plain, recording, program, limits)
                    refuse_stopped(recording, program, limits)
                    if plain_done:
                        break
                time.sleep(POLL)
        finally:
            plain.kill()
            if traced is not None:
                traced.stop()
            progress.done()
        if plain.timed_out:
            raise Failure(f"on its own {name} did not end within {limits.seconds:g} s (the time limit), under gdb "
                          f"it did; no listing was made. Raise the limit with --max-seconds S")
        check_agree(recording, (scratch / "stdout").read_bytes(), plain, name)
    if store:
        store.keep(recording)
    return recording


def written_lines(recording):
    """The lines of output a recording's program wrote, a last one without a newline counted."""
    output = stream_bytes(recording, "write", STDOUT).decode("latin-1")
    return output.count("\n") + (0 if output.endswith("\n") or not output else 1)


class Store:
    """The recordings made so far, one file each under a digest of all that decides it: the
    executable's bytes and the shared libraries it loads, the program's sources, the tools' own
    sources that record (RECORDING_SOURCES), gdb, the inFile, what is recorded and the limits. A
    recording is written whole or not at all, so runs side by side share the store; only a
    recording that agrees with the plain run is kept, never a failure."""

    VERSION = b"1"

    def __init__(self, path):
        self.path = path

    @classmethod
    def at(cls, gdb, program, lib, executable, infile, output_only, limits):
        """The place of this run's recording; None when TRACE_STORE is "off"."""
        setting = os.environ.get("TRACE_STORE", "")
        if setting == "off":
            return None
        folder = Path(setting) if setting else STORE
        digest = hashlib.sha256(cls.VERSION)

        def add(label, data):
            digest.update(f"\0{label}\0{len(data)}\0".encode() + data)

        here = Path(__file__).resolve().parent
        for name in RECORDING_SOURCES:
            add(name, (here / name).read_bytes())
        add("executable", executable.read_bytes())
        for path in [*loaded_libraries(executable), Path(gdb).resolve()]:
            stat = path.stat()
            add("file", f"{path} {stat.st_size} {stat.st_mtime_ns}".encode())
        for path in source_files(program):
            add(str(path), path.read_bytes())
        add("infile", b"-" if infile is None else Path(infile).read_bytes())
        add("run", json.dumps({"lib": lib, "output_only": output_only, "limits": dataclasses.asdict(limits)},
                              sort_keys=True).encode())
        return cls(folder / f"{digest.hexdigest()[:32]}.json")

    def recording(self):
        """The kept recording; None when there is none (or it cannot be read)."""
        try:
            return with_frames(json.loads(self.path.read_text(encoding="utf-8")))
        except (OSError, ValueError):
            return None

    def keep(self, recording):
        try:
            self.path.parent.mkdir(parents=True, exist_ok=True)
            partial = self.path.with_name(f"{self.path.name}.{os.getpid()}")
            partial.write_text(json.dumps(without_frames(recording)), encoding="utf-8")
            os.replace(partial, self.path)
        except OSError:
            pass  # a store that cannot be written only means tracing anew next time


def loaded_libraries(executable):
    """The shared libraries the executable loads, resolved, as the dynamic loader finds them."""
    done = subprocess.run(["ldd", str(executable)], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          check=False)
    found = []
    for line in done.stdout.splitlines():
        match = re.search(r"(/\S+) \(0x", line)
        if match and Path(match.group(1)).exists():
            found.append(Path(match.group(1)).resolve())
    return sorted(set(found))


class Progress:
    """A trace that takes a while says how far it has come, on standard error when that is a
    terminal: the steps recorded and the output lines so far, on one line written over."""

    DELAY = 1.5  # seconds before the first word

    def __init__(self, tool, name):
        self.tool, self.name = tool, name
        self.started = time.monotonic()
        self.on = sys.stderr is not None and sys.stderr.isatty()
        self.width = 0

    def show(self, path):
        if not self.on or time.monotonic() - self.started < self.DELAY:
            return
        try:
            steps, lines = (int(n) for n in path.read_text(encoding="ascii").split())
        except (OSError, ValueError):
            return
        text = f"{self.tool}: tracing {self.name}: {steps:,} steps recorded, {lines:,} output lines so far"
        print("\r" + text.ljust(self.width), end="", file=sys.stderr, flush=True)
        self.width = len(text)

    def done(self):
        if self.width:
            print("\r" + " " * self.width + "\r", end="", file=sys.stderr, flush=True)


def check_agree(recording, traced, plain, name):
    """Whether the traced run wrote what the plain run wrote, on standard output and on standard
    error, and ended as it did: with the same status, or both by a signal, when the traced one
    crashed (its unflushed output lost alike)."""
    inserted, written = (stream_bytes(recording, kind, STDOUT) for kind in ("insert", "write"))
    status = plain.process.returncode
    if (recording.get("stopped") or {}).get("signal"):
        agree = inserted.startswith(written) and status < 0
    else:
        agree = inserted == written and recording["exit_code"] == status
    errors = stream_bytes(recording, "write", STDERR)
    if len(plain.errors) < MAX_ERROR_BYTES and errors != bytes(plain.errors):
        agree = False
    if not agree or written != traced or traced != bytes(plain.output):
        raise Failure(f"under gdb {name} wrote other bytes (or exited otherwise) than on its own; "
                      "no listing was made")


STDOUT, STDERR = 1, 2


def stream_bytes(recording, kind, fd):
    """The bytes of a recording's insert or write events on one file descriptor."""
    return "".join(e["data"] for e in recording["events"]
                   if e["kind"] == kind and e.get("fd", STDOUT) == fd).encode("latin-1")
