"""Checks tools/trace by the properties its steps and events must have, on one standard library.
Nothing here is one library's number: each check is what the standard or the program guarantees.

usage: trace_check.py CHECK LIB
  bytes      for every program, the output events spell the program's own output byte for byte,
             every output event's step is the one its line's statement ran in, the write events
             carry as many bytes as the program writes, and a write carries each line in its step
  lifetime   lifetime_copy and lifetime_modify: each destructor line is exactly one destroy of an X
             with that value; the last six are third, second, first, then v's three elements in
             its current storage; every earlier one is an element of v's old storage, whose block
             is freed in the same step
  capacity   vector_capacity: every printed capacity is the capacity in that step's state, and a
             vector's block changes exactly in the steps that allocate for it
  by_value   every call of a print or sum routine allocates blocks for the copy, not for main's
             container, and frees them all in the same step
  blocks     in every program every block allocated is freed by the end, once, but standard output's
             buffer, which the C library keeps to the end; no block is called the library's own;
             word_count's stream has its file buffer and its FILE, freed by in.close()
  objects    for every class type, as many objects born as die, and none dies unborn
  moves      deque_demo's erase overwrites "fox" by a move and destroys a moved-from leftover, and
             its sort moves elements; task_queue's second push moves by assignment, and its first
             pop moves the heap's elements and destroys the old top at the back
  content    every size, capacity, sum, element and listing the programs print of a container is
             what its state holds in that step, and word_count's last state is its output
  sources    a copy leaves its source as it was, an object is marked moved from exactly when its
             step last moved from it, and storage moves from the block freed in its step to the
             block allocated in it, in --json and in the listing
  queue      queue_demo's line is produced in main's loop, its pieces wait in the buffer as partial
             lines in their own steps, and its one write comes after main returns; task_queue's
             events, blocks and states name its element type Task, as its source does
  names      an adaptor's elements are named by what the adaptor offers, never by a [] it does not
             have: a queue's pop destroys its front, a push builds its back; a priority queue's pop
             destroys the last of its vector (the standard's pop_back) and a push builds there, the
             top only when that is [0]; every temporary the library made names a call the statement
             wrote (tasks.pop(), std::sort), never one the library made inside it (std::pop_heap);
             word_count's map and its elements are typed with std::int64_t, as its source writes
  compare    lifetime_copy --compare: the steps stand once each, and what one library did that the
             other did not is marked with its name; a program whose two builds stop at different
             statements (own_throw.cpp) is compared up to there, then each library's steps follow,
             marked with its name
  errors     misuse exits 2 with the usage; gdb missing, an inFile too large and an output that
             cannot be written exit 1 with one clear message and no listing
  nodebug    blocks and content again, with the C library's debug information hidden from gdb (a gdb
             that looks for it in a folder that does not exist), as on a machine without libc6-dbg:
             every block has the owner it has with it
  store      a recording read from the store gives what tracing anew gives, one is kept per inFile,
             a damaged one is made anew, and one read from the store is still held to the line limit
  versions   the index of a container's elements by address that the model finds through the edits
             since an earlier version gives, for every address, what an index built from the
             version's own elements gives (the last place of an address held twice)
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

from tool_checks import PRESETS, expect, in_full, programs, run, without_gdb

ROOT = Path(__file__).resolve().parent.parent
TOOL = ROOT / "tools" / "trace"
SAMPLE = ROOT / "word_count" / "inFile"


def tool(*args, env=None):
    return subprocess.run([str(TOOL), *args], cwd=ROOT, stdin=subprocess.DEVNULL, capture_output=True, env=env,
                          timeout=600, check=False)


def steps(program, lib):
    done = tool(program, "--lib", lib, "--json")
    if not expect(done.returncode == 0, f"{program} --json failed: {done.stderr.decode(errors='replace')}"):
        return []
    return in_full([json.loads(line) for line in done.stdout.decode("ascii").splitlines()])


def own_output(program, lib):
    executable = ROOT / "build" / PRESETS[lib] / programs()[program] / program
    with tempfile.TemporaryDirectory() as directory:
        if program == "word_count":
            shutil.copyfile(SAMPLE, Path(directory) / "inFile")
        return subprocess.run([str(executable)], cwd=directory, stdin=subprocess.DEVNULL, capture_output=True,
                              env=dict(os.environ, LC_ALL="C"), check=True).stdout


def events(table, kind=None):
    for step in table:
        for event in step["events"]:
            if kind is None or event["event"] == kind:
                yield step, event


def source_lines(path):
    return (ROOT / path).read_text(encoding="utf-8").splitlines()


def check_bytes(lib):
    for program in programs():
        table = steps(program, lib)
        spelled = b"".join(e["text"].encode("latin-1") + (b"\n" if e["newline"] else b"")
                           for _, e in events(table, "output"))
        expect(table and spelled == own_output(program, lib), f"{program}: the output events are not its output")
        numbers = [e["line"] for _, e in events(table, "output")]
        expect(numbers == list(range(1, len(numbers) + 1)), f"{program}: output lines are not 1, 2, ...")
        expect([s["step"] for s in table] == list(range(1, len(table) + 1)), f"{program}: steps not 1, 2, ...")
        expect(table and table[-1]["after_main"] and table[-1]["statement"] is None
               and not any(s["after_main"] for s in table[:-1]), f"{program}: the last step is not after main")
        written_bytes = sum(e["bytes"] for _, e in events(table, "write"))
        expect(written_bytes == len(own_output(program, lib)),
               f"{program}: the write events carry {written_bytes} bytes, the program writes "
               f"{len(own_output(program, lib))}")
        for step, event in events(table, "output"):
            written = event["written"]
            expect(written == "exit" and any(s["after_main"] for s, _ in events(table, "write"))
                   or any(s["step"] == written and event["line"] in e["lines"] for s, e in events(table, "write")),
                   f"{program} line {event['line']}: no write in step {written} carries it")
            expect(written == "exit" or isinstance(written, int) and written >= step["step"],
                   f"{program} line {event['line']}: written in step {written}, before it was produced")


def x_value(text):
    match = re.fullmatch(r"Destructor invoked for X object with p = (-?\d+)", text)
    return match and match.group(1)


def check_lifetime(lib):
    for program in ("lifetime_copy", "lifetime_modify"):
        table = steps(program, lib)
        outputs = [(s, e) for s, e in events(table, "output")]
        destroys = {e["output"]: (s, e) for s, e in events(table, "destroy") if "output" in e}
        if not expect(len(outputs) >= 6, f"{program}: {len(outputs)} lines"):
            continue
        for step, line in outputs:
            value = x_value(line["text"])
            found = destroys.get(line["line"])
            expect(value and found and found[0] is step and found[1]["type"] == "X"
                   and found[1].get("value") == f"p = {value}",
                   f"{program} line {line['line']}: not one destroy of an X with p = {value}: {found}")
        expect(len(destroys) == len(outputs), f"{program}: {len(destroys)} destroys printed, {len(outputs)} lines")
        last = [destroys.get(line["line"], (None, {}))[1].get("object", {}) for _, line in outputs[-6:]]
        expect([o.get("kind") for o in last[:3]] == ["local"] * 3
               and [o.get("name") for o in last[:3]] == ["third", "second", "first"],
               f"{program}: the locals should die third, second, first: {last[:3]}")
        elements = last[3:]
        expect(all(o.get("kind") == "element" and o.get("container") == "v" and o.get("storage") == "current"
                   for o in elements) and sorted(o.get("index") for o in elements) == [0, 1, 2],
               f"{program}: v's three elements should die last, from its current storage: {elements}")
        for step, line in outputs[:-6]:
            obj = destroys.get(line["line"], (None, {}))[1].get("object", {})
            freed = [e["block"] for e in step["events"] if e["event"] == "free" and e["owner"] == "v"]
            expect(obj.get("kind") == "element" and obj.get("container") == "v" and obj.get("storage") == "old"
                   and obj.get("block") in freed,
                   f"{program} line {line['line']}: not an element of v's old storage freed in its step: {obj}")


def check_capacity(lib):
    path = "vector_demos/vector_capacity.cpp"
    table = steps("vector_capacity", lib)
    printed = 0
    for step in table:
        source = (step["statement"] or {}).get("source", "")
        match = re.match(r"std::cout << (\w+)\.capacity\(\) << std::endl;$", source)
        if match:
            value = next((e["text"] for e in step["events"] if e["event"] == "output"), None)
            state = next((s for s in step["state"] if s["name"] == match.group(1)), None)
            expect(state and value == str(state["capacity"]),
                   f"step {step['step']} ({source}): printed {value}, state says {state}")
            printed += 1
    expect(printed == len([l for l in source_lines(path) if ".capacity()" in l and "std::cout" in l]),
           f"found {printed} capacity lines")
    before = {}
    for step in table:
        for state in step["state"]:
            name = state["name"]
            allocated = [e for e in step["events"] if e["event"] == "allocate" and e["owner"] == name]
            if name in before:
                changed = state["block"] != before[name]
                expect(changed == bool(allocated),
                       f"step {step['step']}: {name}'s block {'changed' if changed else 'stayed'} "
                       f"({before[name]} to {state['block']}) with {len(allocated)} allocations for it")
            before[name] = state["block"]


def check_by_value(lib):
    for program in ("deque_demo", "vector_capacity", "vector_edit", "vector_objects"):
        table = steps(program, lib)
        locals_ = {s["name"] for step in table for s in step["state"]}
        calls = [s for s in table if s["statement"]
                 and re.match(r"(std::cout << )?(print\w*|sum_vector)\(\w+\)", s["statement"]["source"])]
        expect(calls, f"{program}: no calls of its by-value routine found")
        for step in calls:
            # The C library's buffer for standard output comes with the first output, whatever prints it.
            allocated = {e["block"]: e for e in step["events"] if e["event"] == "allocate"
                         and e["allocator"] == "operator new"}
            freed = {e["block"] for e in step["events"] if e["event"] == "free"}
            expect(all(e["owner"] not in locals_ and "copy" in e["owner"] for e in allocated.values())
                   and set(allocated) == freed,
                   f"{program} step {step['step']} ({step['statement']['source']}): allocated "
                   f"{[(b, e['owner']) for b, e in allocated.items()]}, freed {sorted(freed)}")


def check_blocks(lib):
    for program in programs():
        table = steps(program, lib)
        allocated = [e["block"] for _, e in events(table, "allocate")]
        freed = [e["block"] for _, e in events(table, "free")]
        expect(allocated == list(range(1, len(allocated) + 1)), f"{program}: blocks not numbered 1, 2, ...")
        # The C library keeps standard output's buffer to the end of the process: the one block not freed.
        kept = [e["block"] for _, e in events(table, "allocate") if e["owner"] == "standard output's buffer"]
        expect(len(kept) == 1 and all(e["allocator"] == "malloc" for _, e in events(table, "allocate")
                                      if e["block"] in kept),
               f"{program}: standard output's buffer should be one block from malloc: {kept}")
        expect(sorted(freed + kept) == allocated, f"{program}: allocated {allocated}, freed {sorted(freed)}")
        first_output = next((s["step"] for s, _ in events(table, "output")), None)
        partial = next((s["step"] for s, _ in events(table, "partial")), None)
        expect(kept and any(s["step"] == min(x for x in (first_output, partial) if x)
                            for s, e in events(table, "allocate") if e["block"] == kept[0]),
               f"{program}: standard output's buffer is not allocated in the step of the first output")
        # Every block of the C library's streams and of the strings is named for what it serves.
        unnamed = [e for _, e in events(table, "allocate") if e["owner"] == "the library's own"]
        expect(not unnamed, f"{program}: blocks called the library's own: {unnamed[:3]}")
    table = steps("word_count", lib)
    opened = next(s for s in table if s["statement"] and "std::ifstream in" in s["statement"]["source"])
    closed = next(s for s in table if s["statement"] and "in.close()" in s["statement"]["source"])
    owners = {(e["owner"], e["allocator"]) for e in opened["events"] if e["event"] == "allocate"}
    expect(("in's file buffer", "operator new") in owners and ("the FILE of in", "malloc") in owners,
           f"word_count: the ifstream's blocks are {owners}")
    freed = {e["owner"] for e in closed["events"] if e["event"] == "free"}
    expect({"in's file buffer", "the FILE of in"} <= freed, f"word_count: in.close() frees {freed}")


def check_objects(lib):
    """Every object of a class type is born once and dies once: per type, as many constructions as
    destructions, and never a destruction before a birth that matches it."""
    for program in programs():
        table = steps(program, lib)
        alive = {}
        for step, event in events(table):
            if event["event"] not in ("construct", "destroy"):
                continue
            count = alive.get(event["type"], 0) + (1 if event["event"] == "construct" else -1)
            expect(count >= 0, f"{program} step {step['step']}: a {event['type']} destroyed that was never born: "
                               f"{event['object']}")
            alive[event["type"]] = max(count, 0)
        expect(not any(alive.values()), f"{program}: objects born and never dead: {alive}")


def check_moves(lib):
    """The moves an erase, a heap and a sort make are events, each with its target and source."""
    table = steps("deque_demo", lib)
    erase = next(s for s in table if s["statement"] and s["statement"]["source"] == "d.erase(d.begin() + 2);")
    assigns = [e for e in erase["events"] if e["event"] == "assign"]
    expect(any(e["how"] == "move" and e["before"] == '"fox"' and e.get("from", {}).get("kind") == "element"
               for e in assigns), f"deque_demo: the erase does not overwrite \"fox\" by a move: {assigns}")
    expect(len(assigns) == 2 and all(e["how"] == "move" for e in assigns),
           f"deque_demo: erasing [2] of five shifts two elements by move assignment: {assigns}")
    destroyed = [e for e in erase["events"] if e["event"] == "destroy"]
    expect(len(destroyed) == 1 and destroyed[0].get("moved_from") and destroyed[0]["value"] == '""',
           f"deque_demo: the erase should destroy one moved-from leftover: {destroyed}")
    sort = next(s for s in table if s["statement"] and s["statement"]["source"].startswith("std::sort("))
    expect(any(e["event"] in ("assign", "swap") for e in sort["events"]),
           "deque_demo: std::sort moves no element that the trace shows")

    for program in programs():
        check_assignments(program, steps(program, lib) if program != "deque_demo" else table)

    table = steps("task_queue", lib)
    pushes = [s for s in table if s["statement"] and s["statement"]["source"].startswith("tasks.push(")]
    pops = [s for s in table if s["statement"] and s["statement"]["source"] == "tasks.pop();"]
    moved = [e for e in pushes[1]["events"] if e["event"] == "assign" and e["how"] == "move"]
    expect(moved, "task_queue: the second push, which puts 10 above 2, shows no move assignment")
    first = pops[0]
    top = next(e["text"] for s in table if s["step"] == first["step"] - 1 for e in s["events"]
               if e["event"] == "output")
    heap_work = [e for e in first["events"] if e["event"] in ("assign", "swap")
                 or e["event"] == "construct" and e["object"]["kind"] == "library"]
    expect(heap_work, f"task_queue: the first pop shows no move of the heap's elements: {first['events']}")
    destroyed = [e for e in first["events"] if e["event"] == "destroy" and e["object"]["kind"] == "element"]
    expect(len(destroyed) == 1 and destroyed[0]["object"]["index"] == 2
           and destroyed[0]["value"].startswith(f'{{"{top}"'),
           f"task_queue: the first pop should destroy the old top, {top}, at the back [2]: {destroyed}")
    before = next(x for x in first["state"] if x["name"] == "tasks") if first["state"] else None
    expect(before and before["size"] == 2, f"task_queue: after the first pop the heap holds two: {before}")

def check_assignments(program, table):
    """Replays each step's assignments, swaps and changes on the elements the state before it held:
    each one's target must hold its "before" value, and its source the value it gives, until an
    element is built or destroyed there and the indexes may move."""
    previous = {}
    for step in table:
        held = {name: list(elements) for name, elements in previous.items()}
        for event in step["events"]:
            source = event.get("from", {})
            moved = event.get("how") in ("rvalue", "move") and not event.get("copies")
            if source.get("kind") == "element" and source.get("container") in held and moved \
                    and event["event"] == "construct" and source.get("storage") == "current":
                held[source["container"]][source["index"]] = None  # what a move leaves is unspecified
            objects = event.get("objects", [event.get("object")])
            mine = [o for o in objects if o and o.get("kind") == "element" and not o.get("copy_for")
                    and o.get("storage") == "current" and o["container"] in held]
            if event["event"] in ("construct", "destroy"):
                for obj in mine:
                    held.pop(obj["container"], None)
                continue
            if not mine or event["event"] not in ("assign", "change", "swap"):
                continue
            elements = held[mine[0]["container"]]
            if event["event"] == "swap" and len(mine) == 2:
                i, j = mine[0]["index"], mine[1]["index"]
                expect(sorted([elements[i], elements[j]]) == sorted(event["values"]),
                       f"{program} step {step['step']}: the swap of [{i}] and [{j}] gives {event['values']}, "
                       f"they held {elements[i]} and {elements[j]}")
                elements[i], elements[j] = event["values"]
                continue
            index = mine[0]["index"]
            expect(index < len(elements) and elements[index] in (None, event["before"]),
                   f"{program} step {step['step']}: {event['event']} of [{index}] from {event['before']}, "
                   f"which it did not hold: {elements}")
            if source.get("kind") == "element" and source.get("container") == mine[0]["container"] \
                    and source.get("storage") == "current" and not source.get("copy_for"):
                expect(elements[source["index"]] in (None, event["value"]),
                       f"{program} step {step['step']}: [{index}] takes {event['value']} from "
                       f"[{source['index']}], which held {elements[source['index']]}")
            if index < len(elements):
                elements[index] = event["value"]
            if source.get("kind") == "element" and moved and source.get("container") == mine[0]["container"]:
                elements[source["index"]] = None
        previous = {entry["name"]: entry["elements"] for entry in step["state"] if "elements" in entry}


def text_of(value):
    """An element's value as the program prints it: a string without its quotes and escapes, an
    object of one int by that int, a pair by its first part."""
    if value.startswith("{"):
        value = value[1:].split(", ")[0]
    if value.startswith('"') and value.endswith('"'):
        return json.loads(value.replace("\\x", "\\u00"))
    return value.split(" = ")[-1]


# What a statement prints of a container, by its source: a function of the container's state (the
# state after the step, with elements as the program prints them) giving the line's text.
PRINTED = [
    (r"std::cout << (\w+)\.size\(\) << std::endl;", lambda s: [str(s["size"])]),
    (r"std::cout << (\w+)\.capacity\(\) << std::endl;", lambda s: [str(s["capacity"])]),
    (r"std::cout << (\w+)\.empty\(\) << std::endl;", lambda s: ["1" if s["size"] == 0 else "0"]),
    (r"std::cout << sum_vector\((\w+)\) << std::endl;", lambda s: [str(sum(int(v) for v in s["text"]))]),
    (r"std::cout << (\w+)\.front\(\) << std::endl;", lambda s: [s["text"][0]]),
    (r"std::cout << (\w+)\.back\(\) << std::endl;", lambda s: [s["text"][-1]]),
    (r"std::cout << (\w+)\[(\d+)\] << std::endl;", lambda s, i: [s["text"][int(i)]]),
    (r"std::cout << (\w+)\[\1\.size\(\) - 1\] << std::endl;", lambda s: [s["text"][-1]]),
    (r"std::cout << (\w+)\.top\(\)\.first << std::endl;", lambda s: [s["text"][0]]),
    (r"print_deque\((\w+)\);", lambda s: [f"The number of items in the deque: {s['size']}",
                                           "".join(t + " " for t in s["text"]), ""]),
    (r"print_items\((\w+)\);", lambda s: ["", f"vector size is: {s['size']}",
                                           "".join(t + "  " for t in s["text"]), ""]),
    (r"print\((\w+)\);", lambda s: ["".join(t + s["separator"] for t in s["text"])]),
]


def separator(program):
    """What the program's print routine writes after each element: the spaces it inserts."""
    source = (ROOT / programs()[program] / f"{program}.cpp").read_text(encoding="utf-8")
    return re.search(r'<< "( +)";', source).group(1)


def check_content(lib):
    """What the states hold agrees with what the program prints of them: every printed size,
    capacity, sum, element and listing of a container is computed again from the state of its
    step; and word_count's last state is its output, word for word and count for count."""
    for program in programs():
        table = steps(program, lib)
        checked = 0
        for step in table:
            source = (step["statement"] or {}).get("source", "")
            printed = [e["text"] for e in step["events"] if e["event"] == "output"]
            for pattern, expected in PRINTED:
                match = re.fullmatch(pattern, source)
                if not match:
                    continue
                state = next((s for s in step["state"] if s["name"] == match.group(1)), None)
                if not expect(state is not None, f"{program} step {step['step']}: no state of {match.group(1)}"):
                    break
                state = dict(state, text=[text_of(v) for v in state["elements"]],
                             separator=separator(program) if source.startswith("print(") else None)
                want = expected(state, *match.groups()[1:])
                expect(printed == want, f"{program} step {step['step']} ({source}): printed {printed}, "
                                        f"its state gives {want}")
                checked += 1
                break
        expect(program not in ("deque_demo", "vector_edit", "vector_capacity", "vector_objects", "task_queue")
               or checked >= 3, f"{program}: only {checked} printed lines checked against the states")
    table = steps("word_count", lib)
    last = [s for s in table if not s["after_main"] and any(x["name"] == "table" for x in s["state"])][-1]
    entries = next(s for s in last["state"] if s["name"] == "table")["elements"]
    pairs = [re.fullmatch(r'\{(".*"), (-?\d+)\}', v).groups() for v in entries]
    lines = [e["text"] for _, e in events(table, "output")]
    expect(lines == [f"{text_of(word)}\t{count}" for word, count in pairs],
           f"word_count: the map's last state {entries[:3]}... is not the output {lines[:3]}...")


def check_sources(lib):
    """Where an object came from is what became of it: a copy leaves its source as it was, an
    object is marked moved from exactly when the last thing its step did to it was to move from
    it, and a vector's storage moved from the block freed in that step to the block allocated in
    it, in the listing as in --json."""
    for program in programs():
        table = steps(program, lib)
        for step in table:
            made = {}  # an object's identity: its value when built, and whether it was copied from
            moved = set()  # the identities the step moved from, since they were last given a value
            for event in step["events"]:
                source = event.get("from")
                key = json.dumps(source, sort_keys=True) if source else None
                targets = [json.dumps(t, sort_keys=True) for t in event.get("objects", [event.get("object")]) if t]
                if event["event"] in ("construct", "assign", "swap"):
                    moved.difference_update(targets)
                if event["event"] in ("construct", "assign") and source:
                    if event["how"] in ("rvalue", "move") and not event.get("copies"):
                        moved.add(key)
                    elif key in made:
                        made[key] = (made[key][0], "copied")
                if event["event"] == "construct" and event["object"]["kind"] in ("temporary", "element"):
                    made[targets[0]] = (event["value"], None)
                if event["event"] == "destroy":
                    expect(bool(event.get("moved_from")) == (targets[0] in moved),
                           f"{program} step {step['step']}: {event['object']} is "
                           + ("marked moved from, but nothing in its step moved from it" if event.get("moved_from")
                              else "not marked moved from, though the step moved from it"))
                    if not event.get("moved_from") and made.get(targets[0], (None, None))[1] == "copied":
                        expect(event["value"] == made[targets[0]][0],
                               f"{program} step {step['step']}: {event['object']} was only copied from, yet "
                               f"it went from {made[targets[0]][0]} to {event['value']}")
            for entry in step["state"]:
                if "moved_from" in entry and entry["name"] in step["changed"]:
                    freed = {e["block"] for e in step["events"] if e["event"] == "free"}
                    allocated = {e["block"] for e in step["events"] if e["event"] == "allocate"}
                    expect(entry["moved_from"] in freed and entry["block"] in allocated,
                           f"{program} step {step['step']}: {entry['name']} moved from block {entry['moved_from']} "
                           f"to {entry['block']}, but the step freed {sorted(freed)}, allocated {sorted(allocated)}")
        listing = tool(program, "--lib", lib).stdout.decode("utf-8", errors="replace")
        for number, text in re.findall(r"^step (\d+) .*?\n((?:    .*\n)*)", listing, re.M):
            for old, new in re.findall(r"storage moved from block (\d+) to block (\d+)", text):
                expect(re.search(rf"^    free block {old}:", text, re.M) and re.search(rf"^    allocate block {new}:",
                                                                                      text, re.M),
                       f"{program} listing step {number}: storage moved from block {old} to block {new}, "
                       f"but the step does not free {old} and allocate {new}")


def check_queue(lib):
    path = "adaptor_demos/queue_demo.cpp"
    loop = next(i + 1 for i, line in enumerate(source_lines(path)) if line.strip().startswith("std::cout <<"))
    table = steps("queue_demo", lib)
    lines = [(s, e) for s, e in events(table, "output")]
    expect(len(lines) == 1 and lines[0][0]["statement"]["line"] == loop and lines[0][1]["written"] == "exit"
           and not lines[0][1]["newline"], f"queue_demo: not produced on line {loop} and written at exit: {lines}")
    # Each word and its space wait in the buffer in their own step; the one write comes after main.
    words = [s for s in table if s["statement"] and s["statement"]["line"] == loop]
    pieces = [[e["text"] for e in s["events"] if e["event"] == "partial"] for s in words]
    expect(pieces == [["roses "], ["are "], []], f"queue_demo: the partial lines are {pieces}")
    writes = [(s, e) for s, e in events(table, "write")]
    expect(len(writes) == 1 and writes[0][0]["after_main"] and writes[0][1]["bytes"] == len(own_output("queue_demo", lib))
           and writes[0][1]["lines"] == [1], f"queue_demo: the one write should be after main: {writes}")
    # task_queue names its element type Task (using Task = std::pair<...>): so do its events and states.
    table = steps("task_queue", lib)
    typed = {e["type"] for _, e in events(table) if e["event"] in ("construct", "destroy", "assign")}
    held = {e.get("holds_what") for _, e in events(table, "allocate") if e["owned"].get("of") == "tasks"}
    states = {st["type"] for s in table for st in s["state"] if st["name"] == "tasks"}
    expect(typed == {"Task"} and held == {"Task"} and all("Task" in t and "pair" not in t for t in states),
           f"task_queue: its events name {sorted(typed)}, its blocks hold {sorted(map(str, held))}, its states "
           f"are typed {sorted(states)}")


# The adaptors of the ten: the container each keeps its elements in, and what its pop takes out.
ADAPTORS = {"queue_demo": ("words", "deque", "front"), "task_queue": ("tasks", "vector", "top")}


def check_names(lib):
    for program, (name, over, taken) in ADAPTORS.items():
        listing = tool(program, "--lib", lib).stdout.decode("utf-8", errors="replace")
        indexed = re.findall(rf".*\b{name}\[.*", listing)
        expect(not indexed, f"{program}: {name} has no [], yet the listing says {indexed[:1]}")
        size = 0
        for step in steps(program, lib):
            before = size
            size = next((entry["size"] for entry in step["state"] if entry["name"] == name), size)
            mine = []
            for event in step["events"]:
                for obj in event.get("objects") or [event.get("object"), event.get("from")]:
                    if obj and obj.get("kind") == "element" and obj["container"] == name:
                        expect(obj.get("adaptor") and obj.get("over") == over and "ends" in obj,
                               f"{program} step {step['step']}: {obj} is not named as an element of {name}'s {over}")
                        mine.append((event, obj))
            source = step["statement"]["source"] if step["statement"] else ""
            if re.search(rf"\b{name}\.pop\(", source):
                gone = [obj for event, obj in mine if event["event"] == "destroy" and event["object"] is obj]
                # queue::pop is c.pop_front(); priority_queue::pop is pop_heap, then c.pop_back().
                index = 0 if taken == "front" else before - 1
                want = [taken] if taken == "front" or index == 0 else []
                if taken == "front" and before == 1:
                    want = ["front", "back"]
                expect(len(gone) == 1 and gone[0]["index"] == index and gone[0].get("ends") == want,
                       f"{program} step {step['step']}: {source} destroys {gone}, not [{index}] of the {over} "
                       f"with ends {want}")
            if re.search(rf"\b{name}\.push\(", source):
                # push is c.push_back(): the new element is the last, a queue's back.
                built = [obj for event, obj in mine if event["event"] == "construct" and event["object"] is obj
                         and obj["index"] == before and obj["storage"] == "current"]
                want = ({"front", "back"} if before == 0 else {"back"}) if taken == "front" else \
                    ({"top"} if before == 0 else set())
                expect(len(built) == 1 and set(built[0].get("ends", ["none"])) == want,
                       f"{program} step {step['step']}: {source} builds {built}, not [{before}] with ends {want}")
    # word_count declares std::map<std::string, std::int64_t> table: its types say std::int64_t, as
    # the source does, where the debugger says long.
    declared = next(line.strip() for line in source_lines("word_count/word_count.cpp") if line.strip().endswith(" table;"))
    written = declared[:-len(" table;")]
    table = steps("word_count", lib)
    types = {entry["type"] for step in table for entry in step["state"] if entry["name"] == "table"}
    pairs = {e["type"] for _, e in events(table) if e["event"] in ("construct", "change", "destroy")
             and e.get("object", {}).get("container") == "table"}
    expect(types == {written} and pairs == {"std::pair<std::string const, std::int64_t>"},
           f"word_count: table is typed {types} and its elements {pairs}, where the source writes {written}")
    for program in programs():
        for step in steps(program, lib):
            source = step["statement"]["source"] if step["statement"] else ""
            for event in step["events"]:
                for obj in event.get("objects") or [event.get("object"), event.get("from")]:
                    if not obj or obj.get("kind") != "library":
                        continue
                    called = obj["inside"].split("(")[0] if "inside" in obj else obj["algorithm"]
                    expect(re.search(rf"\b{re.escape(called)}\s*\(", source),
                           f"{program} step {step['step']}: a temporary named by {called}, which {source!r} does "
                           f"not call")


def check_compare(lib):
    done = tool("lifetime_copy", "--compare")
    text = done.stdout.decode("utf-8", errors="replace")
    if not expect(done.returncode == 0, f"--compare failed: {done.stderr.decode(errors='replace')}"):
        return
    one = steps("lifetime_copy", lib)
    headings = re.findall(r"^step (\d+)  ", text, re.M)
    expect(headings == [str(s["step"]) for s in one], f"--compare steps {headings} are not {lib}'s")
    name = "libstdc++" if lib == "libstdc++" else "libc++"
    marked = [line for line in text.splitlines() if re.match(rf"  {re.escape(name)} +\|", line)]
    # Where the libraries destroy old elements in another order, each one's lines stand marked.
    expect(marked and any("old storage" in line for line in marked),
           f"--compare marks no line of {name}'s as differing")
    # A program whose builds part (clang++ stops at no closing brace of main where nothing dies):
    # the steps up to there aligned, then each library's own, marked with its name.
    parting = "tests/corpus/exceptions/own_throw.cpp"
    done = tool(parting, "--compare")
    text = done.stdout.decode("utf-8", errors="replace")
    if not expect(done.returncode == 0, f"--compare of {parting}: {done.stderr.decode(errors='replace')}"):
        return
    mine, theirs = (steps(parting, one) for one in ("libstdc++", "libc++"))
    at = next((a["step"] for a, b in zip(mine, theirs) if a["statement"] != b["statement"]),
              min(len(mine), len(theirs)) + 1)
    expect(len(mine) != len(theirs) or at <= len(mine), f"{parting}: the builds no longer part")
    aligned = re.findall(r"^step (\d+)  ", text, re.M)
    expect(aligned == [str(k) for k in range(1, at)], f"{parting}: --compare aligns steps {aligned}, not 1 to {at - 1}")
    expect(f"from step {at} on, the two builds stop at different statements" in text,
           f"{parting}: --compare does not say where the builds part")
    own = steps(parting, lib)
    apart = re.findall(rf"^{re.escape(name)} +\| step (\d+)  (.*)$", text, re.M)
    expect(apart == [(str(s["step"]), (f"{s['statement']['file']}:{s['statement']['line']}  "
                                       f"{s['statement']['source']}") if s["statement"] else
                      "after main returned: the library's exit") for s in own[at - 1:]],
           f"{parting}: --compare lists {name}'s steps from {at} on as {apart}")


def check_errors(lib):
    def refused(done, status, pattern, what):
        expect(done.returncode == status and done.stdout == b"" and re.search(pattern, done.stderr.decode()),
               f"{what}: status {done.returncode}, stdout {done.stdout[:80]!r}, stderr {done.stderr[:300]!r}")

    refused(tool("no_such_program", "--lib", lib), 2, r"(?s)usage: tools/trace.*invalid choice", "unknown program")
    refused(tool("vector_edit", "--lib", lib, "--bogus"), 2, r"usage: tools/trace", "unknown option")
    refused(tool("vector_edit", "--infile", "x"), 2, r"--infile is for word_count only", "--infile misplaced")
    refused(tool("vector_edit", "--lib", lib, env=without_gdb()), 1, r"^trace: [^\n]*Debian package gdb\n$",
            "gdb missing")
    refused(tool("vector_edit", "--lib", lib, env=dict(os.environ, GDB="/nonexistent/gdb")), 1,
            r"^trace: GDB names /nonexistent/gdb, which is not a program[^\n]*\n$", "GDB naming nothing")
    with tempfile.TemporaryDirectory() as directory:
        big = Path(directory) / "many_words"
        big.write_text(" ".join(f"w{i}" for i in range(2001)) + "\n", encoding="ascii")
        refused(tool("word_count", "--lib", lib, "--infile", str(big)), 1, r"^trace: [^\n]*writes 2001 lines[^\n]*\n$",
                "inFile too large")
    with open("/dev/full", "wb") as full:
        done = subprocess.run([str(TOOL), "vector_edit", "--lib", lib], cwd=ROOT, stdin=subprocess.DEVNULL,
                              stdout=full, stderr=subprocess.PIPE, timeout=600, check=False)
    expect(done.returncode == 1 and re.fullmatch(rb"trace: could not write the output[^\n]*\n", done.stderr),
           f"a full disk: status {done.returncode}, stderr {done.stderr[:300]!r}")


def check_nodebug(lib):
    gdb = shutil.which(os.environ.get("GDB") or "gdb")
    if not expect(gdb, "gdb is not on the PATH"):
        return
    with tempfile.TemporaryDirectory() as directory:
        wrapper = Path(directory) / "gdb"
        wrapper.write_text(f'#!/bin/sh\nexec "{gdb}" -iex "set debug-file-directory {directory}/none" "$@"\n',
                           encoding="utf-8")
        wrapper.chmod(0o755)
        os.environ["GDB"] = str(wrapper)  # the tool runs gdb through it; its recordings are its own
        check_blocks(lib)
        check_content(lib)
        for program in programs():
            with_it = tool(program, "--lib", lib, env=dict(os.environ, GDB=gdb))
            without = tool(program, "--lib", lib)
            expect(with_it.returncode == 0 and with_it.stdout == without.stdout,
                   f"{program}: the listing differs without the C library's debug information")


def check_store(lib):
    with tempfile.TemporaryDirectory() as directory:
        store = Path(directory) / "store"
        kept = dict(os.environ, TRACE_STORE=str(store))
        fresh = tool("vector_edit", "--lib", lib, "--json", env=dict(os.environ, TRACE_STORE="off"))
        expect(fresh.returncode == 0 and not store.exists(), f"TRACE_STORE=off: status {fresh.returncode}, "
                                                             f"store made: {store.exists()}")
        runs = [tool("vector_edit", "--lib", lib, "--json", env=kept) for _ in range(2)]
        files = sorted(store.glob("*.json"))
        expect(len(files) == 1 and not list(store.glob("*.json.*")),
               f"one recording kept, nothing half written: {[f.name for f in store.iterdir()]}")
        expect(all(done.returncode == 0 and done.stdout == fresh.stdout for done in runs),
               "vector_edit: the trace made into the store or read from it differs from one made anew")
        if not files:
            return
        # A damaged recording is not read: the trace is made anew, and kept again.
        files[0].write_text('{"events": [', encoding="utf-8")
        done = tool("vector_edit", "--lib", lib, "--json", env=kept)
        expect(done.returncode == 0 and done.stdout == fresh.stdout and json.loads(files[0].read_text()),
               f"a damaged recording: status {done.returncode}, {done.stderr[:300]!r}")
        # What the store gives is held to the line limit as what a traced run gives: a recording
        # edited to write 3000 lines is refused for them, which shows that it was read.
        recording = json.loads(files[0].read_text(encoding="utf-8"))
        recording["events"].append({**next(e for e in recording["events"] if e["kind"] == "write"),
                                    "data": "\n" * 3000})
        files[0].write_text(json.dumps(recording), encoding="utf-8")
        done = tool("vector_edit", "--lib", lib, "--json", env=kept)
        expect(done.returncode == 1 and re.search(rb"writes \d+ lines, more than the 2000", done.stderr),
               f"a kept recording of too many lines: status {done.returncode}, {done.stderr[:300]!r}")
        # Each inFile its own recording.
        outputs = []
        for words in ("b a b\n", "c c d\n"):
            infile = Path(directory) / "words"
            infile.write_text(words, encoding="ascii")
            outputs.append(tool("word_count", "--lib", lib, "--infile", str(infile), env=kept))
        expect(len(list(store.glob("*.json"))) == 3 and all(done.returncode == 0 for done in outputs),
               f"word_count's two inFiles: {len(list(store.glob('*.json')))} recordings kept in all")
        expect(b"a\t1" in outputs[0].stdout and b"c\t2" in outputs[1].stdout,
               "word_count's two inFiles: a trace that is not its inFile's")


def _version_cases():
    """Edit sequences, each applied step by step to an empty container: (name, [edits of each step])."""
    def item(address):
        return {"address": address, "value": str(address)}

    def insert(at, *addresses, remove=0):
        return {"at": at, "remove": remove, "insert": [item(a) for a in addresses]}

    def put(at, address):
        return {"at": at, "set": item(address)}

    shuffled = [(i * 7919) % 101 for i in range(101)]  # a map's nodes, put in out of order
    map_steps, keys = [], []
    for key in shuffled:
        at = sum(k < key for k in keys)
        keys.insert(at, key)
        map_steps.append([insert(at, 1000 + key), put(max(at - 1, 0), 1000 + keys[max(at - 1, 0)])])
    return [
        ("a map gains a node at each step", map_steps),
        ("a vector grows, moves to a larger block, then is erased from the front",
         [[insert(0, 10)], [insert(1, 11)], [insert(0, *range(20, 90), remove=2)], [insert(0, remove=1)],
          [insert(3, remove=2)], [put(0, 21), put(1, 99)], [insert(0, remove=65)]]),
        ("an element set in place to another address, then back",
         [[insert(0, 1, 2, 3)], [put(1, 7)], [put(1, 2)], [put(0, 3), insert(1, 3)]]),
        ("an address held twice, after a set and after an insertion",
         [[insert(0, 1, 2, 3)], [put(2, 1)], [insert(0, 2)], [insert(0, remove=1)], [insert(0, 5, 5)]]),
        ("bits without addresses beside elements with them",
         [[insert(0, None, None)], [insert(1, 4)], [put(0, None)], [put(2, 8)], [insert(0, remove=3)]]),
        ("more steps than an index is found through", [[insert(i, 500 + i)] for i in range(40)]),
    ]


def check_versions(_lib):
    sys.path.insert(0, str(ROOT / "tools"))
    from tracelib.model import Version  # pylint: disable=import-outside-toplevel
    for name, steps in _version_cases():
        # Asked in the order of the steps, then, of versions made anew, backwards: a version's
        # index may be asked before those of the versions it is found through.
        for backwards in (False, True):
            versions, last = [], None
            for edits in steps:
                last = Version.apply(last, {"name": "c", "edits": edits})
                versions.append(last)
            everywhere = {i["address"] for v in versions for i in v.items} | {None, -1}
            for n in reversed(range(len(versions))) if backwards else range(len(versions)):
                version, full = versions[n], {}
                for i, element in enumerate(version.items):
                    if element["address"] is not None:
                        full[element["address"]] = i
                index = version.index()
                found = {a: index.get(a) for a in everywhere}
                expect(found == {a: full.get(a) for a in everywhere}
                       and all((a in index) == (a in full) for a in everywhere) and bool(index) == bool(full)
                       and all(index[a] == i for a, i in full.items()),
                       f"{name}: version {n} finds {sorted(found.items(), key=str)}, its elements {full}")


CHECKS = {"bytes": check_bytes, "lifetime": check_lifetime, "capacity": check_capacity, "by_value": check_by_value,
          "blocks": check_blocks, "objects": check_objects, "moves": check_moves, "content": check_content,
          "sources": check_sources, "queue": check_queue, "names": check_names, "compare": check_compare, "errors": check_errors,
          "store": check_store, "nodebug": check_nodebug, "versions": check_versions}


def main(argv):
    return run(CHECKS, __doc__, argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
