"""The views of a model: the listings a person reads and the JSON Lines that tests and pages read,
for tools/trace (steps and events) and tools/line_origins (output lines and their origins)."""
import difflib
import json
import re

from . import names
from .memory import TREES, storage_kind
from .names import possessive

INDENT = "    "
WIDTH = 100
SHOWN = 16


# ---- words -----------------------------------------------------------------------------------

def object_words(obj, type_name, value):
    kind = obj["kind"]
    if kind == "local":
        return obj["name"]
    if kind == "element":
        container, index = obj["container"], obj["index"]
        if index is None:  # in a container whose layout the trace does not know
            return f"an element of {container} in block {obj['block']}"
        if obj.get("copy_for"):
            return f"[{index}] of {container}"
        if "key" in obj:
            where = f"{container}[{obj['key']}]"
            return f"{possessive(container)} old storage, {where}" if obj["storage"] == "old" else where
        if obj["storage"] == "old":
            return names.old_storage_element(container, obj["block"], index)
        if "adaptor" in obj:
            return adapted_words(obj)
        if "index_after" in obj:  # as the picture after the step numbers its slot
            return f"{container}[{index}], which is {container}[{obj['index_after']}] after the step"
        return f"{container}[{index}]"
    if kind == "temporary":
        if obj.get("parameter") is not None:
            return names.parameter_words(obj)
        if value is None:
            return f"a temporary {type_name}"
        return f"a temporary {type_name} " + (value if value[:1] in "\"{" else f"({value})")
    if kind == "library":
        if obj.get("number"):  # one of several the step made, numbered as the picture's boxes
            return f"temporary {obj['number']}"
        # in the call the statement wrote, not the library's own it went through
        return f"a temporary {type_name} {library_made(obj)}"
    if kind == "heap":
        return f"the {type_name} in block {obj['block']}"
    if kind == "member":
        return member_path(obj) or f"a {type_name} inside {member_whole(obj)}"
    return "an object the trace cannot name"


def member_whole(obj):
    return obj["of"] if "of" in obj else object_words(obj["whole"], None, None)


def member_path(obj):
    """A member by the program's own name for it, students[1].name, where the whole it is in has a
    plain name; else None."""
    whole = member_whole(obj)
    if obj.get("field") and re.fullmatch(r"[\w.]+(\[[^\]]*\])*", whole):
        return f"{whole}.{obj['field']}"
    return None


def library_made(obj):
    """Where a library's temporary was made: inside the call the statement wrote (tasks.pop()), else
    by the library function it called (std::sort)."""
    if obj.get("inside"):
        return f"made inside {obj['inside']}"
    return f"made by {obj.get('algorithm') or obj.get('in')}"


def adapted_words(obj):
    """An adaptor's element by what the adaptor offers, which has no []: its top, its front or its
    back, with its place in the container the adaptor keeps its elements in, given as that
    container's own; an element between the ends by that place alone: "the top of tasks, which
    is [0] of tasks' vector", "[2] of tasks' vector"."""
    place = names.adapted_place(obj)
    if not obj["ends"]:
        return place + (f", which is [{obj['index_after']}] after the step" if "index_after" in obj else "")
    if "index_after" in obj:
        place += f", [{obj['index_after']}] after the step"
    return f"the {' and the '.join(obj['ends'])} of {obj['container']}, which is {place}"


def how_words(event):
    how, source = event["how"], event.get("from")
    named = f" {object_words(source, event['type'], None)}" if source else ""
    if how == "copy":
        return f"a copy of{named}" if source else "a copy"
    if how == "rvalue" and event.get("copies"):
        # The library moves it, but with no move constructor the move is a copy.
        return f"copied from{named}, since {event['type']} has no move constructor" if source else \
            f"copied from an rvalue, since {event['type']} has no move constructor"
    if how in ("rvalue", "move"):
        return f"moved from{named}" if source else "moved from an rvalue"
    if how == "value":
        return "from a value"
    if how == "bytes":
        return "copied as bytes"
    return "by default"




def members_words(event):
    """How a pair was made whose members came from objects given for them: "its key moved from a
    temporary std::string", "its key a copy of word" (in a map's element the first member is its
    key, the second its mapped value)."""
    keyed = "key" in event["object"]
    words = []
    for part in event["members_from"]:
        member = (("key", "mapped value") if keyed else ("first member", "second member"))[part["member"]]
        source = part.get("from")
        copied = part["how"] == "copy"
        named = object_words(source, part["type"], None) if source else "an lvalue" if copied else "an rvalue"
        words.append(f"its {member} {'a copy of' if copied else 'moved from'} {named}")
    return " and ".join(words)


def room_words(event):
    if "holds" not in event:
        return ""
    what = event["holds_what"]
    if what in ("tree node", "list node", "hash node"):
        return f", one {what.replace('hash', 'hash-table')}"
    if what in ("control block", "control block with its object"):
        return f", a shared_ptr's {what}"
    if what == "buckets":
        count = event["holds"]
        return f", the hash table's buckets: room for {count} pointer{'s' if count != 1 else ''}"
    if what == "pointers to blocks":
        count = event["holds"]
        return f", the map of the deque's blocks: room for {count} pointer{'s' if count != 1 else ''}"
    if "words" in event:  # a std::vector<bool>'s: its bools are the bits of its words
        words = event["words"]
        return f", room for {event['holds']} bools in {words} word{'s' if words != 1 else ''}"
    return f", room for {event['holds']} {what}"


# A control byte of the program's output (but a tab) as the listing shows it: visible, never sent to
# the terminal, whose colours or bell it would work.
CONTROL = re.compile(r"[\x00-\x08\x0b-\x1f\x7f]")


def visible(text):
    return CONTROL.sub(lambda m: f"\\x{ord(m.group()):02x}", text)


def output_words(event, stream="output"):
    text = visible(event["text"])
    words = f"{stream} line {event['line']}: {text}" if text else f"{stream} line {event['line']}, empty"
    notes = []
    if not event["newline"]:
        notes.append("no newline")
    if event.get("seen") in SEEN:
        notes.append(SEEN[event["seen"]])
    return words, notes


# How bytes were found that no call the trace breaks on showed going in.
SEEN = {"buffer": "found in standard output's buffer as the step ended: a C function such as printf or puts put "
                  "it there",
        "write": "first seen as it was written: the stream kept it in a buffer of its own, or write(2) wrote it, "
                 "so the statement that produced it may be an earlier one",
        "before main": "written before main began: a constructor of a global object, or another "
                       "initialisation that runs before main, produced it, no statement of main's"}


NO_CALL = "; seen in memory: no function ran for it"
# A std::vector<bool>'s element: a bit of a word, which no call of the trace's shows changing.
IN_A_WORD = "; seen in memory: a bit in a word of its block, no object of its own"


def seen_words(event):
    """How an event no call of its object's own showed was seen, said after it: what ran on it
    instead, where the trace saw that, else that no function ran for it."""
    if event.get("ran"):  # no call made the change itself, but the program's own functions ran on it
        ran = event["ran"]
        return f"; seen in memory after {' and '.join(filter(None, (', '.join(ran[:-1]), ran[-1])))} ran on it"
    if event.get("moved_into"):  # the move out of it, seen as a call, changed it
        return f"; seen in memory after the move into {object_words(event['moved_into'], event['type'], None)}"
    if event.get("library_call") and event["event"] == "construct":  # built in a call not followed
        return "; seen in memory: the library's call that built it is not followed"
    if event.get("library_call"):  # a call of the library's changed it, which the trace does not follow
        return "; seen in memory: the library's call that changed it is not followed"
    if event.get("members"):  # an aggregate: no constructor of its own, but its members' run
        return "; it has no constructor of its own: its members are built in it"
    if event.get("call") is False:
        return IN_A_WORD if event["object"].get("bit") else NO_CALL
    return ""


def event_line(event, step_number, ending="after main returned"):
    """One event in words; the text of an output line stays raw, as the program wrote it. The step
    is numbered as an output event's written field numbers it (event_number); ending says how main
    was left (ending_words), for a line that waited for the exit."""
    kind = event["event"]
    if kind == "output":
        words, notes = output_words(event)
        written = event["written"]
        if written == "exit" and step_number != "exit":
            notes.append(f"reached standard output at exit, {ending}")
        elif written != step_number:
            notes.append(f"reached standard output in step {written}")
        return words + (f"    ({'; '.join(notes)})" if notes else "")
    if kind == "partial":
        seen = f"; {SEEN[event['seen']]}" if event.get("seen") in SEEN else ""
        return f"output line {event['line']}, in part: {visible(event['text'])}    (waits in the stream's buffer{seen})"
    if kind == "unwritten":
        return (f"into standard output's buffer: {names.cpp_string(event['text'])}    (never written: it was lost "
                f"when the program crashed)")
    if kind == "throw":
        what = "" if event["what"] is None else f": {names.cpp_string(event['what'])}"
        return f"throw {event['type']}{what}"
    if kind == "catch":
        where = event["where"]
        at = "" if where is None else f" in {where['function']}, at {where['file']}:{where['line']}"
        return f"catch {event['type']}{at}"
    if kind == "end":
        return end_words(event)
    if kind == "error output":
        words, notes = output_words(event, "error output")
        return words + f"    ({'; '.join(['written to standard error', *notes])})"
    if kind == "write":
        lines = event["lines"]
        which = f"line {lines[0]}" if len(lines) == 1 else f"lines {lines[0]}-{lines[-1]}"
        return f"write {event['bytes']} byte{'s' if event['bytes'] != 1 else ''} to standard output ({which})"
    if kind in ("allocate", "free"):
        by = "" if event["allocator"] == "operator new" else f", by {event['allocator']}"
        room = room_words(event) if kind == "allocate" else ""
        return f"{kind} block {event['block']}: {event['bytes']} bytes{room}, {names.owner_phrase(event['owned'])}{by}"
    value = event.get("value")
    who = object_words(event["object"], event["type"], value) if kind != "swap" else None
    temporary = kind != "swap" and event["object"]["kind"] in ("temporary", "library", "heap", "member") \
        and (event["object"]["kind"] != "member" or member_path(event["object"]) is None) \
        and event["object"].get("parameter") is None
    typed = "" if temporary else f" ({event['type']})"
    if temporary and event["object"].get("number"):  # what the numbered temporary is, where it is named
        typed = f", a {event['type']} {library_made(event['object'])}"
    seen = seen_words(event)
    if kind == "swap":
        a, b = (object_words(o, event["type"], None) for o in event["objects"])
        if ", which is " in a:  # the clause closed before the second: "the top of q, which is [0] of q's vector,"
            a += ","
        return f"swap {a} and {b} ({event['type']}): now {event['values'][0]} and {event['values'][1]}"
    if kind in ("assign", "change"):
        verb = "assign" if kind == "assign" else "change"
        how = f", {how_words(event)}" if kind == "assign" else ""
        return f"{verb} {who}{typed}{how}: {value_text(event.get('before'))} becomes {value_text(value)}{seen}"
    shown_value = "" if event["object"]["kind"] == "temporary" and value is not None \
        and event["object"].get("parameter") is None else f": {value_text(value)}"
    if kind == "construct" and event.get("failed"):
        return f"construct {who}{typed}, {how_words(event)}: its constructor threw, so it never began"
    if kind == "construct":
        how = members_words(event) if event.get("members_from") and event["how"] == "value" else how_words(event)
        return f"construct {who}{typed}, {how}{shown_value}{seen}"
    printed = f", printed line {event['output']}" if "output" in event else ""
    if event.get("moved_from"):
        printed = " (moved from)" + printed
    return f"destroy {who}{typed}{shown_value}{printed}{seen}"


def end_words(event):
    """How the program ended, in words."""
    if event["how"] == "signal":
        return f"the program ends, killed by {event['signal']}"
    said = {"return": "main returned", "exit": "exit was called", "_exit": "_exit was called"}[event["how"]]
    return f"the program ends: {said}, exit status {event['status']}"


def event_number(step):
    """A step's number as an output event's written field gives it: "exit" for the step after main."""
    return "exit" if step["after_main"] else step["step"]


def ending_words(model):
    """How main was left, for a line that reached standard output at exit: after main returned, or
    after exit was called."""
    last = model.steps[-1] if model.steps else None
    return after_main_words(last) if last is not None and last["after_main"] else "after main returned"


def after_main_words(step):
    """What the step after main is: after main returned, or after exit was called."""
    ended = next((e for e in step["events"] if e["event"] == "end"), None)
    if ended is not None and ended["how"] in ("exit", "_exit"):
        return f"after {ended['how']} was called"
    return "after main returned"


def value_text(value):
    return "(value not read)" if value is None else value


def state_line(entry):
    if "value" in entry:
        return f"value of {entry['name']} ({entry['type']}): {entry['value']}"
    if entry.get("kind") == "unknown" or entry.get("error") == "layout not known":
        return (f"state of {entry['name']} ({entry['type']}): its layout is not known to the trace, so its size "
                f"and elements are not shown; its blocks and its elements' events are")
    if "error" in entry:
        return f"state of {entry['name']}: could not be read ({entry['error']})"
    parts = [f"size {entry['size']}"]
    if "capacity" in entry:
        parts.append(f"capacity {entry['capacity']}")
    if "capacity" in entry:
        if entry["block"] is None:
            parts.append("no storage")
        else:
            where = f"block {entry['block']}"
            if "moved_from" in entry:
                where += f" (storage moved from block {entry['moved_from']} to block {entry['block']})"
            elif entry.get("first_storage"):
                where += " (its first storage)"
            if "bits_per_word" in entry and ("moved_from" in entry or entry.get("first_storage")):
                where += f", its bools as bits, {entry['bits_per_word']} to a word"  # said where its block is new
            parts.append(where)
    elif storage_kind(entry).startswith("unordered_"):
        count = entry["size"]
        parts.append(f"{count} hash-table node{'s' if count != 1 else ''}, a block each, in the table's own order")
    elif storage_kind(entry) in ("list", "forward_list"):
        count = entry["size"]
        parts.append(f"{count} list node{'s' if count != 1 else ''}, a block each")
    elif entry.get("kind") == "array":
        parts.append("its elements inside it, no block")
    elif entry.get("kind") in TREES:
        count = entry["size"]
        parts.append(f"{count} tree node{'s' if count != 1 else ''}, a block each")
    elif entry.get("map_block") is not None:
        if not entry["blocks"]:
            parts.append(f"its map in block {entry['map_block']}, no block for elements")
        else:
            # A block of the map's may hold none of the elements (a deque keeps one spare at an
            # end): its elements are said to be only in the blocks that hold some.
            slots = entry.get("slots")
            held = [b for b in entry["blocks"] if slots is None or any(slot[0] == b for slot in slots)]
            empty = [str(b) for b in entry["blocks"] if b not in held]
            listed = names.and_list(held) if held else ""
            # With no element, the line ends "no elements": its blocks are said only to be kept empty.
            parts.append(f"its map in block {entry['map_block']}" + (", " if held else "")
                         + (f"its elements in block{'s' if len(held) != 1 else ''} {listed}"
                            f"{', in that order' if len(held) > 1 else ''}" if held else "")
                         + (f", and block{'s' if len(empty) != 1 else ''} {names.and_list(empty)} kept empty" if empty else ""))
    elements = entry["elements"]
    listed = ", ".join(elements[:SHOWN])
    if entry["size"] > SHOWN:
        listed += f", … and {entry['size'] - SHOWN} more"
    order = ""
    if elements and entry.get("heap"):
        order = " in heap order, the top first"
    elif elements and entry["kind"] == "stack":
        order = " from the bottom, the top last"
    if not elements:  # said in words: an empty [] reads as code to a learner
        line = f"state of {entry['name']} ({entry['type']}): {', '.join(parts)}, no elements"
    else:
        line = f"state of {entry['name']} ({entry['type']}): {', '.join(parts)}{order}: [{listed}]"
    beyond = [(i, v) for i, v in entry.get("changed_elements", []) if i >= SHOWN]
    if beyond:
        line += "; changed beyond these: " + ", ".join(f"[{i}] {v}" for i, v in beyond[:4])
        if len(beyond) > 4:
            line += f" and {len(beyond) - 4} more"
    return line


def step_heading(step):
    if step["after_main"]:
        return f"step {step['step']}  {after_main_words(step)}: the library's exit"
    s = step["statement"]
    return f"step {step['step']}  {s['file']}:{s['line']}  {s['source']}"


def step_lines(step, via, library=None, ending="after main returned"):
    """The lines under a step's heading: its events, then the states it changed."""
    out = []
    for event in step["events"]:
        out.append(INDENT + event_line(event, event_number(step), ending))
        if via and event.get("via"):
            out.extend(wrapped("via ", names.short_path(event["via"], library.NAMESPACES), INDENT * 2))
    for entry in step["state"]:
        if entry.get("changed"):
            out.append(INDENT + state_line(entry))
    return out


def wrapped(label, words, indent=INDENT, separator=" > "):
    """label, then words joined by separator, wrapped to WIDTH columns under the first word."""
    lead = indent + label
    lines = []
    current = lead
    for i, word in enumerate(words):
        piece = word + (separator.rstrip() if i + 1 < len(words) else "")
        if current != lead and len(current) + 1 + len(piece) > WIDTH:
            lines.append(current)
            current = " " * len(lead) + piece
        else:
            current += ("" if current == lead else " ") + piece
    lines.append(current)
    return lines


# ---- tools/trace -----------------------------------------------------------------------------

def trace_title(model):
    library = model.library
    steps = len(model.steps)
    lines = len(model.lines)
    return (f"{model.program} under {library.NAME} ({library.COMPILER}): {steps} steps, "
            f"{lines} output line{'s' if lines != 1 else ''}")


def notes(model):
    """What the trace cannot see in this program, said once at the top."""
    return [f"note: {name} has no copy, move or destructor of its own, so a library may copy it as plain "
            f"bytes and end it without any call. Where no call shows such a copy, change or end, the trace "
            f"reads it from memory at the end of the step (or where its block is freed) and says \"seen in "
            f"memory: no function ran for it\"; where in the step it happened is not seen."
            + (f" A local of main's {name} is made with no call either: it is read from memory as its statement "
               f"ends." if name in model.begun_in_memory else "") for name in model.trivial_types()] \
        + arguments_note(model)


def arguments_note(model):
    """A main that takes arguments runs with none, said once."""
    if not model.main_arguments:
        return []
    return [f"note: main takes arguments ({', '.join(model.main_arguments)}); it runs here with none, so its "
            f"argument count is 1 and the one argument is the program's name."]


def crash_line(model):
    """Where the program crashed, and what it had put into standard output that never got there."""
    crash = model.crash
    line = f"crashed in step {crash['step']}: {crash['signal']}, {crash['what']}, in {crash['place']}"
    if crash["unwritten"]:
        line += (f"; what it had put into standard output's buffer and not yet written was lost with it: "
                 f"{names.cpp_string(crash['unwritten'])}")
    return line


def trace_listing(model, via=False):
    out = [trace_title(model)] + notes(model) + [""]
    for step in model.steps:
        out.append(step_heading(step))
        out.extend(step_lines(step, via, model.library, ending_words(model)))
    if model.crash is not None:
        out.append(crash_line(model))
    return to_bytes(out)


def to_bytes(lines):
    """Lines as bytes: output text is Latin-1 (the program's bytes), everything else ASCII or UTF-8."""
    chunks = []
    for line in lines:
        try:
            chunks.append(line.encode("latin-1") if is_output_line(line) else line.encode("utf-8"))
        except UnicodeEncodeError:
            chunks.append(line.encode("utf-8"))
        chunks.append(b"\n")
    return b"".join(chunks)


OUTPUT_LINE = re.compile(r"^ *(\S+ +\| +)?output line \d+")


def is_output_line(line):
    """A listing line that carries an output line's own bytes, marked with a library's name or not."""
    return bool(OUTPUT_LINE.match(line))


def trace_json(model):
    return "".join(json.dumps(step) + "\n" for step in model.json_steps()).encode("ascii")


def statement_key(step):
    """Which statement a step is of, as both builds of a program name it."""
    statement = step["statement"]
    return step["after_main"], statement and (statement["file"], statement["line"])


def parted_at(first, second):
    """The number of the first step at which two runs' steps stop at different statements (clang++
    stops at a loop's closing brace on each pass, g++ at none), or None where they stop at the
    same ones throughout: from there on, a step of one is not the same statement's step of the other."""
    for a, b in zip(first, second):
        if statement_key(a) != statement_key(b):
            return a["step"]
    if len(first) != len(second):
        return min(len(first), len(second)) + 1
    return None


def compare_listing(models, via=False):
    """Both libraries' steps once, aligned: what they did alike once, what differs marked; where
    the two builds stop at different statements, each one's steps from there on, apart."""
    first, second = models
    names_ = [m.library.NAME for m in models]
    width = max(len(n) for n in names_)
    lines = {len(m.lines) for m in models}
    count = lines.pop() if len(lines) == 1 else None
    parted = parted_at(first.steps, second.steps)
    steps = (f"{len(first.steps)} steps" if parted is None
             else " and ".join(f"{len(m.steps)} steps under {m.library.NAME}" for m in models))
    head = (f"{first.program} under {' and '.join(f'{m.library.NAME} ({m.library.COMPILER})' for m in models)}: "
            f"{steps}, " + (f"{count} output line{'s' if count != 1 else ''}" if count is not None
                            else " and ".join(f"{len(m.lines)} output lines under {m.library.NAME}"
                                              for m in models)))
    out = [head] + notes(first)
    marker = len(out)
    out.append("")
    differs = parted is not None
    alike = len(first.steps) if parted is None else parted - 1
    for a, b in zip(first.steps[:alike], second.steps[:alike]):
        out.append(step_heading(a))
        left = step_lines(a, via, first.library, ending_words(first))
        right = step_lines(b, via, second.library, ending_words(second))
        matcher = difflib.SequenceMatcher(a=left, b=right, autojunk=False)
        for tag, i1, i2, j1, j2 in matcher.get_opcodes():
            if tag == "equal":
                out.extend(left[i1:i2])
                continue
            differs = True
            for name, chunk in ((names_[0], left[i1:i2]), (names_[1], right[j1:j2])):
                if not chunk:
                    chunk = [INDENT + "(nothing here)"]
                for line in chunk:
                    out.append(f"  {name.ljust(width)} |{line[2:]}")
    if parted is not None:
        # Steps of the same number are no longer of the same statement: each library's, apart.
        out.append(f"from step {parted} on, the two builds stop at different statements (g++ and clang++ mark "
                   f"the program's lines differently, as at a closing brace where nothing happens), so each library's steps "
                   f"from there on follow apart")
        for name, model in zip(names_, models):
            for step in model.steps[alike:]:
                out.append(f"{name.ljust(width)} | {step_heading(step)}")
                out.extend(f"  {name.ljust(width)} |{line[2:]}" for line in step_lines(step, via, model.library))
    crashes = [crash_line(m) if m.crash is not None else "(no crash)" for m in models]
    if crashes[0] == crashes[1] and first.crash is not None:
        out.append(crashes[0])
    elif crashes[0] != crashes[1]:
        differs = True
        out.extend(f"{name.ljust(width)} | {line}" for name, line in zip(names_, crashes))
    out.insert(marker, "lines marked with a library's name differ between the libraries" if differs
               else "both libraries did the same in every step")
    return to_bytes(out)


# ---- tools/line_origins ------------------------------------------------------------------------

def origins_listing(rows, library, remarks=()):
    """Each output line as written, then its origin on lines indented by four spaces; remarks on
    the whole run first, indented too."""
    out = [f"{INDENT}{remark}".encode("utf-8") for remark in remarks]
    for row in rows:
        out.append(row["text"].encode("latin-1"))
        notes = []
        if row["statement"] is not None:
            s = row["statement"]
            notes.append(f"{INDENT}{s['file']}:{s['line']}  {s['source']}")
        elif not row["after_main"]:
            notes.append(f"{INDENT}produced before main began: no statement of the program")
        else:
            notes.append(f"{INDENT}produced after main returned: no statement of the program")
        via = names.short_path(row["via"], library.NAMESPACES)
        if via:
            notes.extend(wrapped("via ", via))
        writer = row["writer"]
        if writer is None:
            notes.append(f"{INDENT}written by the library, no function of the program on the stack")
        elif writer["function"] == "main":
            notes.append(f"{INDENT}written by main itself")
        else:
            notes.append(f"{INDENT}written by {writer['function']} ({writer['file']}:{writer['line']})")
        flushed = row["flushed"]
        if flushed["after_main"]:
            notes.append(f"{INDENT}reached standard output at exit, after main returned (the flush at exit)")
        elif flushed["statement"] != row["statement"]:
            s = flushed["statement"]
            notes.append(f"{INDENT}reached standard output later, at {s['file']}:{s['line']}  {s['source']}")
        if not row["newline"]:
            notes.append(f"{INDENT}(no newline: the output ends here, after the line above)")
        out.extend(note.encode("utf-8") for note in notes)
    return b"".join(line + b"\n" for line in out)


def origins_json(rows):
    return "".join(json.dumps(row) + "\n" for row in rows).encode("ascii")

