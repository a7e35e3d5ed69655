"""Checks the memory pictures of tools/trace --svg (tools/tracelib/diagram.py) by the properties a
picture must have, with every expected value taken from the same program's trace --json on the
same library: never one library's numbers.

usage: diagram_check.py CHECK LIB
  growth     lifetime_copy and lifetime_modify: in each step where v moves to a larger block, the
             old block is drawn freed, the new one with as many slots as the trace says it has room
             for, as many of them filled as v has elements, an arrow from v to it, and an arrow for
             each element copied from the old block to the new
  by_value   deque_demo's print_deque steps, and every other program's call of a by-value routine,
             draw the copy's frame besides main's, with its own blocks (those the trace allocated
             for the copy, freed in the step), the frame under them in their column, and an arrow
             from its parameter; no other step draws such a frame
  sizes      queue_demo, task_queue and deque_demo, every step: each block drawn carries the bytes
             of its allocate event, each block live or freed in the step is drawn once, and none
             other; a block of slots has as many slots (drawn or counted in a "… more" box) as the
             trace says it has room for; a slot shows one number, its index, and a deque's slot's
             tooltip gives its place in the block
  tree       word_count's last step before the closing brace: one node per distinct word (one per
             output line), each with the word as key and its count, in key order left to right,
             each child below its parent, the root black and no red node with a red child
  heap       task_queue after its pushes: the heap under the queue's block has a node per element
             and a line from each [i] to its parent [(i-1)/2], each node on a slot of its own (as
             wide and where it is); the block's slots name the top of
             tasks and the others by their place in its vector, as the queue has no []
  every_step every step of every program, drawn through the module the page uses: the SVG parses,
             its <title> comes first and says which step, its size and viewBox are set, it has no
             script, every arrow's data-to names a block or temporary drawn, a box for each
             temporary a library function made, every local of main drawn, no slot
             narrower than a readable width, and the step's changes marked on the slots the events
             name; a slot drawn ended has its destroy event or says it ended unseen, and no box
             counts more elements destroyed than the trace saw
  nested     tests/corpus/nested/struct_members.cpp, every step: a live block held by an element of
             students (a Student's std::vector of marks) is drawn with as many filled slots, with
             those values, as the one list in that element's value, as --json gives it, and the
             rest of its room empty
  narrow     every step of every program: where the picture spreads what the step changed wider than
             a phone's box shows (diagram.NARROW, and a margin for the curves' bends), a narrow
             picture for it too; every narrow picture draws what its wide one draws (the blocks
             with their bytes, their slots and each slot's mark, main's locals and their marks,
             the temporaries, every arrow from and to the same places) with those changes within
             NARROW, and narrower than the wide one or EDGE_ROOM inside NARROW
  bits       a std::vector<bool> of the corpus: each bit a step writes is marked as a bit, and the
             key to its picture says a bit is no object, not that an object changed with no call
  errors     --svg with a step out of range, with --json or with --compare exits 2 with a message
  all        every check above
Exit status 0 when the property holds, 1 with a report when it does not.
"""
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

from tool_checks import expect, full_elements, run

ROOT = Path(__file__).resolve().parent.parent
TOOL = ROOT / "tools" / "trace"
SVG = "{http://www.w3.org/2000/svg}"
READABLE = 40  # no slot narrower than this, in CSS pixels
BY_VALUE = {"deque_demo": "print_deque", "vector_capacity": "sum_vector", "vector_edit": "print",
            "vector_objects": "print_items", "vector_from_array": "print"}
PROGRAMS = ("deque_demo", "queue_demo", "task_queue", "lifetime_copy", "lifetime_modify", "vector_edit",
            "vector_capacity", "vector_objects", "vector_from_array", "word_count")

sys.path.insert(0, str(ROOT / "tools"))


def tool(*args):
    return subprocess.run([str(TOOL), *args], cwd=ROOT, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=600, check=False)


_steps = {}


def steps(program, lib):
    if (program, lib) not in _steps:
        done = tool(program, "--lib", lib, "--json")
        expect(done.returncode == 0, f"{program} --json failed: {done.stderr.decode(errors='replace')}")
        _steps[program, lib] = [json.loads(line) for line in done.stdout.decode("ascii").splitlines()] \
            if done.returncode == 0 else []
    return _steps[program, lib]


def svg(program, lib, number):
    """Step number's picture from tools/trace --svg, parsed; None (and a failure) if it is not."""
    done = tool(program, "--lib", lib, "--svg", str(number))
    if not expect(done.returncode == 0, f"{program} --svg {number}: status {done.returncode}, "
                                        f"{done.stderr.decode(errors='replace')[:300]}"):
        return None
    return parse(done.stdout.decode("utf-8"), f"{program} --svg {number}")


_models = {}


def picture(program, lib, number):
    """Step number's picture as the page gets it, from tools/tracelib/diagram.py, parsed."""
    from tracelib import diagram, run as tracing  # pylint: disable=import-outside-toplevel
    if (program, lib) not in _models:
        _models[program, lib] = tracing.model_of(program, lib, None, 100, "diagram_check")
    return diagram.picture(_models[program, lib], number)


def parse(text, what):
    try:
        return ET.fromstring(text)
    except ET.ParseError as error:
        expect(False, f"{what}: not XML: {error}")
        return None


def having(root, attribute, value=None):
    """The elements with data-attribute (equal to value, when given)."""
    key = f"data-{attribute}"
    return [e for e in root.iter() if key in e.attrib and (value is None or e.attrib[key] == str(value))]


def block(root, number):
    found = [g for g in having(root, "block", number) if g.tag == f"{SVG}g"]
    return found[0] if len(found) == 1 else None


def slots(group):
    return [r for r in group.iter(f"{SVG}rect") if "data-slot" in r.attrib]


def room(group):
    """The slots a block's picture stands for: those drawn and those a "… more" box counts."""
    return len(slots(group)) + sum(int(e.attrib["data-elided"]) for e in having(group, "elided"))


def filled(group):
    drawn = [r for r in slots(group) if r.attrib.get("data-empty") != "true"]
    counted = [e for e in having(group, "elided") if e.attrib.get("data-empty") != "true"]
    return len(drawn), counted


def allocations(table):
    return {e["block"]: e for step in table for e in step["events"] if e["event"] == "allocate"}


def state_of(step_, name):
    return next((s for s in step_["state"] if s["name"] == name), None)


# ---- the checks --------------------------------------------------------------------------------


def check_growth(lib):
    for program in ("lifetime_copy", "lifetime_modify"):
        table = steps(program, lib)
        blocks = allocations(table)
        grown = [(s, state_of(s, "v")) for s in table if state_of(s, "v") and state_of(s, "v").get("moved_from")]
        expect(len(grown) >= 2, f"{program}: v moved {len(grown)} times")
        for step_, v in grown:
            n, old, new = step_["step"], v["moved_from"], v["block"]
            root = svg(program, lib, n)
            if root is None:
                continue
            old_g, new_g = block(root, old), block(root, new)
            expect(old_g is not None and old_g.attrib.get("data-freed") == "true",
                   f"{program} step {n}: v's old block {old} is not drawn freed")
            if not expect(new_g is not None, f"{program} step {n}: v's new block {new} is not drawn"):
                continue
            expect(new_g.attrib.get("data-freed") is None, f"{program} step {n}: v's new block {new} drawn freed")
            expect(room(new_g) == blocks[new]["holds"],
                   f"{program} step {n}: block {new} drawn with {room(new_g)} slots, room for {blocks[new]['holds']}")
            count, _ = filled(new_g)
            expect(count == v["size"], f"{program} step {n}: block {new} has {count} slots filled, v has {v['size']}")
            expect(len(slots(new_g)) - count == blocks[new]["holds"] - v["size"],
                   f"{program} step {n}: block {new}'s spare slots are not drawn empty")
            expect([p for p in having(root, "arrow") if p.attrib.get("data-from") == "v"
                    and p.attrib.get("data-to") == f"block {new}"],
                   f"{program} step {n}: no arrow from v to block {new}")
            moved = len(full_elements(table).get(n - 1, {}).get("v", []))
            arrows = [p for p in having(root, "move") if p.attrib.get("data-from") == f"block {old}"
                      and p.attrib.get("data-to") == f"block {new}"]
            expect(len(arrows) == moved,
                   f"{program} step {n}: {len(arrows)} elements drawn copied from block {old} to block {new}, "
                   f"v had {moved}")
            for slot in slots(old_g):
                expect(slot.attrib.get("data-change") == "destroy" and slot.attrib.get("data-empty") == "true",
                       f"{program} step {n}: slot {slot.attrib['data-slot']} of the old block {old} not drawn "
                       f"destroyed: {slot.attrib}")


def check_by_value(lib):
    for program, function in BY_VALUE.items():
        table = steps(program, lib)
        copies = {}
        for step_ in table:
            owned = [e for e in step_["events"] if e["event"] == "allocate" and e["owner"].startswith("the copy of")
                     and e["owner"].endswith(f" made for {function}")]
            copies[step_["step"]] = owned
        expect(any(copies.values()), f"{program}: no step made a copy for {function}")
        chosen = [n for n, owned in copies.items() if owned]
        plain = [n for n, owned in copies.items() if not owned]
        if program != "deque_demo":  # every call in deque_demo; a first and a last elsewhere
            chosen = sorted({chosen[0], chosen[-1]})
        for n in chosen:
            root = svg(program, lib, n)
            if root is None:
                continue
            frames = [g for g in having(root, "frame", function) if g.tag == f"{SVG}g"]
            expect(len(frames) == 1, f"{program} step {n}: {len(frames)} frames of {function} drawn")
            expect(having(root, "frame", "main"), f"{program} step {n}: main's frame not drawn")
            parameter = having(frames[0], "parameter") if frames else []
            expect(len(parameter) == 1, f"{program} step {n}: the copy's frame has {len(parameter)} parameters")
            freed = {e["block"] for e in next(s for s in table if s["step"] == n)["events"] if e["event"] == "free"}
            for event in copies[n]:
                g = block(root, event["block"])
                expect(g is not None and g.attrib.get("data-owner") == event["owner"],
                       f"{program} step {n}: the copy's block {event['block']} is not drawn as its own")
                expect(g is not None and (g.attrib.get("data-freed") == "true") == (event["block"] in freed),
                       f"{program} step {n}: the copy's block {event['block']} freed in the step, not drawn so")
            # The copy's frame stands in its blocks' column, under them: the call's frame, blocks
            # and copied elements one span of the picture.
            boxes = [r for r in frames[0].iter(f"{SVG}rect") if "md-frame" in r.attrib.get("class", "")] if frames else []
            cards = [r for e in copies[n] if block(root, e["block"]) is not None
                     for r in block(root, e["block"]).iter(f"{SVG}rect") if "md-card" in r.attrib.get("class", "")]
            if boxes and cards:
                fx, fy = float(boxes[0].attrib["x"]), float(boxes[0].attrib["y"])
                expect(fx >= min(float(c.attrib["x"]) for c in cards) - 1
                       and fy >= max(float(c.attrib["y"]) + float(c.attrib["height"]) for c in cards),
                       f"{program} step {n}: the copy's frame at ({fx}, {fy}) is not under its blocks, in their column")
            name = parameter[0].attrib["data-parameter"] if parameter else None
            first = min(e["block"] for e in copies[n])
            expect([p for p in having(root, "arrow") if p.attrib.get("data-from") == f"{name} in {function}"
                    and p.attrib.get("data-to") == f"block {first}"],
                   f"{program} step {n}: no arrow from the copy to its first block {first}")
        for n in plain[:3] + plain[-2:]:
            root = svg(program, lib, n)
            expect(root is not None and not [g for g in having(root, "frame") if g.attrib["data-frame"] != "main"],
                   f"{program} step {n}: a frame other than main's drawn in a step that made no copy")
        # Each copy's frame says whose copy it is in words: main's local, or its argument where no
        # element copied tells which local it was (a copy of an empty vector).
        locals_ = {s["name"] for step_ in table for s in step_.get("state", [])}
        for step_ in table:
            root = parse(picture(program, lib, step_["step"]), f"{program} step {step_['step']}")
            for frame in (g for g in having(root, "frame", function) if g.tag == f"{SVG}g") if root else ():
                heading = "".join(frame.find(f"{SVG}text").itertext()) if frame.find(f"{SVG}text") is not None else ""
                whose = re.fullmatch(rf"{function}\(\w+\): a copy of (?:main's (\w+)|its argument)", heading)
                expect(whose is not None and (whose.group(1) is None or whose.group(1) in locals_),
                       f"{program} step {step_['step']}: the frame of {function} is headed {heading!r}")


def check_sizes(lib):
    for program in ("queue_demo", "task_queue", "deque_demo"):
        table = steps(program, lib)
        blocks = allocations(table)
        live = set()
        for step_ in table:
            n = step_["step"]
            freed = {e["block"] for e in step_["events"] if e["event"] == "free"}
            live |= {e["block"] for e in step_["events"] if e["event"] == "allocate"}
            shown = live | freed
            live -= freed
            root = parse(picture(program, lib, n), f"{program} step {n}")
            if root is None:
                continue
            drawn = [g for g in having(root, "block") if g.tag == f"{SVG}g"]
            numbers = [int(g.attrib["data-block"]) for g in drawn]
            expect(sorted(numbers) == sorted(shown), f"{program} step {n}: blocks drawn {sorted(numbers)}, "
                                                     f"live or freed {sorted(shown)}")
            for g in drawn:
                number = int(g.attrib["data-block"])
                event = blocks.get(number)
                if not expect(event is not None, f"{program} step {n}: block {number} drawn, never allocated"):
                    continue
                expect(g.attrib.get("data-bytes") == str(event["bytes"]),
                       f"{program} step {n}: block {number} drawn with {g.attrib.get('data-bytes')} bytes, "
                       f"allocated with {event['bytes']}")
                expect((g.attrib.get("data-freed") == "true") == (number in freed),
                       f"{program} step {n}: block {number} {'not ' if number in freed else ''}drawn freed")
                if event.get("holds_what") not in (None, "pointers to blocks", "tree node"):
                    expect(room(g) == event["holds"], f"{program} step {n}: block {number} stands for {room(g)} "
                                                      f"slots, room for {event['holds']}")
                # A slot shows one number, its element's index: a deque's slot's place in its block,
                # another number, is in its tooltip, not drawn beside the index.
                corners = [t.text for t in g.iter(f"{SVG}text") if "md-corner" in t.attrib.get("class", "").split()]
                expect(not corners, f"{program} step {n}: block {number}'s slots show a second number: {corners[:4]}")
                if program == "deque_demo" and event.get("holds_what") not in (None, "pointers to blocks"):
                    for rect in slots(g):
                        title = rect.find(f"{SVG}title")
                        said = f"slot {rect.attrib['data-slot']} (its place in the block, from 0)"
                        expect(title is not None and said in title.text,
                               f"{program} step {n}: block {number}'s slot {rect.attrib['data-slot']} has the tooltip "
                               f"{title.text[:60] if title is not None else None!r}, not its place in the block")


def check_tree(lib):
    table = steps("word_count", lib)
    closing = max((s["step"] for s in table if not s["after_main"]), default=None)
    if not expect(closing and closing > 1, "word_count: no closing brace found"):
        return
    n = closing - 1
    lines = [e["text"] for s in table for e in s["events"] if e["event"] == "output"]
    words = [line.split("\t") for line in lines]
    root = svg("word_count", lib, n)
    if root is None:
        return
    nodes = having(root, "node")
    expect(len(nodes) == len(lines), f"word_count step {n}: {len(nodes)} nodes drawn, {len(lines)} distinct words")
    keys = [node.attrib.get("data-key") for node in nodes]
    expect(sorted(keys) == sorted(f'"{w[0]}"' for w in words),
           f"word_count step {n}: the nodes' keys are not the words printed: {keys[:5]} ...")
    counts = {node.attrib.get("data-key"): node.attrib.get("data-mapped") for node in nodes}
    expect(all(counts.get(f'"{w[0]}"') == w[1] for w in words if len(w) == 2),
           f"word_count step {n}: a node's count is not the count printed")
    place = {}
    for node in nodes:
        rect = next((r for r in node.iter(f"{SVG}rect") if "data-slot" in r.attrib), None)
        owner = next((g for g in having(root, "block") if node in list(g)), None)
        if expect(rect is not None and owner is not None, f"word_count step {n}: a node without its block"):
            place[f"block {owner.attrib['data-block']}"] = (float(rect.attrib["x"]), float(rect.attrib["y"]), node)
    order = sorted(place.values(), key=lambda p: p[0])
    expect([p[2].attrib["data-key"] for p in order] == [f'"{w[0]}"' for w in words],
           f"word_count step {n}: the nodes do not stand in key order from left to right")
    edges = [p for p in root.iter(f"{SVG}path") if "md-edge" in p.attrib.get("class", "")
             and p.attrib.get("data-from", "").startswith("block ")]
    expect(len(edges) == len(nodes) - 1, f"word_count step {n}: {len(edges)} links for {len(nodes)} nodes")
    children = {}
    for edge in edges:
        parent, child = place.get(edge.attrib["data-from"]), place.get(edge.attrib["data-to"])
        if expect(parent and child, f"word_count step {n}: a link between nodes not drawn: {edge.attrib}"):
            expect(child[1] > parent[1], f"word_count step {n}: {child[2].attrib['data-key']} is not below its "
                                         f"parent {parent[2].attrib['data-key']}")
            expect(not (parent[2].attrib["data-colour"] == child[2].attrib["data-colour"] == "red"),
                   f"word_count step {n}: a red node {parent[2].attrib['data-key']} with a red child")
            children[edge.attrib["data-to"]] = edge.attrib["data-from"]
    tops = [b for b in place if b not in children]
    expect(len(tops) == 1 and place[tops[0]][2].attrib["data-colour"] == "black",
           f"word_count step {n}: the root is not one black node: {tops}")
    expect(tops and [p for p in having(root, "arrow") if p.attrib.get("data-from") == "table"
                     and p.attrib.get("data-to") == tops[0]], f"word_count step {n}: no arrow from table to the root")


def check_heap(lib):
    table = steps("task_queue", lib)
    pushes = [s for s in table if s["statement"] and "tasks.push(" in s["statement"]["source"]]
    if not expect(pushes, "task_queue: no push found"):
        return
    n = pushes[-1]["step"]
    state = state_of(pushes[-1], "tasks")
    root = svg("task_queue", lib, n)
    if root is None or not expect(state is not None, "task_queue: no state of tasks after the pushes"):
        return
    heap = having(root, "heap", state["block"])
    if not expect(len(heap) == 1, f"task_queue step {n}: no heap drawn under block {state['block']}"):
        return
    nodes = having(heap[0], "heap-slot")
    expect(len(nodes) == state["size"], f"task_queue step {n}: {len(nodes)} heap nodes for {state['size']} elements")
    lines = {(int(p.attrib["data-heap-parent"]), int(p.attrib["data-heap-child"])) for p in having(heap[0], "heap-child")}
    expect(lines == {((i - 1) // 2, i) for i in range(1, state["size"])},
           f"task_queue step {n}: heap lines {sorted(lines)}")
    titles = [node.find(f"{SVG}title").text for node in nodes]
    values = full_elements(table)[n]["tasks"]
    expect(all(t.startswith(f"[{i}] {values[i]}") for i, t in enumerate(titles)),
           f"task_queue step {n}: the heap's nodes are not the elements in order: {titles}")
    # The queue has no []: its block's slots name its top, and the rest by their place in its vector.
    cells = [r.find(f"{SVG}title").text for r in slots(block(root, state["block"]))][:state["size"]]
    want = ["the top of tasks, which is [0] of tasks' vector"] + [f"[{i}] of tasks' vector"
                                                                 for i in range(1, state["size"])]
    expect(all(f"; {w}; " in t for w, t in zip(want, cells)) and len(cells) == len(want),
           f"task_queue step {n}: the slots of block {state['block']} are {cells}, not named {want}")
    # The tree stands on the row's slots: each node as wide as a slot and where one is, no two on
    # one place, so that an edge between the row's words is an edge between the tree's too.
    places = {(round(float(r.attrib["x"]), 1), round(float(r.attrib["width"]), 1))
              for r in slots(block(root, state["block"]))}
    rects = [r for node in nodes for r in node.iter(f"{SVG}rect")] or nodes
    on = [(round(float(r.attrib["x"]), 1), round(float(r.attrib["width"]), 1)) for r in rects]
    expect(all(p in places for p in on) and len(set(on)) == len(on),
           f"task_queue step {n}: the heap's nodes {on} do not stand each on a slot of its own {sorted(places)}")


def obj_kind(event):
    return (event.get("object") or {}).get("kind")


def check_every_step(lib):
    for program in PROGRAMS:
        table = steps(program, lib)
        if not table:
            continue
        picture(program, lib, 1)
        model = _models[program, lib]
        expect(len(model.steps) == len(table), f"{program}: {len(model.steps)} steps in the model, "
                                               f"{len(table)} in --json")
        blocks = allocations(table)
        closing = max(s["step"] for s in table if not s["after_main"])
        for step_ in table:
            n = step_["step"]
            text = picture(program, lib, n)
            what = f"{program} step {n}"
            root = parse(text, what)
            if root is None:
                continue
            first = list(root)[0] if len(root) else None
            expect(root.tag == f"{SVG}svg" and first is not None and first.tag == f"{SVG}title"
                   and f"step {n} of {program} under {lib}" in (first.text or ""),
                   f"{what}: no <title> first that names the step")
            expect(re.fullmatch(r"0 0 [\d.]+ [\d.]+", root.attrib.get("viewBox", ""))
                   and re.fullmatch(r"[\d.]+", root.attrib.get("width", ""))
                   and re.fullmatch(r"[\d.]+", root.attrib.get("height", "")), f"{what}: no size or viewBox")
            expect(not [e for e in root.iter() if e.tag.endswith("script") or any(a.startswith("on") for a in e.attrib)],
                   f"{what}: a script")
            drawn = {f"block {g.attrib['data-block']}" for g in having(root, "block") if g.tag == f"{SVG}g"}
            # The temporaries a library function made in the step: one box each, as many as the
            # trace constructed; an arrow may lead to one of those.
            temporaries = {f"temporary {r.attrib['data-temporary']}" for r in having(root, "temporary")}
            made = sum(1 for e in step_["events"] if e["event"] == "construct" and e["object"].get("kind") == "library")
            expect(len(temporaries) == made, f"{what}: {len(temporaries)} temporaries drawn, the trace made {made}")
            # Each is said to be made where the listing says: inside the call the statement wrote
            # (tasks.pop()), where the trace found one, not by the library function that call uses.
            insides = {e["object"]["inside"] for e in step_["events"] if e["event"] == "construct"
                       and e["object"].get("kind") == "library" and e["object"].get("inside")}
            words = " ".join(t.text or "" for t in root.iter() if t.tag in (f"{SVG}text", f"{SVG}title"))
            for inside in insides:
                expect(f"made inside {inside}" in words and "made by std::" not in words,
                       f"{what}: the temporaries made inside {inside} are not said to be so: {words[:300]!r}")
            # Each move into or out of one of them, an arrow.
            through = sum(1 for e in step_["events"] if e["event"] in ("construct", "assign") and e.get("from")
                          and "library" in (e["object"].get("kind"), e["from"].get("kind")))
            arrows = [p for p in having(root, "move") if "temporary" in p.attrib.get("data-to", "") + " "
                      + p.attrib.get("data-from", "")]
            expect(len(arrows) == through, f"{what}: {len(arrows)} arrows through temporaries, the trace moved "
                                           f"{through} times through them")
            for path in having(root, "arrow") + having(root, "move"):
                expect(path.attrib.get("data-to") in drawn | temporaries,
                       f"{what}: an arrow to {path.attrib.get('data-to')}, not a block or temporary drawn")
            for number in drawn:
                event = blocks.get(int(number.split()[1]))
                g = block(root, int(number.split()[1]))
                expect(event is not None and g is not None and g.attrib.get("data-bytes") == str(event["bytes"]),
                       f"{what}: {number} drawn with other bytes than allocated")
            locals_ = {g.attrib["data-local"] for g in having(root, "local")}
            names = {s["name"] for s in model.full_state(n)}
            if n == closing:  # main's locals die at its closing brace: drawn as they were, ending
                names |= {s["name"] for s in model.full_state(n - 1)}
                expect(all(g.attrib.get("data-ended") == "true" for g in having(root, "local")),
                       f"{what}: a local not drawn ending at the closing brace")
            expect(step_["after_main"] or locals_ == names, f"{what}: locals drawn {sorted(locals_)}, "
                                                            f"main has {sorted(names)}")
            for rect in root.iter(f"{SVG}rect"):
                if "data-slot" in rect.attrib:
                    expect(float(rect.attrib["width"]) >= READABLE, f"{what}: a slot {rect.attrib['width']} px wide")
            # A slot the step constructed, destroyed or assigned, named by its block: marked so.
            marked = {(int(b.attrib["data-block"]), r.attrib["data-slot"]): r.attrib.get("data-change")
                      for b in having(root, "block") for r in slots(b)}
            marks = {}
            for event in step_["events"]:
                obj = event.get("object") or {}
                if event["event"] in ("construct", "destroy", "assign") and obj.get("kind") == "element" \
                        and obj.get("storage") == "old":
                    marks.setdefault(obj["block"], set()).add(event["event"])
            for number, kinds in marks.items():
                changes = {c for (b, _), c in marked.items() if b == number}
                expect(changes & ({"destroy"} if "destroy" in kinds else kinds),
                       f"{what}: the old block {number}'s slots not marked {sorted(kinds)}: {sorted(map(str, changes))}")
            # An element is "destroyed" where the trace saw its destructor called; one with no call
            # to see (an int's) ends with its block or in place, and its slot says so.
            dead = sum(1 for e in step_["events"] if e["event"] == "destroy" and obj_kind(e) == "element")
            for rect in root.iter(f"{SVG}rect"):
                title = rect.find(f"{SVG}title")
                said = title.text or "" if title is not None else ""
                many = re.search(r"not drawn: (\d+) destroyed$", said)
                expect(not many or int(many.group(1)) <= dead,
                       f"{what}: {said!r}, though the trace saw {dead} elements destroyed")
                if "data-slot" in rect.attrib and rect.attrib.get("data-change") == "destroy":
                    expect("destroy " in said or "no destructor call seen" in said,
                           f"{what}: a slot drawn ended, neither with its destroy event nor said to end unseen: "
                           f"{said!r}")
            if step_["after_main"]:
                expect(not having(root, "local"), f"{what}: locals drawn after main returned")


CHANGED = {"md-construct", "md-assign", "md-change", "md-destroy", "md-new", "md-freed", "md-move", "md-copy",
           "md-swap"}
NUMBERS = re.compile(r"-?\d+(?:\.\d+)?")


def changes_width(root):
    """How wide the parts a picture marks as changed stand, from the SVG: a rect by its x and
    width, a path by its curves (a pixel more on each side, for the stroke), each part of a group
    marked freed; 0 with none."""
    spans = []

    def extent(element):
        if element.tag == f"{SVG}rect":
            x = float(element.attrib["x"])
            return x, x + float(element.attrib["width"])
        if element.tag == f"{SVG}path":  # M x,y then C's of three points each: the curves' own x
            xs = [float(v) for v in NUMBERS.findall(element.attrib["d"])[0::2]]
            along = [(1 - t) ** 3 * a + 3 * (1 - t) ** 2 * t * b + 3 * (1 - t) * t * t * c + t ** 3 * d
                     for i in range(0, len(xs) - 3, 3) for a, b, c, d in [xs[i:i + 4]]
                     for t in (k / 32 for k in range(33))]
            return min(along or xs) - 1, max(along or xs) + 1
        return None

    for element in root.iter():
        classes = set(element.attrib.get("class", "").split())
        if not classes & CHANGED:
            continue
        if element.tag == f"{SVG}g":
            spans += [extent(part) for part in element.iter() if part is not element]
        else:
            spans.append(extent(element))
    spans = [span for span in spans if span]
    return max(b for _, b in spans) - min(a for a, _ in spans) if spans else 0


def drawn_parts(root):
    """What a picture draws, wherever it stands: each block's bytes and status with its slots'
    marks, main's locals with theirs, the temporaries, and every arrow's ends and kind."""
    blocks = {g.attrib["data-block"]: (g.attrib.get("data-bytes"), g.attrib.get("data-status"),
                                       sorted((r.attrib["data-slot"], r.attrib.get("data-change", ""),
                                               r.attrib.get("data-empty", "")) for r in slots(g)),
                                       sorted(e.attrib["data-elided"] for e in having(g, "elided")))
              for g in having(root, "block") if g.tag == f"{SVG}g"}
    locals_ = sorted((g.attrib["data-local"], g.attrib.get("data-change", ""), g.attrib.get("data-ended", ""))
                     for g in having(root, "local"))
    temporaries = sorted((r.attrib["data-temporary"], r.attrib.get("data-change", "")) for r in having(root, "temporary"))
    arrows = sorted(tuple(p.attrib.get(f"data-{k}", "") for k in ("move", "from", "from-slot", "to", "to-slot", "order"))
                    for p in having(root, "move") + having(root, "arrow"))
    return {"blocks": blocks, "locals": locals_, "temporaries": temporaries, "arrows": arrows}


def check_narrow(lib):
    from tracelib import diagram  # pylint: disable=import-outside-toplevel
    narrowed = 0
    for program in PROGRAMS:
        table = steps(program, lib)
        if not table:
            continue
        picture(program, lib, 1)
        model = _models[program, lib]
        for step_ in table:
            n = step_["step"]
            what = f"{program} step {n}"
            wide = parse(picture(program, lib, n), what)
            narrow = diagram.narrow_picture(model, n)
            if wide is None:
                continue
            spread = changes_width(wide)
            if narrow is None:
                expect(spread <= diagram.NARROW + 40, f"{what}: its changes stand {spread:.0f} units wide, "
                                                      f"and it has no narrow picture")
                continue
            narrowed += 1
            root = parse(narrow, f"{what}, narrow")
            if root is None:
                continue
            expect(drawn_parts(root) == drawn_parts(wide), f"{what}: the narrow picture draws other parts: "
                                                          f"{drawn_parts(root)} against {drawn_parts(wide)}")
            width = changes_width(root)
            expect(width <= diagram.NARROW and (width < spread or width <= diagram.NARROW - diagram.EDGE_ROOM),
                   f"{what}: the narrow picture's changes stand {width:.0f} units wide, the wide one's {spread:.0f}")
    expect(narrowed > 20, f"only {narrowed} steps have a narrow picture")


def check_errors(lib):
    def refused(done, pattern, what):
        expect(done.returncode == 2 and done.stdout == b"" and re.search(pattern, done.stderr.decode()),
               f"{what}: status {done.returncode}, stdout {done.stdout[:80]!r}, stderr {done.stderr[:300]!r}")

    count = len(steps("lifetime_copy", lib))
    refused(tool("lifetime_copy", "--lib", lib, "--svg", str(count + 1)),
            rf"--svg {count + 1}: lifetime_copy has steps 1 to {count}", "a step past the last")
    refused(tool("lifetime_copy", "--lib", lib, "--svg", "0"), r"(?s)usage: tools/trace.*--svg 0", "step 0")
    refused(tool("lifetime_copy", "--lib", lib, "--svg", "two"), r"usage: tools/trace", "a step not a number")
    refused(tool("lifetime_copy", "--lib", lib, "--svg", "3", "--json"), r"--svg .*--json", "--svg with --json")
    refused(tool("lifetime_copy", "--svg", "3", "--compare"), r"--svg .*--compare", "--svg with --compare")
    done = tool("lifetime_copy", "--lib", lib, "--svg", str(count))
    text = done.stdout.decode("utf-8", errors="replace")
    expect(done.returncode == 0 and text.startswith("<?xml") and 'xmlns="http://www.w3.org/2000/svg"' in text
           and "<style>" in text and parse(text, "the last step") is not None,
           f"--svg {count}: not a standalone SVG document (status {done.returncode})")


def check_nested(lib):
    program = "tests/corpus/nested/struct_members.cpp"
    table = steps(program, lib)
    elements = full_elements(table)
    blocks = allocations(table)
    live, checked = set(), 0
    for step_ in table:
        n = step_["step"]
        live |= {e["block"] for e in step_["events"] if e["event"] == "allocate"}
        live -= {e["block"] for e in step_["events"] if e["event"] == "free"}
        values = {f"students[{i}]": value for i, value in enumerate(elements[n].get("students", []))}
        held = [b for b in sorted(live) if blocks[b]["owned"].get("as") == "held" and blocks[b].get("holds")
                and blocks[b]["owned"].get("of") in values]
        root = svg(program, lib, n) if held and not step_["after_main"] else None
        for number in held if root is not None else ():
            value = values[blocks[number]["owned"]["of"]]
            lists = re.findall(r"\[([^\[\]\"]*)\]", value)
            if len(lists) != 1:
                continue
            items = [item.strip() for item in lists[0].split(",") if item.strip()]
            group = block(root, number)
            if not expect(group is not None, f"{program} step {n}: block {number} not drawn once"):
                continue
            checked += 1
            texts = {}
            for rect in slots(group):
                if rect.attrib.get("data-empty") != "true":
                    texts[int(rect.attrib["data-slot"])] = rect
            drawn = [t.text for t in group.iter(f"{SVG}text") if t.text and t.text.strip() in items]
            expect(sorted(texts) == list(range(len(items))) and sorted(drawn) == sorted(items),
                   f"{program} step {n}: block {number}, held by {blocks[number]['owned']['of']} = {value}, "
                   f"has filled slots {sorted(texts)} showing {drawn}, not {items}")
            expect(room(group) == blocks[number]["holds"],
                   f"{program} step {n}: block {number} stands for {room(group)} slots, room for "
                   f"{blocks[number]['holds']}")
    expect(checked > 0, f"{program}: no step has a block held by an element of students to check")


CHECKS = {"growth": check_growth, "by_value": check_by_value, "sizes": check_sizes, "tree": check_tree,
          "heap": check_heap, "every_step": check_every_step, "nested": check_nested, "narrow": check_narrow,
          "errors": check_errors}


def check_bits(lib):
    """A std::vector<bool> keeps its elements as bits of words, with no object for a call to make or
    change: a step that writes bits marks each bit written as a bit, and the key says so, never
    that an object changed with no call."""
    from tracelib import diagram  # pylint: disable=import-outside-toplevel
    program = str(ROOT / "tests" / "corpus" / "containers" / "vector_bool.cpp")
    written = [step_["step"] for step_ in steps(program, lib)
               if any(e["event"] == "change" and e["object"].get("bit") for e in step_["events"])]
    expect(written, f"{program} under {lib}: no step writes a bit")
    for n in written:
        root = svg(program, lib, n)
        if root is None:
            continue
        bits = [r for b in having(root, "block") for r in slots(b)
                if (r.find(f"{SVG}title") is not None and " bit " in r.find(f"{SVG}title").text)]
        marked = {r.attrib.get("data-change") for r in bits} - {None}
        expect(marked == {"bit"}, f"{program} step {n} under {lib}: its bits written are marked {sorted(marked)}")
        shown = parse(picture(program, lib, n), f"{program} step {n}'s picture for the page")
        key = (shown.attrib.get("data-key", "") if shown is not None else "").split()
        words = [diagram.KEY_WORDS[tone] for tone in key]
        expect("bit" in key and "bit" in diagram.KEY_WORDS["bit"] and "no call" not in diagram.KEY_WORDS["bit"],
               f"{program} step {n} under {lib}: the key says {words}")


CHECKS["bits"] = check_bits


def check_all(lib):
    for name, check in CHECKS.items():
        if name != "all":
            check(lib)


CHECKS["all"] = check_all


def main(argv):
    return run(CHECKS, __doc__, argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
