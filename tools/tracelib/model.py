"""The model of a traced run: steps of main, each with its events in order and the state of
main's containers after it, and the output lines with where each was produced and written.

Every object an event speaks of is named as a learner would name it: a local of main by name,
an element of a container by index in its current or its old storage, an element of a by-value
copy, or a temporary. Blocks of heap memory are numbered in allocation order, never shown by
address."""
import functools
import os
import re
from pathlib import Path

from . import names
from .session import LIBRARIES, ROOT, BUILD
from .types import short_type


@functools.lru_cache(maxsize=None)
def is_own(path):
    """Whether a source file belongs to the project's programs (not a library, not the build)."""
    if path is None or not os.path.isabs(path):
        return False
    resolved = Path(path).resolve()
    return ROOT in resolved.parents and BUILD not in resolved.parents and resolved.is_file()


@functools.lru_cache(maxsize=None)
def relative(path):
    return Path(path).resolve().relative_to(ROOT).as_posix()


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


@functools.lru_cache(maxsize=None)
def has_no_move_constructor(type_name):
    """For one of the program's own classes: declares a destructor or a copy operation and no move
    constructor, so the language gives it none and an rvalue is copied."""
    for path in ROOT.glob("*/*.hpp"):
        text = path.read_text(encoding="utf-8")
        body = re.search(rf"\bclass {re.escape(type_name)}\b[^{{;]*\{{(.*?)\n\}};", text, re.S)
        if body:
            members = re.sub(r"//[^\n]*", "", body.group(1))
            declares = re.search(rf"~{type_name}\s*\(|{type_name}\s*\(\s*const {type_name}\s*&", members)
            moves = re.search(rf"{type_name}\s*\(\s*{type_name}\s*&&", members)
            return bool(declares) and not moves
    return False


@functools.lru_cache(maxsize=None)
def own_class_declared(type_name):
    for path in list(ROOT.glob("*/*.hpp")) + list(ROOT.glob("*/*.cpp")):
        if re.search(rf"^class {re.escape(type_name)}\b", path.read_text(encoding="utf-8"), re.M):
            return True
    return False


class Model:
    """Steps, events, states and output lines of one recording under one library."""

    def __init__(self, program, lib, recording):
        self.program, self.lib = program, lib
        self.library = LIBRARIES[lib]
        self.recording = recording
        self.locals = recording["locals"]
        self.blocks = {}      # address -> current block number (a freed address may come back)
        self.block_info = {}  # number -> {bytes, owner, holds}
        self.steps = []
        self.lines = []
        self._build()

    # ---- names ---------------------------------------------------------------------------

    def short(self, type_name):
        return short_type(type_name, self.library)

    def local_at(self, address, containers_only=False):
        for local in self.locals:
            if local["address"] <= address < local["address"] + max(local["size"], 1):
                if not containers_only or local["container"]:
                    return local
        return None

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
        lines_by_step = {}
        for line in self.lines:
            lines_by_step.setdefault(line["_step"], []).append(line)
        previous_state = []
        next_block = 1
        for k in order:
            raw = raw_steps[k]
            head = raw[0]
            after_main = head["kind"] == "exit"
            statement = None if after_main else statement_of(self._main_file(), head["line"])
            state = state_after.get(k, [])
            step = {"step": len(self.steps) + 1, "statement": statement, "after_main": after_main,
                    "events": [], "state": [], "raw_state": state}
            calls = [e for e in raw if e["kind"] == "call"]
            # Which of main's locals each by-value parameter copies, from the copy's allocations.
            self._sources = {}
            for e in raw:
                if e["kind"] == "allocate" and e.get("copy_of") is not None and e.get("this") is not None:
                    source = self.local_at(e["copy_of"])
                    if source is not None:
                        self._sources[e["this"]] = source["name"]
            freed_here = {e["address"] for e in raw if e["kind"] == "free"}
            moved_from = set()
            for event in raw:
                kind = event["kind"]
                if kind == "allocate":
                    number = next_block
                    next_block += 1
                    self.blocks[event["address"]] = number
                    owner = self._owner(event, calls)
                    holds = self._holds(event)
                    self.block_info[number] = {"bytes": event["bytes"], "owner": owner, "holds": holds,
                                               "address": event["address"]}
                    out = {"event": "allocate", "block": number, "bytes": event["bytes"], "owner": owner}
                    out.update(holds)
                    out["via"] = library_via(event["frames"])
                    step["events"].append(out)
                elif kind == "free":
                    number = self.blocks.pop(event["address"], None)
                    if number is None:
                        continue
                    info = self.block_info[number]
                    step["events"].append({"event": "free", "block": number, "bytes": info["bytes"],
                                           "owner": info["owner"], "via": library_via(event["frames"])})
                elif kind in ("construct", "destroy"):
                    obj = self._identify(event, previous_state, state, calls, freed_here)
                    out = {"event": kind, "type": self.short(event["type"]), "object": obj}
                    if event.get("value") is not None:
                        out["value"] = event["value"]
                        # A local's declaration builds it and does nothing else to it.
                        if event.get("value_after_step") and out["object"]["kind"] != "local":
                            out["value_after_step"] = True
                    copies = event.get("how") == "rvalue" and has_no_move_constructor(self.short(event["type"]))
                    if kind == "construct" and event["how"] == "rvalue" and event.get("source") is not None \
                            and not copies:
                        moved_from.add(event["source"])
                    if kind == "destroy" and event["address"] in moved_from:
                        out["moved_from"] = True
                    if kind == "construct":
                        out["how"] = event["how"]
                        if event["how"] == "rvalue" and has_no_move_constructor(self.short(event["type"])):
                            out["copies"] = True
                    out["via"] = library_via(event["frames"])
                    step["events"].append(out)
                elif kind == "insert":
                    for line in self._lines_ending.get(id(event), []):
                        step["events"].append({"event": "output", "line": line["n"], "text": line["text"],
                                               "newline": line["newline"], "written": line["_written"]})
                        # A line a destructor printed belongs to that destruction.
                        if line["_destructor"]:
                            for earlier in reversed(step["events"]):
                                if earlier["event"] == "destroy":
                                    earlier.setdefault("output", line["n"])
                                    break
            step["state"] = [self._state(entry) for entry in state]
            for line in lines_by_step.get(k, []):
                line["step"] = step["step"]
            self.steps.append(step)
            previous_state = state
        # Written in step N: the step number as shown, or "exit".
        numbers = {k: i + 1 for i, k in enumerate(order)}
        exit_steps = {k for k in order if raw_steps[k][0]["kind"] == "exit"}
        for step in self.steps:
            for event in step["events"]:
                if event["event"] == "output":
                    w = event["written"]
                    event["written"] = "exit" if w in exit_steps else numbers[w]
        for line in self.lines:
            w = line.pop("_written")
            line["written"] = "exit" if w in exit_steps else numbers[w]
            line.pop("_step", None)
            line.pop("_destructor", None)
        self._mark_changes()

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
        text (its newline when it is empty) and the write that put its last byte out."""
        inserts = [e for e in events if e["kind"] == "insert"]
        writes = [e for e in events if e["kind"] == "write"]
        owner_of_byte = []
        for i, event in enumerate(inserts):
            owner_of_byte.extend([i] * len(event["data"]))
        written_by = []
        for event in writes:
            written_by.extend([event["step"]] * len(event["data"]))
        text = "".join(e["data"] for e in inserts)
        self._lines_ending = {}
        position = 0
        n = 0
        while position < len(text):
            end = text.find("\n", position)
            newline = end >= 0
            if not newline:
                end = len(text)
            line_text = text[position:end]
            last = end - 1 if line_text else end
            insert = inserts[owner_of_byte[last]]
            final = end if newline else end - 1
            statement, writer, via = origin(insert["frames"])
            flush_step = written_by[final]
            n += 1
            line = {"n": n, "text": line_text, "newline": newline, "statement": statement, "writer": writer,
                    "via": via, "after_main": statement is None, "flushed": None,
                    "_written": flush_step, "_step": insert["step"],
                    "_destructor": any(names.is_destructor(names.signature(f["name"])[0])
                                       for f in insert["frames"] if is_own(f["file"]))}
            self.lines.append(line)
            self._lines_ending.setdefault(id(insert), []).append(line)
            position = end + 1
        self._flush_statements(events)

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

    def _owner(self, event, calls):
        this = event.get("this")
        if this is not None:
            local = self.local_at(this, containers_only=True)
            if local is not None:
                return local["name"]
            for call in calls:
                for parameter in call["parameters"]:
                    if parameter["address"] == this:
                        return f"the copy of {self._copied(parameter)} made for {call['function']}"
        return "the library's own"

    def _holds(self, event):
        element, size = event.get("element_type"), event.get("element_size")
        if not element or not size:
            return {}
        count = event["bytes"] // size
        shown = self.short(element)
        if "_Rb_tree_node" in element or "__tree_node" in element:
            return {"holds": 1, "holds_what": "tree node"}
        if shown.endswith("*"):
            return {"holds": count, "holds_what": "pointers to blocks"}
        return {"holds": count, "holds_what": shown}

    def _identify(self, event, before, after, calls, freed_here):
        address = event["address"]
        block = self._block_of(address)
        local = self.local_at(address)
        if local is not None and not local["container"]:
            return {"kind": "local", "name": local["name"]}
        for entry in after:
            if entry["kind"] != "object" and address in entry.get("addresses", []):
                index = entry["addresses"].index(address)
                return self._keyed({"kind": "element", "container": entry["name"], "index": index, "block": block,
                                    "storage": "current"}, entry, index)
        for entry in before:
            if entry["kind"] != "object" and address in entry.get("addresses", []):
                index = entry["addresses"].index(address)
                # Old storage: the block the container held its elements in before this step, which it
                # has left for another (a vector that grew); not a container that is itself going away.
                previous = self._block_of(entry["storage"]) if entry.get("storage") else None
                still = [now for now in after if now["name"] == entry["name"]]
                moved = bool(still) and still[0].get("storage") != entry.get("storage")
                storage = "old" if moved and block is not None and block == previous else "current"
                return self._keyed({"kind": "element", "container": entry["name"], "index": index, "block": block,
                                    "storage": storage}, entry, index)
        for call in calls:
            for parameter in call["parameters"]:
                state = parameter["state"]
                if state and address in state.get("addresses", []):
                    return {"kind": "element", "container": f"the copy of {self._copied(parameter)} for "
                                                            f"{call['function']}",
                            "copy_for": call["function"], "parameter": parameter["name"],
                            "index": state["addresses"].index(address), "block": block, "storage": "current"}
        frames = event.get("frames", [])
        if len(frames) > 1 and frames[1]["name"] == "main" or len(frames) == 1:
            return {"kind": "temporary"}
        out = {"kind": "library"}
        if block is not None:
            out["block"] = block
        return out

    @staticmethod
    def _keyed(obj, entry, index):
        """A map's element is named by its key, as the program would reach it: table["came"]."""
        if "keys" in entry and index < len(entry["keys"]):
            obj["key"] = entry["keys"][index]
        return obj

    def _copied(self, parameter):
        """The local of main a by-value parameter copies, or the parameter's own name."""
        return self._sources.get(parameter["address"], f"the argument ({parameter['name']})")

    def _block_of(self, address):
        for start, number in self.blocks.items():
            if start <= address < start + self.block_info[number]["bytes"]:
                return number
        return None

    def _state(self, entry):
        out = {"name": entry["name"], "kind": entry["kind"], "type": self.short(entry["type"])}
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
        out["block"] = self._block_of(storage) if storage else None
        out["blocks"] = [b for b in (self._block_of(a) for a in entry.get("blocks", [])) if b is not None]
        out["elements"] = entry["values"]
        if entry["kind"] == "priority_queue":
            out["heap"] = True
        return out

    def _mark_changes(self):
        before = {}
        for step in self.steps:
            step.pop("raw_state", None)
            for entry in step["state"]:
                old = before.get(entry["name"])
                derived = ("changed", "moved_from", "changed_elements")
                entry["changed"] = old is None or {k: v for k, v in old.items() if k not in derived} != {
                    k: v for k, v in entry.items() if k not in derived}
                if old is not None and old.get("block") != entry.get("block") and "capacity" in entry:
                    entry["moved_from"] = old.get("block")
                if old is not None and "elements" in entry:
                    previous = old.get("elements", [])
                    # By value, not by index: a map's insertion shifts the indexes after it.
                    before_values = set(previous)
                    changed = [(i, v) for i, v in enumerate(entry["elements"]) if v not in before_values]
                    if changed:
                        entry["changed_elements"] = changed
                before[entry["name"]] = entry

    def trivial_types(self):
        """The program's own classes with no destructor or copy operation of their own."""
        found = []
        for local in self.locals:
            name = local["type"]
            if "::" in name or "<" in name or local["container"] or name in found:
                continue
            if not has_no_move_constructor(name) and own_class_declared(name):
                found.append(name)
        return found

    # ---- the views' data -------------------------------------------------------------------

    def json_steps(self):
        for step in self.steps:
            yield {"step": step["step"], "statement": step["statement"], "after_main": step["after_main"],
                   "events": [{k: v for k, v in e.items() if k != "via"} | ({"via": e["via"]} if e.get("via")
                                                                              else {}) for e in step["events"]],
                   "state": step["state"]}

    def line_rows(self):
        keys = ("n", "text", "newline", "statement", "writer", "via", "after_main", "flushed")
        return [{key: line[key] for key in keys} for line in self.lines]
