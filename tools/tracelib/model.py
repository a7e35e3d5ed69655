"""The model of a traced run: steps of main, each with its events in order and the state of
main's containers after it, and the output lines with where each was produced and written.

Every object an event speaks of is named as a learner would name it: a local of main by name,
an element of a container by index in its current or its old storage, an element of a by-value
copy, or a temporary. Blocks of heap memory are numbered in allocation order, never shown by
address."""
import bisect
import collections
import functools
import os
import re
from pathlib import Path

from . import names, session
from .memory import TREES
from .names import possessive
from .session import LIBRARIES, ROOT, BUILD
from .typenames import short_type


@functools.lru_cache(maxsize=None)
def is_own(path):
    """Whether a source file belongs to the project's programs (not a library, not the build), or
    is a file given as a program."""
    if path is None or not os.path.isabs(path):
        return False
    resolved = Path(path).resolve()
    if resolved in session.own_sources():
        return True
    return ROOT in resolved.parents and BUILD not in resolved.parents and resolved.is_file()


@functools.lru_cache(maxsize=None)
def relative(path):
    return session.shown(path)


@functools.lru_cache(maxsize=None)
def source_lines(path):
    return Path(path).read_text(encoding="utf-8").splitlines()


def source_text(path, line):
    lines = source_lines(path)
    return lines[line - 1].strip() if 0 < line <= len(lines) else ""


def statement_of(path, line):
    return dict(_statement(path, line))


@functools.lru_cache(maxsize=None)
def _statement(path, line):
    return {"file": relative(path), "line": line, "source": source_text(path, line)}


def origin(frames):
    """statement, writer and via of a stack (newest first, ending at main when main is on it)."""
    own = [i for i, frame in enumerate(frames) if is_own(frame["file"])]
    mains = [i for i in own if names.function_name(frames[i]["name"]) == "main"]
    statement = None
    top = len(frames)
    if mains:
        top = mains[-1]
        statement = statement_of(frames[top]["file"], frames[top]["line"])
    writer = None
    bottom = 0
    if own:
        bottom = own[0]
        frame = frames[bottom]
        writer = {"file": relative(frame["file"]), "line": frame["line"],
                  "function": names.function_name(frame["name"])}
    via = [frames[i]["name"] for i in range(top - 1, bottom, -1) if i not in own]
    return statement, writer, via


def library_via(frames):
    """The library functions an event went through, outermost first, below main."""
    own_or_main = [i for i, frame in enumerate(frames) if is_own(frame["file"])]
    top = own_or_main[-1] if own_or_main else len(frames)
    return [frames[i]["name"] for i in range(top - 1, -1, -1) if not is_own(frames[i]["file"])]


# Where the program whose model is being built declares its classes: a file given as a program,
# or, while empty, the ten's headers. Model sets it before it builds.
CLASS_SOURCES = []


def has_no_move_constructor(type_name):
    """For one of the program's own classes: declares a destructor or a copy operation and no move
    constructor, so the language gives it none and an rvalue is copied."""
    return _no_move_constructor(type_name, tuple(CLASS_SOURCES))


@functools.lru_cache(maxsize=None)
def _no_move_constructor(type_name, sources):
    for path in sources or ROOT.glob("*/*.hpp"):
        text = Path(path).read_text(encoding="utf-8", errors="replace")
        body = re.search(rf"\b(?:class|struct) {re.escape(type_name)}\b[^{{;]*\{{(.*?)\n\}};", text, re.S)
        if body:
            members = re.sub(r"//[^\n]*", "", body.group(1))
            declares = re.search(rf"~{type_name}\s*\(|{type_name}\s*\(\s*const {type_name}\s*&", members)
            moves = re.search(rf"{type_name}\s*\(\s*{type_name}\s*&&", members)
            return bool(declares) and not moves
    return False


SIGNALS = {"SIGSEGV": "a bad memory access", "SIGBUS": "a bad memory access", "SIGABRT": "the program aborted",
           "SIGFPE": "an arithmetic error, such as a division by zero", "SIGILL": "an illegal instruction"}


def of_own_file(recording, path):
    """A recording of a file given as a program, with main's file named where the events may not
    name it (a program that prints nothing and allocates nothing): on its first step."""
    events = list(recording["events"])
    if events and events[0]["kind"] == "step":
        events[0] = dict(events[0], frames=[{"name": "main", "file": str(path), "line": events[0]["line"]}])
    return dict(recording, events=events)


def line_spans(text):
    """Each line of a text: (its start, its end before the newline, whether it has one)."""
    position = 0
    while position < len(text):
        end = text.find("\n", position)
        if end < 0:
            yield position, len(text), False
            return
        yield position, end, True
        position = end + 1


def array_length(type_name):
    """N of a std::array<T, N>; None for any other type."""
    match = re.fullmatch(r"std::(?:__1::|__debug::)?array<.*, (\d+)(?:ul)?>", type_name)
    return int(match.group(1)) if match else None


def on_stdout(event):
    """Whether an insert or write event is standard output's (else standard error's)."""
    return event.get("fd", 1) == 1


def without_stray_braces(recording):
    """A recording whose steps of main's closing brace before its last are folded into the
    statement they belong to. g++ marks some code of a statement (the elements of an initializer
    list, a temporary's cleanup) with the line of main's closing brace, so that a run seems to reach
    the brace, leave it for the statement and come back, one step each time: such a step is part
    of the statement after it, and the statement's pieces on either side of it are one step. The
    states read at the steps folded away are applied, in their order, after the step they join."""
    groups = {}
    for event in recording["events"]:
        groups.setdefault(event["step"], []).append(event)
    order = [k for k in sorted(groups) if groups[k][0]["kind"] == "step"]
    if len(order) < 2:
        return recording
    closing_line = groups[order[-1]][0]["line"]
    kept = []  # [k, step event, events]: the steps as they will stand
    deferred = []  # state records of the step events folded away, for the next step kept
    stray = None  # a closing-brace step waiting for the statement it belongs to
    for k in order[:-1]:
        head, rest = groups[k][0], groups[k][1:]
        if head["line"] == closing_line:
            if stray is None:
                stray = [k, dict(head, state=deferred + head["state"]), []]
                deferred = []
            else:
                deferred.extend(head["state"])
            stray[2].extend(rest)
            continue
        if stray is not None:
            deferred.extend(head["state"])
            stray[1]["line"] = head["line"]
            if kept and kept[-1][1]["line"] == head["line"]:  # the statement's piece before the brace
                deferred[:0] = stray[1]["state"]
                kept[-1][2].extend(stray[2] + rest)
            else:
                kept.append([stray[0], stray[1], stray[2] + rest])
            stray = None
            continue
        head = dict(head, state=deferred + head["state"]) if deferred else head
        deferred = []
        kept.append([k, head, rest])
    if stray is not None:  # a brace step just before the last one: it stands as it is
        kept.append(stray)
    last = groups[order[-1]][0]
    kept.append([order[-1], dict(last, state=deferred + last["state"]) if deferred else last, groups[order[-1]][1:]])
    if len(kept) == len(order):
        return recording
    # Steps are numbered anew, one after another, as the model reads them; the exit after.
    events = []
    for number, (_, head, rest) in enumerate(kept):
        events.append(dict(head, step=number))
        events.extend(e if e["step"] == number else dict(e, step=number) for e in rest)
    for number, key in enumerate((key for key in sorted(groups) if key not in order), start=len(kept)):
        events.extend(dict(e, step=number) for e in groups[key])
    return dict(recording, events=events)


def up_to_crash(recording):
    """A recording that ends in a crash, made whole as the model reads one: the bytes put into
    standard output's buffer that never reached it (a plain run loses them alike) are cut from
    the insertions and returned, and the state read at the crash stands as the state after the
    crashed step, on a step after it that the model drops once built."""
    events = recording["events"]
    written = sum(len(e["data"]) for e in events if e["kind"] == "write" and on_stdout(e))
    kept, seen, lost = [], 0, []
    for event in events:
        if event["kind"] == "insert" and on_stdout(event):
            room = max(0, written - seen)
            seen += len(event["data"])
            if room < len(event["data"]):
                lost.append(event["data"][room:])
                if room == 0:
                    continue
                event = dict(event, data=event["data"][:room])
        kept.append(event)
    stopped = recording["stopped"]
    last = next((e for e in reversed(events) if e["kind"] == "step"), None)
    if last is not None:
        kept.append({"kind": "step", "step": stopped["step"] + 1, "line": last["line"],
                     "state": stopped.get("state", [])})
    return dict(recording, events=kept), "".join(lost)


def name_unknown_elements(model, recording):
    """The objects that live in the blocks of a container whose layout the trace does not know
    (a std::list, or a copy of one for a by-value parameter): which element each is cannot be
    told, so each is called an element of that container, in its block, where the model, finding
    it in no state, took it for a temporary."""
    containers = {local["name"] for local in model.locals if local["container"] == "unknown"}
    unread = {p["address"] for e in recording["events"] if e["kind"] == "call" for p in e["parameters"]
              if p["state"] is None}
    live, number, owners, raw_steps = {}, 0, {}, {}
    for event in recording["events"]:
        if event["kind"] == "allocate":
            number += 1
            live[event["address"]] = (event["bytes"], number)
            owner = model.block_info[number]["owner"]
            if owner in containers:
                owners[number] = {"container": owner}
            elif event.get("this") in unread and owner.startswith("the copy of "):
                call = next(e for e in recording["events"] if e["kind"] == "call" and any(
                    p["address"] == event["this"] for p in e["parameters"]))
                parameter = next(p for p in call["parameters"] if p["address"] == event["this"])
                owners[number] = {"container": owner.replace(" made for ", " for "), "copy_for": call["function"],
                                  "parameter": parameter["name"]}
        elif event["kind"] == "free":
            live.pop(event["address"], None)
        elif event["kind"] in ("construct", "destroy", "assign", "swap"):
            addresses = event.get("addresses") or [event["address"]]
            places = [element_in(live, owners, a) for a in addresses]
            raw_steps.setdefault(event["step"], []).append((event, places, element_in(live, owners, event.get("source"))))
    if not owners:
        return
    for step, k in zip(model.steps, sorted({e["step"] for e in recording["events"]})):
        recorded = [e for e in step["events"] if e["event"] in ("construct", "destroy", "assign", "swap")
                    and e.get("call") is not False]
        for event, (_, places, source) in zip(recorded, raw_steps.get(k, [])):
            objects = event["objects"] if event["event"] == "swap" else [event["object"]]
            for i, (obj, place) in enumerate(zip(objects, places)):
                if place is not None and obj is not None and obj["kind"] in ("temporary", "library", "heap"):
                    objects[i] = place
            if event["event"] != "swap":
                event["object"] = objects[0]
            if source is not None and event.get("how") in ("copy", "rvalue", "move") \
                    and event.get("from", {}).get("kind") in (None, "temporary", "library", "heap"):
                event["from"] = source


def element_in(live, owners, address):
    """An element of a container of unknown layout, as the object at an address, or None."""
    if address is None or not owners:  # no block is such a container's yet
        return None
    for start, (size, number) in live.items():
        if start <= address < start + size and number in owners:
            return {"kind": "element", **owners[number], "index": None, "block": number, "storage": "current"}
    return None


class Step:
    """What the handlers of one step share: the step being built, the states before and after it,
    the by-value calls it made, and each event as recorded beside the event as named."""

    def __init__(self, number, statement, after_main, before, after, calls, closing):
        self.out = {"step": number, "statement": statement, "after_main": after_main, "events": [], "state": []}
        self.before, self.after, self.calls, self.closing = before, after, calls, closing
        self.raw = []  # the recorded event behind each event of out["events"], None for a derived one
        self.sources = {}  # the address of a by-value parameter: the name of the local it copies
        self.copies = []  # the by-value copies made for the step's calls, named as their blocks live

    def append(self, event, raw):
        self.out["events"].append(event)
        self.raw.append(raw)

    def insert(self, index, event):
        self.out["events"].insert(index, event)
        self.raw.insert(index, None)


class Version:
    """A container or object of main as recorded after one step: the record's own keys and, for a
    container, its elements in full (items: {address, value, key, link}), rebuilt from the edits
    the record gives of the list before."""

    def __init__(self, record, items, edits):
        self.record, self.items, self.edits = record, items, edits
        self._index = None

    @staticmethod
    def apply(last, record):
        record = dict(record)
        edits = record.pop("edits", None)
        if edits is None:
            return Version(record, None, None)
        items = list(last.items) if last is not None and last.items is not None else []
        for edit in edits:
            if "set" in edit:
                items[edit["at"]] = edit["set"]
            else:
                items[edit["at"]:edit["at"] + edit["remove"]] = edit["insert"]
        return Version(record, items, edits)

    def index(self):
        """address: the element's index; built once, when first asked."""
        if self._index is None:
            self._index = {item["address"]: i for i, item in enumerate(self.items or ())}
        return self._index

    def get(self, key, default=None):
        return self.record.get(key, default)

    def __getitem__(self, key):
        return self.record[key]


class Model:
    """Steps, events, states and output lines of one recording under one library."""

    def __init__(self, program, lib, recording):
        self.program, self.lib = session.program_name(program), lib
        own = session.own_file(program)
        CLASS_SOURCES[:] = [own] if own is not None else []
        if own is not None:
            recording = of_own_file(recording, own)
        # A crash: {"signal", "place", "step", "unwritten"}; the steps end with the one it happened in.
        self.crash, self.main_arguments = None, recording.get("main_arguments", [])
        if (recording.get("stopped") or {}).get("signal"):
            recording, unwritten = up_to_crash(recording)
            stopped = recording["stopped"]
            self.crash = {"signal": stopped["signal"], "what": SIGNALS.get(stopped["signal"], "a signal"),
                          "place": session.place(stopped.get("frames", []), program), "unwritten": unwritten}
        recording = without_stray_braces(recording)
        self.library = LIBRARIES[lib]
        self.recording = recording
        self.locals = recording["locals"]
        self.trivial = set(recording.get("trivial", []))
        self.blocks = {}      # address -> current block number (a freed address may come back)
        self._live_starts = []  # the live blocks' addresses, sorted
        self._freed = {}        # address -> the last block freed there
        self._freed_starts = []
        self._value_counts = {}  # name: how many of each value a container holds, as last built
        self.block_info = {}  # number -> {bytes, owner, holds, address, allocator}
        self.moved_from = set()  # addresses of objects whose value was moved away and not yet replaced
        self.temporaries = {}  # address of each temporary alive: how it is named
        self._temporary_types = {}  # and its type
        self.steps = []
        self.lines = []
        self.failure = None  # {"step", "error"}: where the model could not go on, the steps before it kept
        self._memory = []  # per step: the blocks live after it and the by-value copies it made
        self._handlers = {"allocate": self._on_allocate, "free": self._on_free, "construct": self._on_construct,
                          "destroy": self._on_destroy, "assign": self._on_assign, "swap": self._on_swap,
                          "insert": self._on_insert, "write": self._on_write, "call": self._on_call,
                          "throw": self._on_throw, "catch": self._on_catch}
        self._build()
        if self.failure is None:  # it walks every block, and the model knows those of its steps only
            name_unknown_elements(self, recording)
        if self.crash is not None and len(self.steps) > 1:
            self.steps.pop()  # the step up_to_crash added, which holds the state at the crash
            self.crash["step"] = self.steps[-1]["step"]
        self._end(recording)

    # ---- names ---------------------------------------------------------------------------

    def short(self, type_name):
        return short_type(type_name, self.library)

    def local_at(self, address, containers_only=False):
        for local in self.locals:
            if local["address"] <= address < local["address"] + max(local["size"], 1):
                if not containers_only or local["container"]:
                    return local
        return None

    def local_named(self, name):
        return next((local for local in self.locals if local["name"] == name), None)

    # ---- building ------------------------------------------------------------------------

    def _build(self):
        events = self.recording["events"]
        raw_steps = {}
        for event in events:
            raw_steps.setdefault(event["step"], []).append(event)
        order = sorted(raw_steps)
        # The state after step k is the one read when step k + 1 began.
        state_after = {}
        for k in order:
            first = raw_steps[k][0]
            if first["kind"] == "step" and k - 1 in raw_steps:
                state_after[k - 1] = first["state"]
        self._outputs(events)
        exit_steps = {k for k in order if raw_steps[k][0]["kind"] == "exit"}
        numbers = {k: i + 1 for i, k in enumerate(order)}
        self._numbers = {k: ("exit" if k in exit_steps else numbers[k]) for k in order}
        # The closing brace of main: the last step before the exit, where main's locals die.
        closing = max((k for k in order if k not in exit_steps), default=None)
        versions = {}  # name: each container and object of main as last recorded
        named = {}     # name: each one's state as the views read it, as last built
        lines_of_step = {}
        for line in self.lines:
            lines_of_step.setdefault(line["_step"], []).append(line)
        self._next_block = 1
        for k in order:
            try:
                raw = raw_steps[k]
                after_main = raw[0]["kind"] == "exit"
                statement = None if after_main else statement_of(self._main_file(), raw[0]["line"])
                # No state read after a step (the closing brace): main's locals are gone.
                after = dict(versions) if k in state_after else {}
                for record in state_after.get(k, []):
                    after[record["name"]] = Version.apply(after.get(record["name"]), record)
                step = Step(len(self.steps) + 1, statement, after_main, versions, after,
                            [e for e in raw if e["kind"] == "call"], k == closing)
                self._copy_sources(step, raw)
                for event in raw:
                    handler = self._handlers.get(event["kind"])
                    if handler is not None:
                        handler(step, event)
                self._derive(step)
                step.out["state"] = self._states(step, named)
                self._memory.append({"live": sorted(self.blocks.values()), "copies": step.copies})
                for line in lines_of_step.get(k, []):
                    line["step"] = step.out["step"]
                self.steps.append(step.out)
                versions = after
            except Exception as error:  # pylint: disable=broad-except
                # A fault of the model's own: the steps before this one stand, and the tool says
                # that the trace failed here rather than show a traceback.
                self.failure = {"step": len(self.steps) + 1, "error": f"{type(error).__name__}: {error}"}
                break
        if self.failure is not None:
            self.lines = [line for line in self.lines if "step" in line]
        for line in self.lines:
            line["written"] = self._numbers[line.pop("_written")]
            line.pop("_step", None)
            line.pop("_destructor", None)

    def _copy_sources(self, step, raw):
        """Which of main's locals each by-value parameter copies, from the copy's allocations."""
        for e in raw:
            if e["kind"] == "allocate" and e.get("copy_of") is not None and e.get("this") is not None:
                source = self.local_at(e["copy_of"])
                if source is not None:
                    step.sources[e["this"]] = source["name"]

    # ---- one handler per kind of recorded event ---------------------------------------------

    def _on_allocate(self, step, event):
        number = self._next_block
        self._next_block += 1
        self._add_block(event["address"], number)
        # Known before its owner is looked for: what holds the block once the step ends may lie
        # in a block allocated later in the step (a string's characters, then the storage of the
        # vector it is copied into).
        info = self.block_info[number] = {"bytes": event["bytes"], "owner": None, "holds": {},
                                          "address": event["address"], "allocator": event["allocator"],
                                          "element_size": event.get("element_size"), "this": event.get("this")}
        owner = info["owner"] = self._owner(step, event)
        holds = info["holds"] = self._holds(event)
        out = {"event": "allocate", "block": number, "bytes": event["bytes"], "allocator": event["allocator"],
               "owner": owner}
        out.update(holds)
        out["via"] = library_via(event["frames"])
        if owner == "standard output's buffer" and step.raw and step.raw[-1] is not None \
                and step.raw[-1]["kind"] == "insert":
            # The buffer came first, inside the insertion: its bytes then went into it.
            first = len(step.raw)
            while first > 0 and step.raw[first - 1] is step.raw[-1]:
                first -= 1
            step.insert(first, out)
            step.raw[first] = event
            return
        step.append(out, event)

    def _on_free(self, step, event):
        number = self._remove_block(event["address"])
        if number is None:
            return
        info = self.block_info[number]
        step.append({"event": "free", "block": number, "bytes": info["bytes"], "allocator": info["allocator"],
                     "owner": info["owner"], "via": library_via(event["frames"])}, event)

    def _as_member(self, obj, event):
        """A local of main named by an event of another type is not that local: it is a member of
        it (a std::string inside a struct, inside a stream)."""
        if obj is None or obj["kind"] != "local":
            return obj
        local = self.local_named(obj["name"])
        plain = self.short(local["type"]).replace("const ", "") if local else None
        if plain is not None and plain != self.short(event["type"]).replace("const ", ""):
            return {"kind": "member", "of": obj["name"]}
        return obj

    def _on_construct(self, step, event):
        self.temporaries.pop(event["address"], None)
        obj = self._as_member(self._identify(step, event["address"], event.get("frames", [])), event)
        type_name = self.short(event["type"])
        out = {"event": "construct", "type": type_name, "object": obj, "how": event["how"],
               "value": event.get("value")}
        copies = event["how"] == "rvalue" and has_no_move_constructor(type_name)
        if copies:
            out["copies"] = True
        source = event.get("source")
        if source is not None and event["how"] in ("copy", "rvalue"):
            known = self._identify(step, source, None, existing=True)
            if known is not None:
                out["from"] = known
            if event["how"] == "rvalue" and not copies:
                self.moved_from.add(source)
        self.moved_from.discard(event["address"])
        if event.get("failed"):  # its constructor threw: nothing began, and nothing was moved from
            out["failed"] = True
            out["value"] = None
            self.moved_from.discard(source)
        elif obj["kind"] in ("temporary", "library") and self._block_of(event["address"]) is None:
            # On the stack: it ends with its statement. One in a heap block (a node of a container
            # whose layout is not known, an object made by new) ends only when seen to.
            self.temporaries[event["address"]] = obj
            self._temporary_types[event["address"]] = type_name
        out["via"] = library_via(event.get("frames", []))
        step.append(out, event)

    def _on_destroy(self, step, event):
        obj = self.temporaries.pop(event["address"], None) or self._as_member(
            self._identify(step, event["address"], event.get("frames", []), existing=True), event)
        out = {"event": "destroy", "type": self.short(event["type"]), "object": obj, "value": event.get("value")}
        if event["address"] in self.moved_from:
            out["moved_from"] = True
            self.moved_from.discard(event["address"])
        out["via"] = library_via(event.get("frames", []))
        step.append(out, event)

    def _on_assign(self, step, event):
        obj = self._as_member(self._identify(step, event["address"], event.get("frames", []), existing=True), event)
        out = {"event": "assign", "type": self.short(event["type"]), "object": obj, "how": event["how"]}
        source = event.get("source")
        if source is not None:
            known = self._identify(step, source, None, existing=True)
            if known is not None:
                out["from"] = known
            if event["how"] == "move":
                self.moved_from.add(source)
        self.moved_from.discard(event["address"])
        out["before"], out["value"] = event.get("before"), event.get("value")
        out["via"] = library_via(event.get("frames", []))
        step.append(out, event)

    def _on_swap(self, step, event):
        objects = [self._identify(step, a, event.get("frames", []), existing=True) for a in event["addresses"]]
        for address in event["addresses"]:
            self.moved_from.discard(address)
        step.append({"event": "swap", "type": self.short(event["type"]), "objects": objects,
                     "values": event["values"], "via": library_via(event.get("frames", []))}, event)

    def _on_call(self, step, event):
        """A by-value copy, named while its blocks are live, for the picture of its step."""
        for parameter in event["parameters"]:
            if parameter["state"]:
                step.copies.append({"function": event["function"], "parameter": parameter["name"],
                                    "of": self._copied(step, parameter),
                                    "state": self._state(self._whole(parameter["state"], parameter["name"]),
                                                         None)})

    @staticmethod
    def _whole(state, name):
        """A container read in full (a by-value copy) as a version of its own."""
        record = {k: v for k, v in state.items() if k != "items"}
        record.update(name=name, edits=[{"at": 0, "remove": 0, "insert": state["items"]}])
        return Version.apply(None, record)

    def _on_insert(self, step, event):
        if not on_stdout(event):
            return  # standard error's lines are told by its writes
        via = library_via(event["frames"])
        seen = {} if event.get("seen", "call") == "call" else {"seen": event["seen"]}
        if seen:
            via = []
        for line in self._partial.get(id(event), []):
            step.append({"event": "partial", "line": line["n"], "text": line["_pieces"][step.out["step"]],
                         "via": via, **seen}, event)
        for line in self._lines_ending.get(id(event), []):
            step.append({"event": "output", "line": line["n"], "text": line["text"], "newline": line["newline"],
                         "written": self._numbers[line["_written"]], "via": via, **seen}, event)
            # A line a destructor printed belongs to that destruction.
            if line["_destructor"]:
                for earlier in reversed(step.out["events"]):
                    if earlier["event"] == "destroy":
                        earlier.setdefault("output", line["n"])
                        break

    def _on_write(self, step, event):
        if not on_stdout(event):
            for line in self._error_lines_ending.get(id(event), []):
                step.append({"event": "error output", "line": line["n"], "text": line["text"],
                             "newline": line["newline"], "via": library_via(event.get("frames", []))}, event)
            return
        step.append({"event": "write", "bytes": len(event["data"]), "lines": self._written_lines[id(event)],
                     "via": library_via(event.get("frames", []))}, event)

    def _on_throw(self, step, event):
        step.append({"event": "throw", "type": self.short(event["type"]), "what": event.get("what"),
                     "via": library_via(event["frames"])}, event)

    def _on_catch(self, step, event):
        frame = next((f for f in event["frames"] if is_own(f["file"])), None)
        where = None if frame is None else {"function": names.function_name(frame["name"]),
                                            "file": relative(frame["file"]), "line": frame["line"]}
        step.append({"event": "catch", "type": self.short(event["type"]), "where": where, "via": []}, event)

    def _end(self, recording):
        """How the program ended, as the last event of its last step: main returned, exit was
        called, or a signal ended it; with the status a shell sees."""
        if not self.steps or self.failure is not None:
            return
        if self.crash is not None:
            end = {"event": "end", "how": "signal", "signal": self.crash["signal"], "via": []}
        elif recording.get("exit_code") is not None:
            how = (recording.get("ended") or {}).get("how", "_exit")
            end = {"event": "end", "how": how, "status": recording["exit_code"], "via": []}
        else:
            return
        self.steps[-1]["events"].append(end)

    # ---- what no call shows: derived from memory, and said so -------------------------------

    def _derive(self, step):
        """Objects whose life or change has no call to break on: an object of a trivially
        copyable type copied as bytes, one of a trivially destructible type that ends when its
        storage is freed or its scope ends, and any element whose bytes changed with no call."""
        touched = {}  # address: the value the recorded events leave there (None once destroyed)
        constructed = set()
        for event, raw in zip(step.out["events"], step.raw):
            if raw is None:
                continue
            if raw["kind"] == "construct":
                constructed.add(raw["address"])
            if raw["kind"] in ("construct", "assign"):
                touched[raw["address"]] = event["value"]
            elif raw["kind"] == "destroy":
                touched[raw["address"]] = None
            elif raw["kind"] == "swap":
                touched.update(zip(raw["addresses"], raw["values"]))
        copies = {}
        for call in step.calls:
            for parameter in call["parameters"]:
                state = parameter["state"]
                for item in (state or {}).get("items", []):
                    copies[item["address"]] = (state["element_type"], item["value"])
        for address, (type_name, value) in copies.items():
            if type_name in self.trivial and address not in constructed:
                self._derive_birth(step, address, type_name, value)
                touched.setdefault(address, value)
        gone = dict(copies)  # what lived in this step and may be gone at its end without a call
        for name in dict.fromkeys(list(step.before) + list(step.after)):
            last, version = step.before.get(name), step.after.get(name)
            if version is last or not self._class_elements(last) and not self._class_elements(version):
                continue
            type_name = (version if self._class_elements(version) else last)["element_type"]
            old = last.index() if self._class_elements(last) else {}
            new = version.index() if self._class_elements(version) else {}
            for address in self._edited(version) if new else ():
                value = version.items[new[address]]["value"]
                if address in touched:
                    if touched[address] is not None and touched[address] != value:
                        self._derive_change(step, address, type_name, touched[address], value)
                elif address in old:
                    if last.items[old[address]]["value"] != value:
                        self._derive_change(step, address, type_name, last.items[old[address]]["value"], value)
                elif type_name in self.trivial:
                    self._derive_birth(step, address, type_name, value)
            for address, i in old.items():
                if address not in new:
                    gone[address] = (type_name, last.items[i]["value"])
        for address, value in touched.items():
            # Made or changed in this step and in no state after it: a temporary, gone with its
            # statement; but one in a live heap block (a node of a container whose layout the trace
            # does not know) lives on.
            if value is not None and address not in gone and self._block_of(address) is None:
                gone[address] = (self._type_at(step, address), value)
        for address, (type_name, value) in gone.items():
            if type_name not in self.trivial or touched.get(address, "") is None or self._held(step.after, address):
                continue
            local = self.local_at(address)
            if local is not None and not local["container"]:
                continue  # a local of main ends at the closing brace
            self._derive_death(step, address, type_name, value)
        if step.closing:
            self._derive_local_deaths(step)

    @staticmethod
    def _class_elements(version):
        """Whether a version is of a container whose elements are objects of a class type."""
        return version is not None and version.items is not None and version.get("class_elements", True)

    @staticmethod
    def _edited(version):
        """The addresses of the elements an edit put or set in a version's list."""
        found = []
        for edit in version.edits:
            found.extend(item["address"] for item in edit.get("insert", ()))
            if "set" in edit:
                found.append(edit["set"]["address"])
        return [a for a in dict.fromkeys(found) if a in version.index()]

    @staticmethod
    def _held(versions, address):
        return any(v.items is not None and address in v.index() for v in versions.values())

    def _type_at(self, step, address):
        for event, raw in zip(step.out["events"], step.raw):
            if raw is not None and raw.get("address") == address and "type" in raw:
                return raw["type"]
        return None

    def _derived(self, step, kind, address, type_name, **fields):
        obj = self._identify(step, address, None) or {"kind": "unknown"}
        return {"event": kind, "type": self.short(type_name), "object": obj, **fields, "call": False, "via": []}

    def _derive_birth(self, step, address, type_name, value):
        event = self._derived(step, "construct", address, type_name, how="bytes", value=value)
        # After the block's allocation and the constructions the step made in it, which is where
        # both libraries copy the old elements across; where exactly is not seen.
        block = self._block_of(address, freed=True)
        events = step.out["events"]
        index = next((i + 1 for i, e in enumerate(events) if e["event"] == "allocate" and e["block"] == block), None)
        if index is None:
            step.append(event, None)
            return
        for i in range(index, len(events)):
            if events[i]["event"] == "construct" and events[i]["object"].get("block") == block:
                index = i + 1
        step.insert(index, event)

    def _derive_change(self, step, address, type_name, before, value):
        step.append(self._derived(step, "change", address, type_name, before=before, value=value), None)

    def _derive_death(self, step, address, type_name, value):
        event = self._derived(step, "destroy", address, type_name, value=value)
        self.temporaries.pop(address, None)
        block = self._block_of(address, freed=True)
        index = next((i for i, e in enumerate(step.out["events"]) if e["event"] == "free" and e["block"] == block),
                     None)
        if index is None:
            step.append(event, None)
        else:
            step.insert(index, event)

    def _derive_local_deaths(self, step):
        """main's locals of a trivially destructible class end at its closing brace, in reverse
        order of declaration, among the other locals' ends."""
        dying = sorted((local for local in self.locals if local["type"] in self.trivial and not local["container"]),
                       key=lambda local: (local["line"], local["address"]), reverse=True)
        for local in dying:
            index = len(step.out["events"])
            for i, event in enumerate(step.out["events"]):
                owner = self.local_named(self._attributed(event))
                if owner is not None and owner["line"] < local["line"]:
                    index = i
                    break
            value = step.before[local["name"]].get("value") if local["name"] in step.before else None
            step.insert(index, {"event": "destroy", "type": self.short(local["type"]),
                                "object": {"kind": "local", "name": local["name"]}, "value": value,
                                "call": False, "via": []})

    @staticmethod
    def _attributed(event):
        """The local of main an event belongs to, if any."""
        if event["event"] in ("allocate", "free"):
            return event["owner"]
        obj = event.get("object", {})
        if obj.get("kind") == "local":
            return obj["name"]
        if obj.get("kind") == "element" and not obj.get("copy_for"):
            return obj["container"]
        return None

    @functools.lru_cache(maxsize=None)
    def _main_file(self):
        for event in self.recording["events"]:
            for frame in event.get("frames", []):
                if frame["name"] == "main":
                    return frame["file"]
        return str(ROOT / self.program_path())

    def program_path(self):
        from .session import programs
        return f"{programs()[self.program]}/{self.program}.cpp"

    def _outputs(self, events):
        """Splits the inserted bytes into lines; each line takes the insertion of its last byte of
        text (its newline when it is empty) and the write that put its last byte out. A line whose
        bytes went in over several steps has its earlier pieces as partial lines."""
        inserts = [e for e in events if e["kind"] == "insert" and on_stdout(e)]
        writes = [e for e in events if e["kind"] == "write" and on_stdout(e)]
        self._error_lines(events)
        owner_of_byte = []
        for i, event in enumerate(inserts):
            owner_of_byte.extend([i] * len(event["data"]))
        written_by = []
        for event in writes:
            written_by.extend([event["step"]] * len(event["data"]))
        text = "".join(e["data"] for e in inserts)
        self._lines_ending, self._partial, self._written_lines = {}, {}, {}
        line_of_byte = []
        n = 0
        for position, end, newline in line_spans(text):
            line_text = text[position:end]
            last = end - 1 if line_text else end
            insert = inserts[owner_of_byte[last]]
            final = end if newline else end - 1
            statement, writer, via = origin(insert["frames"])
            n += 1
            seen = insert.get("seen", "call")
            if seen != "call":  # found in a buffer or as written: which function wrote it is not known
                writer, via = None, []
            line = {"n": n, "text": line_text, "newline": newline, "statement": statement, "writer": writer,
                    "via": via, "after_main": statement is None, "flushed": None, "seen": seen,
                    "_written": written_by[final], "_step": insert["step"],
                    "_destructor": any(names.is_destructor(names.signature(f["name"])[0])
                                       for f in insert["frames"] if is_own(f["file"]))}
            self.lines.append(line)
            self._lines_ending.setdefault(id(insert), []).append(line)
            # The pieces put into the stream in earlier steps than the line's last one.
            pieces = {}
            last_of_step = {}
            for i in range(position, end):
                piece_step = inserts[owner_of_byte[i]]["step"]
                if piece_step != insert["step"]:
                    pieces[piece_step] = pieces.get(piece_step, "") + text[i]
                    last_of_step[piece_step] = owner_of_byte[i]
            line["_pieces"] = {}
            for piece_step, index in last_of_step.items():
                self._partial.setdefault(id(inserts[index]), []).append(line)
                line["_pieces"][piece_step + 1] = pieces[piece_step]
            line_of_byte.extend([n] * (end + (1 if newline else 0) - position))
        offset = 0
        for event in writes:
            covered = line_of_byte[offset:offset + len(event["data"])]
            self._written_lines[id(event)] = sorted(set(covered))
            offset += len(event["data"])
        self._flush_statements(events)

    def _error_lines(self, events):
        """Standard error's lines, each in the write that carried its last byte: standard error
        has no buffer, so that is the step that wrote it."""
        self._error_lines_ending = {}
        self.error_lines = []
        text, owner = "", []
        for event in events:
            if event["kind"] == "write" and not on_stdout(event):
                text += event["data"]
                owner.extend([event] * len(event["data"]))
        for position, end, newline in line_spans(text):
            line = {"n": len(self.error_lines) + 1, "text": text[position:end], "newline": newline}
            self.error_lines.append(line)
            last = owner[end if newline else end - 1]
            self._error_lines_ending.setdefault(id(last), []).append(line)

    def _flush_statements(self, events):
        lines_of = {}
        for event in events:
            if event["kind"] == "step":
                lines_of[event["step"]] = event["line"]
        for line in self.lines:
            w = line["_written"]
            if w in lines_of:
                line["flushed"] = {"statement": statement_of(self._main_file(), lines_of[w]), "after_main": False}
            else:
                line["flushed"] = {"statement": None, "after_main": True}

    def _owner(self, step, event):
        """Whose a block is: the container or copy whose member asked for it, else what holds its
        address once the step has ended (a local, a FILE, standard output, an element)."""
        this = event.get("this")
        held = event.get("held_by") or {}
        if event.get("c_role") == "exception":
            return "the exception being thrown"
        if event.get("c_role") == "exception message":
            return "the message of an exception"
        if "element" in held:  # a string's characters, inside an element (a map's key); or what it points to
            obj = self._identify(step, held["element"], None)
            if obj is not None:
                version = step.after.get(obj.get("container")) or step.before.get(obj.get("container"))
                element = version.get("element_type") if version is not None else None
                if element and not self.library.STRING.match(element) and "key" not in obj:
                    return f"what {element_words(obj)} points to"
                return f"the characters of {element_words(obj)}"
        if this is not None:
            local = self.local_at(this, containers_only=True)
            if local is not None:
                return local["name"]
            for call in step.calls:
                for parameter in call["parameters"]:
                    if parameter["address"] == this:
                        return f"the copy of {self._copied(step, parameter)} made for {call['function']}"
        if this is not None and this in self.temporaries and self.temporaries[this]["kind"] == "temporary":
            kind = self._temporary_types.get(this, "object")
            return f"the characters of a temporary {kind}" if kind == "std::string" else f"a temporary {kind}"
        role = event.get("c_role")
        if held.get("stdout"):
            return "standard output's buffer"
        if "file" in held:
            number = self.blocks.get(held["file"])
            owner = self.block_info[number]["owner"] if number is not None else None
            if owner and owner.startswith("the FILE of "):
                return f"the buffer of {possessive(owner[len('the FILE of '):])} FILE"
            return "the buffer of a FILE"
        local = self.local_named(held["local"]) if "local" in held else None
        if local is None and this is not None:
            local = self.local_at(this)
        if local is not None:
            if role == "FILE":
                return f"the FILE of {local['name']}"
            if local["container"]:
                return local["name"]
            if self.library.STRING.match(local["type"]):
                return f"{possessive(local['name'])} characters"
            if self.library.FILE_STREAM.match(local["type"]):
                return f"{possessive(local['name'])} file buffer"
            return f"held by {local['name']}"
        if role == "FILE":
            return "a FILE of the C library"
        return "the library's own"

    def _holds(self, event):
        element, size = event.get("element_type"), event.get("element_size")
        if not element or not size:
            return {}
        count = event["bytes"] // size
        shown = self.short(element)
        node = next((what for pattern, what in self.library.NODE_TYPES if pattern.match(element)), None)
        if node == "buckets":
            return {"holds": count, "holds_what": "buckets"}
        if node is not None:
            return {"holds": 1, "holds_what": node}
        if shown.endswith("*") and self._owned_by_deque(event):
            return {"holds": count, "holds_what": "pointers to blocks"}
        return {"holds": count, "holds_what": shown}

    def _owned_by_deque(self, event):
        """Whether the container whose member asked for a block is a deque (or a queue over one, or
        a copy of one), whose array of pointers is the map of its blocks."""
        scope = names.scope_of(names.signature(event.get("function") or "")[0]) or ""
        patterns = dict(self.library.CONTAINERS)
        if patterns["queue"].match(scope):  # an adaptor: over the container its type names
            scope = names.split_top(scope[scope.index("<") + 1:-1])[-1].strip()
        return bool(patterns["deque"].match(scope))

    def _identify(self, step, address, frames, existing=False):
        """An object as a learner names it. With frames (the object's own event) an object found
        nowhere is a temporary of main's or the library's; without, it is None. An object that
        existed before the step (one assigned, swapped, destroyed or read from) is named by its
        place then, as the statement's code reaches it; a new one by its place after."""
        block = self._block_of(address, freed=True)
        local = self.local_at(address)
        if local is not None and not local["container"]:
            return {"kind": "local", "name": local["name"]}
        if local is not None and array_length(local["type"]):  # a std::array holds its elements itself
            size = local["size"] // array_length(local["type"])
            return {"kind": "element", "container": local["name"], "index": (address - local["address"]) // size,
                    "block": None, "storage": "current"}
        if existing and self._held(step.before, address):
            return self._in_states(step, address, block, before_first=True)
        return self._in_states(step, address, block) or self._elsewhere(step, address, frames, block)

    def _in_states(self, step, address, block, before_first=False):
        found = None
        for name, version in step.after.items():
            index = version.index().get(address) if version.items is not None else None
            if index is not None:
                found = self._keyed({"kind": "element", "container": name, "index": index, "block": block,
                                     "storage": "current"}, version.items[index])
                break
        if found is not None and not before_first:
            return found
        for name, version in step.before.items():
            index = version.index().get(address) if version.items is not None else None
            if index is not None:
                # Old storage: the block the container held its elements in before this step, which it
                # has left for another (a vector that grew); not a container that is itself going away.
                storage = version.get("storage")
                previous = self._block_of(storage) if storage else None
                still = step.after.get(name)
                moved = still is not None and still.get("storage") != storage
                kind = "old" if moved and block is not None and block == previous else "current"
                return self._keyed({"kind": "element", "container": name, "index": index, "block": block,
                                    "storage": kind}, version.items[index])
        return found

    def _elsewhere(self, step, address, frames, block):
        for call in step.calls:
            for parameter in call["parameters"]:
                state = parameter["state"]
                addresses = [item["address"] for item in (state or {}).get("items", [])]
                if address in addresses:
                    return {"kind": "element", "container": f"the copy of {self._copied(step, parameter)} for "
                                                            f"{call['function']}",
                            "copy_for": call["function"], "parameter": parameter["name"],
                            "index": addresses.index(address), "block": block, "storage": "current"}
        if address in self.temporaries:
            return self.temporaries[address]
        if frames is None:
            return None
        info = self.block_info.get(block) if block is not None else None
        for call in step.calls if info and info.get("element_size") else ():
            for parameter in call["parameters"]:
                if parameter["address"] == info["this"]:  # storage a by-value copy allocated
                    return {"kind": "element", "container": f"the copy of {self._copied(step, parameter)} for "
                                                            f"{call['function']}",
                            "copy_for": call["function"], "parameter": parameter["name"],
                            "index": (address - info["address"]) // info["element_size"], "block": block,
                            "storage": "current"}
        owner = self.local_named(info["owner"]) if info and isinstance(info["owner"], str) else None
        if owner is not None and owner["container"] in ("vector", "priority_queue") and info.get("element_size"):
            # In a vector's storage, beyond its elements: one being built there (whose constructor
            # may yet throw), not a temporary.
            return {"kind": "element", "container": owner["name"],
                    "index": (address - info["address"]) // info["element_size"], "block": block,
                    "storage": "current"}
        if block is not None and self._block_of(address) is not None:
            # In a block of heap memory of its own (new, std::make_unique), not on the stack.
            return {"kind": "heap", "block": block}
        if len(frames) > 1 and frames[1]["name"] == "main" or len(frames) == 1:
            return {"kind": "temporary"}
        return {"kind": "library", "algorithm": self._algorithm(frames), "in": self._function(frames[1]["name"])}

    def _function(self, name):
        return "std::" + names.short_function(name, self.library.NAMESPACES)

    def _algorithm(self, frames):
        """The library function main called that made an object for itself: the outermost one
        that is not a member of a container (std::sort, std::pop_heap), else the outermost."""
        below_main = [f["name"] for f in reversed(frames[1:]) if f["name"] != "main" and not is_own(f["file"])]
        for name in below_main:
            if "::" not in names.short_function(name, self.library.NAMESPACES):
                return self._function(name)
        return self._function(below_main[0]) if below_main else None

    @staticmethod
    def _keyed(obj, item):
        """A map's element is named by its key, as the program would reach it: table["came"]."""
        if "key" in item:
            obj["key"] = item["key"]
        return obj

    def _copied(self, step, parameter):
        """The local of main a by-value parameter copies, or the parameter's own name."""
        return step.sources.get(parameter["address"], f"the argument ({parameter['name']})")

    def _block_of(self, address, freed=False):
        """The number of the live block holding an address; with freed, also of a block freed
        since (the last one at that place)."""
        for starts, numbers in ((self._live_starts, self.blocks),) + (((self._freed_starts, self._freed),)
                                                                          if freed else ()):
            i = bisect.bisect_right(starts, address) - 1
            if i >= 0:
                number = numbers[starts[i]]
                if address < starts[i] + self.block_info[number]["bytes"]:
                    return number
        return None

    def _add_block(self, address, number):
        self.blocks[address] = number
        bisect.insort(self._live_starts, address)

    def _remove_block(self, address):
        number = self.blocks.pop(address, None)
        if number is not None:
            del self._live_starts[bisect.bisect_left(self._live_starts, address)]
            if address not in self._freed:
                bisect.insort(self._freed_starts, address)
            self._freed[address] = number
        return number

    def _states(self, step, named):
        """main's containers and objects after the step as the views read them: an entry built
        again only for what the step changed, its elements edited as the record's were."""
        out = []
        for name, version in step.after.items():
            last = named.get(name)
            if version is step.before.get(name) and last is not None:
                out.append(dict(last, changed=False))
                continue
            entry = self._state(version, last)
            named[name] = entry
            out.append(entry)
        return out

    def _state(self, version, last):
        entry = version.record
        out = {"name": entry["name"], "kind": entry["kind"], "type": self.short(entry["type"]), "changed": True}
        if entry["kind"] == "object":
            out["value"] = entry["value"]
            return out
        if "error" in entry:
            out["error"] = entry["error"]
            return out
        out["size"] = entry["size"]
        if "capacity" in entry:
            out["capacity"] = entry["capacity"]
        storage = entry.get("storage")
        blocks = [b for b in (self._block_of(a) for a in entry.get("blocks", [])) if b is not None]
        if entry["kind"] in ("vector", "priority_queue"):
            out["block"] = self._block_of(storage) if storage else None
        elif entry["kind"] in ("deque", "queue"):
            out["map_block"] = self._block_of(storage) if storage else None
            blocks = blocks[1:] if out["map_block"] is not None else blocks
        if entry["kind"] != "map":
            out["blocks"] = blocks
        if entry["kind"] == "priority_queue":
            out["heap"] = True
        old = last if last is not None and "elements" in last else {"elements": [], "items": []}
        items = list(old["items"])
        # Changed: an element whose value the container did not hold before the step, by value,
        # not by index, as a map's insertion shifts the indexes after it.
        counts = self._value_counts.setdefault(entry["name"], collections.Counter())
        if last is None or "elements" not in last:
            counts.clear()
        held = collections.Counter()
        changed = []
        for edit in version.edits:
            if "set" in edit:
                held[items[edit["at"]]["value"]] -= 1
                items[edit["at"]] = self._item(edit["set"], entry["element_size"])
                held[edit["set"]["value"]] += 1
                changed.append(edit["at"])
            else:
                fresh = [self._item(item, entry["element_size"]) for item in edit["insert"]]
                held.subtract(item["value"] for item in items[edit["at"]:edit["at"] + edit["remove"]])
                held.update(item["value"] for item in fresh)
                items[edit["at"]:edit["at"] + edit["remove"]] = fresh
                changed = [i if i < edit["at"] else i + len(fresh) - edit["remove"] for i in changed]
                changed.extend(range(edit["at"], edit["at"] + len(fresh)))
        changed = [i for i in changed if i < len(items) and counts[items[i]["value"]] <= 0]
        counts.update(held)
        out["items"] = items
        out["edits"] = [dict(edit, set=self._item(edit["set"], entry["element_size"])) if "set" in edit
                        else dict(edit, insert=items[edit["at"]:edit["at"] + len(edit["insert"])])
                        for edit in version.edits]
        out["elements"] = [item["value"] for item in items]
        out["slots"] = [item["slot"] for item in items]
        if last is not None and "capacity" in out and out.get("block") is not None \
                and last.get("block") != out["block"]:
            if last.get("block") is None:
                out["first_storage"] = True
            else:
                out["moved_from"] = last["block"]
        elif last is None and out.get("block") is not None:
            out["first_storage"] = True
        if last is not None and changed:
            out["changed_elements"] = [(i, out["elements"][i]) for i in sorted(set(changed))]
        return out

    def _item(self, item, size):
        """One element as the views read it: its value, where it lies ([block, slot], the slot counted
        in elements from the block's start), a map's key and its node's links by block number."""
        number = self._block_of(item["address"])
        start = self.block_info[number]["address"] if number is not None else item["address"]
        node = number is not None and self.block_info[number]["holds"].get("holds_what") in ("list node", "hash node")
        out = {"value": item["value"], "slot": [number, 0 if node else (item["address"] - start) // (size or 1)]}
        if "key" in item:
            out["key"] = item["key"]
        if "link" in item:
            left, right, parent, black = item["link"]
            out["node"] = {"left": self._block_of(left) if left else None,
                           "right": self._block_of(right) if right else None,
                           "parent": self._block_of(parent) if parent else None, "black": black}
        return out

    def trivial_types(self):
        """The program's own classes of main's locals or containers that have no copy, move or
        destructor of their own: copied as bytes and ended without a call."""
        held = {local["type"] for local in self.locals}
        for event in self.recording["events"]:
            held.update(entry.get("element_type") for entry in event.get("state", []))
        return sorted(name for name in self.trivial & held if "::" not in name and "<" not in name)

    # ---- the views' data -------------------------------------------------------------------

    def full_state(self, number):
        """Every container and object of main after step number (1-based), with its elements in
        full; a map's with its tree: each node's left, right and parent as element indexes."""
        out = []
        for entry in self.steps[number - 1]["state"]:
            entry = {k: v for k, v in entry.items() if k not in ("items", "edits")}
            if entry["kind"] in TREES and "elements" in entry:
                items = self.steps[number - 1]["state"][len(out)]["items"]
                index = {item["slot"][0]: i for i, item in enumerate(items)}
                entry["tree"] = [{"left": index.get(item["node"]["left"]), "right": index.get(item["node"]["right"]),
                                  "parent": index.get(item["node"]["parent"]), "black": item["node"]["black"]}
                                 for item in items]
            out.append(entry)
        return out

    def memory(self, number):
        """What a picture of memory after step number (1-based) needs: main's containers and
        objects (full_state), every block live after the step and every block the step freed, each
        {block, bytes, allocator, owner, holds, holds_what, status: "live", "allocated" (in this
        step) or "freed" (in this step)}, the by-value copies the step made ({function, parameter,
        of, state}), and the step's events."""
        step = self.steps[number - 1]
        allocated = {e["block"] for e in step["events"] if e["event"] == "allocate"}
        freed = {e["block"] for e in step["events"] if e["event"] == "free"}
        blocks = []
        for block in sorted(set(self._memory[number - 1]["live"]) | freed):
            info = self.block_info[block]
            status = "freed" if block in freed else "allocated" if block in allocated else "live"
            blocks.append({"block": block, "bytes": info["bytes"], "allocator": info["allocator"],
                           "owner": info["owner"], **info["holds"], "status": status})
        return {"step": number, "containers": self.full_state(number), "blocks": blocks,
                "copies": self._memory[number - 1]["copies"], "events": step["events"]}

    def json_steps(self):
        """Each step with the state of what it changed; a container's elements as edits of its
        list as the step before left it (the full state of a step is every edit up to it)."""
        hidden = ("items", "elements", "slots", "changed", "changed_elements")
        for step in self.steps:
            yield {"step": step["step"], "statement": step["statement"], "after_main": step["after_main"],
                   "events": step["events"],
                   "state": [{k: v for k, v in entry.items() if k not in hidden} for entry in step["state"]
                             if entry["changed"]]}

    def line_rows(self):
        keys = ("n", "text", "newline", "statement", "writer", "via", "after_main", "flushed")
        return [{key: line[key] for key in keys} for line in self.lines]


def element_words(obj):
    """An element as the program would reach it: table["came"], d[2], [1] of the copy of d."""
    if obj["kind"] == "local":
        return obj["name"]
    if obj.get("copy_for"):
        return f"[{obj['index']}] of {obj['container']}"
    if "key" in obj:
        return f"{obj['container']}[{obj['key']}]"
    return f"{obj['container']}[{obj['index']}]"
