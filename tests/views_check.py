"""Holds each view of a trace to its record, tools/trace --json, event for event: the listing
(tools/trace) and the pictures the page draws (tools/tracelib/diagram.py), on the ten programs;
tests/corpus_check.py holds every corpus and generated program to the same agree().

usage: views_check.py CHECK LIB
  listing   every event of --json has its line in the listing's step, in order, naming the same
            object, the same source (a copy of X, moved from X) and the same block; every
            container's state line lists the elements --json gives it, and every element changed
            past those shown
  pictures  every step's picture draws each block freed in the step faded, each copy or move
            arrow to a block for a construction or assignment of the step from a source, with the
            kind (copy or move) the record gives it, every arrow to a block drawn, a list's or
            a hash table's nodes each linked to the next in the record's order, no two arrows of
            moves meeting a slot at one point, and, where the moves are numbered, each number
            once, beside its own arrow
  via       every output line's via in --json begins with the calls tools/line_origins, which
            records only the output, finds for that line
  words     every output line's explanation on the page tells of a container's storage moving, or
            of elements changed beyond those listed, only when the line's own step did that (a print
            step after the move says nothing of it), and names no adaptor's element by a [] the
            adaptor does not have; a line of a constructor says it ran in the steps whose statements
            make objects the way it takes, and a function called by another is said to be; the line
            of print_items says how many copies each call made, as many as the size it printed; no
            explanation pastes a statement of the program with its semicolon into a sentence; a line
            with no newline is never said to be finished; a step that moves ints to a new block
            says how many elements went there and how many it added
  places    every step's words and picture name the same places: each element an event names in
            the slot the picture marks for it, by the index drawn under that slot ("d[2], which is
            d[1] after the step" in the slot drawn [1], "d[2]" alone in one drawn [2]), the source
            of a move at the other end of its arrow, a swap's two at the ends of its arrow; each
            temporary a library function made by its box's number (none for the only one of its
            step), with the value, the moves and the end its box is drawn with; each move an
            arrow of its own, numbered in the words' order; a slot last swapped marked swapped
  differs   where the page says the two libraries differ in a step: the steps --compare marks, each
            with as many of this library's lines said to be its alone as --compare marks, and every
            line --compare marks for the other library listed, none cut off (both libraries' traces);
            no mark reads as both libraries', and a line marked "both" stands at the same place
            among the lines the two share, one at another place marked "both, in another order"
  all       every check above
views_check.py files LIB FILE... holds the listing and pictures of each file to its record so, and to
each other as places does (where the file's picture draws its elements in slots).
Exit status 0 when the property holds, 1 with a report when it does not.
"""
import collections
import functools
import html
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

from tool_checks import expect, full_after, full_elements, programs, run

ROOT = Path(__file__).resolve().parent.parent
TOOLS = ROOT / "tools"
SVG = "{http://www.w3.org/2000/svg}"
SHOWN = 16  # the elements a state line lists before "… and N more"
LINKED = ("list", "forward_list", "unordered_map", "unordered_multimap", "unordered_set", "unordered_multiset")
sys.path.insert(0, str(TOOLS))


def tool(name, *args):
    return subprocess.run([str(TOOLS / name), *map(str, args)], cwd=ROOT, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=600, check=False)


def step_lines(listing):
    """step number -> the lines of its block in the listing, without the indent."""
    out, current = {}, None
    for line in listing.splitlines():
        heading = re.match(r"step (\d+)  ", line)
        if heading:
            current = out.setdefault(int(heading.group(1)), [])
        elif current is not None and line.startswith("    "):
            current.append(line[4:])
    return out


def placed(entry, before):
    """The indexes, after the step, of the elements its edits put in (set or inserted) with a value
    the container did not hold before the step."""
    if "edits" not in entry:
        return []
    at, had = [], {}
    for value in before:
        had[value] = had.get(value, 0) + 1
    for edit in entry["edits"]:
        if "set" in edit:
            at.append(edit["at"])
        else:
            at = [i if i < edit["at"] else i + len(edit["insert"]) - edit["remove"] for i in at
                  if not edit["at"] <= i < edit["at"] + edit["remove"]]
            at.extend(range(edit["at"], edit["at"] + len(edit["insert"])))
    values = full_after(before, entry["edits"])
    if "bits_per_word" in entry:  # a std::vector<bool>'s bit is known by its index: new, or holding another value
        return [i for i, value in enumerate(values) if i >= len(before) or before[i] != value]
    return sorted(i for i in set(at) if i < len(values) and had.get(values[i], 0) == 0)


def _expected_line(event):
    """What the listing's line for an event must begin with and hold: its verb and the words for
    its object, its source and its block, each worded from the record's own fields."""
    from tracelib import views  # pylint: disable=import-outside-toplevel
    kind = event["event"]
    if kind in ("allocate", "free"):
        return f"{kind} block {event['block']}: {event['bytes']} bytes", []
    if kind == "swap":
        a, b = (views.object_words(o, event["type"], None) for o in event["objects"])
        closed = "," if ", which is " in a else ""  # an adaptor's end, its place given in a clause of its own
        return f"swap {a}{closed} and {b}", []
    if kind not in ("construct", "destroy", "assign", "change"):
        return None, []
    value = event.get("value")
    who = views.object_words(event["object"], event["type"], value)
    held = []
    source = event.get("from")
    if source is not None and kind in ("construct", "assign"):
        named = views.object_words(source, event["type"], None)
        held.append((f"a copy of {named}" if event["how"] == "copy" else f"copied from {named}"
                     if event.get("copies") else f"moved from {named}"))
    # A pair's members moved from the rvalues given for them, or copies of the lvalues: each source named.
    held += [f"{'a copy of' if part['how'] == 'copy' else 'moved from'} "
             f"{views.object_words(part['from'], part['type'], None)}"
             for part in event.get("members_from", ()) if "from" in part]
    return f"{kind} {who}", held


def agree(table, listing, pictures, what):
    """The failures of the listing and pictures of one trace against its record: table, the steps
    of --json; listing, tools/trace's text (or None to leave it out); pictures(n), step n's
    picture as SVG text (or None to leave the pictures out)."""
    found = []
    blocks = step_lines(listing) if listing is not None else None
    elements = full_elements(table)
    slots = full_elements(table, "slot")
    kinds = {}

    def full_states(step, n):  # every container of main after step n, each as last recorded
        for entry in step["state"]:
            kinds[entry["name"]] = entry
        return [entry for name, entry in kinds.items() if name in slots[n]]

    previous = {}
    for step in table:
        n = step["step"]
        lines = blocks.get(n) if blocks is not None else []
        if lines is None:
            found.append(f"{what}: step {n} of --json is not in the listing")
            continue
        at = 0
        for event in step["events"] if blocks is not None else ():
            start, held = _expected_line(event)
            if start is None:
                continue
            match = next((i for i in range(at, len(lines)) if lines[i].startswith(start)), None)
            if match is None:
                found.append(f"{what} step {n}: no line from the {at + 1}th on begins {start!r}: {lines[at:at + 4]}")
                continue
            missing = [words for words in held if words not in lines[match]]
            if missing:
                found.append(f"{what} step {n}: {lines[match]!r} does not say {missing[0]!r}")
            at = match + 1
        for entry in step["state"] if blocks is not None else ():
            if "value" in entry or "error" in entry:
                continue
            line = next((l for l in lines if l.startswith(f"state of {entry['name']} (")), None)
            values = elements[n].get(entry["name"], [])
            listed = ", ".join(values[:SHOWN])
            if line is None or (f": [{listed}" if values else ", no elements") not in line:
                found.append(f"{what} step {n}: the state line of {entry['name']} does not list [{listed[:80]}]: "
                             f"{line!r}")
                continue
            # A container's first state changes nothing: it is all new.
            beyond = [i for i in placed(entry, previous[entry["name"]]) if i >= SHOWN] \
                if entry["name"] in previous else []
            if beyond and ("changed beyond these: " not in line
                           or f"[{beyond[0]}] {values[beyond[0]]}" not in line and " more" not in line):
                found.append(f"{what} step {n}: {entry['name']}[{beyond[0]}] became {values[beyond[0]]}, which its "
                             f"state line does not say: {line[-120:]!r}")
        previous = elements[n]
        if pictures is not None and not step["after_main"]:
            linked = [[slot[0] for slot in slots[n].get(entry["name"], []) if slot] for entry in full_states(step, n)
                      if entry.get("over", entry["kind"]) in LINKED]
            found += _picture_agrees(step, pictures(n), f"{what} step {n}", linked)
    return found


def _picture_agrees(step, text, what, linked):
    found = []
    try:
        root = ET.fromstring(text)
    except ET.ParseError as error:
        return [f"{what}: the picture is not XML: {error}"]
    drawn = {g.attrib["data-block"]: g for g in root.iter(f"{SVG}g") if "data-block" in g.attrib}
    arrows = {(path.attrib.get("data-from"), path.attrib.get("data-to")) for path in root.iter(f"{SVG}path")}
    for source, target in arrows:
        if target and target.startswith("block ") and target.split()[1] not in drawn:
            found.append(f"{what}: an arrow from {source} to {target}, which is not drawn")
    # A list's or a hash table's nodes, each drawn linked to the next in the container's order.
    for nodes in linked:
        for a, b in zip(nodes, nodes[1:]):
            if (f"block {a}", f"block {b}") not in arrows:
                found.append(f"{what}: the node in block {a} is not drawn linked to the next, block {b}")
    for event in step["events"]:
        if event["event"] == "free" and str(event["block"]) in drawn:
            g = drawn[str(event["block"])]
            faded = "md-freed" in g.attrib.get("class", "").split() and float(g.attrib.get("opacity", "1")) < 1
            if g.attrib.get("data-freed") != "true" or not faded:
                found.append(f"{what}: block {event['block']}, freed in the step, is not drawn freed and faded")
    # Every copy or move arrow stands for an event of the step into that block, of its kind.
    into = {}
    for event in step["events"]:
        obj = event.get("object") or {}
        obj = obj.get("whole", obj)  # a member of an element is drawn in the element's slot
        if event["event"] in ("construct", "assign") and event.get("from") is not None and obj.get("block"):
            how = "copy" if event["how"] == "copy" or event.get("copies") else "move"
            into.setdefault(f"block {obj['block']}", set()).add(how)
    for path in root.iter(f"{SVG}path"):
        how, to = path.attrib.get("data-move"), path.attrib.get("data-to", "")
        if how in ("copy", "move") and to.startswith("block ") and how not in into.get(to, set()):
            found.append(f"{what}: a {how} arrow to {to}, where the step's copies and moves into it are "
                         f"{sorted(into.get(to, set()))}")
    return found + _moves_apart(root, what)


NUMBER = re.compile(r"-?\d+(?:\.\d+)?")


def _path_points(path, count=24):
    """Points along an SVG path of cubic curves, as diagram.py writes them (M, then C's)."""
    values = [float(v) for v in NUMBER.findall(path.attrib.get("d", ""))]
    points = list(zip(values[::2], values[1::2]))
    for k in range(0, len(points) - 3, 3):
        (x0, y0), (x1, y1), (x2, y2), (x3, y3) = points[k:k + 4]
        for i in range(count + 1):
            t, u = i / count, 1 - i / count
            yield (u ** 3 * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t ** 3 * x3,
                   u ** 3 * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t ** 3 * y3)


def _moves_apart(root, what):
    """The arrows of a step's moves as a learner follows them: no two meet a slot at one point
    (an arrow into a slot and one out of it stand apart), and the numbers of moves, where the
    picture draws them, are 1 to n for its n arrows, each once and beside its own arrow."""
    found = []
    moves = [path for path in root.iter(f"{SVG}path") if path.attrib.get("data-move") in ("copy", "move", "swap")]
    ends = {}
    for path in moves:
        points = NUMBER.findall(path.attrib.get("d", ""))
        for end in (tuple(points[:2]), tuple(points[-2:])):
            ends.setdefault(tuple(round(float(v)) for v in end), []).append(path.attrib.get("data-order"))
    for end, orders in ends.items():
        if len(orders) > 1:
            found.append(f"{what}: the arrows of moves {orders} meet at one point, {end}")
    numbers = [text for text in root.iter(f"{SVG}text") if "md-order" in text.attrib.get("class", "").split()]
    if numbers:
        shown = sorted(int(text.text) for text in numbers)
        if shown != list(range(1, len(moves) + 1)):
            found.append(f"{what}: the moves are numbered {shown}, for {len(moves)} arrows")
        by_order = {path.attrib.get("data-order"): list(_path_points(path)) for path in moves}
        for text in numbers:
            x, y = float(text.attrib["x"]), float(text.attrib["y"]) - 4
            near = min((((px - x) ** 2 + (py - y) ** 2) ** 0.5 for px, py in by_order.get(text.text, [])),
                       default=None)
            if near is None or near > 24:
                found.append(f"{what}: move {text.text}'s number stands {near and round(near)} px from its arrow")
    return found


# An element as the listing names it, with the index after the step where the step moved it:
# d[2], which is d[1] after the step; [2] of tasks' vector; the top of tasks, which is [0] of
# tasks' vector, [1] after the step.
PLACE = (r"(?:(?P<name>\w+)\[(?P<at>\d+)\](?:, which is (?P=name)\[(?P<after>\d+)\] after the step)?"
         r"|(?:the (?:top|front|back)(?: and the (?:top|front|back))* of \w+, which is )?"
         r"\[(?P<a_at>\d+)\] of \w+'s? (?:vector|deque|list)(?:,(?: which is)? \[(?P<a_after>\d+)\] after the step)?)")
TARGET = re.compile(rf"^(?P<verb>construct|assign|destroy|change) {PLACE}(?=[ ,:(]|$)")
SOURCE = re.compile(rf"(?:a copy of|copied from|moved from) {PLACE}(?=[ ,:(]|$)")
TEMPORARY = re.compile(r"\btemporary (\d+)\b")
MADE = re.compile(r"^construct temporary (\d+), a .*?(?:, (?:a copy of|copied from|moved from) (.*?))?: (.*)$")


def _named(found):
    """(index named, index after the step or None) of a PLACE match."""
    at, after = found.group("at") or found.group("a_at"), found.group("after") or found.group("a_after")
    return int(at), int(after) if after is not None else None


def drawn_slots(root):
    """(block, slot) -> (the index drawn under the slot or None, its tooltip) for every slot drawn,
    and "temporary n" -> (the label drawn under the box, its tooltip) for every temporary."""
    slots, temporaries = {}, {}
    for g in root.iter(f"{SVG}g"):
        if "data-block" not in g.attrib:
            continue
        current = None
        for child in g:
            if child.tag == f"{SVG}rect" and "data-slot" in child.attrib:
                current = (int(g.attrib["data-block"]), int(child.attrib["data-slot"]))
                title = child.find(f"{SVG}title")
                slots[current] = [None, title.text if title is not None else ""]
            elif child.tag == f"{SVG}rect":
                current = None
            elif current is not None and child.tag == f"{SVG}text" and "md-index" in child.attrib.get("class", ""):
                shown = child.text[1:-1]  # an index, or a map's key as the program writes it
                slots[current][0] = int(shown) if re.fullmatch(r"-?\d+", shown) else shown
    for g in root.iter(f"{SVG}g"):
        current = None
        for child in g:
            if child.tag == f"{SVG}rect" and "data-temporary" in child.attrib:
                title = child.find(f"{SVG}title")
                current = f"temporary {child.attrib['data-temporary']}"
                temporaries[current] = [None, title.text if title is not None else ""]
            elif current is not None and child.tag == f"{SVG}text" and "md-type" in child.attrib.get("class", ""):
                temporaries[current][0] = child.text
                current = None
    return slots, temporaries


def swap_arrows(root):
    return [tuple((int(path.attrib[f"data-{side}"].split()[1]), int(path.attrib[f"data-{side}-slot"]))
                  if f"data-{side}-slot" in path.attrib else path.attrib.get(f"data-{side}") for side in ("from", "to"))
            for path in root.iter(f"{SVG}path") if path.attrib.get("data-move") == "swap"]


def names_agree(listing, pictures, what, every=True):
    """The failures of a trace's words against its pictures, step by step, where they name the
    same things: each element an event names, the slot the picture marks for it, numbered as
    the words number it after the step ("d[2], which is d[1] after the step" in the slot drawn
    [1]; "d[2]" alone in the slot drawn [2]), the source of each move the slot its arrow leaves;
    and the temporaries a library function made, numbered in the words as their boxes are drawn
    (none where there is only one), each made with the value its box holds, moved from and into
    where the box's arrows go, and destroyed where its box is drawn destroyed. Each move the words
    tell is an arrow of its own, numbered in the order the words tell them (a slot assigned twice in
    the step has two arrows into it; the same move made twice, two arrows), and each swap so too.
    Every element the words name must have its slot marked, or, with every false, those they give
    an index after the step (a file's std::array or tree draws its elements otherwise)."""
    found = []
    for n, lines in step_lines(listing).items():
        text = pictures(n)
        if text is None:
            continue
        root = ET.fromstring(text)
        slots, temporaries = drawn_slots(root)
        drawn = []  # (from, to, the number the picture gives the move) of each copy or move arrow
        for path in root.iter(f"{SVG}path"):
            if path.attrib.get("data-move") in ("copy", "move"):
                ends = []
                for side in ("from", "to"):
                    where = path.attrib.get(f"data-{side}", "")
                    ends.append((int(where.split()[1]), int(path.attrib[f"data-{side}-slot"]))
                                if f"data-{side}-slot" in path.attrib else where)
                drawn.append((*ends, int(path.attrib.get("data-order", 0))))
        arrows = {(a, b) for a, b, _ in drawn}
        unused = list(drawn)  # each move the words tell takes an arrow of its own, in order
        taken = []
        events = [line for line in lines if re.match(r"(construct|assign|destroy|change|swap) ", line)]
        # Where the words put each event: the slot whose tooltip holds its line (a temporary's box
        # holds no lines: its number says which it is).
        marked = {}
        for line in events:
            places = [place for place, (_, title) in slots.items() if line in title]
            made = TEMPORARY.match(line.split(" ", 1)[1]) if line.startswith(("construct ", "destroy ")) else None
            if made:
                places = [f"temporary {made.group(1)}"]
            marked[line] = places
        # Each element named, in the slot the picture numbers as the words do after the step.
        for line in events:
            target = TARGET.match(line)
            if target is None:
                continue
            at, after = _named(target)
            if target.group("verb") == "destroy" and after is not None:
                found.append(f"{what} step {n}: {line!r} gives an index after the step to an object the step ended")
            places = [p for p in marked[line] if isinstance(p, tuple)]
            if not places:
                if every or after is not None:
                    found.append(f"{what} step {n}: no slot of the picture is marked for {line!r}")
                continue
            shown = slots[places[0]][0]
            want = after if after is not None else at
            if after is not None and shown is None:
                found.append(f"{what} step {n}: {line!r} names an index after the step for a slot the picture "
                             f"numbers none")
            elif shown is not None and shown != want and (after is not None or "empty" not in slots[places[0]][1]):
                found.append(f"{what} step {n}: {line!r} is marked on the slot the picture numbers [{shown}], "
                             f"not [{want}]")
            source = SOURCE.search(line)
            if source is None or target.group("verb") not in ("construct", "assign"):
                continue
            at, after = _named(source)
            want = after if after is not None else at
            origins = [slots.get(a) for a, b, _ in drawn if b == places[0] and isinstance(a, tuple)]
            if not any(o is not None and (o[0] == want or o[0] is None and after is None) for o in origins):
                found.append(f"{what} step {n}: {line!r}: no arrow into its slot from a slot numbered [{want}]; "
                             f"from {[o[0] if o else None for o in origins]}")
                continue
            arrow = next((a for a in unused if a[1] == places[0] and isinstance(a[0], tuple) and slots.get(a[0])
                          and (slots[a[0]][0] == want or slots[a[0]][0] is None and after is None)), None)
            if arrow is None:
                found.append(f"{what} step {n}: {line!r}: its arrow into the slot is drawn for an earlier move of "
                             f"the step, none for this one")
                continue
            unused.remove(arrow)
            taken.append((arrow[2], line))
        if [order for order, _ in taken] != sorted(order for order, _ in taken):
            found.append(f"{what} step {n}: the arrows of the moves are numbered {[order for order, _ in taken]}, "
                         f"not in the order the words tell them: {[line for _, line in taken]}")
        # A slot at an end of a swap arrow that the step did nothing else to (no line of its tooltip
        # makes, assigns or ends it) is marked swapped, not assigned.
        swapped = {end for pair in swap_arrows(root) for end in pair if isinstance(end, tuple)}
        for g in root.iter(f"{SVG}g"):
            for rect in g if "data-block" in g.attrib else ():
                if rect.tag != f"{SVG}rect" or "data-slot" not in rect.attrib:
                    continue
                if (int(g.attrib["data-block"]), int(rect.attrib["data-slot"])) not in swapped:
                    continue
                title = rect.find(f"{SVG}title")
                others = [line for line in events if title is not None and line in title.text
                          and line.startswith(("construct ", "assign ", "destroy "))]
                if not others and rect.attrib.get("data-change") != "swap":
                    found.append(f"{what} step {n}: slot {rect.attrib['data-slot']} of block {g.attrib['data-block']}, "
                                 f"swapped and nothing else, is marked {rect.attrib.get('data-change')}")
        # A swap's two elements, at the two ends of its arrow.
        swaps = collections.Counter(frozenset((slots.get(a, [None])[0], slots.get(b, [None])[0]))
                                    for a, b in swap_arrows(root) if isinstance(a, tuple) and isinstance(b, tuple))
        for line in events:
            pair = re.match(rf"swap {PLACE},? and (?P<second>.*)$", line)
            second = re.match(PLACE, pair.group("second")) if pair else None
            if second is None:
                continue
            want = frozenset(after if after is not None else at for at, after in (_named(pair), _named(second)))
            if swaps[want] < 1:
                found.append(f"{what} step {n}: {line!r}, but no swap arrow of its own joins slots numbered "
                             f"{sorted(want)}")
            swaps[want] -= 1
        # The temporaries: numbered in the words as their boxes are, and the same ones.
        numbered = sorted({int(m) for line in events for m in TEMPORARY.findall(line)})
        labels = [temporaries[t][0] for t in sorted(temporaries, key=lambda t: int(t.split()[1]))]
        if len(temporaries) > 1:
            want = [f"temporary {i}" for i in range(1, len(temporaries) + 1)]
            if labels != want or numbered != list(range(1, len(temporaries) + 1)):
                found.append(f"{what} step {n}: the picture's temporaries are labelled {labels}, the words number "
                             f"{numbered}")
        elif numbered or labels not in ([], ["temporary"]):
            found.append(f"{what} step {n}: {len(temporaries)} temporary drawn, labelled {labels}, yet the words "
                         f"number {numbered}")
        told = collections.Counter()
        for line in events:
            made = MADE.match(line)
            if made:
                box = temporaries.get(f"temporary {made.group(1)}")
                if box is None or f" with {made.group(3)}; " not in box[1]:
                    found.append(f"{what} step {n}: {line!r}, but temporary {made.group(1)}'s box is "
                                 f"{box[1] if box else 'not drawn'!r}")
            destroyed = re.match(r"destroy temporary (\d+), ", line)
            if destroyed:
                box = temporaries.get(f"temporary {destroyed.group(1)}")
                if box is None or "destroyed before the step ends" not in box[1]:
                    found.append(f"{what} step {n}: {line!r}, but temporary {destroyed.group(1)}'s box is "
                                 f"{box[1] if box else 'not drawn'!r}")
            source = re.search(r"(?:moved|copied) from temporary (\d+)\b", line)
            into = made and f"temporary {made.group(1)}" or next((p for p in marked[line] if isinstance(p, tuple)), None)
            if source and into is not None:
                told[(f"temporary {source.group(1)}", into)] += 1
            if made and made.group(2) and not made.group(2).startswith("temporary "):
                place = re.match(PLACE, made.group(2))
                at, after = _named(place) if place else (None, None)
                want = after if after is not None else at
                told[(next((s for s, (index, _) in slots.items() if index == want and (s, into) in arrows),
                           made.group(2)), into)] += 1
        through = collections.Counter((a, b) for a, b, _ in drawn
                                      if len(temporaries) > 1 and "temporary" in f"{a} {b}")
        if through != told and len(temporaries) > 1:
            found.append(f"{what} step {n}: the moves through temporaries drawn, "
                         f"{sorted(map(str, through.elements()))}, are not those the words name, "
                         f"{sorted(map(str, told.elements()))}")
    return found


def check_places(lib):
    for program in programs():
        listing = tool("trace", program, "--lib", lib).stdout.decode("utf-8", errors="replace")
        for failure in names_agree(listing, pictures_of(program, lib), program):
            expect(False, failure)


def recorded(program, lib):
    done = tool("trace", program, "--lib", lib, "--json")
    if not expect(done.returncode == 0, f"{program} --json: {done.stderr.decode(errors='replace')[:300]}"):
        return None
    return [json.loads(line) for line in done.stdout.decode("ascii").splitlines()]


def pictures_of(program, lib):
    from tracelib import diagram, run as tracing  # pylint: disable=import-outside-toplevel
    model = tracing.model_of(program, lib, None, 100, "views_check")
    return lambda n: diagram.picture(model, n)


def agree_file(program, lib, what=None):
    """The failures of the listing and the pictures of one program (one of the ten, or a file)."""
    table = recorded(program, lib)
    if table is None:
        return []
    listing = tool("trace", program, "--lib", lib).stdout.decode("utf-8", errors="replace")
    pictures = pictures_of(program, lib)
    return agree(table, listing, pictures, what or str(program)) + names_agree(listing, pictures, what or str(program),
                                                                               every=False)


def check_views(lib, with_pictures):
    for program in programs():
        table = recorded(program, lib)
        if table is None:
            continue
        if with_pictures:
            failures = agree(table, None, pictures_of(program, lib), program)
        else:
            failures = agree(table, tool("trace", program, "--lib", lib).stdout.decode("utf-8", errors="replace"),
                             None, program)
        for failure in failures:
            expect(False, failure)


def check_listing(lib):
    check_views(lib, False)


def check_pictures(lib):
    check_views(lib, True)


def check_via(lib):
    for program in programs():
        table = recorded(program, lib)
        done = tool("line_origins", program, "--lib", lib, "--json")
        if table is None or not expect(done.returncode == 0, f"line_origins {program}: {done.stderr[:300]!r}"):
            continue
        origins = {o["n"]: o for o in map(json.loads, done.stdout.decode("ascii").splitlines())}
        for step in table:
            for event in step["events"]:
                if event["event"] != "output":
                    continue
                origin = origins.get(event["line"])
                theirs = origin["via"] if origin else None
                expect(theirs is not None and event["via"][:len(theirs)] == theirs,
                       f"{program} output line {event['line']}: via {event['via'][:3]} in --json, "
                       f"{(theirs or [])[:3]} in line_origins")


def check_words(lib):
    from tracelib import story as words  # pylint: disable=import-outside-toplevel
    for program in programs():
        told = words.Story(program, lib)
        adaptors = {entry["name"] for step in told.steps for entry in step["state"] if entry.get("over")}
        for row in told.rows:
            step = told.step_of_line.get(row["n"])
            if step is None:
                continue
            text = re.sub(r"<[^>]+>", "", words.line_explanation(told, told, row, []))
            freed = {e["block"] for e in step["events"] if e["event"] == "free"}
            for old, new in re.findall(r"storage moved from block (\d+) to block (\d+)", text):
                expect(int(old) in freed, f"{program} line {row['n']} under {lib}: its explanation says storage moved "
                                          f"from block {old} to block {new}, but its step {step['step']} freed "
                                          f"{sorted(freed) or 'no block'}")
            changed = {entry["name"] for entry in step["state"] if entry.get("changed")}
            for name in re.findall(r"(\w+) \([^()]*(?:\([^()]*\))*[^()]*\): [^;]*; changed beyond these", text):
                expect(name in changed, f"{program} line {row['n']} under {lib}: its explanation lists elements of "
                                        f"{name} changed beyond those shown, but its step {step['step']} changed none")
            for name in adaptors:
                expect(f"{name}[" not in text, f"{program} line {row['n']} under {lib}: {name} has no [], yet its "
                                               f"explanation says {name}[")
    check_quoted(lib)
    check_unended(lib)
    check_grown(lib)
    # word_count's line "word<TAB>count" names its word and says it was read count times.
    told = words.Story("word_count", lib)
    for row in told.rows:
        word, count = row["text"].split("\t")
        text = re.sub(r"<[^>]+>", "", words.read_words(told, row))
        times = {1: "once", 2: "twice"}.get(int(count), f"{count} times")
        expect(f"The word {html.escape(word)} was read from word_count/inFile {times}," in text,
               f"word_count line {row['n']} under {lib}: {text[:160]!r} does not say {word!r} was read {times}")
    # A step's total of the copies that went into a by-value copy, said as English counts them.
    for program in programs():
        for step in words.Story(program, lib).steps:
            total = words.step_total(step)
            share = re.search(r"; (.*) went into the copy", total)
            if share is None:
                continue
            part = re.fullmatch(r"(\d+) of the (\d+)", share.group(1))
            expect(share.group(1) in ("it",) or share.group(1).startswith("all ") or
                   part and int(part.group(1)) < int(part.group(2)),
                   f"{program} step {step['step']} under {lib}: {total!r}")
    # What a line of a function outside main says of when it ran, against what the statements do:
    # (program, the line, the statements of the steps it ran in, what its words say or must not).
    for program, line, statements, said, unsaid in FUNCTION_LINES:
        told = words.Story(program, lib)
        found = [(path, k, entry) for (path, k), entry in words.function_lines(told, told).items()
                 if re.search(line, words.source_line(path, k))]
        if not expect(found, f"{program}: no line of a function matches {line!r}"):
            continue
        path, k, (_, markup, _, ran) = found[0]
        text = re.sub(r"<[^>]+>", "", markup)
        if statements is not None:
            want = [s["step"] for s in told.steps if s["statement"] and re.search(statements, s["statement"]["source"])]
            expect(ran == want, f"{program} {path}:{k} under {lib}: said to run in steps {ran}, but the statements "
                                f"that run it are steps {want}")
        expect(all(w in text for w in said) and not any(w in text for w in unsaid),
               f"{program} {path}:{k} under {lib}: {text[:300]!r} should say {said} and not {unsaid}")
    # A by-value parameter's copy holds as many elements as the container it copies: print_items
    # prints that size, and its line says how many copies each call made, in the order of the calls.
    told = words.Story("vector_objects", lib)
    sizes = [m.group(1) for row in told.rows for m in [re.match(r"vector size is: (\d+)$", row["text"])] if m]
    head = next(entry for (path, k), entry in words.function_lines(told, told).items()
                if words.source_line(path, k).startswith("void print_items("))
    text = re.sub(r"<[^>]+>", "", head[1])
    want = f"in all ({', '.join(sizes[:-1])} and {sizes[-1]}, call by call)"
    expect(want in text, f"vector_objects print_items under {lib}: {text!r} does not say {want!r}")


def explanations(words, told):
    """Every explanation the page gives of one program under one library, as (what, HTML): each
    output line's, each statement's of main and each line's of another function."""
    out = [(f"line {row['n']}", words.line_explanation(told, told, row, [])) for row in told.rows]
    out += [(f"{path}:{line}", words.statement_explanation(told, path, line, steps))
            for (path, line), steps in told.statements().items()]
    out += [(f"{path}:{line}", entry[1]) for (path, line), entry in words.function_lines(told, told).items()]
    return out


def check_quoted(lib):
    """A statement quoted inside a sentence reads as part of it: its code without the semicolon
    that ends it in the source, the sentence's own words and stops going on after it."""
    from tracelib import story as words  # pylint: disable=import-outside-toplevel
    for program in programs():
        told = words.Story(program, lib)
        files = {s["statement"]["file"] for s in told.steps if s["statement"]}
        files |= {row["writer"]["file"] for row in told.rows if row["writer"]}
        source = {line.strip() for path in files for line in (ROOT / path).read_text(encoding="utf-8").split("\n")}
        for what, markup in explanations(words, told):
            pasted = [html.unescape(code) for code in re.findall(r"<code>([^<]*;)</code>", markup)
                      if html.unescape(code).strip() in source]
            expect(not pasted, f"{program} {what} under {lib}: quotes {pasted[:2]} with the semicolon, inside "
                               f"its sentence")


def check_unended(lib):
    """A line that went into the buffer in pieces is finished by the piece that wrote its newline;
    a last line with no newline (queue_demo's) is never said to be finished, but said to have none."""
    from tracelib import story as words  # pylint: disable=import-outside-toplevel
    seen = set()
    for program in programs():
        told = words.Story(program, lib)
        for row in told.rows:
            if not told.pieces.get(row["n"]):
                continue
            text = html.unescape(re.sub(r"<[^>]+>", "", words.line_explanation(told, told, row, [])))
            seen.add(row["newline"])
            if row["newline"]:
                expect("which finished the line" in text, f"{program} line {row['n']} under {lib}: its pieces are "
                                                          f"not said to end with the newline: {text[:300]!r}")
            else:
                expect("finished the line" not in text and "with no newline after it" in text,
                       f"{program} line {row['n']} under {lib} has no newline, yet its words say "
                       f"{text[:300]!r}")
    expect(False in seen, f"under {lib}: no line in pieces without a newline, which this check needs (queue_demo's)")


def check_grown(lib):
    """Where a vector's storage moves with no call for its elements (ints: their bytes copied, seen
    in memory), the step's totals say how many elements went into the new block and how many it
    added, by the sizes the states before and after give; and never that an int was destroyed."""
    from tracelib import story as words  # pylint: disable=import-outside-toplevel
    found = 0
    for program in programs():
        told = words.Story(program, lib)
        sizes = {}
        for step in told.steps:
            made = {e["object"].get("container") for e in step["events"] if e["event"] == "construct"}
            for entry in step["state"]:
                old = sizes.get(entry["name"])
                if "moved_from" in entry and entry["name"] not in made and old is not None:
                    found += 1
                    where = f"{program} step {step['step']} under {lib}"
                    total = words.step_total(step, told.state_before[step["step"]])
                    kept, added = old, entry["size"] - old
                    want = [f"{entry['name']}'s {kept} element{'s' if kept != 1 else ''} from block "
                            f"{entry['moved_from']} into block {entry['block']}", "seen in memory"]
                    if added:
                        want.append(f"added {added} new element{'s' if added != 1 else ''}")
                    expect(all(w in total for w in want) and "destroy" not in total,
                           f"{where}: its totals say {total!r}, not {want}")
                    said = html.unescape(re.sub(r"<[^>]+>", "", words.statement_explanation(
                        told, step["statement"]["file"], step["statement"]["line"], [step])))
                    expect(all(w in said for w in want), f"{where}: its statement's words say {said!r}, not {want}")
            sizes.update({entry["name"]: entry["size"] for entry in step["state"] if "size" in entry})
    expect(found, f"under {lib}: no step moves a vector of ints, which this check needs")


# A constructor runs for the constructions its parameters take (a copy runs the copy constructor,
# not X(int); a copy as bytes runs none); a function called by another of the program's is said to
# be; a function main calls is no constructor.
FUNCTION_LINES = (
    ("lifetime_copy", r"explicit X\(int", r"^X \w+\(\d+\);$", ["whenever it made one of its objects"], []),
    ("lifetime_copy", r"void set_p", None, ["no other function of the program calls it"], ["std::sort"]),
    ("vector_objects", r"explicit Item\(int", r"Item( \w+)?\(\d+\)", [], []),
    ("vector_objects", r"Item\(\) :", r"second\(5\)|\.resize\(", [], []),
    ("vector_objects", r"int get_value", None, ["print_items call it"], ["priority queue"]),
    ("vector_objects", r"for \(std::vector<Item>::iterator", r"\bprint_items\(",
     ["in the steps whose statement calls it"], ["one of its objects"]),
)


@functools.lru_cache(maxsize=None)
def compare_lines(program):
    """step -> [(the library --compare marks the line with, or None for both; the line)], as
    tools/trace --compare lists them, read once per program."""
    done = tool("trace", program, "--compare")
    steps, step = {}, None
    for line in done.stdout.decode("utf-8", errors="replace").splitlines():
        heading = re.match(r"step (\d+)  ", line)
        if heading:
            step = steps.setdefault(int(heading.group(1)), [])
            continue
        if step is None or not line.startswith("  "):
            continue
        marked = re.match(r"  (libstdc\+\+|libc\+\+) *\|  (.*)", line)
        if not marked:
            step.append((None, line.strip()))
        elif marked.group(2).strip() != "(nothing here)":
            step.append((marked.group(1), marked.group(2).strip()))
    return steps


def compare_marks(program):
    """step -> {library: [its lines that tools/trace --compare marks with its name]}."""
    marks = {}
    for number, lines in compare_lines(program).items():
        for lib, line in lines:
            if lib is not None:
                marks.setdefault(number, {}).setdefault(lib, []).append(line)
    return marks


# What an event is of, whatever a library numbers as it goes: the same key under both libraries
# is the same event, which neither has alone.
# An element is the same one under both by its index when the event happened: where the step
# moves it, the words add its index after the step.
EVENT_OF = [(re.compile(r"^(construct|destroy) (?:temporary \d+, a |a temporary )(\S+) (made (?:inside|by) .+?)(?:[,:] |$)"),
             lambda m: (m.group(1), m.group(2), m.group(3))),
            (re.compile(r"^(construct|destroy|assign|change) (.+?)(?:, which is [^,(]+ after the step)? \("),
             lambda m: (m.group(1), re.sub(r"block \d+", "block #", m.group(2)))),
            (re.compile(r"^output line \d+: (.*)"), lambda m: ("output", m.group(1))),
            (re.compile(r"^allocate block \d+: \d+ bytes, for (standard output's buffer.*)"), lambda m: ("buffer", m.group(1)))]


def event_of(line):
    for pattern, key in EVENT_OF:
        found = pattern.match(line)
        if found:
            return key(found)
    return None


def compare_steps(program):
    """step -> {library: every line of the step as tools/trace --compare lists it for that library}."""
    return {number: {lib: [line for mark, line in lines if mark in (None, lib)] for lib in ("libstdc++", "libc++")}
            for number, lines in compare_lines(program).items()}


def check_alone_marks(program, mine, theirs, found):
    """No line the page marks as this library's alone is of an event the other library's step has
    too (the same object made, assigned or destroyed, the same output line's text)."""
    from tracelib import page  # pylint: disable=import-outside-toplevel
    lib, other = mine.lib, theirs.lib
    steps = compare_steps(program)
    block = page.steps_block(mine, theirs, found)
    for item in block.split('<li class="step"')[1:]:
        number = re.search(r'id="[^"]*-step-(\d+)"', item).group(1)
        for marked in re.findall(r'<span class="alone alone">[^<]*</span> (.*?)</li>', item):
            line = html.unescape(re.sub(r"<[^>]+>", "", marked)).strip()
            key = event_of(line)
            # Two objects may share a name (two temporaries made inside one call): one is alone
            # where this library has more of them than the other.
            ours = collections.Counter(event_of(it) for it in steps[int(number)][lib])
            others = collections.Counter(event_of(them) for them in steps[int(number)][other])
            expect(key is None or ours[key] > others[key],
                   f"{program} step {number} under {lib}: {line!r} is marked as {lib}'s alone, though {other}'s step "
                   f"has the same event")


# Lines of two libraries' step, what the blocks freed held ({line: its allocation's words}), and
# how each line of the first must stand to the other's: its kind, and for "numbers" what differs.
MAP_ROOM, ELEMENT_ROOM = ", the map of the deque's blocks: room for {} pointers", ", room for {} std::string"
PAIRINGS = [
    # A free's line does not say what its block held: the map pairs with no block of elements.
    ("a deque's map and a block of elements freed",
     ["free block 1: 64 bytes, for d", "free block 2: 512 bytes, for d"], ["free block 3: 4080 bytes, for d"],
     {"free block 1: 64 bytes, for d": MAP_ROOM.format(8), "free block 2: 512 bytes, for d": ELEMENT_ROOM.format(16)},
     {"free block 3: 4080 bytes, for d": ELEMENT_ROOM.format(170)},
     [("alone", ""), ("numbers", "another size")]),
    ("a deque's block of elements allocated",
     ["allocate block 3: 512 bytes, room for 16 std::string, for d"],
     ["allocate block 4: 4080 bytes, room for 170 std::string, for d"], {}, {},
     [("numbers", "another size")]),
    ("a block of the same number and room, another size",
     ["allocate block 1: 40 bytes, room for 1 Task, for tasks"], ["allocate block 1: 32 bytes, room for 1 Task, for tasks"],
     {}, {}, [("numbers", "another size")]),
    ("a deque's state in blocks of other numbers",
     ['state of d (std::deque<std::string>): size 3, its map in block 1, its elements in blocks 3 and 2, in that '
      'order: ["cat", "yak", "zebra"]'],
     ['state of d (std::deque<std::string>): size 3, its map in block 3, its elements in blocks 4 and 2, in that '
      'order: ["cat", "yak", "zebra"]'], {}, {}, [("numbers", "other block numbers")]),
    ("the same destructor's line, printed as another line",
     ["destroy v[0] (X): p = 1, printed line 7"], ["destroy v[0] (X): p = 1, printed line 9"], {}, {},
     [("numbers", "another line number")]),
]


def check_pairing():
    """Each table case of story.paired: a line of one library's stands beside the other's only for
    the same event, and the mark of one that differs only in numbers says which."""
    from tracelib import page, story as words  # pylint: disable=import-outside-toplevel
    for name, mine, theirs, roles_mine, roles_theirs, expected in PAIRINGS:
        kinds, _, numbers, _ = words.paired(mine, theirs, roles_mine, roles_theirs)
        expect(list(zip(kinds, numbers)) == expected, f"pairing, {name}: {list(zip(kinds, numbers))}, not {expected}")
    said, _ = page.marks(*(type("Lib", (), {"lib": lib})() for lib in ("libstdc++", "libc++")))
    mark = page.numbers_mark(said, "numbers", "another size")
    expect(mark == "libstdc++, and libc++ with another size:", f"pairing: the mark reads {mark!r}")


def check_parted(lib):
    """Where clang++ and g++ stop at other statements (a corpus program whose loop clang++ ends at its
    closing brace), the page compares the steps only up to where the builds part, and says so: no
    step is said to differ between the libraries for being another statement's."""
    from tracelib import page, story as words  # pylint: disable=import-outside-toplevel
    other = "libc++" if lib == "libstdc++" else "libstdc++"
    program = str(ROOT / "tests" / "corpus" / "containers" / "array.cpp")
    mine, theirs = words.Story(program, lib), words.Story(program, other)
    parted = words.parting(mine, theirs)
    if not expect(parted is not None, f"array.cpp: the builds stop at the same statements, which this check needs"):
        return
    found = page.step_differences(mine, theirs)
    expect(all(number < parted for number in found), f"array.cpp under {lib}: steps {sorted(found)} are said to "
                                                     f"differ, though the builds part at step {parted}")
    said = page.libraries_line({lib: mine, other: theirs}, {lib: found, other: page.step_differences(theirs, mine)})
    expect(f"From step {parted} on, the two builds stop at different statements" in said,
           f"array.cpp: the page's top does not say where the builds part: {said!r}")


# Lines both libraries have word for word, at another place in each: (program, step, the line's
# start, its mark in the other library's whole step as listed under this one).
REORDERED = [
    # libstdc++ copies [0] and destroys the old [0] before it copies [1]; libc++ copies [1], then [0].
    ("lifetime_copy", 7, "construct v[0] (X), copied from", "both, in another order:"),
    ("lifetime_copy", 7, "allocate block 4", "both:"),
    ("lifetime_copy", 7, "free block 2", "both:"),
]


def listed_marks(block):
    """[(mark, line)] of the other library's lines in a differs box, in its order."""
    return [(html.unescape(re.sub(r"<[^>]+>", "", mark)), html.unescape(re.sub(r"<[^>]+>", "", line)).strip())
            for mark, line in re.findall(r'<span class="order">(.*?)</span>(.*?)</li>', block)]


def check_order_marks(lib, other):
    """A mark says one thing of one line: one naming a library first is of that library's line
    alone (the other library named after a semicolon), never "X, and Y in another order" read as
    both's; a line marked plainly "both" stands at the same place among the lines the two share
    word for word, in the steps --compare lists; one at another place is marked so (REORDERED)."""
    from tracelib import page, story as words  # pylint: disable=import-outside-toplevel
    for program in sorted({case[0] for case in REORDERED} | {"deque_demo", "task_queue"}):
        mine, theirs = words.Story(program, lib), words.Story(program, other)
        steps = compare_steps(program)
        for number, difference in page.step_differences(mine, theirs).items():
            rows = listed_marks(page.differs_block(mine, theirs, difference))
            where = f"{program} step {number} under {lib}"
            for mark, line in rows:
                expect(not re.match(r"\S+, and \S+ in another order:", mark), f"{where}: {mark!r} reads as both's")
            shared = collections.Counter(steps[number][lib]) & collections.Counter(steps[number][other])

            def places(lines):
                seen, out = collections.Counter(), {}
                for line in lines:
                    if shared[line] > seen[line]:
                        seen[line] += 1
                        out[(line, seen[line])] = len(out)
                return out
            ours, others = places(steps[number][lib]), places(steps[number][other])
            seen = collections.Counter()
            for mark, line in rows:
                seen[line] += 1
                key = (line, seen[line])
                if mark == "both:" and key in ours and key in others:
                    expect(ours[key] == others[key], f"{where}: {line!r} is marked both, though it stands "
                                                     f"{ours[key] + 1} of the shared lines under {lib}, "
                                                     f"{others[key] + 1} under {other}")
            for case_program, case_step, start, want in REORDERED:
                if (case_program, case_step) == (program, number):
                    got = [mark for mark, line in rows if line.startswith(start)]
                    expect(got == [want], f"{where}: {start!r} marked {got}, not {want!r}")


def check_differs(lib):
    from tracelib import page, story as words  # pylint: disable=import-outside-toplevel
    check_pairing()
    check_parted(lib)
    check_order_marks(lib, "libc++" if lib == "libstdc++" else "libstdc++")
    other = "libc++" if lib == "libstdc++" else "libstdc++"
    for program in programs():
        mine, theirs = words.Story(program, lib), words.Story(program, other)
        marks = compare_marks(program)
        found = page.step_differences(mine, theirs)
        expect(sorted(found) == sorted(marks), f"{program} under {lib}: the page says the libraries differ in steps "
                                               f"{sorted(found)[:8]}, --compare marks {sorted(marks)[:8]}")
        check_alone_marks(program, mine, theirs, found)
        # The line at the page's top counts the steps --compare marks, or says the two run alike.
        said = page.libraries_line({lib: mine, other: theirs}, {lib: found, other: page.step_differences(theirs, mine)})
        expect((f"differ in {len(marks)} of its " in said) if marks else "run this program alike" in said,
               f"{program}: the page's top says {said!r}; --compare marks {len(marks)} steps")
        for number in sorted(set(found) & set(marks)):
            block = page.differs_block(mine, theirs, found[number])
            text = html.unescape(re.sub(r"<[^>]+>", "\n", block))
            alone = re.search(r"(\d+) of this step's lines differs? ", text)
            count = int(alone.group(1)) if alone else 0
            # A line both libraries have, at another place in each, is said to be in another order.
            moved = re.search(r"(\d+) \S+'s too, in another order", text)
            both = collections.Counter(marks[number].get(lib, [])) & collections.Counter(marks[number].get(other, []))
            # Lines that differ only in the numbers that follow from the order may be so too.
            expect((int(moved.group(1)) if moved else 0) >= sum(both.values()),
                   f"{program} step {number} under {lib}: the page says {moved.group(1) if moved else 0} lines are "
                   f"in another order under {other}; --compare marks {sum(both.values())} under both")
            listed = [line.strip() for line in text.splitlines() if line.strip()]
            # The box says how many of the other's lines it lists, where it lists only those.
            told = re.search(rf"Under {re.escape(other)}, (\d+) lines?:", text)
            expect(told is None or int(told.group(1)) == len(marks[number].get(other, [])),
                   f"{program} step {number} under {lib}: the box says {told.group(1) if told else 0} lines of "
                   f"{other}'s differ; --compare marks {len(marks[number].get(other, []))}")
            expect(count == len(marks[number].get(lib, [])) and "instead" not in text
                   and all(line in listed for line in marks[number].get(other, [])),
                   f"{program} step {number} under {lib}: the page's list of where the libraries differ, "
                   f"{text[:200]!r}, is not what --compare marks: {len(marks[number].get(lib, []))} lines of "
                   f"{lib}'s, {marks[number].get(other, [])[:2]} of {other}'s")


CHECKS = {"listing": check_listing, "pictures": check_pictures, "via": check_via, "words": check_words,
          "places": check_places, "differs": check_differs}


def check_all(lib):
    for check in CHECKS.values():
        check(lib)


CHECKS["all"] = check_all


def main(argv):
    if argv[:1] == ["files"] and len(argv) > 2:  # views_check.py files LIB FILE...: for corpus_check.py
        for path in argv[2:]:
            for failure in agree_file(path, argv[1]):
                expect(False, failure)
        return run({"done": lambda lib: None}, __doc__, ["done", argv[1]])
    return run(CHECKS, __doc__, argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
