"""The model of a traced run: steps of main, each with its events in order and the state of
main's containers after it, and the output lines with where each was produced and written.

Every object an event speaks of is named as a learner would name it: a local of main by name,
an element of a container by index in its current or its old storage, an element of a by-value
copy, or a temporary. Blocks of heap memory are numbered in allocation order, never shown by
address."""
import functools
import operator
import re
from pathlib import Path

from . import names, session
from .model_blocks import Blocks
from .model_objects import Objects, copy_element
from .model_output import Output
from .model_pointers import Pointers, holds_pointer
from .model_states import States
from .places import (has_no_move_constructor, is_own, library_via, on_stdout, relative, source_lines, source_text,
                     statement_of)
from .session import LIBRARIES, ROOT
from .typenames import integer_names, short_type, with_integer_names

ADDRESS = operator.itemgetter("address")


SIGNALS = {"SIGSEGV": "a bad memory access", "SIGBUS": "a bad memory access", "SIGABRT": "the program aborted",
           "SIGFPE": "an arithmetic error, such as a division by zero", "SIGILL": "an illegal instruction"}


def of_own_file(recording, path):
    """A recording of a file given as a program, with main's file named where the events may not
    name it (a program that prints nothing and allocates nothing): on its first step."""
    events = list(recording["events"])
    if events and events[0]["kind"] == "step":
        events[0] = dict(events[0], frames=[{"name": "main", "file": str(path), "line": events[0]["line"]}])
    return dict(recording, events=events)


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
    # The line of main's closing brace: the last step's when main returns, the recording's own
    # when the program ends inside it (exit(3)).
    closing_line = recording.get("closing_line") or groups[order[-1]][0]["line"]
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
                # What it begins by ending (the temporaries of the statement before, destroyed at the
                # end of their full expression, and what their destructors print and free) is that
                # statement's cleanup; the rest belongs to the statement after.
                cleanup = cleanup_length(stray[2]) if kept else 0
                if cleanup:
                    kept[-1][2].extend(stray[2][:cleanup])
                kept.append([stray[0], stray[1], stray[2][cleanup:] + rest])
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


def cleanup_length(events):
    """How many of a step's first events end objects: a destruction first, then destructions, the
    blocks they free and the output they make."""
    if not events or events[0]["kind"] != "destroy":
        return 0
    n = 0
    while n < len(events) and events[n]["kind"] in ("destroy", "free", "insert", "write"):
        n += 1
    return n


def up_to_crash(recording):
    """A recording that ends in a crash, made whole as the model reads one: the bytes put into
    standard output's buffer that never reached it (a plain run loses them alike) are cut from
    the insertions, kept beside them as "unwritten" and returned, and the state read at the crash stands as the state after the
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
                # Its bytes that never reached standard output: told in its step, as lost.
                event = dict(event, data=event["data"][:room], unwritten=event["data"][room:])
        kept.append(event)
    stopped = recording["stopped"]
    last = next((e for e in reversed(events) if e["kind"] == "step"), None)
    if last is not None:
        kept.append({"kind": "step", "step": stopped["step"] + 1, "line": last["line"],
                     "state": stopped.get("state", [])})
    return dict(recording, events=kept), "".join(lost)


def crash_line_of(frames, program):
    """The line of a file given as a program that the innermost of its frames was at when it
    crashed; None when that frame is in another file or there is none."""
    own = session.own_file(program)
    frame = next((f for f in frames if f["file"] and own is not None and Path(f["file"]).resolve() == own), None)
    return frame["line"] if frame is not None else None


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
            owned = model.block_info[number]["owners"][0][1]  # as it was allocated
            if owned["as"] == "storage" and owned["of"] in containers:
                owners[number] = {"kind": "element", "container": owned["of"], "index": None, "block": number,
                                  "storage": "current"}
            elif event.get("this") in unread and owned["as"] == "copy":
                owners[number] = copy_element(owned["of"], owned["for"], owned["parameter"], None, number)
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
            return dict(owners[number])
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
        self.ran = {}  # an object's address: the program's own member functions that ran on it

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
        self._same_places = None  # the version before, when every element stands where it did there
        self._marks = None

    @staticmethod
    def apply(last, record):
        """The version the record's edits make of the last one. How many of its items hold a
        pointer mark is counted from the last one's and what the edits take out and put in, so
        that no step looks through every element for them."""
        record = dict(record)
        edits = record.pop("edits", None)
        if edits is None:
            return Version(record, None, None)
        items = list(last.items) if last is not None and last.items is not None else []
        # The count of elements that hold a pointer follows the edits, where the last one's is known.
        marks = last.marks() if last is not None and last.items is not None else 0
        for edit in edits:
            if "set" in edit:
                marks += holds_pointer(edit["set"]) - holds_pointer(items[edit["at"]])
                items[edit["at"]] = edit["set"]
            else:
                gone = items[edit["at"]:edit["at"] + edit["remove"]]
                marks += sum(map(holds_pointer, edit["insert"])) - sum(map(holds_pointer, gone))
                items[edit["at"]:edit["at"] + edit["remove"]] = edit["insert"]
        version = Version(record, items, edits)
        version._marks = marks  # pylint: disable=protected-access
        if last is not None and last.items is not None and all(
                "set" in edit and edit["set"]["address"] == last.items[edit["at"]]["address"] for edit in edits):
            # Each element where it was: the index of the one before serves (it is never changed),
            # or that of the one it shares its index with, so that no chain of versions is kept.
            version._same_places = last if last._index is not None or last._same_places is None \
                else last._same_places  # pylint: disable=protected-access
        return version

    def marks(self):
        """How many of its elements hold a pointer to name, in their value or key; counted once."""
        if self._marks is None:
            self._marks = sum(map(holds_pointer, self.items or ()))
        return self._marks

    def index(self):
        """address: the element's index; built once, when first asked. A bit of a std::vector<bool>
        has no address, so no address finds one."""
        if self._index is None:
            source = self._same_places or self  # a version with an index of its own
            if source._index is None:
                items = source.items or ()
                source._index = {a: i for i, a in enumerate(map(ADDRESS, items)) if a is not None}
            self._index, self._same_places = source._index, None
        return self._index

    def get(self, key, default=None):
        return self.record.get(key, default)

    def __getitem__(self, key):
        return self.record[key]


class Model(Blocks, Objects, Output, Pointers, States):
    """Steps, events, states and output lines of one recording under one library. This part builds
    the steps, one handler per kind of recorded event; its blocks, objects, output and states are
    each a part of their own (model_blocks, model_objects, model_output, model_states)."""

    def __init__(self, program, lib, recording):
        self.program, self.lib = session.program_name(program), lib
        own = session.own_file(program)
        # where the program declares its classes: its file and any built with it
        self.class_sources = tuple(session.source_files(program)) if own is not None else ()
        if own is not None:
            recording = of_own_file(recording, own)
        # A crash: {"signal", "place", "step", "unwritten"}; the steps end with the one it happened in.
        self.crash, self.main_arguments = None, recording.get("main_arguments", [])
        if (recording.get("stopped") or {}).get("signal"):
            recording, unwritten = up_to_crash(recording)
            stopped = recording["stopped"]
            self.crash = {"signal": stopped["signal"], "what": SIGNALS.get(stopped["signal"], "a signal"),
                          "place": session.place(stopped.get("frames", []), program), "unwritten": unwritten,
                          "line": crash_line_of(stopped.get("frames", []), program)}
        recording = without_stray_braces(recording)
        self.library = LIBRARIES[lib]
        self.recording = recording
        self.locals = recording["locals"]
        # The longest first, so that an alias inside another's spelling does not cut it short.
        self._aliases = sorted(recording.get("aliases", {}).items(), key=lambda item: -len(item[0]))
        self._integers, self._short_names = {}, {}
        self._integers = self._integer_names()
        self._short_names = {}  # each type's short spelling, found once: the names it depends on are known now
        self.trivial = set(recording.get("trivial", []))
        self.no_destructor = set(recording.get("no_destructor", [])) | self.trivial  # ends with no call
        self.blocks = {}      # address -> current block number (a freed address may come back)
        self._blocks_changed = 0  # how many times a block was added to them or taken out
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
        self.begun_in_memory = set()  # the types of main's locals begun with no call, read from memory
        self._stored = set()  # the names of main's vectors that have had a block as their storage
        # name: how many elements a container of main had when its block ended, for one of another
        # block that takes its name (the --json edits of its first state replace that list).
        self._ended = {}
        self._named_versions = {}  # name: (its version as recorded, as named) after the last step
        self._pointer_targets = {}  # (holder, address, size) of each pointer: the block at address when first seen
        self._handlers = {"allocate": self._on_allocate, "free": self._on_free, "construct": self._on_construct,
                          "destroy": self._on_destroy, "assign": self._on_assign, "swap": self._on_swap,
                          "insert": self._on_insert, "write": self._on_write, "call": self._on_call,
                          "throw": self._on_throw, "catch": self._on_catch,
                          "member call": lambda step, event: step.ran.setdefault(event["address"], []).append(
                              event["function"])}
        self._build()
        if self.failure is None:  # it walks every block, and the model knows those of its steps only
            name_unknown_elements(self, recording)
        if self.crash is not None and len(self.steps) > 1:
            self.steps.pop()  # the step up_to_crash added, which holds the state at the crash
            self.crash["step"] = self.steps[-1]["step"]
        self._end(recording)

    # ---- names ---------------------------------------------------------------------------

    def short(self, type_name):
        """A type as the program names it: its own aliases for it (Task), then in short form, with
        the integer types its declarations name by a typedef so named (std::int64_t, not long)."""
        found = self._short_names.get(type_name)
        if found is None:
            spelled_as = type_name
            for spelled, alias in self._aliases:
                spelled_as = spelled_as.replace(spelled, alias)
            found = self._short_names[type_name] = with_integer_names(short_type(spelled_as, self.library),
                                                                      self._integers)
        return found

    def _integer_names(self):
        """{builtin: typedef} for the integer types main's declarations name by a typedef of the
        standard's (std::map<std::string, std::int64_t> table; where the debugger says long), each
        only where every declaration that names it agrees and the file never writes the builtin."""
        try:
            path = self._main_file()
            text = "\n".join(source_lines(path))
        except (OSError, KeyError):  # no source to read the declarations in
            return {}
        code = re.sub(r"//[^\n]*|/\*.*?\*/|\"(?:\\.|[^\"\\])*\"|'(?:\\.|[^'\\])*'", " ", text, flags=re.S)
        found, dropped = {}, set()
        for local in self.locals:
            line = source_text(path, local.get("line") or 0)
            written = re.match(rf"\s*(?:const\s+)?(.+?)\s*[&*]?\s*\b{re.escape(local['name'])}\s*[;({{=\[]", line)
            if written is None or "auto" in written.group(1).split():
                continue
            for builtin, typedef in integer_names(written.group(1), self.short(local["type"])).items():
                if found.get(builtin, typedef) != typedef:
                    dropped.add(builtin)
                found[builtin] = typedef
        return {b: t for b, t in found.items()
                if b not in dropped and not re.search(rf"(?<![\w:]){b}(?![\w:])", code)}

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
        if (self.recording.get("stopped") or {}).get("limit"):
            closing = None  # stopped at a limit: its last step is no closing brace, and nothing ends there
        versions = {}  # name: each container and object of main as last recorded
        named = {}     # name: each one's state as the views read it, as last built
        lines_of_step = {}
        for line in self.lines:
            lines_of_step.setdefault(line["_step"], []).append(line)
        self._next_block = 1
        live = [None, []]  # the count of changes to the live blocks when last sorted, and them sorted
        for k in order:
            try:
                raw = raw_steps[k]
                after_main = raw[0]["kind"] == "exit"
                statement = None if after_main else statement_of(self._main_file(), raw[0]["line"])
                # No state read after a step (the closing brace): main's locals are gone.
                after = dict(versions) if k in state_after else {}
                for record in state_after.get(k, []):
                    if record.get("ended"):
                        # Its block is left (a loop's body): it is gone from the states, and a local
                        # of another block may take its name, as a new one.
                        after.pop(record["name"], None)
                        gone = named.pop(record["name"], None)
                        if gone is not None and gone.get("items") is not None:
                            self._ended[record["name"]] = len(gone["items"])
                        self._stored.discard(record["name"])
                        self._value_counts.pop(record["name"], None)
                        continue
                    after[record["name"]] = Version.apply(after.get(record["name"]), record)
                step = Step(len(self.steps) + 1, statement, after_main, versions, after,
                            [e for e in raw if e["kind"] == "call"], k == closing)
                self._copy_sources(step, raw)
                for event in raw:
                    handler = self._handlers.get(event["kind"])
                    if handler is not None:
                        handler(step, event)
                self._derive(step)
                self._inside_temporaries(step)
                self._places_after(step)
                self._number_temporaries(step)
                self._name_event_pointers(step)
                step.out["state"] = self._states(step, named)
                if live[0] != self._blocks_changed:  # the live blocks sorted again only when they changed
                    live[:] = [self._blocks_changed, sorted(self.blocks.values())]
                self._memory.append({"live": live[1], "copies": step.copies})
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

    def _part(self, step, event, address, frames, existing=False):
        """The object of the event's type at an address: the one found there, or its member."""
        return self._as_member(step, self._identify(step, address, frames, existing), address, event["type"])

    def _on_construct(self, step, event):
        self.temporaries.pop(event["address"], None)
        obj = self._part(step, event, event["address"], event.get("frames", []))
        if obj is not None and obj.get("kind") == "library" and event.get("main_frame"):
            # Made by the library in main's frame (substr's or make_unique's result, returned in
            # place): the statement's own temporary, not one the library made for itself.
            obj = {"kind": "temporary"}
        type_name = self.short(event["type"])
        out = {"event": "construct", "type": type_name, "object": obj, "how": event["how"],
               "value": event.get("value")}
        copies = event["how"] == "rvalue" and has_no_move_constructor(type_name, self.class_sources)
        if copies:
            out["copies"] = True
        source = event.get("source")
        if source is not None and event["how"] in ("copy", "rvalue"):
            known = self._part(step, event, source, None, existing=True)
            if known is not None:
                out["from"] = known
            if event["how"] == "rvalue" and not copies:
                self.moved_from.add(source)
        self.moved_from.discard(event["address"])
        # A pair's members each built from an object given for it: moved from an rvalue, as a type
        # that cannot move copies instead, or a copy of an lvalue (a map's key, handed over by
        # operator[] in a tuple).
        parts = [dict(part, how="copy") if part["how"] == "move" and has_no_move_constructor(
            self.short(part["type"]), self.class_sources) else part for part in event.get("parts", ())]
        if parts and not event.get("failed"):
            out["members_from"] = []
            for part in parts:
                known = self._identify(step, part["source"], None, existing=True)
                out["members_from"].append({"member": part["member"], "type": self.short(part["type"]),
                                            "how": part["how"], **({"from": known} if known else {})})
                if part["how"] == "move":
                    self.moved_from.add(part["source"])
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
        obj = self.temporaries.pop(event["address"], None) \
            or self._part(step, event, event["address"], event.get("frames", []), existing=True)
        out = {"event": "destroy", "type": self.short(event["type"]), "object": obj, "value": event.get("value")}
        if event["address"] in self.moved_from:
            out["moved_from"] = True
            self.moved_from.discard(event["address"])
        out["via"] = library_via(event.get("frames", []))
        step.append(out, event)

    def _on_assign(self, step, event):
        obj = self._part(step, event, event["address"], event.get("frames", []), existing=True)
        out = {"event": "assign", "type": self.short(event["type"]), "object": obj, "how": event["how"]}
        source = event.get("source")
        if source is not None:
            known = self._part(step, event, source, None, existing=True)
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

    def _on_throw(self, step, event):
        step.append({"event": "throw", "type": self.short(event["type"]), "what": event.get("what"),
                     "via": library_via(event["frames"])}, event)

    def _on_catch(self, step, event):
        frame = next((f for f in event["frames"] if is_own(f["file"])), None)
        where = None if frame is None else {"function": names.function_name(frame["name"]),
                                            "file": relative(frame["file"]),
                                            "line": event.get("clause_line", frame["line"])}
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

    def trivial_types(self):
        """The program's own classes of main's locals or containers that have no copy, move or
        destructor of their own: copied as bytes and ended without a call."""
        held = {local["type"] for local in self.locals}
        for event in self.recording["events"]:
            held.update(entry.get("element_type") for entry in event.get("state", []))
        return sorted(name for name in self.trivial & held if "::" not in name and "<" not in name)

    # ---- the views' data -------------------------------------------------------------------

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


