# Runs inside gdb (gdb -x recorder.py): runs the program once and records what happens out of
# sight, without pausing it for anyone. Environment:
#   TRACE_RECORD   the JSON file to write
#   TRACE_LIBRARY  libstdc++ or libc++: which module says what the library keeps where
#   TRACE_SOURCES  the program's own source files, full paths, as a JSON list (a path may hold ":")
#   TRACE_OUTPUT_ONLY  "1" to record only steps, insertions and writes (no objects, blocks or states)
#   TRACE_MAX_STEPS    the step limit: the program is stopped as it would begin one more step of main
#   TRACE_MAX_SECONDS  the time limit, counted from gdb's start: the program is interrupted then
# The program runs with standard output and error redirected to ../stdout and ../stderr.
#
# The record: {"events": [...], "locals": [...], "trivial": [...], "exit_code", "error"}. "trivial"
# names the class types with no copy, move or destructor of their own to break on; "main_arguments"
# the names of main's parameters. "stopped", when the program was stopped before it ended, says why:
# {"limit": "steps", "line"} (the line of main it was about to run), {"limit": "time", "frames"} or
# {"signal", "frames"} (it crashed), each with "step". Each event has
# "kind", "step" (the index of the step of main it happened in, counted from 0; steps are events
# too) and:
#   step      line: the line of main whose statement starts; state: the containers of main then
#   insert    data: bytes put into standard output's or standard error's C stream (Latin-1), fd
#             (1 or 2), frames; seen: "call" when the bytes were the arguments of fwrite or putc,
#             "buffer" when they were found in the FILE's buffer as a step ended or a write began
#             (printf, puts and the like), "write" when they were first seen written (a stream
#             with a buffer of its own, write(2) itself); the frames of those two are main's
#   write     data: bytes written to standard output or standard error, fd, frames
#   allocate  address, bytes, allocator (operator new or malloc), frames, element_type and
#             element_size when an allocator asked, this: the outermost object whose member
#             function asked, copy_of: its source when it is a copy; c_role: "FILE" or "buffer"
#             for the C library's stream blocks; held_by, read when the step ends: what holds
#             the block's address ({"stdout"}, {"file": address}, {"local": name} or
#             {"element": address}); thread: true when a thread other than main's allocated it
#   free      address, allocator, frames
#   construct address, type, how (copy, rvalue, value, default), source (for copy and rvalue),
#             value (read once the constructor has returned; null when it could not be), frames;
#             failed: true when the constructor threw instead, so that the object never began
#   destroy   address, type, value (read as the destructor begins), frames
#   assign    address, type, how (copy, move, value), source, before, value (read once the
#             operator has returned), frames
#   swap      addresses, type, values (after), frames
#   call      function, parameters: [{name, address, state, object}] for a program's own function
#             that takes a container (state: read at its entry) or an object of a class (object:
#             true, the address its register holds) by value
#   exit      main has returned, or exit was called; what follows is the library's exit
#   throw     type (as the program names it), what (what() of a standard exception that keeps its
#             message, else null), by_program (a throw expression of the program's own), frames
#   catch     type of the exception caught, frames (the catch clause's function first)
# "ended" says how the program ended when it did: {"how": "return" (main returned) or "exit" (exit
# was called from the program's code) or "_exit", "step"}.
# A frame is {"name", "file", "line"}, newest first, ending at main. An event's frames are kept as
# indexes into "frames", the table of every frame the events name, each once (session.py puts them
# back): a library function's name is long, and thousands of events share their frames.
import bisect
import ctypes
import functools
import json
import os
import platform
import re
import signal
import struct
import sys
import threading
import time

import gdb  # pylint: disable=import-error

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from tracelib import libcxx, libstdcxx, names, unwind  # noqa: E402  pylint: disable=wrong-import-position
from tracelib.entries import at_entry, entry_locations, narrowed  # noqa: E402  pylint: disable=wrong-import-position
from tracelib.memory import ADAPTORS, KEYED, TREES, Memory, checked, walk_tree  # noqa: E402  pylint: disable=wrong-import-position

LIBRARY = next(library for library in (libstdcxx, libcxx) if library.NAME == os.environ["TRACE_LIBRARY"])
RECORD = os.environ["TRACE_RECORD"]
# Only steps and output, for a view that needs no objects: a few stops per line, however many lines.
OUTPUT_ONLY = os.environ.get("TRACE_OUTPUT_ONLY") == "1"
SOURCES = set(json.loads(os.environ["TRACE_SOURCES"]))
MAX_STEPS = int(os.environ.get("TRACE_MAX_STEPS") or 0) or None
MAX_SECONDS = float(os.environ.get("TRACE_MAX_SECONDS") or 0) or None
STARTED = time.monotonic()
STDOUT, STDERR = 1, 2
# Where glibc's FILE keeps its buffer (struct _IO_FILE: flags, then seven pointers before _IO_buf_base).
FILE_BUFFER_OFFSET = 56
POINTER = 8

record = {"events": [], "frames": [], "locals": [], "trivial": [], "exit_code": None, "error": None}
events = record["events"]
current = {"step": -1, "line": None, "after_main": False, "rounds": 0, "entries": set()}
containers = []      # main's locals that are containers: (name, address, kind, gdb.Type, line)
objects = []         # main's locals of the program's own classes and strings: (name, address, gdb.Type, line)
live = {}            # address of each live block: (size, what frees it: "operator new" for delete, "malloc" for free)
files = set()        # addresses of the FILE blocks the C library allocated
thrown_objects = {}  # address: size of the blocks the runtime allocated for exceptions, till their object ends
pending_sizes = {}   # sizes asked of operator new, waiting for its return, by thread (0 while there is one)
threads = [False]    # whether the program has started a thread of its own
constructing = {}    # address of each object whose constructor has not returned yet: its size
destroying = {}      # the same for destructors: what they end of its members is that one event
assigning = []       # the objects whose assignment operator runs, the innermost last
unheld = []          # allocate events of this step: what holds each block is read when it ends
traced = set()       # the class types whose special members are broken on
shadows = {}         # name of each container or object of main: its state as last recorded
map_shadows = {}     # name of each map: its nodes, links and elements as last read, with their bytes
scopes = {}          # address of each local of main declared in a block inside it: that block's code
shadowed = {}        # name: the address of the local whose state shadows holds (two blocks may share a name)
PROGRESS = os.environ.get("TRACE_PROGRESS")
# Each walk up to main made by both unwinders, gdb's and the recorder's own, and what differs kept
# in the recording with the time each took (the unwinding test's; the trace itself then uses
# gdb's frames alone).
CHECK_UNWIND = os.environ.get("TRACE_CHECK_UNWIND") == "1"
progress = {"at": 0.0, "lines": 0}  # when progress was last written, and the newlines put out so far
HEAP_SPAN = 16 << 20  # the most of the heap copied in one read to read the maps from
heap_span = [None]   # (start, end) of the live blocks, kept as blocks come and go; None when to be found again
stdout_file = [None]
main_file = [None]  # the source file of main, whose line a step is
# Per file descriptor: the FILE of the C library that writes to it, the bytes written to it so
# far, and how many of the bytes it was given (written, or waiting in a buffer) are recorded.
streams = {STDOUT: {"file": None, "written": bytearray(), "known": 0},
           STDERR: {"file": None, "written": bytearray(), "known": 0}}
# Where glibc's FILE keeps the bytes waiting to be written (_IO_write_base, _IO_write_ptr).
FILE_WRITE_BASE_OFFSET = 32
return_points = {}   # an address calls return to: its breakpoint
pending_returns = {}  # (address returned to, stack pointer then): what to do on the return
pending_unwinds = {}  # the same: what to do when an exception leaves the function instead
sizes = {}           # the size of each traced type, by name


@functools.lru_cache(maxsize=None)
def looked_up(type_name):
    """A type by its name, looked up once per run."""
    return gdb.lookup_type(type_name)


def size_of(type_name):
    if type_name not in sizes:
        try:
            sizes[type_name] = max(1, gdb.lookup_type(type_name).strip_typedefs().sizeof)
        except gdb.error:
            sizes[type_name] = 1
    return sizes[type_name]


def within(objects, address):
    """Whether an address lies in one of objects ({address: size})."""
    return any(start <= address < start + size for start, size in objects.items())


def unwind_to(stack):
    """An exception was caught in the frame whose stack pointer is stack: every call made from a
    frame deeper than that (a lower stack pointer) was left without returning."""
    for key in [key for key in pending_returns if key[1] < stack]:
        pending_returns.pop(key)
        unwound = pending_unwinds.pop(key, None)
        if unwound is not None:
            unwound()


# gdb asks Python, for every frame it unwinds, whether an unwinder of Python's claims it, and
# gdb's own answer goes through every objfile's list each time: a good part of each frame's cost
# in a walk of the stack. With none registered anywhere (none of this recorder's; a script loaded
# with a shared library could register one), the answer is no without that search; registered is
# found again once new objfiles (and their scripts) have come.
unwinders = {"search": None, "registered": None}


def no_unwinder_unless_registered(pending_frame):
    if unwinders["registered"] is None:
        unwinders["registered"] = bool(gdb.frame_unwinders or gdb.current_progspace().frame_unwinders
                                       or any(o.frame_unwinders for o in gdb.objfiles()))
    if unwinders["registered"] or gdb.frame_unwinders:
        return unwinders["search"](pending_frame)
    return None


def quick_unwinders():
    search = getattr(gdb, "_execute_unwinders", None)
    if search is None or unwinders["search"] is not None:
        return
    unwinders["search"] = search
    gdb.events.new_objfile.connect(lambda _: unwinders.update(registered=None))
    gdb.events.clear_objfiles.connect(lambda _: unwinders.update(registered=None))
    gdb._execute_unwinders = no_unwinder_unless_registered  # pylint: disable=protected-access


def inferior():
    return gdb.selected_inferior()


def register(name):
    """A register of the newest frame: as ptrace gives it (see thread_registers), else, in a stop
    that mostly needs no frame (FRAMES false), as gdb's value of $name, which is the newest
    frame's (gdb selects it as the program stops), without gdb working out which frame that is:
    the greater part of the cost of gdb.newest_frame()."""
    frame = stopped_at["frame"]
    if frame is None:
        registers = thread_registers()
        if registers is not None:
            return value_of(registers, name)
    if frame is None and not stopped_at["frames"]:
        return int(gdb.parse_and_eval("$" + name))
    return int(newest().read_register(name))


# The stopped thread's registers read as its tracer reads them, with ptrace (gdb's Python runs on
# the thread that traces the program), a few µs where the newest frame costs gdb some 50 to find:
# they are the newest frame's, its pc put back to the breakpoint by gdb as the program stopped.
# Checked against gdb's at the first REGISTERS_CHECKED stops of a run (at every stop, with
# TRACE_CHECK_UNWIND); gdb's are read for the rest of the run once they differ or ptrace fails.
class UserRegisters(ctypes.Structure):  # the kernel's struct user_regs_struct on x86-64
    _fields_ = [(name, ctypes.c_ulonglong) for name in (
        "r15 r14 r13 r12 rbp rbx r11 r10 r9 r8 rax rcx rdx rsi rdi orig_rax rip cs eflags rsp ss fs_base gs_base "
        "ds es fs gs").split()]


PTRACE_GETREGS = 12
REGISTERS_CHECKED = 16
# As gdb types them: the stack and frame pointers and the pc as addresses, the others as int64_t.
UNSIGNED_REGISTERS = {"rsp", "rbp", "rip"}
CHECKED_REGISTERS = ("rip", "rsp", "rbp", "rax", "rdi", "rsi", "rdx", "rcx", "r8", "r9")
direct = {"off": platform.machine() != "x86_64", "ptrace": None, "checked": 0}


def value_of(registers, name):
    value = getattr(registers, name)
    return value - (1 << 64) if value >> 63 and name not in UNSIGNED_REGISTERS else value


def thread_registers():
    """The registers of the thread the stop being handled is in, read once per stop; None outside
    a stop, and where they are not to be used."""
    if direct["off"] or not stopped_at["inside"]:
        return None
    found = stopped_at["registers"]
    if found is not None:
        return found
    try:
        if direct["ptrace"] is None:
            ptrace = ctypes.CDLL(None, use_errno=True).ptrace
            ptrace.restype, ptrace.argtypes = ctypes.c_long, [ctypes.c_long, ctypes.c_long, ctypes.c_void_p,
                                                             ctypes.c_void_p]
            direct["ptrace"] = ptrace
        found = UserRegisters()
        if direct["ptrace"](PTRACE_GETREGS, gdb.selected_thread().ptid[1], None, ctypes.byref(found)) != 0:
            raise OSError(ctypes.get_errno(), "ptrace")
    except (OSError, AttributeError, gdb.error) as error:
        direct["off"] = True
        if CHECK_UNWIND:
            checked_walks["differ"].append({"registers": str(error)})
        return None
    if CHECK_UNWIND or direct["checked"] < REGISTERS_CHECKED:
        frame = newest()
        gdbs = {name: int(frame.read_register(name)) for name in CHECKED_REGISTERS}
        if gdbs["rip"] != frame.pc() or any(value_of(found, name) != gdbs[name] for name in CHECKED_REGISTERS):
            direct["off"] = True
            if CHECK_UNWIND:
                checked_walks["differ"].append({"registers": {name: [value_of(found, name), gdbs[name]]
                                                              for name in CHECKED_REGISTERS}})
            return None
        direct["checked"] += 1
    stopped_at["registers"] = found
    return found


# The newest frame of the stop being handled, its stack as far as walked, the stops so far, the
# breakpoint stopped at, and where its caller resumes (pc, stack pointer) when the own unwinding found it.
stopped_at = {"frame": None, "inside": False, "stack": None, "count": 0, "frames": True, "breakpoint": None,
              "caller": None, "walk": None, "registers": None}


def newest():
    """The newest frame, found once per stop: the program does not move while a stop is handled,
    and each gdb.newest_frame() costs a search of gdb's frames."""
    frame = stopped_at["frame"]
    if frame is None:
        frame = gdb.newest_frame()
        if stopped_at["inside"]:
            stopped_at["frame"] = frame
    return frame


class Stop(gdb.Breakpoint):
    """A breakpoint of the recorder's: its stop method runs with the newest frame kept for it.
    FRAMES: whether its stops mostly walk the stack, so that its registers are best read from the
    newest frame, which the walk needs anyway. MAIN_THREAD: whether it records only what main's
    thread does (an object's life: another thread's objects are not main's steps'), where blocks
    and output are recorded whichever thread makes them."""

    FRAMES = True
    MAIN_THREAD = False

    def __init_subclass__(cls, **kwargs):
        super().__init_subclass__(**kwargs)
        handler = cls.__dict__.get("stop")
        if handler is not None:
            @functools.wraps(handler)
            def stop(self):
                if self.MAIN_THREAD and threads[0] and gdb.selected_thread().num != 1:
                    return False
                stopped_at["frame"], stopped_at["inside"], stopped_at["stack"] = None, True, None
                stopped_at["caller"], stopped_at["walk"], stopped_at["registers"] = None, None, None
                stopped_at["frames"], stopped_at["breakpoint"] = self.FRAMES, self.number
                stopped_at["count"] += 1
                try:
                    return handler(self)
                finally:
                    stopped_at["frame"], stopped_at["inside"], stopped_at["stack"] = None, False, None
            cls.stop = stop


# What a frame's place says of it, which depends on its pc alone, found once per run: the name,
# file and line gdb gives it, by (pc, the type of the newer frame, None for the newest, whose pc
# gdb reads as the place itself rather than a return address, and its place among the frames of
# an inlined call that share the pc).
places_of_frames = {}
known_of_where = {}  # id of each place's where (the frame an event names): what is known of that place


class Place:
    __slots__ = ("frame", "name", "file", "line", "where", "key", "known")

    def __init__(self, frame, key):
        self.frame, self.key = frame, key
        self.known = places_of_frames.get(key)
        if self.known is None:
            sal = frame.find_sal()
            path = sal.symtab.fullname() if sal.symtab is not None else None
            self.known = places_of_frames[key] = {"where": {"name": frame.name() or "??", "file": path,
                                                            "line": sal.line}}
            known_of_where[id(self.known["where"])] = self.known
        self.where = self.known["where"]
        self.name, self.file, self.line = self.where["name"], self.where["file"], self.where["line"]

    def once(self, what, find):
        """Something else the frame's place alone decides (its full name, its library), found once."""
        if what not in self.known:
            self.known[what] = find(self.frame)
        return self.known[what]


def stack():
    """The frames of the stop being handled, newest first, each as a Place, found as far as asked:
    a list that grows by one frame at a time (frame_at)."""
    found = stopped_at["stack"] if stopped_at["inside"] else None
    if found is None:
        frame = newest()
        found = {"places": [Place(frame, (frame.pc(), None, 0))], "ended": False}
        if stopped_at["inside"]:
            stopped_at["stack"] = found
    return found


def frame_at(found, i):
    """The i-th frame of a stack (0 the newest), or None past its oldest."""
    places = found["places"]
    while len(places) <= i and not found["ended"]:
        last = places[-1]
        older = last.frame.older()
        if older is None:
            found["ended"] = True
            break
        pc = older.pc()
        position = last.key[2] + 1 if pc == last.key[0] else 0
        places.append(Place(older, (pc, last.once("type", lambda frame: frame.type()), position)))
    return places[i] if i < len(places) else None


def frames_to_main():
    """The stack, newest first, up to and including main (or all of it when main is gone): by the
    recorder's own unwinding where it knows every frame on the way (see own_walk), else by gdb's."""
    started = time.perf_counter() if CHECK_UNWIND else 0.0
    mine, learnable = own_walk() if stopped_at["inside"] else (None, False)
    if mine is not None and not CHECK_UNWIND:
        return mine
    mid = time.perf_counter() if CHECK_UNWIND else 0.0
    # Where the own unwinding could learn what it misses from this stop, gdb walks the whole stack
    # rather than take the older frames from the last walk.
    out, whole = gdb_walk(kept=not learnable)
    if CHECK_UNWIND and mine is not None:
        checked_walks["seconds"][0] += mid - started
        checked_walks["seconds"][1] += time.perf_counter() - mid
    if whole and learnable:  # not where the own unwinding refused: it could learn nothing here
        learn(stack(), len(out))
    if CHECK_UNWIND:
        checked_walks["walks"] += 1
    if CHECK_UNWIND and mine is not None:
        checked_walks["compared"] += 1
        if [tuple(w.values()) for w in mine] != [tuple(w.values()) for w in out] \
                and len(checked_walks["differ"]) < 20:
            checked_walks["differ"].append({"own": mine, "gdb": out})
    return out


def gdb_walk(kept=True):
    """frames_to_main's frames as gdb's frames give them, and whether they were all walked in this
    stop (not taken from the last walk's, see walked_before, which only a walk that may keep does)."""
    out = []
    found = stack()
    inside = stopped_at["inside"]
    i = 0
    while True:
        place = frame_at(found, i)
        if place is None:
            break
        out.append(place.where)
        if place.name == "main" and place.file in SOURCES:
            break
        if kept and inside and i >= 1 and place.key in last_walk["at"]:
            older = walked_before(place, len(out))
            if older is not None:
                out.extend(older)
                return out, False
        i += 1
    if inside:
        remember_walk(found, len(out))
    return out, True


# The recorder's own unwinding: from the newest frame's pc, stack and frame pointers, each caller's
# found with the rules of the call frame information of the file its code is in (unwind.caller),
# as gdb's DWARF unwinder finds it, reading only the stack. What gdb names the frames of one such
# frame (its function, and those inlined into it there, with their files and lines) depends on its
# pc alone (and for the newest, on the breakpoint it stopped at): learned from gdb's walks, each
# one checked to find the same pcs and stack pointers as the own unwinding. A frame is only ever
# named from what gdb named at its pc, and only next to a frame gdb showed it beside (between two
# frames gdb may show a tail call's, by what the older one called).
own = {"maps": None, "modules": {}, "off": False, "missed": set()}
learned = {"groups": {}, "pairs": set(), "failed": {}}
checked_walks = {"walks": 0, "compared": 0, "callers": 0, "asked": 0, "differ": [], "unlearned": {},
                 "seconds": [0.0, 0.0]}
OWN_DEPTH = 256  # the deepest walk of the own unwinder: deeper, gdb's
LEARN_TRIES = 8  # walks learned from a newest frame's place in vain before it is left to gdb


def mapping_of(pc):
    """(unwind.Module, load bias) of the file whose code holds pc, or None."""
    for fresh in (False, True):
        if fresh and pc in own["missed"]:
            return None  # in no file when the maps were last read, after it was first missed
        if own["maps"] is None or fresh:
            read_maps()
        maps = own["maps"]
        i = bisect.bisect_right(maps["starts"], pc) - 1
        if i >= 0 and pc < maps["ends"][i]:
            path = maps["paths"][i]
            module = own["modules"].get(path, False)
            if module is False:
                try:
                    module = unwind.Module(path)
                except (unwind.Unknown, OSError):
                    module = None
                own["modules"][path] = module
            return None if module is None else (module, maps["base"][path] - module.first_load)
    own["missed"].add(pc)
    return None


def read_maps():
    """Where the program's files are mapped (their code, and the lowest address of each) and its stack."""
    starts, ends, paths, base, stack_span = [], [], [], {}, None
    with open(f"/proc/{inferior().pid}/maps", encoding="latin-1") as listing:
        for line in listing:
            parts = line.split(None, 5)
            low, high = (int(x, 16) for x in parts[0].split("-"))
            path = parts[5].strip() if len(parts) == 6 else ""
            if path == "[stack]":
                stack_span = (low, high)
            if not path.startswith("/"):
                continue
            base[path] = min(base.get(path, low), low)
            if "x" in parts[1]:
                starts.append(low)
                ends.append(high)
                paths.append(path)
    order = sorted(range(len(starts)), key=starts.__getitem__)
    own["maps"] = {"starts": [starts[i] for i in order], "ends": [ends[i] for i in order],
                   "paths": [paths[i] for i in order], "base": base, "stack": stack_span}
    own["missed"] = set()


def newest_registers():
    registers = thread_registers() if stopped_at["frame"] is None else None
    if registers is not None:
        return registers.rip, registers.rsp, registers.rbp
    frame = newest()
    return frame.pc(), int(frame.read_register("rsp")), int(frame.read_register("rbp"))


def stack_from(sp):
    """The stack's bytes from sp up (unwind.Stack), or None when sp is not on the main stack."""
    span = own["maps"]["stack"] if own["maps"] else None
    if span is None or not span[0] <= sp < span[1]:
        read_maps()
        span = own["maps"]["stack"]
        if span is None or not span[0] <= sp < span[1]:
            return None
    return unwind.Stack(lambda address, size: bytes(inferior().read_memory(address, size)), sp, span[1])


class ReadStack(unwind.Stack):
    """The stack as unwind.Stack reads it, with each word the unwinding read there kept."""

    def __init__(self, read, low, top):
        super().__init__(read, low, top)
        self.words = []

    def pointer(self, address):
        value = super().pointer(address)
        self.words.append((address, value))
        return value


# The own unwinding's walks, by where they began (pc, stack and frame pointers, breakpoint): the
# frames an own walk finds depend on those and on the words it read of the stack alone (return
# addresses, saved frame pointers), so that a walk from the same place over the same words is the
# walk made then. A stop of a loop's statement that calls the same function from the same place
# on every pass finds the same words there, whatever the frames' other bytes hold.
own_walks = {}
OWN_WALKS = 4096  # walks kept; all forgotten when there are more


def own_walk():
    """(frames_to_main's frames by the own unwinding when every frame up to main is one learned
    (see above), else None; whether a walk of gdb's could teach it what it missed)."""
    if own["off"]:
        return None, False
    first = None
    try:
        pc, sp, bp = newest_registers()
        key = first = (pc, stopped_at["breakpoint"])
        if learned["failed"].get(key, 0) >= LEARN_TRIES:
            return None, False
        group = learned["groups"].get(key)
        if group is None:
            return None, True
        stack_bytes = stack_from(sp)
        if stack_bytes is None:
            refused(key)
            return None, False
        begun = (pc, sp, bp, stopped_at["breakpoint"])
        before = own_walks.get(begun)
        if before is not None and same_words(stack_bytes, before[0]):
            _, out, walk, caller_at = before
            stopped_at["caller"] = caller_at
            stopped_at["walk"] = (walk, stack_bytes)
            return list(out), True
        stack_bytes = ReadStack(stack_bytes.read_memory, stack_bytes.low, stack_bytes.top)
        out, caller_at, walk = [], None, []
        for depth in range(OWN_DEPTH):
            out.extend(group[0])
            if group[1]:
                stopped_at["caller"] = caller_at
                walk.append((group[0], None))
                stopped_at["walk"] = (walk, stack_bytes)
                if len(own_walks) >= OWN_WALKS:
                    own_walks.clear()
                own_walks[begun] = (words_read(stack_bytes.words, stack_bytes.low), list(out), walk, caller_at)
                return out, True
            found = mapping_of(pc)
            if found is None:
                refused(first, "code in no file")
                return None, False
            pc, cfa, bp = unwind.caller(found[0], found[1], pc, sp, bp, stack_bytes, depth == 0)
            walk.append((group[0], cfa))  # the frame's address: its caller's stack pointer
            sp = cfa
            if depth == 0 and len(group[0]) == 1:
                # The newest frame is no inlined call's: gdb's next frame is its caller, which
                # resumes at pc with its stack pointer sp (what when_returned waits for).
                caller_at = (pc, sp)
            older = (pc, None)
            group = learned["groups"].get(older)
            if group is None or (key, older) not in learned["pairs"]:
                return None, True
            key = older
    except (unwind.Unknown, gdb.error, gdb.MemoryError, OSError) as error:
        if first is not None:
            refused(first, error)
        return None, False
    return None, False


def words_read(words, low):
    """The words of the stack a walk read, (address, value) each, as same_words compares them: with
    the layout that unpacks them all at once from the stack's bytes read from low, when no two of
    them overlap."""
    found = dict(words)
    at = sorted(found)
    layout, end = ["<"], low
    for address in at:
        if address < end:
            return words, None, None, None
        layout.append(f"{address - end}xQ")
        end = address + 8
    return words, struct.Struct("".join(layout)), tuple(found[address] for address in at), at[-1] if at else None


def same_words(stack_bytes, kept):
    """Whether the stack, read from the stack pointer a walk kept began at, holds the words it read
    (words_read's) as they were: in one unpacking of its bytes, or word by word."""
    words, layout, values, last = kept
    if layout is not None:
        try:
            if last is not None:
                stack_bytes.pointer(last)  # the stack read up to the last of them
            return layout.unpack_from(stack_bytes.data, 0) == values
        except (unwind.Unknown, struct.error):
            pass
    return all(stack_bytes.pointer(address) == value for address, value in words)


def refused(key, why="not on the main stack"):
    """Counts a walk from the newest frame's place key that the own unwinding cannot make, as learn
    counts one it cannot learn (no walk of gdb's teaches it there), so that after LEARN_TRIES it is
    left to gdb."""
    learned["failed"][key] = learned["failed"].get(key, 0) + 1
    if CHECK_UNWIND:
        checked_walks["unlearned"][str(why)] = checked_walks["unlearned"].get(str(why), 0) + 1


def learn(found, count):
    """Learns from gdb's walk of count frames up to main the frames gdb names at each pc on the
    way, when the own unwinding finds every frame's pc and stack pointer as gdb did; once it finds
    one otherwise, the own unwinding is used no more."""
    places = found["places"][:count]
    if not places or own["off"] or places[-1].name != "main" or places[-1].file not in SOURCES:
        return
    first = (places[0].frame.pc(), stopped_at["breakpoint"])
    if learned["failed"].get(first, 0) >= LEARN_TRIES:
        return
    try:
        groups, current = [], []
        for place in places:
            current.append(place.where)
            kind = place.frame.type()
            if kind == gdb.INLINE_FRAME:
                continue
            if kind != gdb.NORMAL_FRAME:  # a tail call's, a signal's: not the own unwinding's
                raise unwind.Unknown("a frame of another kind")
            groups.append((place.frame.pc(), int(place.frame.read_register("rsp")), current))
            current = []
        if current:
            raise unwind.Unknown("inlined frames in no frame")
        pc, sp, bp = newest_registers()
        stack_bytes = stack_from(sp)
        if stack_bytes is None:
            raise unwind.Unknown("not on the main stack")
        for depth, (gdb_pc, gdb_sp, _) in enumerate(groups):
            if (pc, sp) != (gdb_pc, gdb_sp):
                own["off"] = True  # the own unwinding is wrong somewhere: gdb's from now on
                if CHECK_UNWIND:
                    checked_walks["differ"].append({"own": [pc, sp], "gdb": [gdb_pc, gdb_sp], "depth": depth})
                return
            if depth + 1 < len(groups):
                found_at = mapping_of(pc)
                if found_at is None:
                    raise unwind.Unknown("code in no file")
                pc, sp, bp = unwind.caller(found_at[0], found_at[1], pc, sp, bp, stack_bytes, depth == 0)
    except (unwind.Unknown, gdb.error, gdb.MemoryError, OSError) as error:
        learned["failed"][first] = learned["failed"].get(first, 0) + 1
        if CHECK_UNWIND:
            checked_walks["unlearned"][str(error)] = checked_walks["unlearned"].get(str(error), 0) + 1
        return
    keys = [first] + [(pc, None) for pc, _, _ in groups[1:]]
    for i, (key, (_, _, wheres)) in enumerate(zip(keys, groups)):
        learned["groups"][key] = (wheres, i == len(groups) - 1)
    learned["pairs"].update(zip(keys, keys[1:]))


# The last deep walk of the stack up to main, kept so that a later stop whose stack is the same
# from some frame on need not walk that part again: the frames of the recursion that ends a map,
# each node's destruction and then its delete, share all but the newest few. Which frames are older
# than a frame is what gdb's unwinding finds from that frame's pc, stack pointer and frame pointer
# and the stack's bytes above it (the return addresses and the saved registers), as x86-64's
# unwinding rules place a frame from the stack or frame pointer alone: when all of these are as
# they were at the walk kept, the frames older are those found then. Only walks of DEEP frames or
# more are kept, as keeping one reads each frame's registers; and from a place where the newest
# frame stands only while at least one in USEFUL of the walks kept from there has been of use to a
# later stop (after the first TRIAL, kept whatever comes of them).
DEEP = 8
TRIAL = 8
USEFUL = 4
kept_from = {}  # the place of each walk's newest frame: [walks kept from there, of them of use later]
last_walk = {"at": {}, "keys": [], "wheres": [], "sp": [], "bp": [], "low": 0, "bytes": b"", "changed": (None, 0),
             "misses": 0}


def walked_before(place, count):
    """The frames older than place, the count-th frame of this stop's walk, when the last walk kept
    proves them the same (see last_walk), else None."""
    walk = last_walk
    # Below the highest byte found changed in this stop no frame of the last walk can match.
    changed = walk["changed"][1] if walk["changed"][0] == stopped_at["count"] else walk["low"] - 1
    if not any(walk["sp"][k] > changed for k in walk["at"][place.key]):
        return None
    try:
        sp = int(place.frame.read_register("rsp"))
        k = next((k for k in walk["at"][place.key] if walk["sp"][k] == sp), None)
        if k is None or sp <= changed or int(place.frame.read_register("rbp")) != walk["bp"][k]:
            return None
        top = walk["low"] + len(walk["bytes"])
        now, then = bytes(inferior().read_memory(sp, top - sp)), walk["bytes"][sp - walk["low"]:]
        if now != then:
            low, high = 0, len(now)  # the shortest tail that is the same: its start - 1 changed
            while low < high:
                middle = (low + high) // 2
                low, high = (low, middle) if now[middle:] == then[middle:] else (middle + 1, high)
            walk["changed"] = (stopped_at["count"], sp + low - 1)
            walk["misses"] += 1
            if walk["misses"] >= TRIAL:  # a walk no longer of use: no stop compares its bytes again
                forget_walk()
            return None
    except (gdb.error, gdb.MemoryError, ValueError):
        return None
    keys, wheres, sps, bps = (walk[part][k + 1:] for part in ("keys", "wheres", "sp", "bp"))
    kept_from[walk["keys"][0]][1] += 1
    if count + len(wheres) >= DEEP:
        keep_walk(stack()["places"][:count], keys, wheres, sps, bps)
    return wheres


def remember_walk(found, count):
    """Keeps this stop's walk of count frames up to main, when it is deep enough (see last_walk)."""
    places = found["places"][:count]
    if count >= DEEP and places[-1].name == "main" and places[-1].file in SOURCES:
        kept, used = kept_from.get(places[0].key, (0, 0))
        if kept < TRIAL or used * USEFUL >= kept:
            keep_walk(places, [], [], [], [])


def keep_walk(places, keys, wheres, sps, bps):
    """Keeps as the last walk this stop's places, then the older frames (their keys, wheres, stack
    and frame pointers) proven the same as the last walk's."""
    try:
        sp = [int(p.frame.read_register("rsp")) for p in places] + sps
        bp = [int(p.frame.read_register("rbp")) for p in places] + bps
        low, top = sp[1], sp[-1]
        memory = bytes(inferior().read_memory(low, top - low)) if top > low else b""
    except (gdb.error, gdb.MemoryError, ValueError):
        forget_walk()
        return
    keys = [p.key for p in places] + keys
    kept_from.setdefault(keys[0], [0, 0])[0] += 1
    at = {}
    for k in range(1, len(keys)):
        at.setdefault(keys[k], []).append(k)
    last_walk.update(at=at, keys=keys, wheres=[p.where for p in places] + wheres, sp=sp, bp=bp, low=low,
                     bytes=memory, changed=(None, 0), misses=0)


def forget_walk():
    last_walk.update(at={}, keys=[], wheres=[], sp=[], bp=[], low=0, bytes=b"", changed=(None, 0), misses=0)


def add(kind, **fields):
    event = {"kind": kind, "step": current["step"]}
    event.update(fields)
    if "frames" in fields:
        event["frames"] = [frame_number(frame) for frame in fields["frames"]]
    events.append(event)
    return event


frame_numbers = {}  # (name, file, line) of each frame in record["frames"]: its index there


def frame_number(frame):
    key = (frame["name"], frame["file"], frame["line"])
    number = frame_numbers.get(key)
    if number is None:
        number = frame_numbers[key] = len(record["frames"])
        record["frames"].append(frame)
    return number


def recording():
    return current["step"] >= 0 and not current["after_main"]


class ReturnPoint(Stop):
    """The instruction a call returns to: a breakpoint kept for every later call from the same
    place (a new breakpoint for each call would cost more than the rest of the stop). Reached with
    no return waited for there (a call from the same place that nothing follows), it is disabled
    until one is: a loop that makes such a call would stop there on every pass, for nothing."""

    FRAMES = False

    def __init__(self, pc):
        super().__init__(f"*{pc:#x}", internal=True)
        self.address = pc

    def stop(self):
        sp = register("rsp")
        pending_unwinds.pop((self.address, sp), None)
        waited = pending_returns.pop((self.address, sp), None)
        if waited is not None:
            callback, value = waited
            callback(register("rax") if value else None)
        elif not any(address == self.address for address, _ in pending_returns):
            self.enabled = False
        return False


def when_returned(callback, unwound=None, value=True):
    """Calls back, with the return value (None unless value, when the callback has no use for it),
    once the function whose entry we stand at has returned to its caller, the stack as it was at
    the call (a recursive call returns elsewhere first); calls unwound instead when an exception
    leaves the function (see unwind_to)."""
    try:
        known = stopped_at["caller"] if stopped_at["inside"] else None
        if known is not None and not CHECK_UNWIND:
            address, sp = known  # as the own unwinding found it (see own_walk)
        else:
            caller = frame_at(stack(), 1).frame
            address, sp = caller.pc(), int(caller.read_register("rsp"))
            if known is not None and known != (address, sp) and len(checked_walks["differ"]) < 20:
                checked_walks["differ"].append({"own caller": list(known), "gdb caller": [address, sp]})
            checked_walks["callers"] += known is not None
    except (gdb.error, AttributeError):
        callback(None)
        return
    pending_returns[(address, sp)] = (callback, value)
    if unwound is not None:
        pending_unwinds[(address, sp)] = unwound
    if address not in return_points:
        return_points[address] = ReturnPoint(address)
    elif not return_points[address].enabled:
        return_points[address].enabled = True


MEMBER_ELEMENTS = 8  # the elements shown of a container inside an object's value


def describe(value, depth=0):
    """An object's value as a learner reads it: 1, "zebra", p = 1, {"go to lunch", 2}."""
    kind = value.type.strip_typedefs().unqualified()
    plan = plan_of(kind)
    what = plan["what"]
    if what == "string":
        return names.cpp_string(LIBRARY.read_string(value, inferior()))
    if what == "scalar":
        return str(int(value))
    if what == "floating":  # the shortest digits that give the same double back: 2.0, 0.1
        return repr(float(value))
    if what == "pointer":
        return pointer_words(int(value), kind.target().strip_typedefs())
    if what == "smart" and depth < 4:  # what it owns, or that it owns nothing
        try:
            owned = pointer_at(int(value.address))
            if not owned:
                return "nullptr"
            target = gdb.Value(owned).cast(kind.template_argument(0).pointer())
            # What it owns as what it is: a Square, where the pointer is to its base Shape.
            dynamic = target.dynamic_type
            if dynamic.strip_typedefs() != target.type.strip_typedefs():
                target = target.cast(dynamic)
            return "-> " + describe(target.dereference(), depth + 1)
        except (gdb.error, gdb.MemoryError, RuntimeError, TypeError):
            return "?"
    if plan["container"] is not None and depth < 4:
        # A container inside an object: its elements, not the library's members.
        try:
            values = read_container("", plan["container"], kind, value)["items"]
        except (gdb.error, gdb.MemoryError, ValueError, IndexError):
            return "?"
        shown = [item["value"] for item in values[:MEMBER_ELEMENTS]]
        return "[" + ", ".join(shown + (["…"] if len(values) > MEMBER_ELEMENTS else [])) + "]"
    if what == "struct" and depth < 4:
        fields = plan["fields"]
        if len(fields) == 1:
            inner = describe(value[fields[0]], depth + 1)
            return f"{fields[0].name} = {inner}" if plan["simple"] and depth == 0 else inner
        return "{" + ", ".join(describe(value[f], depth + 1) for f in fields) + "}"
    return "?"


C_TEXT = 48  # the bytes read of what a char pointer points to: a C string shorter than this is shown


def pointer_words(address, target):
    """A raw pointer as the model names it. Null is nullptr and a function's address the function;
    any other address is left to the model, which knows the blocks and elements there, as a mark
    holding it and the size of what it points to (names.POINTER)."""
    if not address:
        return "nullptr"
    if target.code == gdb.TYPE_CODE_FUNC:
        block = gdb.block_for_pc(address)
        function = block.function if block is not None else None
        return f"&{names.function_name(function.print_name)}" if function is not None else "a pointer to a function"
    if target.code in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_CHAR) and target.sizeof == 1:
        try:  # a C string's text, for a pointer to memory the model does not follow (a literal)
            text = bytes(inferior().read_memory(address, C_TEXT))
        except (gdb.error, gdb.MemoryError):
            text = b""
        end = text.find(b"\0")
        if end >= 0:
            return names.pointer_mark(address, 1, names.cpp_string(text[:end].decode("latin-1")))
    return names.pointer_mark(address, target.sizeof)


plans = {}  # how describe reads an object of each type, by the type's name, made once per run


def plan_of(kind):
    """What describe does with an object of a type (kind: typedefs stripped, unqualified)."""
    key = kind.name or str(kind)
    if "{...}" in key:  # g++'s name for every unnamed class, each lambda's too: one name, many types
        key = None
    plan = plans.get(key)
    if plan is None:
        name = str(kind)
        struct = kind.code == gdb.TYPE_CODE_STRUCT
        plan = {"what": "other", "container": container_kind(kind) if struct else None}
        if LIBRARY.STRING.match(name):
            plan["what"] = "string"
        elif kind.code in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_BOOL, gdb.TYPE_CODE_CHAR, gdb.TYPE_CODE_ENUM):
            plan["what"] = "scalar"
        elif kind.code == gdb.TYPE_CODE_FLT:
            plan["what"] = "floating"
        elif LIBRARY.SMART_POINTER.match(name):
            plan["what"] = "smart"
        elif kind.code == gdb.TYPE_CODE_PTR:
            plan["what"] = "pointer"
        elif struct:
            plan["what"] = "struct"
            plan["fields"] = [f for f in kind.fields() if not f.is_base_class and not f.artificial
                              and hasattr(f, "bitpos")]
            plan["simple"] = len(plan["fields"]) == 1 and \
                plan["fields"][0].type.strip_typedefs().code != gdb.TYPE_CODE_STRUCT
        if key is not None:
            plans[key] = plan
    return plan


def object_at(address, type_name):
    kind = looked_up(type_name)
    return gdb.Value(address).cast(kind.pointer()).dereference()


def read_states(line, settled=True):
    """What changed since the last step of each container of main declared by this line (its
    size, capacity, blocks and elements), and the value of each of main's objects of the
    program's own classes and strings that changed. A container's elements come as edits of the
    list last recorded, so a step costs what it changed, not what the container holds."""
    states = []
    pc = open_blocks() if scopes else None
    for name, address, gdb_type, declared in objects:
        if not in_scope(address, pc):
            states.extend(ended(name, address, "object", gdb_type))
            continue
        if declared <= line:
            try:
                if is_string((name, address, declared), gdb_type):  # as describe reads one, from its bytes
                    value = names.cpp_string(LIBRARY.read_string_at(address, inferior()))
                else:
                    value = describe(gdb.Value(address).cast(gdb_type.pointer()).dereference())
            except (gdb.error, gdb.MemoryError):
                continue
            if shadows.get(name) != value or shadowed.get(name) != address:
                shadows[name] = value
                shadowed[name] = address
                states.append({"name": name, "kind": "object", "type": str(gdb_type), "value": value})
    heap = []
    for name, address, kind, gdb_type, declared in containers:
        if not in_scope(address, pc):
            states.extend(ended(name, address, kind, gdb_type))
            continue
        if declared > line:
            continue
        try:
            edits = None
            if kind == "unknown":  # a container none of the library modules knows the members of
                raise ValueError("layout not known")
            if kind in TREES:
                if not heap:
                    heap.append(heap_memory())
                parts = map_header_of((name, address, declared), address, gdb_type)
                state, edits = read_map(name, parts, heap[0], kind in KEYED, settled)
            else:
                state = read_container(name, kind, gdb_type, gdb.Value(address).cast(gdb_type.pointer()).dereference())
            state.update(name=name, kind=kind, type=str(gdb_type))
        except (gdb.error, gdb.MemoryError, ValueError, IndexError, ArithmeticError) as error:
            state, edits = {"name": name, "kind": kind, "type": str(gdb_type), "error": str(error)}, None
        if edits is not None:
            change = {k: v for k, v in state.items() if k != "items"}
            change["edits"] = edits
            change = change if edits or not same_keys(shadows.get(name), state) else None
        else:
            change = changes(shadows.get(name), state)
        shadows[name] = dict(state, items=list(state["items"])) if "items" in state else state
        shadowed[name] = address
        if change is not None:
            states.append(change)
    return states


def open_blocks():
    """The blocks of main whose code holds the place main stands at, when the program stopped in
    main itself, each as (start, end); None elsewhere (a crash). A block's code may lie in several
    ranges (its cleanups apart), which only gdb.block_for_pc sees: a block's start and end span
    the code between them too (a loop's increment, around the body's block)."""
    frame = gdb.selected_frame()
    if frame.name() != "main":
        return None
    found = set()
    block = gdb.block_for_pc(frame.pc())
    while block is not None and block.function is None:
        found.add((block.start, block.end))
        block = block.superblock
    return found


def in_scope(address, blocks):
    """Whether a local of main is in its block, given the blocks open where main stands: one of
    main's own block always is; one of an inner block (a loop's body) only while main runs that
    block's code. Where main stands unknown, it is taken to be."""
    span = scopes.get(address)
    return span is None or blocks is None or span in blocks


def ended(name, address, kind, gdb_type):
    """The record that a local left behind by main's run out of its block has ended, the first
    time it is found so; its name is free for a local of another block."""
    if shadowed.get(name) != address:
        return []
    del shadowed[name]
    shadows.pop(name, None)
    map_shadows.pop(name, None)
    return [{"name": name, "kind": kind, "type": str(gdb_type), "ended": True}]


def is_string(key, gdb_type):
    """Whether describe reads one of main's objects (key: its name, address and line) as a string."""
    found = string_objects.get(key)
    if found is None:
        found = string_objects[key] = plan_of(gdb_type.strip_typedefs().unqualified())["what"] == "string"
    return found


string_objects = {}  # whether each of main's objects is a string, by its name, address and line


def heap_memory():
    """The live heap copied in one read, when it spans no more than HEAP_SPAN bytes."""
    if not live:
        return Memory(inferior())
    if heap_span[0] is None:
        heap_span[0] = (min(live), max(address + size for address, (size, _) in live.items()))
    start, end = heap_span[0]
    return Memory(inferior(), start, end) if end - start <= HEAP_SPAN else Memory(inferior())


def items_of(state):
    """A container's elements as one list of items: address, value and, for a map, key and links."""
    items = [{"address": a, "value": v} for a, v in zip(state.pop("addresses"), state.pop("values"))]
    for item, key in zip(items, state.pop("keys", [])):
        item["key"] = key
    for item, link in zip(items, state.pop("tree", [])):
        item["link"] = link
    if "bits_per_word" in state:  # a bit has no address: where it lies is its place in the words
        for bit, item in enumerate(items):
            item.update(bit=bit, storage=state["storage"])
    return items


tree_places = {}  # each map of main by name, address and line: its element type, where it keeps its size and leftmost node, its end


def map_header_of(key, address, gdb_type):
    """A map's element type, size, leftmost node and end, as the library module's map_header reads
    them through gdb's values: so the first time, and from then on from the map's own bytes, where
    gdb's values showed then that it keeps its size and leftmost node."""
    places = tree_places.get(key)
    if places is None:
        value = gdb.Value(address).cast(gdb_type.pointer()).dereference()
        header = LIBRARY.map_header(value)
        tree_places[key] = (header[0], *LIBRARY.map_places(value), header[3])
        return header
    element, (count_at, count_size), (first_at, first_size), end = places
    low = min(count_at, first_at)
    raw = inferior().read_memory(low, max(count_at + count_size, first_at + first_size) - low)
    return (element, int.from_bytes(raw[count_at - low:count_at - low + count_size], "little"),
            int.from_bytes(raw[first_at - low:first_at - low + first_size], "little"), end)


def read_map(name, parts, memory, keyed=True, settled=True):
    """A map's state, read from a copy of the heap, with the edits since the last read when they
    are known without comparing every element: the parts of the heap that changed are found by
    comparing the copy with the last one piece by piece; an element is described again only when
    its bytes changed (every time, when the mapped type may point elsewhere). A node put in since
    the last read is placed where the tree puts it in order, from its neighbours' links; the tree
    is walked again in full only when that cannot be done (a node taken out, several put in, a
    tree read at a crash, which may be half rebalanced: settled false). Returns (state, edits or
    None). parts: the map's element type, size, leftmost node and end (map_header_of)."""
    element, count, first, end = parts
    count = checked(count)
    size = element.sizeof
    offset = LIBRARY.node_value(element)
    last = map_shadows.get(name)
    flat = plain_mapped(element)
    header = (count, first, end)
    state = {"element_type": str(element), "element_size": size, "size": count, "storage": None, "blocks": []}
    if last is not None and flat and last["start"] == memory.start and last["header"] == header:
        changed = changed_nodes(last, memory.data)
        suspects = [i for i in changed if memory.read(last["nodes"][i], LIBRARY.NODE_LINKS) == last["links"][i]]
        if len(suspects) == len(changed):  # no node's links changed: the tree is as it was
            edits = []
            for i in suspects:
                raw = memory.read(last["nodes"][i] + offset, size)
                if raw != last["raw"][i]:
                    last["raw"][i] = raw
                    last["items"][i] = dict(last["items"][i], value=describe(
                        gdb.Value(last["items"][i]["address"]).cast(element.pointer()).dereference()))
                    edits.append({"at": i, "set": last["items"][i]})
            last["data"] = memory.data
            state["items"] = last["items"]
            return state, edits
    if settled and last is not None and flat and last["start"] == memory.start and memory.data and last["data"] \
            and last["header"][2] == end and count == len(last["nodes"]) + 1 and clean_shadow(name):
        edits = inserted_node(last, memory, first, end, element, keyed)
        if edits is not None:
            last["header"] = header
            state["items"] = last["items"]
            return state, edits
    nodes, tree = walk_tree(memory, first, end, count, LIBRARY.TREE)
    known = {item["address"]: (raw, item) for raw, item in zip(last["raw"], last["items"])} if last else {}
    items, raws = [], []
    for node, link in zip(nodes, tree):
        address = node + offset
        raw = memory.read(address, size)
        before = known.get(address)
        if flat and before is not None and before[0] == raw:
            item = dict(before[1], link=link) if before[1]["link"] != link else before[1]
        else:
            item = described_item(address, element, link, keyed)
        items.append(item)
        raws.append(raw)
    map_shadows[name] = {"header": header, "nodes": nodes, "links": [memory.read(n, LIBRARY.NODE_LINKS) for n in nodes],
                         "raw": raws, "items": items, "start": memory.start, "data": memory.data,
                         "by_address": sorted(nodes), "members": set(nodes), "reach": offset + size, "offset": offset}
    state["items"] = items
    return state, None


def clean_shadow(name):
    """Whether the state last recorded of a map is the one its shadow holds: not an error since."""
    last = shadows.get(name)
    return last is not None and "error" not in last and "items" in last


def described_item(address, element, link, keyed):
    pair = gdb.Value(address).cast(element.pointer()).dereference()
    item = {"address": address, "value": describe(pair), "link": link}
    if keyed:  # a set's element is its own key: it is named by its place, as a list's is
        item["key"] = describe(LIBRARY.map_key(pair))
    return item


def inserted_node(last, memory, first, end, element, keyed):
    """The edits of a map that gained one node since the last read, the shadow brought up to date:
    the new node is found through the links of the nodes whose bytes changed (its parent, or its
    children after a rotation) or as the leftmost, and is placed between its in-order neighbours,
    which must already stand side by side; the other nodes keep their place. The edits are those
    of comparing the whole list before with the whole list after: the insertion, then each element
    that changed (its links or its value), in order. None when this cannot be done."""
    left_at, right_at, parent_at, colour_at, black = LIBRARY.TREE
    nodes = last["nodes"]
    changed = changed_nodes(last, memory.data)
    index = last["members"]
    candidates = {first}
    for i in changed:
        candidates.update(memory.pointer(nodes[i] + at) for at in (left_at, right_at, parent_at))
    found = {node for node in candidates if node and node != end and node not in index}
    if len(found) != 1:
        return None
    new = found.pop()
    if any(memory.pointer(new + at) not in index and memory.pointer(new + at) not in (0, end, new)
           for at in (left_at, right_at, parent_at)):
        return None  # it links to another node not known yet

    def successor(node):
        right = memory.pointer(node + right_at)
        if right:
            node = right
            while memory.pointer(node + left_at):
                node = memory.pointer(node + left_at)
            return node
        parent = memory.pointer(node + parent_at)
        while parent != end and node == memory.pointer(parent + right_at):
            node, parent = parent, memory.pointer(parent + parent_at)
        return parent

    after = successor(new)
    at = len(nodes) if after == end else nodes.index(after) if after in index else None
    if at is None or (at == 0 and first != new) or (at > 0 and successor(nodes[at - 1]) != new):
        return None
    offset, size = last["offset"], last["reach"] - last["offset"]
    known = index | {new}

    def link_of(node):
        left, right, parent = (memory.pointer(node + o) for o in (left_at, right_at, parent_at))
        return [left if left in known else 0, right if right in known else 0, parent if parent in known else 0,
                memory.read(node + colour_at, 1)[0] == black]

    # A new list, as a walk would make: the one before may be what an edit recorded holds.
    old_items = last["items"]
    last["items"] = list(old_items)
    nodes.insert(at, new)
    last["links"].insert(at, memory.read(new, LIBRARY.NODE_LINKS))
    last["raw"].insert(at, memory.read(new + offset, size))
    last["items"].insert(at, described_item(new + offset, element, link_of(new), keyed))
    bisect.insort(last["by_address"], new)
    index.add(new)
    sets = []
    for i in changed:  # indexes before the insertion
        j = i + (i >= at)
        node = nodes[j]
        last["links"][j] = memory.read(node, LIBRARY.NODE_LINKS)
        raw = memory.read(node + offset, size)
        link = link_of(node)
        before = old_items[i]
        if raw == last["raw"][j]:
            item = dict(before, link=link) if before["link"] != link else before
        else:
            item = described_item(node + offset, element, link, keyed)
        last["raw"][j] = raw
        last["items"][j] = item
        if item != before:
            sets.append({"at": j, "set": item})
    last["data"] = memory.data
    return [{"at": at, "remove": 0, "insert": [last["items"][at]]}] + sets




CHUNK = 256  # bytes of the heap compared at a time to find what changed
PIECE = 16 * CHUNK  # the pieces compared one after the other before a piece that differs is halved


def same_bytes(old, new, low, high):
    """Whether two copies of the heap hold the same bytes in [low, high), compared in place: a
    slice of each would be a copy of it."""
    if high > len(old) or high > len(new):
        return old[low:high] == new[low:high]
    return old.startswith(memoryview(new)[low:high], low)


def differing(old, new, low, high, out):
    """The CHUNK-sized pieces of [low, high) where two copies of the heap differ, found by halving:
    equal stretches are passed over in one comparison."""
    if same_bytes(old, new, low, high):
        return
    if high - low <= CHUNK:
        out.append((low, high))
        return
    middle = low + max((high - low) // 2 // CHUNK * CHUNK, CHUNK)
    differing(old, new, low, middle, out)
    differing(old, new, middle, high, out)


def changed_nodes(last, data):
    """The indexes of the map's nodes whose bytes differ in the heap's copy from the last."""
    old = last["data"]
    by_address, reach, start = last["by_address"], last["reach"], last["start"]
    if old == data or not by_address:
        return []
    # Only where the nodes lie: the stream buffers elsewhere in the heap change at every line.
    low = (by_address[0] - start) // CHUNK * CHUNK
    high = (by_address[-1] + reach - start + CHUNK - 1) // CHUNK * CHUNK
    if same_bytes(old, data, low, high):
        return []
    # Piece by piece, then halving the pieces that differ: halving the whole span would compare
    # its bytes again at every halving around each change, a few changes apart.
    ranges = []
    whole = high <= len(old) and high <= len(data)
    view = memoryview(data)
    for piece in range(low, high, PIECE):
        end = min(piece + PIECE, high)
        if not whole or not old.startswith(view[piece:end], piece):  # same_bytes, in place
            differing(old, data, piece, end, ranges)
    found = set()
    for low, high in ranges:
        # Every node that overlaps [low, high): one starting before high and ending after low.
        i = bisect.bisect_left(by_address, start + low - reach + 1)
        while i < len(by_address) and by_address[i] < start + high:
            found.add(by_address[i])
            i += 1
    # Of those, the ones whose own bytes differ: a piece holds several nodes, and a node's place in
    # the list costs a search of it.
    found = {node for node in found if not same_bytes(old, data, node - start, node - start + reach)}
    return sorted(last["nodes"].index(node) for node in found)


def plain_mapped(element):
    """Whether a map's element (its key, const, then its mapped value) holds all it changes in its
    own bytes: a mapped value of a scalar type. The key cannot change while it is in the map."""
    return _plain_mapped(str(element))


SCALARS = (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_BOOL, gdb.TYPE_CODE_CHAR, gdb.TYPE_CODE_ENUM, gdb.TYPE_CODE_FLT)


@functools.lru_cache(maxsize=None)
def _plain_mapped(name):
    element = gdb.lookup_type(name)
    if element.strip_typedefs().code in SCALARS:  # a set's element, which cannot change in place
        return True
    if element.strip_typedefs().code != gdb.TYPE_CODE_STRUCT:
        return False
    fields = [f for f in element.strip_typedefs().fields() if not f.is_base_class]
    while len(fields) == 1 and fields[0].type.strip_typedefs().code == gdb.TYPE_CODE_STRUCT:
        fields = [f for f in fields[0].type.strip_typedefs().fields() if not f.is_base_class]
    return len(fields) == 2 and fields[1].type.strip_typedefs().code in SCALARS


def same_keys(last, state):
    """Whether two states agree in everything but their elements."""
    return last is not None and {k: v for k, v in state.items() if k != "items"} == {
        k: v for k, v in last.items() if k != "items"}


def changes(last, state):
    """The record of what changed from last to state, or None when nothing did: every key but the
    items as it is now, and the items as edits: one splice where the addresses differ, then each
    item that changed in place."""
    if last is None or "error" in state or "error" in last:
        if last == state:
            return None
        out = {k: v for k, v in state.items() if k != "items"}
        if "items" in state:
            # A list of its own: the shadow's list is edited in place by the steps after.
            out["edits"] = [{"at": 0, "remove": 0, "insert": list(state["items"])}]
        return out
    same = {k: v for k, v in state.items() if k != "items"} == {k: v for k, v in last.items() if k != "items"}
    old, new = last["items"], state["items"]
    if same and old == new:
        return None
    edits = []
    positions = range(len(new))
    kept = old
    if [i["address"] for i in old] != [i["address"] for i in new]:
        p = 0
        while p < len(old) and p < len(new) and old[p]["address"] == new[p]["address"]:
            p += 1
        q = 0
        while q < len(old) - p and q < len(new) - p and old[-1 - q]["address"] == new[-1 - q]["address"]:
            q += 1
        edits.append({"at": p, "remove": len(old) - p - q, "insert": new[p:len(new) - q]})
        positions = list(range(p)) + list(range(len(new) - q, len(new)))
        kept = old[:p] + old[len(old) - q:]
    edits.extend({"at": i, "set": new[i]} for i, o in zip(positions, kept) if new[i] != o)
    out = {k: v for k, v in state.items() if k != "items"}
    out["edits"] = edits
    return out


def element_values(element, addresses, kind):
    """Every element's value; a vector of integers is read in one piece."""
    plain = element.strip_typedefs()
    if kind in ("vector", "priority_queue") and addresses and plain.code == gdb.TYPE_CODE_INT:
        size = plain.sizeof
        raw = bytes(inferior().read_memory(addresses[0], size * len(addresses)))
        signed = not str(plain).startswith("unsigned")
        return [str(int.from_bytes(raw[i:i + size], "little", signed=signed)) for i in range(0, len(raw), size)]
    values = []
    for address in addresses:
        try:
            values.append(describe(gdb.Value(address).cast(element.pointer()).dereference()))
        except (gdb.error, gdb.MemoryError):
            values.append("?")
    return values


def read_container(name, kind, gdb_type, value):
    """A container's state with its items, other than a tree's; an adaptor's is the state of the
    container it keeps its elements in, its member c (as the standard names it), with that
    container's kind as "over"."""
    inner = kind
    if kind in ADAPTORS:
        inner = adapted_kind(gdb_type)
        if inner is None:
            raise ValueError("layout not known")
        value = value["c"]
    state = state_record(name, inner, gdb_type, LIBRARY.read_container(value, inner, inferior()))
    state["items"] = items_of(state)
    if inner != kind:
        state["over"] = inner
    return state


def state_record(name, kind, gdb_type, state):
    element = state.pop("element_type")
    addresses = state.pop("elements")
    bits = state.pop("bits", None)  # a std::vector<bool>'s values, read from its words
    if bits is not None:
        addresses = [None] * len(bits)
    is_class = element.strip_typedefs().code == gdb.TYPE_CODE_STRUCT
    out = {"name": name, "kind": kind, "type": str(gdb_type), "element_type": str(element),
           "element_size": element.sizeof,
           "values": bits if bits is not None else element_values(element, addresses, kind),
           "addresses": addresses, "class_elements": is_class}
    if kind in KEYED:
        out["keys"] = [describe(LIBRARY.map_key(gdb.Value(a).cast(element.pointer()).dereference()))
                       for a in addresses]
    out.update(state)
    return out


def read_value(address, type_name):
    try:
        return describe(object_at(address, type_name))
    except (gdb.error, gdb.MemoryError):
        return None


class StatementStart(Stop):
    """A line-table entry of main: a new step starts when the line changes (or a loop comes round)."""

    FRAMES = False

    def __init__(self, pc, line):
        super().__init__(f"*{pc:#x}", internal=True)
        self.line = line

    def stop(self):
        # A statement may have several entries for its line; they belong to one step. An entry
        # reached again within its step is a loop on one line coming round: no new step, but a
        # round counts against the step limit as a step does, so such a loop meets the limit too.
        if self.line != current["line"]:
            if MAX_STEPS is not None and current["step"] + current["rounds"] + 1 >= MAX_STEPS:
                record["stopped"] = {"limit": "steps", "line": self.line, "step": current["step"],
                                     "rounds": current["rounds"]}
                return True  # the program stops here, and start() ends it
            begin_step(self.line)
            current["entries"] = {self.number}
        elif self.number in current["entries"]:
            current["rounds"] += 1
            if MAX_STEPS is not None and current["step"] + current["rounds"] + 1 >= MAX_STEPS:
                record["stopped"] = {"limit": "steps", "line": self.line, "step": current["step"],
                                     "rounds": current["rounds"]}
                return True
        else:
            current["entries"].add(self.number)
        return False


# The entries of main's line table that can only be reached from code of their own line, with
# no breakpoint placed: reached, each would find its step begun already. An exception could land
# on one from elsewhere (a cleanup or catch of main's), so the first one thrown places them all.
unplaced = []
UNWIND_ENTRIES = ("__cxa_throw", "__cxa_rethrow", "_Unwind_RaiseException", "_Unwind_Resume_or_Rethrow",
                  "_Unwind_ForcedUnwind")
INSTRUCTION = re.compile(r"^\s*(?:=>)?\s*(0x[0-9a-f]+)\s*<[^>]*>:\s*(.*)$")
PREFIXES = ("notrack", "bnd", "rep", "repz", "repnz", "lock", "data16", "cs", "ds")


def same_step_entries(block, points, here):
    """The addresses among points ([(address, line)] of main, in order) that control only reaches
    with the step of their line begun. Main's code falls into runs, each from one entry to the next
    of another line; a run's clean part, from its first entry (a breakpoint, where its step begins)
    up to the first place a jump from anywhere not clean lands, runs only in its own line's step:
    it is entered at its first entry, by a jump from clean code of the same line, or on a return
    from a call made in it. What the clean parts are is found by shrinking them from whole runs
    until no jump from outside them lands in them. The entries in them after the first are quiet.
    None when main jumps where its code does not say (an indirect jump), or calls setjmp, which
    returns to a place more than once."""
    try:
        listing = gdb.execute(f"disassemble {block.start:#x},{block.end:#x}", to_string=True)
    except gdb.error:
        return set()
    jumps = []  # (target, source)
    for text in listing.splitlines():
        match = INSTRUCTION.match(text)
        if not match:
            continue
        parts = match.group(2).split()
        while parts and parts[0] in PREFIXES:
            parts = parts[1:]
        if not parts:
            continue
        if parts[0].startswith(("j", "loop")):
            if len(parts) < 2 or not parts[1].startswith("0x"):
                return set()
            jumps.append((int(parts[1], 16), int(match.group(1), 16)))
        elif parts[0].startswith("call") and re.search(r"setjmp|getcontext|vfork", text):
            return set()
    runs = []  # [first index, last index, first address, end address, line]
    k = 0
    while k < len(points):
        m = k
        while m + 1 < len(points) and points[m + 1][1] == points[k][1]:
            m += 1
        runs.append((k, m, points[k][0], points[m + 1][0] if m + 1 < len(points) else block.end, points[k][1]))
        k = m + 1
    starts = [run[2] for run in runs]
    # Where each run's clean part ends; none of the run main starts in is (no breakpoint begins its step).
    clean_end = [first if first <= here < end else end for _, _, first, end, _ in runs]

    def clean(address, line):
        r = bisect.bisect_right(starts, address) - 1
        return r >= 0 and runs[r][4] == line and address < clean_end[r]

    shrunk = True
    while shrunk:
        shrunk = False
        for r, (_, _, first, _, line) in enumerate(runs):
            landing = min((target for target, source in jumps
                           if first < target < clean_end[r] and not clean(source, line)), default=None)
            if landing is not None:
                clean_end[r] = landing
                shrunk = True
    quiet = set()
    for r, (k, m, _, _, _) in enumerate(runs):
        quiet.update(pc for pc, _ in points[k + 1:m + 1] if pc < clean_end[r])
    return quiet


class Unwinding(Stop):
    """An exception begins to leave a function: every entry of main's line table gets its
    breakpoint from now on."""

    def stop(self):
        while unplaced:
            StatementStart(*unplaced.pop())
        self.enabled = False
        return False


def begin_step(line):
    """A new step; the state of the containers then is the state after the step before."""
    state = []
    for fd in streams:
        catch_up(fd, "buffer")
    if current["step"] >= 0 and not OUTPUT_ONLY:
        # Read up to the last statement reached: g++ gives some code of a statement (a temporary's
        # cleanup) main's closing line, and an object declared after the statement is not built yet.
        state = read_states(current["reached"])
        find_holders(current["line"])
    current["step"] += 1
    current["line"] = line
    if line != current.get("closing"):
        current["reached"] = line
    elif "reached" not in current:
        # main begins on its closing line (g++ gives it the code that builds the first statement's
        # temporaries): no statement has been reached, so none of main's locals is built yet.
        current["reached"] = 0
    add("step", line=line, state=state)
    report_progress()


def report_progress():
    """Every half second, the steps recorded and the output lines so far, for the tool to show."""
    now = time.monotonic()
    if PROGRESS and now - progress["at"] >= 0.5:
        progress["at"] = now
        with open(PROGRESS, "w", encoding="ascii") as out:
            out.write(f"{current['step']} {progress['lines']}\n")


def read_pointers(address, size):
    """The 8-byte aligned values stored in size bytes at address."""
    raw = bytes(inferior().read_memory(address, size - size % POINTER))
    return {int.from_bytes(raw[i:i + POINTER], "little") for i in range(0, len(raw), POINTER)}


def find_holders(line):
    """For each block allocated in the step that ends, what holds its address now: standard
    output's FILE, another FILE (its buffer), one of main's locals, or an element of a container."""
    # A block freed in the step whose address a later one of it was given is not that one: only
    # the last allocation at an address may be what holds its address now.
    last = {e["address"]: e for e in unheld}
    blocks = [e for e in unheld if e["address"] in live and last[e["address"]] is e]
    unheld.clear()
    if not blocks:
        return
    holders = [({"stdout": True}, lambda: {pointer_at(stdout_file[0] + FILE_BUFFER_OFFSET)})]
    holders += [({"file": f}, lambda f=f: {pointer_at(f + FILE_BUFFER_OFFSET)}) for f in sorted(files) if f in live]
    pc = open_blocks() if scopes else None
    for local in record["locals"]:
        if local["line"] <= line and local["extent"] >= POINTER and in_scope(local["address"], pc):
            holders.append(({"local": local["name"]}, lambda local=local: read_pointers(local["address"],
                                                                                       local["extent"])))
    new_blocks = {e["address"] for e in blocks}
    for name, address, kind, _, declared in containers:
        if declared <= line and in_scope(address, pc) and shadowed.get(name) == address:
            holders.extend(element_holders(name, kind, new_blocks))
    for who, read in holders:
        try:
            pointers = read()
        except (gdb.error, gdb.MemoryError, ValueError, IndexError):
            continue
        for event in blocks:
            # new[] of a class with a destructor gives the address after the count it keeps first.
            cookie = event["allocator"] == "operator new" and event["address"] + POINTER in pointers
            if (event["address"] in pointers or cookie) and "held_by" not in event:
                event["held_by"] = who
    if line == current.get("closing"):
        # Code g++ gives main's closing line that belongs to the statement after it (a temporary's
        # member built before the statement's own first line): what holds its blocks is read when
        # that statement ends.
        unheld.extend(event for event in blocks if "held_by" not in event)


def element_holders(name, kind, new_blocks):
    """Each class-type element of a container, as a holder whose bytes may point at a block: of a
    map only the elements in nodes allocated in the step (a new key's characters come with it)."""
    state = shadows.get(name)
    if not state or "items" not in state or state["element_size"] < POINTER:
        return []
    size = state["element_size"]
    items = state["items"]
    if kind in TREES and name in map_shadows and len(map_shadows[name]["nodes"]) == len(items):
        # The nodes allocated in the step, found in the map's shadow, whose order the items share.
        nodes = map_shadows[name]["nodes"]
        items = [items[i] for i in sorted(nodes.index(b) for b in new_blocks & map_shadows[name]["members"])]
    elif kind in TREES:
        offset = map_shadows[name]["offset"] if name in map_shadows else 32
        items = [i for i in items if i["address"] - offset in new_blocks]
    holders = [({"element": i["address"]}, lambda a=i["address"]: read_pointers(a, size)) for i in items[:1000]]
    mapped = mapped_part(state["element_type"]) if kind in TREES else None
    if mapped is None:
        return holders
    # A map's mapped value that holds blocks of its own (a std::vector<int>) may allocate in any
    # element, not only in a new one; and what holds the block is the mapped value, not the key.
    at, mapped_type = mapped
    holders = [({"element": i["address"]}, lambda a=i["address"]: read_pointers(a, at)) for i in items[:1000]]
    return holders + [({"element": i["address"], "member": "second", "mapped_type": mapped_type},
                       lambda a=i["address"]: read_pointers(a + at, size - at)) for i in state["items"][:1000]]


@functools.lru_cache(maxsize=None)
def mapped_part(name):
    """Where in a map's element its mapped value begins, and the mapped value's type, where that
    value may hold blocks of its own (not a scalar); else None."""
    if plain_mapped(name):
        return None
    fields, at = [f for f in gdb.lookup_type(name).strip_typedefs().fields() if not f.is_base_class], 0
    while len(fields) == 1 and fields[0].type.strip_typedefs().code == gdb.TYPE_CODE_STRUCT:
        at += fields[0].bitpos  # libc++'s element wraps the pair in a member of its own
        fields = [f for f in fields[0].type.strip_typedefs().fields() if not f.is_base_class]
    second = next((f for f in fields if f.name == "second"), None)
    if second is None or not hasattr(second, "bitpos") or (at + second.bitpos) % (8 * POINTER):
        return None
    return (at + second.bitpos) // 8, str(second.type.strip_typedefs())


def pointer_at(address):
    return int.from_bytes(bytes(inferior().read_memory(address, POINTER)), "little")


class Insert(Stop):
    """fwrite(buffer, size, count, stream) or putc(c, stream) into standard output or error."""

    def stop(self):
        if self.location == "fwrite":
            fd = fd_of_file(register("rcx"))
            if fd is None:
                return False
            count = register("rsi") * register("rdx")
            data = bytes(inferior().read_memory(register("rdi"), count)) if count else b""
        else:
            fd = fd_of_file(register("rsi"))
            if fd is None:
                return False
            data = bytes([register("rdi") & 0xFF])
        if data:
            catch_up(fd, "buffer")
            inserted(fd, data, "call", frames_to_main())
        return False


def fd_of_file(address):
    return next((fd for fd, stream in streams.items() if stream["file"] == address), None)


def inserted(fd, data, seen, frames):
    streams[fd]["known"] += len(data)
    add("insert", data=data.decode("latin-1"), fd=fd, seen=seen, frames=frames)
    if fd == STDOUT:
        progress["lines"] += data.count(b"\n")


def main_frames():
    """The stack of bytes found with no call to show them: main at the current step's line."""
    return [{"name": "main", "file": main_file[0], "line": current["line"]}]


def catch_up(fd, seen, frames=None):
    """Records the bytes the program gave a C stream since the last look with no call the trace
    breaks on (printf, puts and their kind): what was written since, then what waits in its buffer;
    main at the current step's line put them in, unless frames say otherwise."""
    stream = streams[fd]
    if stream["file"] is None or current["step"] < 0:
        return
    try:
        both = bytes(inferior().read_memory(stream["file"] + FILE_WRITE_BASE_OFFSET, 2 * POINTER))
        base, end = int.from_bytes(both[:POINTER], "little"), int.from_bytes(both[POINTER:], "little")
        waiting = end - base if base and end > base else 0
        written = stream["written"]
        if len(written) + waiting <= stream["known"]:
            return  # nothing new: the bytes waiting are not read
        waiting = bytes(inferior().read_memory(base, waiting)) if waiting else b""
    except (gdb.error, gdb.MemoryError):
        return
    if stream["known"] >= len(written):
        data = waiting[stream["known"] - len(written):]
    else:
        data = bytes(written[stream["known"]:]) + waiting
    inserted(fd, data, seen, main_frames() if frames is None else frames)


def written_before_main():
    """The output of what ran before main (a global object's constructor): what it wrote is in the
    files standard output and error go to when main is reached, and what it left in standard
    output's buffer waits there. No function of the program is named for it, and none of main's
    statements: it is recorded in main's first step as seen before main."""
    for fd, path in ((STDOUT, "../stdout"), (STDERR, "../stderr")):
        try:
            with open(path, "rb") as early:
                data = early.read()
        except OSError:
            data = b""
        if data:
            streams[fd]["written"].extend(data)
            inserted(fd, data, "before main", [])
            add("write", data=data.decode("latin-1"), fd=fd, frames=[], before_main=True)
        catch_up(fd, "before main", [])


class Write(Stop):
    def stop(self):
        fd = register("rdi")
        if fd not in streams:
            return False
        count = register("rdx")
        data = bytes(inferior().read_memory(register("rsi"), count)) if count else b""
        catch_up(fd, "buffer")
        stream = streams[fd]
        stream["written"].extend(data)
        if len(stream["written"]) > stream["known"]:  # bytes no buffer of the C library held
            inserted(fd, bytes(stream["written"][stream["known"]:]), "write", main_frames())
        add("write", data=data.decode("latin-1"), fd=fd, frames=frames_to_main())
        return False


def allocated(address, size, allocator, frames, **fields):
    span = heap_span[0]
    heap_span[0] = None if span is None or address in live else (min(span[0], address), max(span[1], address + size))
    # By what frees it: operator delete, or free for whichever C function gave it.
    live[address] = (size, "operator new" if allocator == "operator new" else "malloc")
    if recording():
        event = add("allocate", address=address, bytes=size, allocator=allocator, frames=frames, **fields)
        unheld.append(event)


def this_thread():
    """The thread stopped, where the program has more than one: each asks operator new for its
    own sizes, and calls overlap."""
    return gdb.selected_thread().num if threads[0] else 0


def thread_started(event):
    # gdb tells of the program's first thread too, as it starts: only a second makes it threaded.
    if len(event.inferior_thread.inferior.threads()) < 2:
        return
    if not threads[0]:
        threads[0] = True
        quiet_while_new(True)  # another thread's malloc may come while one is inside operator new
        sizes = pending_sizes.pop(0, [])
        if sizes:
            pending_sizes[1] = sizes  # main's thread, the only one until now


class New(Stop):
    FRAMES = False

    def stop(self):
        pending_sizes.setdefault(this_thread(), []).append(register("rdi"))
        if not threads[0]:
            quiet_while_new(False)
        return False


class NewReturn(Stop):
    def stop(self):
        if not threads[0]:
            quiet_while_new(True)
        sizes = pending_sizes.get(this_thread())
        if not sizes:
            return False
        size = sizes.pop()
        asked = who_asked() if recording() else {"frames": []}
        frames = asked.pop("frames")
        if threads[0] and gdb.selected_thread().num != 1:
            asked["thread"] = True  # by a thread other than main's, whose work the trace does not follow
        allocated(register("rax"), size, "operator new", frames, **asked)
        return False


# The breakpoint on malloc while operator new runs, when it is quiet then (see place_new): the
# malloc operator new makes is the block operator new records, and a stop there would do nothing.
# Where the breakpoint keeps locations other than malloc's entry (see at_entry), only the
# entry's is taken out, as gdb's cost of taking a breakpoint out or putting it back grows with its
# locations, and a stop at any other while operator new runs does nothing, as if it were out too.
quiet_in_new = []    # the locations taken out (or the breakpoint, when its entry is not known)
new_quiet = [False]  # whether the breakpoint on malloc is quiet now


def quiet_while_new(enabled):
    if quiet_in_new:
        new_quiet[0] = not enabled
    for place in quiet_in_new:
        place.enabled = enabled


class NewHandler(Stop):
    """std::get_new_handler, which operator new asks once malloc has failed, before it calls the
    handler or throws std::bad_alloc: whatever either allocates with malloc is the program's, so
    the breakpoint on malloc is put back."""

    def stop(self):
        quiet_while_new(True)
        return False


def single_place(breakpoint):
    """The address of a breakpoint's one location, or None when it has none or several."""
    places = [location for location in getattr(breakpoint, "locations", []) if location.enabled]
    return places[0].address if len(places) == 1 else None


TAIL_JUMP = re.compile(r"^\s*(?:=>)?\s*0x[0-9a-f]+ <\+\d+>:\s*(endbr64|jmp\s+0x[0-9a-f]+ <(\S+)@plt>)\s*$")


def tail_jumps(address, callee):
    """Whether the function at address does nothing but jump, through the PLT, to callee (a linkage
    name): the sized operator delete to the unsized one, and that one to free."""
    try:
        listing = gdb.execute(f"disassemble {address:#x}", to_string=True)
    except gdb.error:
        return False
    body = [line for line in listing.splitlines() if "<+" in line]
    matches = [TAIL_JUMP.match(line) for line in body]
    return len(body) in (1, 2) and all(matches) and matches[-1].group(2) == callee \
        and all(m.group(1) == "endbr64" for m in matches[:-1])


C_FILE_FUNCTIONS = ("fopen", "fdopen")


class Malloc(Stop):
    """malloc, calloc or posix_memalign called for the program by a library (the C library's
    streams, the C++ libraries' exceptions: libc++abi takes an exception's memory from
    posix_memalign), not by operator new. Each block is listed by the function that gave it."""

    def __init__(self, where, function="malloc"):
        super().__init__(where, internal=True)
        self.function = function

    def stop(self):
        if not recording() or (new_quiet[0] and self is quiet_malloc[0]):
            return False
        caller = frame_at(stack(), 1)
        if caller is None or caller.name.startswith("operator new"):
            return False
        function = self.function
        # posix_memalign(&block, alignment, size) returns 0 and leaves the block at &block
        size = {"calloc": register("rdi") * register("rsi"), "posix_memalign": register("rdx")}.get(
            function, register("rdi"))
        out = register("rdi") if function == "posix_memalign" else None
        frames = frames_to_main()
        if frames[-1]["name"] != "main":
            return False
        called = [f["name"] for f in frames]
        role = None
        named = next((name for name in called[1:] if name != "??"), "")
        if any(any(c in name for c in C_FILE_FUNCTIONS) for name in called) \
                or LIBRARY.FILE_OPEN.match(names.signature(named)[0]):
            role = "FILE"
        elif any("__cxa_allocate_exception" in name for name in called):
            role = "exception"
        elif any(is_exception_message(names.signature(name)[0]) for name in called):
            role = "exception message"
        elif any("doallocate" in name for name in called):
            role = "buffer"

        def returned(value):
            if out is not None:  # not 0: it failed and allocated nothing
                value = pointer_at(out) if value is not None and int(value) == 0 else None
            if not value:  # unread, or null: a malloc that failed allocated nothing
                return
            address = int(value)
            if role == "FILE":
                files.add(address)
            elif role == "exception":
                thrown_objects[address] = size
            allocated(address, size, function, frames, c_role=role)
        when_returned(returned)
        return False


def who_asked():
    """What asked for a block: the allocator's element type, and the outermost object below main
    whose member function asked (with the object it copies, for a copy constructor). From the own
    unwinding's frames where it knows them all (see own_asked), else from gdb's."""
    mine = own_asked() if stopped_at["inside"] else None
    if mine is not None and not CHECK_UNWIND:
        return mine
    found = gdb_asked()
    if mine is not None and mine != found and len(checked_walks["differ"]) < 20:
        checked_walks["differ"].append({"own asked": mine, "gdb asked": found})
    checked_walks["asked"] += mine is not None
    return found


def gdb_asked():
    """who_asked's answer through gdb's frames; what it finds of each place is kept for own_asked,
    and the walk is learned from as frames_to_main's are."""
    found = {"element_type": None, "element_size": None, "this": None, "copy_of": None,
             "function": None, "frames": []}
    frames = stack()
    members_of = []  # the frames below main of member functions, newest first
    i = 0
    place = frame_at(frames, 0)
    while place is not None:
        name = place.name
        found["frames"].append(place.where)
        if name == "main":
            break
        if place.once("exception message", lambda _, name=name: is_exception_message(names.signature(name)[0])):
            # The message of an exception being made (a std::runtime_error's string) is the
            # exception's, not the object whose member function throws it.
            found.update({"this": None, "copy_of": None, "function": None, "c_role": "exception message"})
            members_of = []
            break
        if place.once("this", lambda frame: read_this(frame) is not None):
            members_of.append(place)
            if found["element_type"] is None and place.once("allocates", lambda _, name=name: bool(
                    LIBRARY.ALLOCATE.match(names.signature(name)[0]))):
                found["element_type"], found["element_size"] = place.once("element", allocated_element)
        i += 1
        place = frame_at(frames, i)
    to_main = place is not None and place.name == "main"
    for member in reversed(members_of):  # the outermost whose object can be read
        this = read_this(member.frame)
        if this is not None:
            full = member.once("full name", full_name)
            found["this"], found["function"] = int(this), full
            found["copy_of"] = copied_from(member, full)
            learn_this(member, this)
            break
    if stopped_at["inside"] and to_main:
        learn(frames, len(found["frames"]))
    return found


def learn_this(place, this):
    """Where a member function's frame keeps this, from the frame's address (its caller's stack
    pointer), as gdb read it there: at a pc of code built without optimisation it lies in the
    frame's own bytes, at the same place in every call. Not where it is in a register, or the frame
    is an inlined call's, whose address is its caller's."""
    if "this at" in place.known:
        return
    place.known["this at"] = None
    try:
        slot, caller = this.address, place.frame.older()
        if slot is not None and caller is not None and place.frame.type() == gdb.NORMAL_FRAME:
            place.known["this at"] = int(slot) - int(caller.read_register("rsp"))
    except gdb.error:
        pass


def own_asked():
    """who_asked's answer from the frames of the own unwinding (own_walk), when it walked them all
    and gdb_asked has found before, at each of their places, what it asks there: whether the place
    makes an exception's message, is a member function's, the element its allocator asks for, its
    full name and where its frame keeps this; None otherwise, and where the outermost member
    function is a copy constructor (its source is read through gdb's frame)."""
    frames, _ = own_walk()
    if frames is None or stopped_at["walk"] is None:
        return None
    walk, stack_bytes = stopped_at["walk"]
    found = {"element_type": None, "element_size": None, "this": None, "copy_of": None,
             "function": None, "frames": frames}
    outermost = None
    for wheres, cfa in walk:
        for where in wheres:
            if where["name"] == "main":
                if where is not frames[-1]:
                    return None  # another main than the program's, where gdb_asked stops
                break
            known = known_of_where.get(id(where), {})
            if known.get("exception message", True) or known.get("this") is None:
                return None
            if not known["this"]:
                continue
            outermost = (known, cfa)
            if found["element_type"] is None:
                if known.get("allocates") is None or known["allocates"] and known.get("element") is None:
                    return None
                if known["allocates"]:
                    found["element_type"], found["element_size"] = known["element"]
    if outermost is not None:
        known, cfa = outermost
        if known.get("this at") is None or cfa is None or known.get("full name") is None \
                or is_copy_constructor(known["full name"]):
            return None
        try:
            found["this"] = stack_bytes.pointer(cfa + known["this at"])
        except unwind.Unknown:
            return None
        found["function"] = known["full name"]
    return found


def allocated_element(frame):
    """The element type, as named and its size, of the allocator whose member function a frame is."""
    element = read_this(frame).type.strip_typedefs().target().template_argument(0)
    return str(element), element.sizeof


def read_this(frame):
    """The object of a frame's member function (this), or None."""
    try:
        return frame.read_var("this")
    except (ValueError, gdb.error):
        return None


def is_exception_message(callee):
    """Whether a function is a constructor of a standard exception that keeps a message, or of the
    string it keeps it in."""
    plain = callee.replace("std::__1::", "std::")
    return (any(plain.startswith(f"{kind}::") for kind in MESSAGE_EXCEPTIONS)
            or "__cow_string" in plain or "__libcpp_refstring" in plain)


@functools.lru_cache(maxsize=None)
def is_copy_constructor(name):
    """Whether a function, as gdb names it with its parameters, is a constructor from one const&."""
    callee, _, params = names.signature(name)
    return names.is_constructor(callee) and params is not None and len(params) == 1 and params[0].endswith("const&")


def copied_from(place, name):
    """For a copy constructor's frame, the address of the object it copies."""
    if not is_copy_constructor(name):
        return None
    symbol = place.once("copied", copied_parameter)
    if symbol is None:
        return None
    try:
        return int(place.frame.read_var(symbol).referenced_value().address)
    except (gdb.error, ValueError):
        return None


def copied_parameter(frame):
    """A copy constructor's parameter: the first of its function's arguments other than this."""
    block = frame.block()
    while block is not None and block.function is None:
        block = block.superblock
    for symbol in block if block is not None else []:
        if symbol.is_argument and symbol.name != "this":
            return symbol
    return None


class Delete(Stop):
    """operator delete, and free for what malloc gave: each block is freed once (the sized delete
    calls the unsized one, and both call free)."""

    FRAMES = False

    def __init__(self, location, allocator):
        super().__init__(location, internal=True)
        self.allocator = allocator

    def stop(self):
        address = register("rdi")
        passing.stop(self, address)
        if live.get(address, (None, None))[1] == self.allocator:
            size, _ = live.pop(address)
            span = heap_span[0]
            if span is not None and (address == span[0] or address + size == span[1]):
                heap_span[0] = None  # the span may shrink: found again when next asked
            if recording():
                event = add("free", address=address, allocator=self.allocator, frames=frames_to_main())
                # Freed while an object's destructor or assignment runs: the object that held it then.
                if destroying or assigning:
                    event["during"] = next(reversed(destroying)) if destroying else assigning[-1]
        return False


class Passing:
    """libstdc++'s sized operator delete only jumps to the unsized one, which only jumps to free:
    after the sized one's stop, the unsized one's would find the block freed already. Once a block
    has been seen to go that way, from one stop to the next with the stack as it was (the jumps go
    through the PLT, which then stands resolved), the unsized delete's breakpoint is out from each
    sized delete's stop to free's, which always comes next."""

    def __init__(self):
        self.sized = self.unsized = self.free = None
        self.learned = False
        self.seen = None  # (the stop's number, the breakpoint, the block, the stack pointer) of the chain so far

    def stop(self, breakpoint, address):
        if self.sized is None:
            return
        if self.learned:
            if breakpoint is self.sized:
                self.unsized.enabled = False
            elif breakpoint is self.free:
                self.unsized.enabled = True
            return
        here = (stopped_at["count"], address, register("rsp"))
        if breakpoint is self.sized:
            self.seen = [here]
        elif self.seen and here == (self.seen[-1][0] + 1,) + self.seen[-1][1:] \
                and breakpoint is (self.unsized if len(self.seen) == 1 else self.free):
            self.seen.append(here)
            if len(self.seen) == 3:
                self.learned = True
        else:
            self.seen = None


passing = Passing()


def place_deletes():
    """The breakpoints on operator delete and free (see Passing)."""
    unsized = Delete("operator delete(void*)", "operator new")
    sized = Delete("operator delete(void*, unsigned long)", "operator new")
    free = at_entry(lambda where: Delete(where, "malloc"), "free")
    at = [single_place(b) for b in (sized, unsized)]
    if None not in at and tail_jumps(at[0], "_ZdlPv") and tail_jumps(at[1], "free"):
        passing.sized, passing.unsized, passing.free = sized, unsized, free


def place_new():
    """The breakpoints on operator new, its returns and malloc. Where operator new's returns are
    known, the breakpoint on malloc is out from operator new's entry to its return: the malloc it
    makes is the block it returns, and a stop there would do nothing; std::get_new_handler, which it
    asks when malloc fails, puts it back."""
    new = New("operator new(unsigned long)", internal=True)
    returns = []
    try:
        for address in return_addresses("'operator new(unsigned long)'"):
            returns.append(NewReturn(f"*{address:#x}", internal=True))
    except gdb.error:
        pass  # a program that never uses the C++ library has no operator new to return from
    malloc = at_entry(Malloc, "malloc")
    at_entry(lambda where: Malloc(where, "calloc"), "calloc")
    at_entry(lambda where: Malloc(where, "posix_memalign"), "posix_memalign")
    handler = NewHandler("std::get_new_handler()", internal=True)
    if returns and single_place(new) is not None and single_place(handler) is not None:
        quiet_malloc[0] = malloc
        quiet_in_new.extend(entry_locations(malloc) or [malloc])


quiet_malloc = [None]  # the breakpoint on malloc that is quiet while operator new runs


def in_c_library(make, name):
    """A breakpoint made by make on the C library's function of that name alone. gdb places a
    breakpoint named write on every function so named: std::ostream::write, its stub in the
    program, and a function of the program's own, whose first argument is no file descriptor."""
    space = gdb.current_progspace()
    return narrowed(make, name, lambda breakpoint: [
        location for location in getattr(breakpoint, "locations", [])
        if re.search(r"/libc\.so", space.solib_name(location.address) or "")])


@functools.lru_cache(maxsize=None)
def is_recorded_operation(name):
    """Whether a function is one whose work the trace records as one event: the library's
    construct and destroy, and the constructors, destructors, assignments and swaps of the
    traced types. What such a function calls belongs to that event."""
    callee, _, params = names.signature(name)
    if any(pattern.match(callee) for pattern, _ in LIBRARY.CONSTRUCT):
        return True
    if any(pattern.match(callee) for pattern, _, _ in LIBRARY.DESTROY):
        return True
    last = names.scope_parts(callee)[-1]
    if names.scope_of(callee) in traced and (names.is_constructor(callee) or names.is_destructor(callee)
                                             or last in ("operator=", "swap")):
        return True
    return free_swap_of(callee, params) is not None


def free_swap_of(callee, params):
    """The type a free std::swap(T&, T&) of a traced type swaps, or None."""
    if names.scope_parts(callee)[-1] != "swap" or not params or len(params) != 2 or params[0] != params[1]:
        return None
    if not params[0].endswith("&") or not callee.startswith("std::"):
        return None
    kind = params[0][:-1].strip()
    return kind if kind in traced else None


def full_name(frame):
    """A frame's function with its parameter list, which frame.name() leaves out where there is
    debug information."""
    symbol = frame.function()
    return symbol.name if symbol is not None else frame.name() or "??"


def caller_kind():
    """Who called the function whose entry we stand at: "main", "library" (a library function
    below main that the trace does not record as an event of its own), or None."""
    frames = stack()
    i, callee, caller = 1, frame_at(frames, 0), frame_at(frames, 1)
    if caller is not None and callee is not None and "~" in (callee.name or "") and caller.name == callee.name:
        # clang's deleting destructor, which a virtual destructor's call through the table of
        # virtual functions reaches, ends the object with the complete one and then frees it:
        # who called the pair is who ended it.
        i, caller = 2, frame_at(frames, 2)
    if caller is None:
        return None
    if caller.name == "main":
        return "main"
    if is_recorded_operation(caller.once("full name", full_name)):
        return None
    # Only the library code compiled into the program (its containers and algorithms) leads into
    # main's objects; the shared library's own work (a stream's formatting) is not theirs.
    place = caller
    while place is not None:
        if place.name == "main":
            return "library"
        if place.once("shared", lambda frame: gdb.current_progspace().solib_name(frame.pc()) is not None):
            return None
        if place.file in SOURCES:
            return None  # one of the program's own functions: not an object of main's
        i += 1
        place = frame_at(frames, i)
    return None


class Construct(Stop):
    """The entry of a function that builds one object at an address it is given: the library's
    construct, or a constructor of a traced type (then only when main or an algorithm calls it,
    not when it builds a member of an object another event is building)."""

    MAIN_THREAD = True

    def __init__(self, pc, object_register, argument_register, type_name, how, library_entry, parts=()):
        super().__init__(f"*{pc:#x}", internal=True)
        self.object_register, self.argument_register = object_register, argument_register
        self.type_name, self.how, self.library_entry = type_name, how, library_entry
        self.entry, self.linkage = pc, None
        self.parts = parts  # see pair_parts
        if not library_entry:
            members["construct"].setdefault(type_name, []).append(self)

    def stop(self):
        if not recording():
            return False
        address = register(self.object_register)
        if within(constructing, address):
            return False  # the library's construct, then the class's own, build one object; or a member
        # A string the shared library makes in main's frame (substr's result, returned in place)
        # is main's, whoever calls its constructor.
        if not self.library_entry and caller_kind() is None and not in_main_frame(address):
            return False
        source = register(self.argument_register) if self.how in ("copy", "rvalue") else None
        event = add("construct", address=address, type=self.type_name, how=self.how, value=None,
                    source=source, frames=frames_to_main())
        if not self.library_entry and caller_kind() != "main" and in_main_frame(address):
            event["main_frame"] = True  # a statement's temporary that a library function returns in place
        if self.parts:
            event["parts"] = [{"member": member, "type": type_name, "how": how,
                               "source": pointer_at(register(where)) if in_tuple else register(where)}
                              for where, in_tuple, member, type_name, how in self.parts]
        constructing[address] = size_of(self.type_name)
        held = hold_off("construct", self.type_name, self.entry) if self.library_entry else ()

        def returned(_):
            constructing.pop(address, None)
            release(held)
            event["value"] = read_value(address, self.type_name)

        def unwound():  # the constructor threw: the object never began
            constructing.pop(address, None)
            release(held)
            event["failed"] = True
        when_returned(returned, unwound, value=False)
        return False


# The breakpoints on the special members of each traced type (not the library's entries), by what
# they do and the type: {"construct": {type: [breakpoint]}, "destroy": ...}.
members = {"construct": {}, "destroy": {}}
held_off = {}  # each breakpoint disabled while a library entry runs: by how many of them


def hold_off(role, type_name, entry):
    """While the library's construct or destroy of one object of a type runs, the type's own
    constructors or destructor, and std::string's when the type holds strings in its own bytes,
    are taken out of the program: what they build or end there is that object or one of its
    members, which that one event records (any other object the library builds on the way is an
    event of its own, at an entry of the library's). A stop each of them would cost, for nothing.
    Only those the library's function can reach are taken out (see reach): taking one out costs
    a good part of a stop. Returns the breakpoints disabled, for release."""
    held = list(members[role].get(type_name, ()))
    if type_name != LIBRARY.STRING_TYPE and holds_string(type_name):
        held += members[role].get(LIBRARY.STRING_TYPE, ())
    found = reach(entry, role)
    if found is not None:
        program, shared = found
        held = [b for b in held if (b.entry in program if b.linkage is None else shared is None or b.linkage in shared)]
    for breakpoint in held:
        held_off[breakpoint] = held_off.get(breakpoint, 0) + 1
        if held_off[breakpoint] == 1:
            breakpoint.enabled = False
    return held


# Calls out of a function that run none of the constructors a construct holds off: _Unwind_Resume
# goes on unwinding into the callers, whose cleanups end objects, and build none.
NO_CONSTRUCTORS = {"_Unwind_Resume"}
CALL_OPERAND = re.compile(r"^(0x[0-9a-f]+)(?:\s+<([^>]+)>)?$")


@functools.lru_cache(maxsize=None)
def reach(entry, role):
    """What the program's function at entry can call, directly or through the program's functions
    it calls: (the addresses of those functions, the linkage names of the shared library's functions
    they call through the PLT, or None when one of them may lead anywhere in the shared library).
    None when one of them calls through a pointer, where anything may be reached."""
    program, shared, bounded = set(), set(), True
    waiting = [entry]
    while waiting:
        address = waiting.pop()
        if address in program:
            continue
        program.add(address)
        calls = calls_of(address)
        if calls is None:
            return None
        for target, name in calls:
            if name is not None and name.endswith("@plt"):
                name = name[:-len("@plt")]
                if role == "construct" and name in NO_CONSTRUCTORS:
                    continue
                shared.add(name)
            elif gdb.current_progspace().solib_name(target) is None and (name is None or "+" not in name):
                waiting.append(target)
            else:
                return None
    held = {b.linkage for r in members.values() for kind in r.values() for b in kind if b.linkage is not None}
    return program, (shared if shared <= held else None)


@functools.lru_cache(maxsize=None)
def calls_of(address):
    """The (address, symbol) of each function the function at address calls or jumps to; None when
    it calls or jumps through a pointer, or cannot be read."""
    try:
        listing = gdb.execute(f"disassemble {address:#x}", to_string=True)
    except gdb.error:
        return None
    instructions = []
    for text in listing.splitlines():
        match = INSTRUCTION.match(text)
        if match:
            parts = match.group(2).split()
            while parts and parts[0] in PREFIXES:
                parts = parts[1:]
            instructions.append((int(match.group(1), 16), parts))
    if not instructions:
        return None
    first, last = instructions[0][0], instructions[-1][0]
    found = []
    for _, parts in instructions:
        if not parts or not parts[0].startswith(("call", "jmp")):
            continue
        operand = CALL_OPERAND.match(" ".join(parts[1:]))
        if operand is None:
            return None  # through a register or memory
        target = int(operand.group(1), 16)
        if not first <= target <= last:
            found.append((target, operand.group(2)))
    return tuple(found)


def release(held):
    for breakpoint in held:
        held_off[breakpoint] -= 1
        if not held_off[breakpoint]:
            breakpoint.enabled = True


@functools.lru_cache(maxsize=None)
def holds_string(type_name):
    """Whether a type has a std::string among the members in its own bytes (its bases' and its
    members' members, arrays included), not behind a pointer."""
    try:
        return _holds_string(gdb.lookup_type(type_name).strip_typedefs(), 0)
    except gdb.error:
        return True  # not known: as if it did, so nothing is lost


def _holds_string(kind, depth):
    if kind.code == gdb.TYPE_CODE_ARRAY:
        return _holds_string(kind.target().strip_typedefs(), depth + 1)
    if kind.code != gdb.TYPE_CODE_STRUCT:
        return False
    if depth > 8:
        return True  # deeper than any type here: as if it did
    if LIBRARY.STRING.match(str(kind.unqualified())):
        return True
    return any(_holds_string(field.type.strip_typedefs(), depth + 1) for field in kind.fields()
               if not field.artificial and (field.is_base_class or hasattr(field, "bitpos")))


def in_main_frame(address):
    """Whether an address lies in main's stack frame: a local of main's, or a temporary of its
    statements."""
    frames = stack()
    i = 0
    place = frame_at(frames, 0)
    while place is not None and place.name != "main":
        i += 1
        place = frame_at(frames, i)
    if place is None:
        return False
    frame = place.frame
    return int(frame.read_register("rsp")) <= address < int(frame.read_register("rbp")) + 2 * POINTER


class Destroy(Stop):
    MAIN_THREAD = True

    def __init__(self, address, object_register, type_name, library_entry):
        super().__init__(f"*{address:#x}", internal=True)
        self.object_register, self.type_name, self.library_entry = object_register, type_name, library_entry
        self.entry, self.linkage = address, None
        if not library_entry:
            members["destroy"].setdefault(type_name, []).append(self)

    def stop(self):
        if not recording():
            return False
        address = register(self.object_register)
        if within(destroying, address):
            return False  # the library's destroy, then the class's own, end one object; or a member
        if not self.library_entry and caller_kind() is None:
            # The runtime ends an exception object its last handler is done with: an object the
            # program threw, though the shared library's code, without names to read, calls its destructor.
            thrown = next((start for start, size in thrown_objects.items() if start <= address < start + size), None)
            if thrown is None:
                return False
            del thrown_objects[thrown]
        add("destroy", address=address, type=self.type_name, value=read_value(address, self.type_name),
            frames=frames_to_main())
        destroying[address] = size_of(self.type_name)
        held = hold_off("destroy", self.type_name, self.entry) if self.library_entry else ()

        def ended(_=None):
            destroying.pop(address, None)
            release(held)
        when_returned(ended, ended, value=False)
        return False


class Assign(Stop):
    """An assignment operator of a traced type, when main or an algorithm calls it."""

    MAIN_THREAD = True

    def __init__(self, pc, type_name, how):
        super().__init__(f"*{pc:#x}", internal=True)
        self.type_name, self.how = type_name, how

    def stop(self):
        if not recording() or caller_kind() is None:
            return False
        address = register("rdi")
        source = register("rsi") if self.how in ("copy", "move") else None
        event = add("assign", address=address, type=self.type_name, how=self.how, source=source,
                    before=read_value(address, self.type_name), value=None, frames=frames_to_main())
        assigning.append(address)

        def returned(_):
            event["value"] = read_value(address, self.type_name)
            assigning.remove(address)

        def unwound():
            assigning.remove(address)
        when_returned(returned, unwound, value=False)
        return False


class MemberCall(Stop):
    """A function of the program's own that may change an object of its classes: a member function
    (not const) on the object it runs on, or one that takes such an object by a reference or a
    pointer that is not const, on that object; what it changes is read from memory as the step
    ends, and the change then names the function."""

    FRAMES = False
    MAIN_THREAD = True

    def __init__(self, pc, function, registers=("rdi",)):
        super().__init__(f"*{pc:#x}", internal=True)
        self.function, self.registers = function, registers

    def stop(self):
        if recording():
            for name in self.registers:
                add("member call", address=register(name), function=self.function)
        return False


def changes_through(symbol, callee, params):
    """The registers of the parameters by which a function of the program's own may change an
    object of a class (Account& a, Account* a; not const, not an rvalue reference); none for one
    that may return a class in memory, whose registers would start one later."""
    try:
        if symbol.type.target().strip_typedefs().code == gdb.TYPE_CODE_STRUCT:
            return ()
    except (gdb.error, RuntimeError, TypeError):
        return ()
    found = []
    for i, param in enumerate((params or [])[:len(ARGUMENT_REGISTERS)]):
        text = param.replace(" ", "")
        if text.endswith("&&") or "const" in param or not text.endswith(("&", "*")) or callee == "main":
            continue
        if class_type(param.rstrip("&* ").strip()):
            found.append(ARGUMENT_REGISTERS[i])
    return tuple(found)


class Swap(Stop):
    """A swap of two objects of a traced type: the member swap or std::swap."""

    MAIN_THREAD = True

    def __init__(self, pc, type_name):
        super().__init__(f"*{pc:#x}", internal=True)
        self.type_name = type_name

    def stop(self):
        if not recording() or caller_kind() is None:
            return False
        addresses = [register("rdi"), register("rsi")]
        event = add("swap", addresses=addresses, type=self.type_name, values=[None, None],
                    frames=frames_to_main())

        def returned(_):
            event["values"] = [read_value(a, self.type_name) for a in addresses]
        when_returned(returned, value=False)
        return False


class Call(Stop):
    """The entry of one of the program's own functions that takes a container, or an object its
    caller copies with a call, by value."""

    MAIN_THREAD = True

    FRAMES = False

    def __init__(self, pc, function, parameters):
        super().__init__(f"*{pc:#x}", internal=True)
        self.function, self.parameters = function, parameters  # [(name, register, kind, gdb type)]

    def stop(self):
        found = []
        for name, reg, kind, gdb_type in self.parameters:
            address = register(reg)
            if kind == "object":  # named by its address, as its copy constructor saw it
                found.append({"name": name, "address": address, "state": None, "object": True})
                continue
            value = gdb.Value(address).cast(gdb_type.pointer()).dereference()
            try:
                state = read_container(name, kind, gdb_type, value)
            except (gdb.error, gdb.MemoryError, ValueError, IndexError):
                state = None
            found.append({"name": name, "address": address, "state": state})
        add("call", function=self.function, parameters=found)
        return False


class Throw(Stop):
    """__cxa_throw(object, type_info, destructor): an exception is thrown."""

    MAIN_THREAD = True

    def stop(self):
        obj, type_name = register("rdi"), demangled_type(register("rsi"))
        frames = frames_to_main()
        by_program = len(frames) > 1 and frames[1]["file"] in SOURCES
        add("throw", type=type_name, what=message_of(obj, type_name), by_program=by_program, frames=frames)
        throwing.append(type_name)
        thrown_kinds[type_name] = kinds_of(register("rsi"))
        return False


class Catch(Stop):
    """__cxa_begin_catch: a catch clause takes the exception thrown last."""

    MAIN_THREAD = True

    def stop(self):
        handler = newest().older()
        if handler is not None:
            unwind_to(int(handler.read_register("rsp")))
        if throwing:
            frames = frames_to_main()[1:]
            caught = throwing.pop()
            # Only a catch clause of the program's own: the library catches for its own ends too
            # (std::terminate, to print what an exception that nothing caught says).
            if frames and frames[0]["file"] in SOURCES:
                event = add("catch", type=caught, frames=frames)
                clause = catch_clause(handler, caught, frames[0])
                if clause is not None:
                    event["clause_line"] = clause
        return False


def catch_clause(handler, caught, frame):
    """The line of the catch clause that takes an exception of type caught, found among the named
    parameters of the clauses in the innermost scope at the handler that has one for it, as the
    runtime chooses: the first whose type is caught's or a base of it. clang gives the handler's
    call of __cxa_begin_catch another line (the try's last, or another clause's), so the frame's
    line cannot say; g++ scopes each clause's parameter apart, so there the clause is the one."""
    thrown = set(thrown_kinds.get(caught, [caught]))
    try:
        block = handler.block()
    except (gdb.error, RuntimeError):
        return None
    lines = source_lines(frame["file"])
    clauses = []
    while block is not None and block.function is None:
        for symbol in block:
            text = lines[symbol.line - 1] if 0 < symbol.line <= len(lines) else ""
            if symbol.is_variable and "catch" in text and takes(symbol.type, thrown):
                clauses.append(symbol.line)
        if clauses:
            break  # the innermost scope that has a clause for it
        block = block.superblock
    if not clauses:
        return None
    return min(clauses)


def takes(declared, thrown):
    """Whether a catch clause's parameter of this type takes an exception whose class or one of
    whose bases is named in thrown."""
    kind = declared.strip_typedefs()
    if kind.code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
        kind = kind.target().strip_typedefs()
    kind = kind.unqualified().strip_typedefs()
    return (kind.tag or str(kind)) in thrown


@functools.lru_cache(maxsize=None)
def source_lines(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as source:
            return source.read().splitlines()
    except OSError:
        return []


throwing = []  # the types of the exceptions thrown and not yet caught, the newest last
thrown_kinds = {}  # a thrown type: its name and its bases' names, which a catch clause may name


def kinds_of(type_info, depth=0):
    """The name of the class a std::type_info describes and of each of its bases, read from the
    runtime's type_info objects (the library's debug information may lack the base classes): a
    __si_class_type_info keeps its one base after its name; a __vmi_class_type_info, a count of
    bases and then each base with its offset."""
    found = [demangled_type(type_info)]
    if depth > 16:
        return found
    try:
        table = gdb.execute(f"info symbol {pointer_at(type_info):#x}", to_string=True)
        if "__si_class_type_info" in table:
            found += kinds_of(pointer_at(type_info + 2 * POINTER), depth + 1)
        elif "__vmi_class_type_info" in table:
            count = int.from_bytes(bytes(inferior().read_memory(type_info + 2 * POINTER + 4, 4)), "little")
            for i in range(min(count, 64)):
                found += kinds_of(pointer_at(type_info + 3 * POINTER + 2 * POINTER * i), depth + 1)
    except (gdb.error, gdb.MemoryError):
        pass
    return found
# The standard exceptions whose what() is the message they were made with, kept as a C string in
# their first member, after the pointer to their table of virtual functions.
MESSAGE_EXCEPTIONS = {"std::logic_error", "std::domain_error", "std::invalid_argument", "std::length_error",
                      "std::out_of_range", "std::runtime_error", "std::range_error", "std::overflow_error",
                      "std::underflow_error"}


def demangled_type(type_info):
    """The name of the type a std::type_info describes (its second field is the mangled name)."""
    try:
        mangled = read_c_string(pointer_at(type_info + POINTER)).lstrip("*")
        said = gdb.execute(f"demangle _ZTS{mangled}", to_string=True).strip()
    except (gdb.error, gdb.MemoryError):
        return "(a type the trace cannot name)"
    return said[len("typeinfo name for "):] if said.startswith("typeinfo name for ") else mangled


def message_of(obj, type_name):
    """what() of a standard exception that keeps its message, or of a class derived from one; None
    for any other, whose what() would have to run in the program."""
    if not keeps_message(type_name):
        return None
    try:
        return read_c_string(pointer_at(obj + POINTER))
    except (gdb.error, gdb.MemoryError):
        return None


def keeps_message(type_name, depth=0):
    if type_name in MESSAGE_EXCEPTIONS:
        return True
    if depth > 8:
        return False
    try:
        kind = gdb.lookup_type(type_name).strip_typedefs()
        bases = [field.type.strip_typedefs().name for field in kind.fields() if field.is_base_class]
    except (gdb.error, RuntimeError):
        return False
    return any(base and keeps_message(base.replace("std::__1::", "std::"), depth + 1) for base in bases)


def read_c_string(address, most=4096):
    data = bytearray()
    while len(data) < most:
        chunk = bytes(inferior().read_memory(address + len(data), 64))
        end = chunk.find(b"\0")
        if end >= 0:
            data.extend(chunk[:end])
            break
        data.extend(chunk)
    return data.decode("latin-1")


class Exit(Stop):
    """exit (main's return calls it too) or _exit: the program is ending."""

    def stop(self):
        if "ended" not in record:
            called = any(f["name"] == "main" and f["file"] in SOURCES for f in frames_to_main())
            how = "_exit" if self.location == "_exit" else ("exit" if called else "return")
            record["ended"] = {"how": how, "step": current["step"]}
        if not current["after_main"]:
            for fd in streams:
                catch_up(fd, "buffer")
            hold_stdout_buffer()
            current["after_main"] = True
            current["step"] += 1
            add("exit")
        return False


def hold_stdout_buffer():
    """Standard output's buffer, when main's last step allocated it: no step begins after that one
    to find what holds its blocks, and main's locals are gone, but the buffer is still held."""
    try:
        buffer = pointer_at(stdout_file[0] + FILE_BUFFER_OFFSET)
    except (gdb.error, gdb.MemoryError, TypeError):
        return
    for event in unheld:
        if event["address"] == buffer and "held_by" not in event:
            event["held_by"] = {"stdout": True}


def container_kind(gdb_type):
    name = str(gdb_type.strip_typedefs())
    for kind, pattern in LIBRARY.CONTAINERS:
        if pattern.match(name):
            return kind
    return None


def adapted_kind(gdb_type):
    """The kind of the container an adaptor keeps its elements in (its member c), or None when the
    trace does not know that container's layout (one of the program's own classes, say): then the
    adaptor is listed with its blocks and its elements' events, and its state says that its layout
    is not known. Found once per type, not at every step."""
    name = str(gdb_type.strip_typedefs())
    if name not in _adapted:
        inner = next((field.type for field in gdb_type.strip_typedefs().fields() if field.name == "c"), None)
        kind = container_kind(inner) if inner is not None else None
        _adapted[name] = None if kind in (None, *ADAPTORS, *TREES) else kind
    return _adapted[name]


_adapted = {}  # an adaptor's type: the kind of its member c, or None


ARGUMENT_REGISTERS = ["rdi", "rsi", "rdx", "rcx", "r8", "r9"]


def how_made(type_name, arguments):
    if not arguments:
        return "default"
    if len(arguments) == 1:
        bare = arguments[0].replace(" ", "")
        plain = type_name.replace(" ", "")
        if bare in (plain + "const&", "const" + plain + "&", plain + "&"):  # a T& binds to the copy constructor
            return "copy"
        if bare == plain + "&&" or bare == plain:
            return "rvalue"
    return "value"


def pair_parts(type_name, arguments, first):
    """The members of a std::pair that its construction builds from objects of a class given by
    reference, by the standard's pair(U1&&, U2&&) and pair(piecewise_construct, tuple<Args...>,
    tuple<Args...>), which build each member from its argument forwarded (a map's operator[] and
    try_emplace hand the key over so, in a tuple of one reference): moved from one given as an
    rvalue, a copy of one given as an lvalue. [(the register of the argument, whether it is such
    a tuple, whose one reference is then read, the member's index, the argument's type, "move" or
    "copy")]. first: the index in ARGUMENT_REGISTERS of the first argument after the object's
    address."""
    if not LIBRARY.PAIR.match(type_name):
        return ()
    found = []
    piecewise = len(arguments) == 3 and "piecewise_construct_t" in arguments[0]
    if piecewise or len(arguments) == 2:
        for member in (0, 1):
            k = member + piecewise
            argument = arguments[k].strip()
            if piecewise:
                if not (LIBRARY.TUPLE.match(argument) and argument.replace(" ", "").endswith(">&&")):
                    continue
                inside = names.split_top(argument[argument.index("<") + 1:argument.rindex(">")])
                if len(inside) != 1:
                    continue
                argument = inside[0]
            how = "move" if argument.replace(" ", "").endswith("&&") else "copy" if argument.endswith("&") else None
            named = re.sub(r"\s*(?:\bconst\s*)?&&?$", "", argument.rstrip())
            if how is not None and class_type(named):
                found.append((ARGUMENT_REGISTERS[first + k], piecewise, member, named, how))
    return tuple(found)


ALIAS = re.compile(r"^\s*(?:using\s+(\w+)\s*=|typedef\s[^;{}]*?\b(\w+)\s*;)", re.M)


def type_aliases():
    """The names the program's own files give types (using Task = std::pair<...>; a typedef), by
    the type each stands for as the debugger spells it: the views name a type as the program does."""
    found = {}
    for path in sorted(SOURCES):
        try:
            with open(path, encoding="utf-8", errors="replace") as source:
                text = source.read()
        except OSError:
            continue
        for match in ALIAS.finditer(text):
            name = match.group(1) or match.group(2)
            try:
                found.setdefault(str(gdb.lookup_type(name).strip_typedefs()), name)
            except gdb.error:
                continue  # a name inside a function or a class, not one the debugger finds by itself
    return found


def class_type(name):
    try:
        return gdb.lookup_type(name).strip_typedefs().code == gdb.TYPE_CODE_STRUCT
    except gdb.error:
        return False


def own_type(gdb_type):
    """A class of the program's own: the programs declare theirs at namespace scope, unlike any
    class of the standard library."""
    name = str(gdb_type.strip_typedefs().unqualified())
    # A lambda's closure is none: g++ names it struct {...} and clang (lambda at FILE:LINE:COLUMN).
    return "::" not in name and "<" not in name and "{...}" not in name and not name.startswith("(lambda")


def own_file(symbol):
    return symbol.symtab is not None and symbol.symtab.fullname() in SOURCES


def element_types():
    """std::string, the element types of main's containers and the program's own classes of
    main's locals: the types whose objects the trace follows."""
    found = {LIBRARY.STRING_TYPE}
    for _, _, kind, gdb_type, _ in containers:
        try:
            element = gdb_type.template_argument(0)
            if kind in KEYED:
                element = gdb.lookup_type(f"std::pair<{element.const()}, {gdb_type.template_argument(1)}>")
            found.add(str(element.strip_typedefs()))
        except (gdb.error, RuntimeError):
            continue
    for _, _, gdb_type, _ in objects:
        found.add(str(gdb_type))
    return {name for name in found if class_type(name)}


def program_functions():
    """Every function symbol of the program's own compilation units (its templates included)."""
    seen = set()
    symtabs = [gdb.selected_frame().find_sal().symtab]  # main's, whatever its path holds
    for path in sorted(SOURCES - {main_file[0]}):
        try:  # a quoted file name, which may hold a ':' or a space
            sals = gdb.decode_line(f'"{path}":1')[1] or []
        except gdb.error:
            continue
        symtabs.extend(sal.symtab for sal in sals)
    for symtab in symtabs:
        if symtab is None:
            continue
        for block in (symtab.global_block(), symtab.static_block()):
            for symbol in block:
                if symbol.is_function and symbol.name not in seen:
                    seen.add(symbol.name)
                    yield symbol


def set_breakpoints():
    """Breakpoints on everything that builds, ends, assigns or swaps an object of a traced type,
    and on the program's own functions that take a container by value."""
    traced.update(element_types())
    placed = set()  # one breakpoint per address, whichever way it was found
    specials = set()  # the classes with a copy, move, assignment or destructor of their own
    destructors = set()  # those of them with a destructor of their own
    taking = []  # the program's functions that may take something by value

    def place(address, make):
        if address not in placed:
            placed.add(address)
            make()

    for symbol in program_functions():
        address = int(symbol.value().address)
        callee, targs, params = names.signature(symbol.name)
        params = params or []
        for pattern, where in LIBRARY.CONSTRUCT:
            if pattern.match(callee) and targs and class_type(targs[0]):
                how = how_made(targs[0], params[1:])
                parts = pair_parts(targs[0], params[1:], 2 if where == "member" else 1)
                place(address, lambda: Construct(address, "rsi" if where == "member" else "rdi",
                                                 "rdx" if where == "member" else "rsi", targs[0], how, True, parts))
        for pattern, where, index in LIBRARY.DESTROY:
            if pattern.match(callee) and len(params) == index + 1 and params[index].endswith("*"):
                type_name = params[index][:-1].strip()
                if class_type(type_name):
                    place(address, lambda: Destroy(address, ARGUMENT_REGISTERS[index + (where == "member")],
                                                   type_name, True))
        scope = names.scope_of(callee)
        if own_file(symbol) and scope and class_type(scope) and "::" not in scope and "<" not in scope:
            traced.add(scope)
        if scope in traced:
            member(address, callee, scope, params, place, specials, destructors,
                   re.search(r"\)\s*const$", symbol.name) is not None)
        elif own_file(symbol) and not scope:
            through = changes_through(symbol, callee, params)
            if through:
                place(address, lambda: MemberCall(address, callee, through))
        swapped = free_swap_of(callee, params)
        if swapped is not None:
            place(address, lambda: Swap(address, swapped))
        if own_file(symbol) and callee != "main" and (len(names.scope_parts(callee)) == 1 or scope in traced):
            taking.append((symbol, address, callee, params))
    if LIBRARY.STRING_TYPE in traced:
        for linkage_name, role, how in LIBRARY.STRING_MEMBERS:
            try:
                address = int(gdb.parse_and_eval(f"(long) &'{linkage_name}'"))
            except gdb.error:
                continue
            specials.add(LIBRARY.STRING_TYPE)
            destructors.add(LIBRARY.STRING_TYPE)
            place(address, lambda: string_member(address, linkage_name, role, how))
    for symbol, address, callee, params in taking:  # once every class's special members are known
        by_value(symbol, address, callee, params, specials)
    record["trivial"] = sorted(name for name in traced if trivial(gdb.lookup_type(name), specials))
    # Whose end no call shows, though a copy of it may run one: no destructor, in it or its members.
    record["no_destructor"] = sorted(name for name in traced if trivial(gdb.lookup_type(name), destructors))
    record["sizes"] = {name: gdb.lookup_type(name).sizeof for name in traced}
    record["members"] = {name: members_of(gdb.lookup_type(name)) for name in traced if not name.startswith("std::")}


def members_of(kind):
    """A class's data members, each [name, offset in bytes, type], for naming a part of it as the
    program does (students[1].name)."""
    kind = kind.strip_typedefs()
    if kind.code != gdb.TYPE_CODE_STRUCT:
        return []
    return [[f.name, f.bitpos // 8, str(f.type.strip_typedefs())] for f in kind.fields()
            if f.name and not f.is_base_class and not f.artificial and hasattr(f, "bitpos")]


def member(address, callee, scope, params, place, specials, destructors, const):
    """A member function of a traced class, found among the program's functions: a special one,
    or one of the program's own that may change its object."""
    last = names.scope_parts(callee)[-1]
    if names.is_constructor(callee):
        how = how_made(scope, params)
        if how in ("copy", "rvalue"):
            specials.add(scope)
        place(address, lambda: Construct(address, "rdi", "rsi", scope, how, False))
    elif names.is_destructor(callee):
        specials.add(scope)
        destructors.add(scope)
        place(address, lambda: Destroy(address, "rdi", scope, False))
    elif last == "operator=" and len(params) == 1:
        how = {"copy": "copy", "rvalue": "move"}.get(how_made(scope, params), "value")
        if how != "value":
            specials.add(scope)
        place(address, lambda: Assign(address, scope, how))
    elif last == "swap" and len(params) == 1:
        place(address, lambda: Swap(address, scope))
    elif not const and not last.startswith("operator") and "<" not in scope and not scope.startswith("std::"):
        place(address, lambda: MemberCall(address, callee))


def string_member(address, linkage_name, role, how):
    """One of std::string's members that lives in the shared library, found by its linkage name."""
    if role == "construct":
        Construct(address, "rdi", "rsi", LIBRARY.STRING_TYPE, how, False).linkage = linkage_name
    elif role == "destroy":
        Destroy(address, "rdi", LIBRARY.STRING_TYPE, False).linkage = linkage_name
    elif role == "assign":
        Assign(address, LIBRARY.STRING_TYPE, how)
    else:
        Swap(address, LIBRARY.STRING_TYPE)


def trivial(gdb_type, specials, depth=0):
    """A class with no copy, move, assignment or destructor of its own, and none in its members:
    its objects are copied as bytes and end without a call."""
    kind = gdb_type.strip_typedefs()
    if kind.code == gdb.TYPE_CODE_ARRAY:
        return trivial(kind.target(), specials, depth + 1)
    if kind.code != gdb.TYPE_CODE_STRUCT:
        return kind.code in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_BOOL, gdb.TYPE_CODE_CHAR, gdb.TYPE_CODE_ENUM,
                             gdb.TYPE_CODE_FLT, gdb.TYPE_CODE_PTR)
    if str(kind.unqualified()) in specials or depth > 8:
        return False
    return all(trivial(field.type, specials, depth + 1) for field in kind.fields() if not field.artificial)


def by_value(symbol, address, callee, params, specials):
    """A Call breakpoint on a function of the program's (a member function or constructor too,
    whose object comes first, before its parameters) that takes a container by value, or an
    object of a class that its caller copies with a call (passed by its address, as the ABI
    passes any class that has a copy constructor or destructor of its own)."""
    arguments = [s.name for s in gdb.block_for_pc(int(symbol.value().address)) if s.is_argument]
    first = 1 if arguments[:1] == ["this"] else 0
    try:  # a class returned in memory is built where the caller says, whose address comes first
        returned = symbol.type.target().strip_typedefs()
        slot = 1 if returned.code == gdb.TYPE_CODE_STRUCT and (returned.sizeof > 16 or not trivial(returned, specials)) \
            else 0
    except (gdb.error, RuntimeError, TypeError):
        slot = 0
    found = []
    for i, param in enumerate(params[:len(ARGUMENT_REGISTERS) - first - slot]):
        try:
            param_type = gdb.lookup_type(param)
        except gdb.error:
            continue
        kind = container_kind(param_type)
        if kind is None and param_type.strip_typedefs().code == gdb.TYPE_CODE_STRUCT:
            # In a register of its own only where the ABI passes it by address; else its bytes,
            # which name nothing: the model names the parameter only where a copy was built there.
            kind = "object"
        if kind is not None:
            name = arguments[i + first] if i + first < len(arguments) else f"#{i}"
            found.append((name, ARGUMENT_REGISTERS[i + first + slot], kind, param_type))
    if found:
        Call(address, callee, found)


def find_locals(frame):
    """main's named locals, in every block of it, with their addresses in main's frame."""
    found = {}
    inner = {}  # the locals of a block inside main's own: their block's code, from start to end
    function_block = frame.block()
    while function_block.function is None:
        function_block = function_block.superblock
    linetable = frame.find_sal().symtab.linetable()
    for entry in linetable:
        if not function_block.start <= entry.pc < function_block.end:
            continue
        block = gdb.block_for_pc(entry.pc)
        while block is not None and block.function is None:
            for symbol in block:
                if symbol.is_variable and (symbol.name, block.start) not in found:
                    found[(symbol.name, block.start)] = symbol
                    inner[(symbol.name, block.start)] = (block.start, block.end)
            block = block.superblock
        if block is not None:
            for symbol in block:
                if symbol.is_variable and (symbol.name, block.start) not in found:
                    found[(symbol.name, block.start)] = symbol
    out = []
    for key, symbol in found.items():
        try:
            value = symbol.value(frame)
            address = int(value.address)
        except (gdb.error, TypeError):
            continue
        if key in inner and symbol.addr_class != gdb.SYMBOL_LOC_STATIC:  # a static outlives its block
            scopes[address] = inner[key]
        # The compiler's own names (a range-for's __for_range, clang's __range1) are references to
        # a container, not containers of main.
        artificial = symbol.name.startswith("__") or symbol.type.code == gdb.TYPE_CODE_REF
        kind = None if artificial else container_kind(symbol.type)
        if kind in ADAPTORS and adapted_kind(symbol.type) is None:
            kind = "unknown"
        if symbol.name.startswith("__"):
            continue
        out.append({"name": symbol.name, "address": address, "size": symbol.type.sizeof,
                    "type": str(symbol.type.strip_typedefs()), "container": kind,
                    "line": symbol.line})
        if kind is not None:
            containers.append((symbol.name, address, kind, symbol.type.strip_typedefs(), symbol.line))
        elif not artificial and symbol.type.strip_typedefs().code == gdb.TYPE_CODE_STRUCT \
                and (own_type(symbol.type) or LIBRARY.STRING.match(str(symbol.type.strip_typedefs()))
                     or LIBRARY.SMART_POINTER.match(str(symbol.type.strip_typedefs()))):
            objects.append((symbol.name, address, symbol.type.strip_typedefs(), symbol.line))
    out.sort(key=lambda local: local["address"])
    # How many bytes to read of each: its size, or, where the debug information leaves its type
    # incomplete (libstdc++'s streams), up to the next local.
    for local, above in zip(out, out[1:] + [None]):
        local["extent"] = local["size"] or (above["address"] - local["address"] if above else 0)
    return out, function_block, linetable


def return_addresses(function):
    """The addresses of a function's ret instructions, from its disassembly."""
    listing = gdb.execute(f"disassemble {function}", to_string=True)
    found = []
    for line in listing.splitlines():
        parts = line.split()
        if "ret" in parts or "retq" in parts:
            found.append(int(parts[0] if parts[0].startswith("0x") else parts[1], 16))
    return found


def start():
    gdb.execute("set pagination off")
    gdb.execute("set confirm off")
    gdb.execute("set breakpoint pending on")
    # Breakpoints stay in the program between stops, instead of being taken out and put back at
    # every stop: the cost of a stop then no longer grows with the number of breakpoints.
    gdb.execute("set breakpoint always-inserted on")
    for name in ("TRACE_RECORD", "TRACE_LIBRARY", "TRACE_SOURCES", "TRACE_OUTPUT_ONLY", "TRACE_MAX_STEPS",
                 "TRACE_MAX_SECONDS", "TRACE_PROGRESS", "TRACE_CHECK_UNWIND"):
        gdb.execute(f"unset environment {name}")
    gdb.events.exited.connect(on_exit)
    gdb.events.stop.connect(on_stop)
    gdb.events.new_thread.connect(thread_started)
    # Signals are the program's own business, but for those that end it: there it stops, crashed.
    gdb.execute("handle all nostop noprint pass")
    gdb.execute("handle SIGSEGV SIGBUS SIGFPE SIGILL SIGABRT stop print")
    if MAX_SECONDS is not None:
        # The thread starts with every signal blocked, and so keeps it: a SIGCHLD that the kernel
        # gave it instead of gdb's own thread would leave gdb waiting for the program for ever
        # (what gdb's own gdb.block_signals, in later versions, is for).
        blocked = signal.pthread_sigmask(signal.SIG_BLOCK, signal.valid_signals())
        try:
            threading.Thread(target=interrupt_at_time_limit, daemon=True).start()
        finally:
            signal.pthread_sigmask(signal.SIG_SETMASK, blocked)
    gdb.Breakpoint("main", internal=True, temporary=True)
    gdb.execute("run > ../stdout 2> ../stderr < /dev/null")
    frame = gdb.selected_frame()
    if frame.name() != "main":
        raise gdb.error("the program did not reach main")
    record["locals"], block, linetable = find_locals(frame)
    record["main_arguments"] = [symbol.name for symbol in block if symbol.is_argument]
    record["aliases"] = type_aliases()
    stdout_file[0] = int(gdb.parse_and_eval("(long) stdout"))
    streams[STDOUT]["file"] = stdout_file[0]
    streams[STDERR]["file"] = int(gdb.parse_and_eval("(long) stderr"))
    main_file[0] = frame.find_sal().symtab.fullname()
    if not OUTPUT_ONLY:
        set_breakpoints()
    here = frame.pc()
    current["closing"] = max((e.line for e in linetable if block.start <= e.pc < block.end), default=None)
    record["closing_line"] = current["closing"]  # main's closing brace, whether or not main returns
    lines = {}
    for e in linetable:
        if block.start <= e.pc < block.end and e.line > 0:
            lines[e.pc] = max(lines.get(e.pc, 0), e.line)
    points = sorted(lines.items())
    quiet = same_step_entries(block, points, here)
    for pc, line in points:
        if pc in quiet:
            unplaced.append((pc, line))
        elif pc != here:
            StatementStart(pc, line)
    if unplaced:
        for name in UNWIND_ENTRIES:
            Unwinding(name, internal=True)
    for name in ("fwrite", "putc"):
        Insert(name, internal=True)
    in_c_library(lambda where: Write(where, internal=True), "write")
    if not OUTPUT_ONLY:
        place_new()
        place_deletes()
    Exit("exit", internal=True)
    Exit("_exit", internal=True)
    Throw("__cxa_throw", internal=True)
    Catch("__cxa_begin_catch", internal=True)
    begin_step(frame.find_sal().line)
    written_before_main()
    gdb.execute("continue")


def on_exit(event):
    if hasattr(event, "exit_code"):
        record["exit_code"] = int(event.exit_code)


last_signal = [None]  # the signal the program last stopped with
interrupted = [False]  # whether the time limit interrupted it


def on_stop(event):
    if isinstance(event, gdb.SignalEvent):
        last_signal[0] = event.stop_signal


def interrupt_at_time_limit():
    """Interrupts the program once the time limit has passed. It is gdb's one child (the shell and
    the wrapper that start it exec it); this thread leaves gdb itself alone."""
    time.sleep(max(0.0, MAX_SECONDS - (time.monotonic() - STARTED)))
    if record["exit_code"] is not None:
        return
    interrupted[0] = True
    for task in os.listdir("/proc/self/task"):
        try:
            with open(f"/proc/self/task/{task}/children", encoding="ascii") as listing:
                for child in map(int, listing.read().split()):
                    os.kill(child, signal.SIGINT)
        except (OSError, ValueError):
            continue


def note_stop():
    """Why the program stopped, when it did not end: the step limit, the time limit, or a signal it
    crashed with, with where it stood; then it is ended. The recording up to there stands."""
    if record["exit_code"] is not None or inferior().pid == 0:
        return
    if "stopped" not in record:
        if interrupted[0]:
            record["stopped"] = {"limit": "time", "step": current["step"]}
        elif last_signal[0] is not None:
            record["stopped"] = {"signal": last_signal[0], "step": current["step"]}
            if not OUTPUT_ONLY and current["step"] >= 0:
                # The crash stopped it in the C library, whose language would name types "class ...".
                gdb.execute("set language c++")
                try:  # the containers as the crash left them, and what holds this step's blocks
                    record["stopped"]["state"] = read_states(current["line"], settled=False)
                    find_holders(current["line"])
                except (gdb.error, gdb.MemoryError):
                    pass
        else:
            return
    try:
        record["stopped"].setdefault("frames", frames_to_main())
    except gdb.error:
        record["stopped"].setdefault("frames", [])
    record["error"] = None
    gdb.execute("kill")


def main():
    quick_unwinders()
    try:
        start()
    except gdb.error as error:
        record["error"] = str(error)
    note_stop()
    if CHECK_UNWIND:
        record["unwind_check"] = checked_walks
    if record["exit_code"] is None and record["error"] is None and "stopped" not in record:
        record["error"] = "the program did not exit normally under the debugger"
    # Written whole or not at all: the trace reads it as soon as it is there, while gdb ends.
    with open(RECORD + ".part", "w", encoding="utf-8") as out:
        out.write(json.dumps(record))  # dumps, unlike dump, encodes in C
    os.replace(RECORD + ".part", RECORD)


main()
