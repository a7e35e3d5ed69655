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


def renumbered(recording, kept, groups, order):
    """The recording with the steps kept ([key, head, rest] each) numbered anew, one after another,
    as the model reads them; the steps that are no statement's (the exit) after them."""
    events = []
    for number, (_, head, rest) in enumerate(kept):
        events.append(dict(head, step=number))
        events.extend(e if e["step"] == number else dict(e, step=number) for e in rest)
    for number, key in enumerate((key for key in sorted(groups) if key not in order), start=len(kept)):
        events.extend(dict(e, step=number) for e in groups[key])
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
    return renumbered(recording, kept, groups, order)


def with_handlers_found(recording, lines):
    """A recording whose steps between an exception's throw and main's catch clause that takes it
    are folded into one step of that clause, and whose steps that did nothing at the line of a
    try block's closing brace and a clause (`} catch (...) {`) are dropped. The code that picks a
    handler carries lines that tell nothing of the program: g++ stops at each clause's line that
    it tests, clang++ at the try's last line, another clause's or the brace after them, and puts
    the call that begins the handler on one of those; clang++ also stops at `} catch` on the way
    out of a try block that ended without a throw, where g++ stops only if something dies there.
    What both runs share is the clause that took it, so its step is the clause's, with every
    event of the steps folded into it, in their order, and the states read at them applied after."""
    groups = {}
    for event in recording["events"]:
        groups.setdefault(event["step"], []).append(event)
    order = [k for k in sorted(groups) if groups[k][0]["kind"] == "step"]
    last = order[-1] if order else None

    def brace_of_try(head):
        text = lines[head["line"] - 1] if 0 < head["line"] <= len(lines) else ""
        return re.match(r"\s*}\s*catch\b", text) is not None

    kept, deferred, throwing = [], [], None  # throwing: the index in kept of a step that threw
    moved = False  # whether a step took its clause's line
    for k in order:
        head, rest = groups[k][0], groups[k][1:]
        if deferred:
            head = dict(head, state=deferred + head["state"])
            deferred = []
        caught = next((e for e in rest if e["kind"] == "catch"), None)
        if throwing is not None and caught is not None and caught.get("clause_line") is not None \
                and caught["frames"] and caught["frames"][0]["name"] == "main" \
                and not any(e["kind"] == "throw" for e in rest[:rest.index(caught)]):
            # The steps after the throw's, up to this one, are the handler's search: one step of the clause.
            folded = kept[throwing + 1:]
            del kept[throwing + 1:]
            events = [e for _, _, r in folded for e in r] + rest
            states = [s for _, h, _ in folded for s in h["state"]] + head["state"]
            first = folded[0][0] if folded else k
            kept.append([first, dict(head, line=caught["clause_line"], state=states), events])
            moved = moved or bool(folded) or head["line"] != caught["clause_line"]
            throwing = None
            continue
        for event in rest:  # an exception thrown and caught within the step leaves none pending
            if event["kind"] == "throw":
                throwing = len(kept)
            elif event["kind"] == "catch":
                throwing = None
        if throwing is None and k != last and not rest and brace_of_try(head):
            deferred = list(head["state"])
            continue
        kept.append([k, head, rest])
    if deferred and kept:
        kept[-1][1] = dict(kept[-1][1], state=kept[-1][1]["state"] + deferred)
    if len(kept) == len(order) and not moved:
        return recording
    return renumbered(recording, kept, groups, order)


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
    if not containers and not unread:
        return  # no block can be such a container's: nothing to look through the events for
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


# The most edits a version's index of its elements is found through, from the index built in
# full of a version before it (see Places), and the most elements one edit may put in for it to be
# one of them: a map that gains a node at each step would otherwise build each step's index anew.
CHAIN = 16
CHAIN_INSERT = 64


class Places:
    """address: index of the elements of a version whose index is not built in full: the full index
    of a version before it (its root) and the edits made since, each (at, removed, inserted,
    {address: place among the inserted}), replayed at each look-up. True, as a full index is,
    when an element has an address."""

    __slots__ = ("base", "edits", "items")

    def __init__(self, base, edits, items):
        self.base, self.edits, self.items = base, edits, items

    def __bool__(self):
        return any(a is not None for a in map(ADDRESS, self.items))

    def get(self, address, default=None):
        return self._through(address, len(self.edits), default)

    def _through(self, address, count, default=None):
        """The address's index after the first count edits."""
        at = self.base.get(address)
        for start, removed, inserted, places in self.edits[:count]:
            if at is not None:
                if at >= start + removed:
                    at += inserted - removed
                elif at >= start:
                    at = None
            place = places.get(address)
            if place is not None:
                at = start + place
        return default if at is None else at

    def __contains__(self, address):
        return self.get(address) is not None

    def keys(self):
        return {a for a in map(ADDRESS, self.items) if a is not None}

    def __getitem__(self, address):
        at = self.get(address)
        if at is None:
            raise KeyError(address)
        return at

    def distinct(self):
        """Whether no edit put in an address the elements already held (where it was not taken out
        by that edit): a full index keeps the last of the places an address is at, which the
        replay does not follow. The root's own are checked as its index is built."""
        for i, (start, removed, _, places) in enumerate(self.edits):
            for address in places:
                at = self._through(address, i)
                if at is not None and not start <= at < start + removed:
                    return False
        return True


class Version:
    """A container or object of main as recorded after one step: the record's own keys and, for a
    container, its elements in full (items: {address, value, key, link}), rebuilt from the edits
    the record gives of the list before."""

    def __init__(self, record, items, edits):
        self.record, self.items, self.edits = record, items, edits
        self._index = None
        # The version whose index is built in full that this one's is found through, and the edits
        # from its elements to these, as Places replays them.
        self._root, self._chain = self, ()
        self._distinct = None  # of a root: whether no two of its elements share an address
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
        chain = []  # the edits as Places replays them: a set that keeps the element's address moves none
        for edit in edits:
            if "set" in edit:
                marks += holds_pointer(edit["set"]) - holds_pointer(items[edit["at"]])
                new = ADDRESS(edit["set"])
                if new != ADDRESS(items[edit["at"]]):
                    chain.append((edit["at"], 1, 1, {new: 0} if new is not None else {}))
                items[edit["at"]] = edit["set"]
            else:
                gone = items[edit["at"]:edit["at"] + edit["remove"]]
                marks += sum(map(holds_pointer, edit["insert"])) - sum(map(holds_pointer, gone))
                items[edit["at"]:edit["at"] + edit["remove"]] = edit["insert"]
                places = None  # none where it puts in many, or one address twice: the version's index is built
                if len(edit["insert"]) <= CHAIN_INSERT:
                    addresses = [a for a in map(ADDRESS, edit["insert"]) if a is not None]
                    places = {a: i for i, a in enumerate(map(ADDRESS, edit["insert"])) if a is not None}
                    places = places if len(places) == len(addresses) else None
                chain.append((edit["at"], edit["remove"], len(edit["insert"]), places))
        version = Version(record, items, edits)
        version._marks = marks  # pylint: disable=protected-access
        if last is not None and last.items is not None and len(last._chain) + len(chain) <= CHAIN \
                and all(places is not None for *_, places in chain):  # pylint: disable=protected-access
            # pylint: disable-next=protected-access
            version._root, version._chain = last._root, last._chain + tuple(chain)
        return version

    def marks(self):
        """How many of its elements hold a pointer to name, in their value or key; counted once."""
        if self._marks is None:
            self._marks = sum(map(holds_pointer, self.items or ()))
        return self._marks

    def index(self):
        """address: the element's index; built once, when first asked, in full or through the
        index of a version before it (see Places). A bit of a std::vector<bool> has no address,
        so no address finds one."""
        if self._index is None:
            root = self._root
            if root._index is None:  # pylint: disable=protected-access
                items = root.items or ()
                root._index = {a: i for i, a in enumerate(map(ADDRESS, items)) if a is not None}
                root._distinct = len(root._index) == sum(1 for item in items if ADDRESS(item) is not None)
            if root is not self:
                places = Places(root._index, self._chain, self.items)  # pylint: disable=protected-access
                if root._distinct and places.distinct():  # pylint: disable=protected-access
                    self._index = places
                else:  # as a full index has it: the last place of an address held twice
                    self._root, self._chain = self, ()
                    return self.index()
        return self._index

    def keeps_all(self, last):
        """Whether every element of the last version is known to be among this one's without
        comparing them: this one's index is found through last's edits and more that take nothing
        out (of indexes both built, so that their edits are known to put in no address twice)."""
        # pylint: disable=protected-access
        if self._index is None or last._index is None or self._root is not last._root:
            return False
        chain, before = self._chain, last._chain
        return len(chain) >= len(before) and all(a is b for a, b in zip(chain, before)) \
            and not any(removed for _, removed, *_ in chain[len(before):])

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
        try:
            lines = source_lines(self._main_file())
        except OSError:  # no source to find its catch clauses in
            lines = []
        self.recording = recording = with_handlers_found(recording, lines)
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

    def local_at(self, address, containers_only=False, type_name=None):
        """The local of main that lies at an address; of those whose places overlap (locals of
        scopes apart, which the compiler gives the same bytes), the one of type_name that starts
        there, where one does."""
        if type_name is not None:
            for local in self.locals:
                if local["address"] == address and self._plain(local["type"]) == self._plain(type_name) \
                        and (not containers_only or local["container"]):
                    return local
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
        # The locals whose end a step showed, and that have not begun again; and, before their
        # first, those whose beginning a constructor's call will show: what their bytes hold until
        # then is no state of theirs (a loop body's std::string, read before its statement).
        ended = self._begun_by_a_call()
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
                # A local whose end a step showed (one of a loop's body, a block's) is gone until it
                # begins again: what its bytes hold after is no state of it, nor names anything.
                step = Step(len(self.steps) + 1, statement, after_main,
                            {n: v for n, v in versions.items() if n not in ended}, after,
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
                for event in step.out["events"]:
                    if event["event"] in ("construct", "destroy") and event["object"]["kind"] == "local" \
                            and not event.get("failed"):
                        (ended.discard if event["event"] == "construct" else ended.add)(event["object"]["name"])
                step.out["state"] = self._states(step, named, ended)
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

    def _begun_by_a_call(self):
        """The names of main's locals of a class type that a constructor's call, seen, makes."""
        found = set()
        for event in self.recording["events"]:
            if event["kind"] != "construct" or event.get("failed"):
                continue
            local = self.local_at(event["address"])
            if local is not None and local["address"] == event["address"] \
                    and self._plain(event["type"]) == self._plain(local["type"]):
                found.add(local["name"])
        return found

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
        return self._as_member(step, self._identify(step, address, frames, existing, event["type"]), address,
                               event["type"])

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
                self._hand_over(step, event, source, obj)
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


