"""Pictures of memory after one step, drawn as on a board: main's frame in a left column (the
frame of a function that took a container by value under its copy's blocks), the heap's blocks to the right,
an arrow from each container to the block that holds its elements, and what the step changed
marked: blocks new and freed, slots constructed, assigned, changed and destroyed, elements copied
or moved from one slot to another.

  layout(memory, library_name)  Model.memory(n) as boxes, texts and arrows with coordinates
  render(picture, title)        those as SVG markup, to inline in a page
  picture(model, number)        both, with a title in words, for one step of a model
  document(model, number)       a standalone SVG file of one step (tools/trace --svg)

Every size and count comes from the memory given: the bytes of each block, how many elements it
has room for, where each element lies. Nothing here knows one library's numbers."""
import html
import re
from dataclasses import dataclass, field

from . import names, views
from .memory import HASHED, TREES, storage_kind

# ---- the picture: plain shapes with coordinates ----------------------------------------------


@dataclass
class Box:
    """A rectangle: a frame, a slot, a block, a tree node. role says what it draws, tone how it
    is marked (plain, empty, freed, new, construct, assign, swap, change, destroy, red, black)."""
    x: float
    y: float
    w: float
    h: float
    role: str
    tone: str = "plain"
    data: dict = field(default_factory=dict)
    title: str = None


@dataclass
class Text:
    x: float
    y: float
    text: str
    role: str  # heading, name, type, detail, label, value, index, note, gap
    anchor: str = "start"
    tone: str = "plain"
    struck: bool = False


@dataclass
class Arrow:
    """Cubic curves end to end: from points[0] to points[3], points[1] and points[2] its control
    points, then on to points[6] the same way, and so on (3n + 1 points for n curves).
    role: pointer (a container to its block), move (an element copied or moved), edge (a tree's
    link, drawn without a head)."""
    points: list
    role: str
    tone: str = "plain"
    data: dict = field(default_factory=dict)
    title: str = None
    head: bool = True


@dataclass
class Group:
    role: str
    data: dict = field(default_factory=dict)
    items: list = field(default_factory=list)
    title: str = None
    faded: bool = False


@dataclass
class Picture:
    width: float
    height: float
    items: list
    library: str
    description: list  # what the picture shows, in words, for its title
    key: list = field(default_factory=list)  # the tones of KEY it uses, in KEY's order, for a key beside it
    side_by_side: bool = False  # blocks drawn side by side wider than a narrow box (a deque's)


# ---- sizes -----------------------------------------------------------------------------------

MARGIN = 16
MONO = 7.3    # the advance of one character of the values' monospace font at 12 px
SANS = 6.9    # a generous average for the labels' sans-serif font at 12 px
SLOT_H = 36
SLOT_MIN = 52     # a slot is never narrower than this
SLOT_MAX = 220    # nor wider: a longer value is cut, with the whole of it in the slot's tooltip
ROW_GAP = 22
LABEL_H = 18
HEADING_H = 19    # a frame's heading, at 14 px, line under line
LINE_MAX = 280    # the widest a line of words is drawn: a longer caption or note goes on in lines under it
INDEX_H = 16
COLUMN_GAP = 96
ALL_UP_TO = 10    # a block of up to this many slots is drawn whole
FIRST = 6         # of a longer run of like slots: its first ones,
LAST = 1          # and its last
ARC_ROOM = 40     # above a block whose elements move within it (under it, where temporaries stand above)
ARC_LIFT = 30     # how far an arc of a move within a row pulls away from it, at the least
ARC_LEVEL = 14    # and how much further each arc that spans another goes, so that none runs on another
ARROW_WORDS = {"copy": "\u2192", "move": "\u2192", "swap": "\u2194"}  # a move in words: from, arrow, to
ENDS_HERE = "  (ends here)"
MOVES_A_LINE = 4  # of the moves through a step's temporaries, listed in words  # after a local's value, in the step it ends
NODE_H = 42
HEAP_NODE_H = 40  # a heap's node: its index, then its value, under it
LEVEL_H = 70
TREE_GAP = 10
NARROW = 370      # a phone's box, in the picture's units at the least scale: where the changes must fit
EDGE_ROOM = 16    # of that box, what its edges keep clear: the outlines of the changes at its two ends
LINES = (350, 300, 250, 180)  # the widths a row of slots is tried at, going on in lines under it past them


def mono_width(text):
    return len(text) * MONO


def _copied_words(copy):
    """What a by-value parameter is a copy of, as its frame's heading says it: main's local, or its
    argument where the trace saw no local of main copied into it (an empty vector's copy copies no
    element to tell by)."""
    return "its argument" if copy["of"].startswith("the argument") else f"main's {copy['of']}"


def sans_width(text, size=12):
    return len(text) * SANS * size / 12


def text_width(item):
    """How wide a Text's words are drawn: its role's font and size (TEXTS), by the allowances above."""
    size, _, _, mono = TEXTS.get(item.role, TEXTS["label"])
    return len(item.text) * MONO * size / 12 if mono else sans_width(item.text, size)


def lines_of(text, width=LINE_MAX, size=12):
    """text in lines of at most width pixels of the labels' font, broken after a " · ", else a
    "; ", ", " or ": ", else a space: a caption no wider than a narrow box shows at its least
    scale."""
    lines = []
    while sans_width(text, size) > width:
        room = int(width / (SANS * size / 12))
        for separator in (" · ", "; ", ", ", ": ", " "):
            at = text.rfind(separator, 0, room + 1)
            if at > 0:  # a line ends with the comma or the colon, not with the dot
                lines.append(text[:at + len(separator)].rstrip(" ·"))
                text = text[at + len(separator):]
                break
        else:
            break
    return lines + [text]


def cut(text, width):
    """text fitted to width pixels of the monospace font, cut with an ellipsis."""
    room = max(1, int((width - 10) // MONO))
    return text if len(text) <= room else text[:max(1, room - 1)] + "…"


plural = names.plural


# ---- which slot an event speaks of -------------------------------------------------------------



class _Places:
    """Where the elements named by the step's events lie: ("slot", block, slot) or ("local",
    name). An element is named by its index in its container: for a construction or a change in
    memory the index after the step, for the others (destroyed, assigned, swapped, read from)
    before it, when memory holds the state before the step; the block each event names settles
    which of the two."""

    def __init__(self, memory):
        self.blocks = {b["block"]: b for b in memory["blocks"]}
        self.after = {c["name"]: c for c in memory["containers"] if c["kind"] != "object"}
        self.before = {c["name"]: c for c in memory.get("before") or [] if c["kind"] != "object"}
        self.copies = memory.get("copies", [])

    def of(self, obj, new):
        if not obj:
            return None
        if obj["kind"] == "local":
            return ("local", obj["name"])
        if obj["kind"] == "member" and "whole" in obj:  # a part of an element: drawn in its slot
            return self.of(obj["whole"], new)
        if obj["kind"] != "element":
            return None
        block, index = obj.get("block"), obj.get("index")
        if obj.get("copy_for"):
            states = [c["state"] for c in self.copies
                      if c["function"] == obj["copy_for"] and c["parameter"] == obj.get("parameter")]
        else:
            after, before = self.after.get(obj["container"]), self.before.get(obj["container"])
            states = [after, before] if new else [before, after]
        for state in states:
            slots = (state or {}).get("slots") or []
            if index is not None and index < len(slots) and slots[index][0] is not None:
                if block is None or slots[index][0] == block:
                    return ("slot", slots[index][0], slots[index][1])
        info = self.blocks.get(block)
        if info is None:
            return None
        if info.get("holds_what") == "tree node":
            return ("slot", block, 0)
        if obj.get("storage") == "old" or storage_kind(self.after.get(obj.get("container")) or {"kind": None}) == "vector":
            return ("slot", block, index)  # a vector's elements start at its block's start
        return None


# ---- layout ----------------------------------------------------------------------------------


def layout(memory, library_name, narrow=None):
    """Model.memory(n) (optionally with "before": the containers before the step, and the step's
    "closing" and "after_main" flags) as a Picture; with narrow (a width), drawn for a narrow box:
    each row of slots (and of the step's temporaries) going on in lines under it past that width,
    a deque's blocks one under another, a heap's tree by its levels."""
    return _Layout(normal(memory), library_name, narrow).picture()


def normal(memory):
    """memory with every container in one form: its elements' values ("elements"), where each lies
    ("slots": [block, slot]), and for a map its nodes' blocks ("nodes") and links ("tree"), whether
    the entry gives them so or as "items" ({value, slot, node})."""
    out = dict(memory)
    out["containers"] = [_entry(c) for c in memory["containers"]]
    out["copies"] = [dict(c, state=_entry(c["state"])) for c in memory.get("copies", [])]
    if memory.get("before") is not None:
        out["before"] = [_entry(c) for c in memory["before"]]
    return out


def _element_words(state, index):
    """A slot's element as the listing names it: [1] of d; an adaptor's by what the adaptor offers,
    as it has no [] (the top of tasks, which is [0] of tasks' vector)."""
    ends = names.ADAPTOR_ENDS.get(state.get("kind"))
    if ends is not None and state.get("over"):
        count = len(state.get("elements") or [])
        return views.adapted_words({"container": state["name"], "over": state["over"], "index": index,
                                    "ends": ends(index, count)})
    key = _key_of(state, index)
    return f"{state['name']}[{key}]" if key is not None else f"[{index}] of {state['name']}"


def _key_of(state, index):
    """A map's element's key, by which the program and the listing reach it (ages["al"], a[71]);
    None for an element reached by its index."""
    keys = state.get("keys")
    return keys[index] if keys and index < len(keys) else None


def _place_of(state, index):
    """What stands under a slot's element: its index, or a map's key, as an unordered map's place
    in its table's own order is no name of it."""
    key = _key_of(state, index)
    return index if key is None else key


def _entry(entry):
    if entry.get("kind") == "object" or "error" in entry:
        return entry
    entry = dict(entry)
    items = entry.get("items")
    if "elements" not in entry and items is not None:
        entry["elements"] = [item.get("value") for item in items]
    if "slots" not in entry and items is not None:
        entry["slots"] = [item.get("slot") or [None, None] for item in items]
    if items is not None and any("key" in item for item in items):
        entry["keys"] = [item.get("key") for item in items]
    entry.setdefault("elements", [])
    entry.setdefault("slots", [])
    if entry["kind"] in TREES:
        entry["nodes"] = [slot[0] for slot in entry["slots"]]
        if "tree" not in entry and items and all("node" in item for item in items):
            index = {node: i for i, node in enumerate(entry["nodes"])}
            entry["tree"] = [{"left": index.get(item["node"].get("left")),
                              "right": index.get(item["node"].get("right")),
                              "parent": index.get(item["node"].get("parent")),
                              "black": item["node"].get("black")} for item in items]
    return entry


class _Layout:
    def __init__(self, memory, library_name, narrow=None):
        self.memory = memory
        self.library = library_name
        self.narrow = narrow
        self.blocks = {b["block"]: b for b in memory["blocks"]}
        self.after_main = bool(memory.get("after_main"))
        self.closing = bool(memory.get("closing"))
        self.containers = [c for c in memory["containers"]]
        if self.closing:  # main's locals die here: those the memory no longer lists, as they were
            named = {c["name"] for c in self.containers}
            self.containers += [dict(c, ended=True) for c in memory.get("before") or [] if c["name"] not in named]
        self.copies = memory.get("copies", [])
        self.places = _Places(memory)
        self.items_back, self.items, self.items_front = [], [], []
        self.pointer_sources = []  # (local or parameter, ("block", n)): a container's pointer to its block
        self.map_cells = []        # ((x, y), map block, block): a deque's map's pointer to a block
        self.anchors = {}       # ("slot", b, s) -> (x, y, w, h); ("block", b) -> (x, y); ("local", n) -> (x, y)
        self.description = []
        self.tones = set()
        self.drawn = set()
        self.captions = {}      # block -> "above" or "below": where its caption stands
        self.boxes = None       # where the words stand, once every one is placed (_route)
        self.lanes = 0          # arrows offered the lane left of the blocks so far
        self.copy_frames = {}   # ("parameter", function, name) -> (x, y, w, h) of a by-value copy's frame
        self.arcs_below = set()  # blocks whose moves within their row are drawn under it
        self.temp_under = INDEX_H  # how far under a temporary's box its arrows end: under its name
        self.side_by_side = False
        self._contents()
        self._changes()
        self.levels = self._arc_levels()

    # -- what each slot holds and what the step did to it --

    def _contents(self):
        """block -> slot -> {value, index, of, gone}: the elements after the step, the copies'
        elements as they were made, and what blocks still drawn held before the step."""
        self.cells = {}
        after_places = set()
        states = [c for c in self.containers if c["kind"] != "object"] + [c["state"] for c in self.copies]
        for state in states:
            for i, (block, slot) in enumerate(state.get("slots") or []):
                if block is None:
                    continue
                value = state["elements"][i] if i < len(state.get("elements", [])) else None
                self.cells.setdefault(block, {})[slot] = {"value": value, "index": _place_of(state, i),
                                                          "of": _element_words(state, i), "gone": False}
                after_places.add((block, slot))
        for state in self.places.before.values():
            for i, (block, slot) in enumerate(state.get("slots") or []):
                if block in self.blocks and (block, slot) not in after_places:
                    value = state["elements"][i] if i < len(state.get("elements", [])) else None
                    self.cells.setdefault(block, {})[slot] = {"value": value, "index": _place_of(state, i),
                                                              "of": _element_words(state, i), "gone": True}
        for (block, slot), (value, whole) in self._nested(states).items():
            if self.blocks[block]["status"] != "freed" and slot not in self.cells.get(block, {}):
                self.cells.setdefault(block, {})[slot] = {"value": value, "index": slot,
                                                          "of": f"[{slot}] of the container inside {whole}",
                                                          "gone": False, "nested": True}

    def _nested(self, states):
        """(block, slot) -> (value, whole) for the elements of a container inside an element of one
        of the program's classes (a struct's std::vector), which keeps them in a block that element
        holds: read from the element's value, where of its members' lists one alone fits the
        block's room (which member holds it is not known otherwise); none for another block."""
        values = {}
        for state in states:
            for i, value in enumerate(state.get("elements") or []):
                key = _key_of(state, i)
                values[f"{state['name']}[{key if key is not None else i}]"] = value
        found = {}
        for block, info in self.blocks.items():
            owned = info.get("owned") or {}
            if owned.get("as") != "held" or not info.get("holds") or owned.get("of") not in values:
                continue
            lists = [names.member_values(member, "[]") for member in names.member_values(values[owned["of"]]) or ()]
            fits = [items for items in lists if items is not None and len(items) <= info["holds"]]
            if len(fits) == 1:
                found.update({(block, slot): (item, owned["of"]) for slot, item in enumerate(fits[0])})
        return found

    def _changes(self):
        """Each slot's marks from the events, then, for a slot no event speaks of (an int, which
        has no constructor to see), from comparing it with the state before the step."""
        self.marks = {}    # ("slot", b, s) or ("local", name) -> [kind, ...] in order
        self.notes = {}    # place -> [words, ...] for the tooltip
        self.moves = []    # (source place, target place, how)
        self.told = []     # every move of the step in order, an undrawn source's by its words
        self.temps = []    # the temporaries a library function made in the step, in order
        for event in self.memory.get("events", []):
            kind = event["event"]
            if _temporary(event.get("object")) and kind in ("construct", "destroy"):
                target = self._temporary_place(event, kind)
            elif kind in ("construct", "change"):
                target = self.places.of(event.get("object"), new=True)
            elif kind in ("assign", "destroy"):
                target = self.places.of(event.get("object"), new=False)
            elif kind == "swap":
                first, second = (self.places.of(o, new=False) for o in event["objects"])
                for place in (first, second):
                    if place:
                        self.marks.setdefault(place, []).append("swap")
                        self.notes.setdefault(place, []).append(self._words(event))
                if first and second:
                    self.moves.append((first, second, "swap"))
                    self.told.append((first, second, "swap"))
                continue
            else:
                continue
            if target is None:
                continue
            self.marks.setdefault(target, []).append(kind)
            self.notes.setdefault(target, []).append(self._words(event))
            if kind == "destroy" and target[0] == "slot":
                cell = self.cells.setdefault(target[1], {}).setdefault(
                    target[2], {"value": None, "index": None, "of": None, "gone": True})
                if event.get("value") is not None:
                    cell["value"] = event["value"]
            source = event.get("from")
            if kind in ("construct", "assign") and source is not None:
                origin = self._living_temp(source, but=target) if _temporary(source) else self.places.of(source, new=False)
                how = "copy" if event.get("how") == "copy" or event.get("copies") else "move"
                if origin is not None and origin != target:
                    self.moves.append((origin, target, how))
                    self.told.append((origin, target, how))
                elif origin is None and source.get("kind") == "temporary":
                    # The statement's own temporary is not drawn; the moves still name it.
                    self.told.append((("words", "the statement's temporary"), target, how))
        self.change = {}
        self.ended = {}  # place -> words: an element whose life ended with no destroy event to see
        for place, kinds in self.marks.items():
            last_construct = max((i for i, k in enumerate(kinds) if k == "construct"), default=-1)
            last_destroy = max((i for i, k in enumerate(kinds) if k == "destroy"), default=-1)
            if last_destroy > last_construct:
                self.change[place] = "destroy"
            elif last_construct >= 0:
                self.change[place] = "construct"
            elif "assign" in kinds or "swap" in kinds:  # the later: swapped, then assigned, it was assigned
                self.change[place] = [k for k in kinds if k in ("assign", "swap")][-1]
            else:
                self.change[place] = "change"
        freed = {b for b, info in self.blocks.items() if info["status"] == "freed"}
        before = {}
        for state in self.places.before.values():
            for i, (block, slot) in enumerate(state.get("slots") or []):
                if i < len(state.get("elements", [])):
                    before[(block, slot)] = state["elements"][i]
        has_before = "before" in self.memory
        for block, cells in self.cells.items():
            bits = "words" in self.blocks.get(block, {})  # a std::vector<bool>'s: no object is made or ended
            for slot, cell in cells.items():
                place = ("slot", block, slot)
                if place in self.change:
                    if self.change[place] == "destroy":
                        cell["gone"] = True
                    continue
                if cell.get("nested"):  # read from its whole's value: what the step did to it is not seen
                    continue
                if bits:
                    if has_before and not cell["gone"] and (block, slot) not in before and block not in freed:
                        self.change[place] = "change"  # its bit written as the vector grew over it
                        self.notes.setdefault(place, []).append("a bit the vector grew over, set in memory")
                    elif block in freed:
                        cell["gone"] = True
                    continue
                if cell["gone"] or block in freed:  # ended with no call to see (an int's): in place, or with its block
                    self.change[place] = "destroy"
                    cell["gone"] = True
                    self.ended[place] = ("ended with its block, freed: no destructor call seen" if block in freed
                                         else "ended: no destructor call seen")
                    self.notes.setdefault(place, []).append(self.ended[place])
                elif has_before and (block, slot) not in before:
                    self.change[place] = "construct"
                elif has_before and before[(block, slot)] != cell["value"]:
                    self.change[place] = "change"
                    self.notes.setdefault(place, []).append(f"was {before[(block, slot)]}")
        # A std::vector<bool>'s slot is a bit: written, it is marked as a bit, not as an object changed.
        for place, tone in self.change.items():
            if tone == "change" and place[0] == "slot" and "words" in self.blocks.get(place[1], {}):
                self.change[place] = "bit"

    def _living_temp(self, obj, but=None):
        """The temporary an event names: the newest one still alive that the same function made,
        else the newest alive (a library's temporaries die in the order opposite to their making)."""
        alive = [("temp", i) for i, t in enumerate(self.temps) if t["alive"] and ("temp", i) != but]
        same = [place for place in alive if self.temps[place[1]]["in"] == obj.get("in")]
        return (same or alive or [None])[-1]

    def _temporary_place(self, event, kind):
        """The place of a temporary the event makes (a new one, drawn among the step's
        temporaries) or destroys."""
        obj = event["object"]
        if kind == "destroy":
            place = self._living_temp(obj)
            if place is not None:
                self.temps[place[1]].update(alive=False, ended_with=event.get("value"),
                                            moved_from=bool(event.get("moved_from")))
            return place
        made_from = self._living_temp(event["from"]) if _temporary(event.get("from")) else None
        self.temps.append({"value": event.get("value"), "type": event.get("type"), "in": obj.get("in"),
                           "by": made_by(obj), "alive": True,
                           "from": event.get("from"), "made_from": made_from})
        return ("temp", len(self.temps) - 1)

    @staticmethod
    def _words(event):
        """An event as the listing words it: one place words the record for every view."""
        return views.event_line(event, None)

    # -- the whole picture --

    def picture(self):
        frame_w = self._frame_width()
        self.column = MARGIN + frame_w + COLUMN_GAP
        y = MARGIN
        # Drawn narrow, where the step changed main's locals and storage too (main's closing brace),
        # the blocks stand under main's frame, as its rows and their slots could not share the box
        # side by side; a lane at their left for the pointers from the frame's dots.
        self.stacked = self.narrow and any(place[0] == "local" for place in self.change) and any(
            place[0] == "slot" for place in self.change)
        if self.stacked:
            self.column = MARGIN + 40
            y = MARGIN + self._frame_height() + ROW_GAP + 8
        sections = []
        # The step's temporaries stand next to the container they take elements from and give
        # them to: above its blocks when those come first in its drawing (a vector's, a heap's),
        # under them when others come first (a deque's, whose map stands over its blocks).
        exchanged = {place[1] for move in self.moves for place in move[:2] if place[0] == "slot"
                     if any(p[0] == "temp" for p in move[:2])}
        owner = next((c for c in self.containers if c["kind"] != "object" and "error" not in c
                      and any(self.blocks.get(b, {}).get("owner") == c["name"] for b in exchanged)), None)
        if owner is None or self._first_block(owner) in exchanged:
            # Over the row the temporaries' arrows come and go: the moves within it go under it.
            self.arcs_below = exchanged if self.temps else set()
            y = self._temporaries(self.column, y)
        for entry in self.containers:
            if entry["kind"] == "object" or "error" in entry:
                continue
            top = y
            y = self._container_blocks(entry, self.column, y, owner=entry["name"], source=("local", entry["name"]))
            sections.append((entry["name"], top))
            if entry is owner and self._first_block(owner) not in exchanged:
                # Under the slots they trade with, far enough down for the arrows to slope.
                lefts = [self.anchors[place][0] for move in self.moves for place in move[:2]
                         if place[0] == "slot" and place[1] in exchanged and place in self.anchors]
                y = self._temporaries(max(self.column, min(lefts, default=self.column)), y + ARC_ROOM,
                                      words_under=True)
        # A by-value copy's frame stands under the copy's own blocks, in their column: what the
        # call made (the frame, the blocks, the elements copied in) is one span of the picture,
        # not main's column and the blocks' at once, and the copies into its slots come down from
        # main's blocks above without crossing the frame.
        copy_tops = []
        for copy in self.copies:
            owner = names.owner_text({"as": "copy", "of": copy["of"], "for": copy["function"]})
            source = ("parameter", copy["function"], copy["parameter"])
            y = self._container_blocks(dict(copy["state"]), self.column, y, owner=owner, source=source)
            copy_tops.append(y)
            y += self._copy_frame_height(copy) + ROW_GAP
        rest = [b for b in sorted(self.blocks) if b not in self.drawn]
        for number in rest:
            y = self._other_block(number, self.column, y)
        frames_bottom = self._frames(frame_w, copy_tops)
        self._pointers()
        self._move_arrows()
        self._labels_on_top()
        bottom = max(y, frames_bottom + ROW_GAP) + 4
        width = max([self.column + 200] + [self._right_of(item) for item in self.items + self.items_front])
        self._describe()
        # The key to the marks stands outside the picture, where the page shows it (beside a box
        # that may scroll the picture); with_key draws it in, for a picture shown alone.
        return Picture(width=round(width + MARGIN), height=round(bottom + MARGIN),
                       items=self.items_back + self.items + self.items_front, library=self.library,
                       description=self.description, key=[tone for tone, _ in KEY if tone in self.tones],
                       side_by_side=self.side_by_side)

    def _labels_on_top(self):
        """Each block's caption drawn over the arrows, with a halo of the paper's colour: an arrow
        that crosses a caption passes under its words instead of through them."""
        labels = Group("labels", {"labels": ""})
        for group in self.items:
            if not isinstance(group, Group):
                continue
            kept = []
            for item in group.items:
                if isinstance(item, Text) and item.role == "label":
                    if group.faded:
                        item.tone = "freed"
                    labels.items.append(item)
                else:
                    kept.append(item)
            group.items = kept
        if labels.items:
            self.items_front.append(labels)

    def _right_of(self, item):
        if isinstance(item, Group):
            return max([0] + [self._right_of(i) for i in item.items])
        if isinstance(item, Box):
            return item.x + item.w
        if isinstance(item, Text):
            width = text_width(item)
            if item.anchor == "middle":
                return item.x + width / 2
            return item.x if item.anchor == "end" else item.x + width
        if isinstance(item, Arrow):
            return max(p[0] for p in item.points)
        return 0

    # -- frames: main's locals, and each by-value copy's parameter --

    def _local_lines(self, entry):
        """The two lines of a local's row: its name and type, then its size or its value."""
        type_name = short_display(entry["type"])
        if entry["kind"] == "object":
            return entry["name"], type_name, entry.get("value") or ""
        if "error" in entry:
            return entry["name"], type_name, f"not readable: {entry['error']}"
        words = [f"size {entry['size']}"]
        if "capacity" in entry:
            words.append(f"capacity {entry['capacity']}")
        if entry["kind"] == "array":  # its elements are in the row itself, having no block
            shown = entry.get("elements", [])[:6]
            words.append("[" + ", ".join(shown) + (", …" if len(entry.get("elements", [])) > 6 else "") + "]")
        return entry["name"], type_name, " · ".join(words)

    def _frame_width(self):
        widest = 240
        rows = [self._local_lines(c) + (self._ends(c),) for c in self.containers] + [
            self._local_lines(c["state"]) + (False,) for c in self.copies]
        for name, type_name, detail, ends in rows:
            widest = max(widest, sans_width(name, 12) + 14 + mono_width(type_name) + 40,
                         mono_width(detail + (ENDS_HERE if ends else "")) + 56)
        for copy in self.copies:
            widest = max([widest] + [sans_width(line, 14) + 24 for line in self._heading_lines(copy)])
        return widest

    def _heading_lines(self, copy):
        """The heading of a by-value copy's frame: in lines, where the picture is drawn narrow."""
        heading = f"{copy['function']}({copy['parameter']}): a copy of {_copied_words(copy)}"
        return lines_of(heading, LINE_MAX, 14) if self.narrow else [heading]

    def _frame_height(self):
        rows = [] if self.after_main else self.containers
        return 30 + sum(self._row_height(c) for c in rows) + (34 if self.after_main or not rows else 8)

    def _frames(self, width, copy_tops):
        x = MARGIN
        y = MARGIN
        rows = [] if self.after_main else self.containers
        height = self._frame_height()
        frame = Group("frame", {"frame": "main"}, title="main's frame: its locals")
        frame.items.append(Box(x, y, width, height, "frame"))
        frame.items.append(Text(x + 10, y + 19, "main", "heading"))
        row_y = y + 30
        if self.after_main:
            frame.items.append(Text(x + 10, row_y + 16, "main has returned: its locals are gone", "note"))
        elif not rows:
            frame.items.append(Text(x + 10, row_y + 16, "no container or object of main's yet", "note"))
        for entry in rows:
            frame.items.append(self._local_row(entry, x, row_y, width, ("local", entry["name"]), "local"))
            row_y += self._row_height(entry)
        self.items.append(frame)
        bottom = y + height
        x = self.column - 8
        for copy, top in zip(self.copies, copy_tops):
            entry = copy["state"]
            box_h = self._copy_frame_height(copy)
            group = Group("frame", {"frame": copy["function"]},
                          title=f"the frame of {copy['function']}, called in this step: its parameter "
                                f"{copy['parameter']} is a copy of {_copied_words(copy)}, gone by the step's end")
            group.items.append(Box(x, top, width, box_h, "frame", tone="freed"))
            lines = self._heading_lines(copy)
            group.items.extend(Text(x + 10, top + 19 + i * HEADING_H, line, "heading") for i, line in enumerate(lines))
            place = ("parameter", copy["function"], copy["parameter"])
            group.items.append(self._local_row(entry, x, top + 30 + (len(lines) - 1) * HEADING_H, width, place,
                                               "parameter", name=copy["parameter"]))
            self.items.append(group)
            self.copy_frames[place] = (x, top, width, box_h)
        return bottom

    def _copy_frame_height(self, copy):
        return 30 + (len(self._heading_lines(copy)) - 1) * HEADING_H + self._row_height(copy["state"]) + 8

    @staticmethod
    def _row_height(entry):
        return 46

    def _local_row(self, entry, x, y, width, place, attribute, name=None):
        name = name or entry["name"]
        label, type_name, detail = self._local_lines(entry)
        change = self.change.get(("local", name)) if attribute == "local" else None
        ended = attribute == "local" and self._ends(entry)
        data = {attribute: name, "kind": entry["kind"]}
        if change:
            data["change"] = change
            self.tones.add(change)
        if ended:
            data["ended"] = "true"
        notes = self.notes.get(("local", name), []) if attribute == "local" else []
        title = f"{name}: {entry['type']}" + ("".join(f"; {n}" for n in notes)) + (
            "; it ends in this step" if ended else "")
        group = Group("local", data, title=title)
        group.items.append(Box(x + 6, y + 2, width - 12, 42, "row", tone=change or "plain"))
        group.items.append(Text(x + 14, y + 18, label, "name", struck=ended))
        group.items.append(Text(x + 14 + sans_width(label, 12) + 12, y + 18, type_name, "type"))
        group.items.append(Text(x + 14, y + 36, detail + (ENDS_HERE if ended else ""),
                                "value" if entry["kind"] == "object" else "detail", struck=False))
        if entry["kind"] != "object" and self._first_block(entry) is not None:
            dot = (x + width - 18, y + 23)
            group.items.append(Box(dot[0] - 4, dot[1] - 4, 8, 8, "dot"))
            self.anchors[place] = dot
        else:
            self.anchors[place] = (x + width - 8, y + 23)
        return group

    def _ends(self, entry):
        """Whether a local of main's ends in the step: destroyed, at main's closing brace, or its
        storage freed."""
        return (self.change.get(("local", entry["name"])) == "destroy" or self.closing or bool(entry.get("ended"))
                or self._storage_freed(entry))

    def _storage_freed(self, entry):
        block = self._first_block(entry)
        return block is not None and self.blocks.get(block, {}).get("status") == "freed"

    @staticmethod
    def _first_block(entry):
        return layout_of(entry).first_block(entry)

    # -- the blocks of one container --

    def _container_blocks(self, entry, x, y, owner, source):
        """Draws a container's blocks from y down, as its kind's layout does; returns the y below."""
        return layout_of(entry).draw(self, entry, x, y, owner, source)

    def _owned(self, owner, skip=()):
        """The blocks of owner not drawn yet, by number, but those in skip."""
        return [b for b in sorted(self.blocks) if self.blocks[b]["owner"] == owner and b not in self.drawn
                and b not in skip]

    def _label(self, number, extra=""):
        info = self.blocks[number]
        words = [f"block {number}", f"{info['bytes']} bytes"]
        if "holds" in info:
            words.append(views.room_words(info)[len(", "):])
        words.append(names.owner_phrase(info["owned"]))
        if info["allocator"] != "operator new":
            words.append(f"by {info['allocator']}")
        if extra:
            words.append(extra)
        status = info["status"]
        if status == "freed":
            words.append("freed in this step")
            self.tones.add("freed")
        elif status == "allocated":
            words.append("new in this step")
            self.tones.add("new")
        return " · ".join(words)

    def _block_group(self, number):
        info = self.blocks[number]
        data = {"block": str(number), "bytes": str(info["bytes"]), "owner": info["owner"],
                "status": info["status"]}
        if info["status"] == "freed":
            data["freed"] = "true"
        self.drawn.add(number)
        group = Group("block", data, faded=info["status"] == "freed", title=self._label(number))
        return group

    def _card(self, group, number, x, y, right, bottom):
        """The block's own outline round its label and slots: tinted when new, dashed when freed."""
        status = self.blocks[number]["status"]
        tone = {"freed": "freed", "allocated": "new"}.get(status, "card")
        group.items.insert(0, Box(x - 8, y - 4, right - x + 16, bottom - y + 8, "card", tone=tone))
        self.anchors[("card", number)] = (x - 8, y - 4, right - x + 16, bottom - y + 8)

    def _temporaries(self, x, y, words_under=False):
        """The temporaries a library function made in the step (std::pop_heap's, moving the
        elements along the heap), a box each with the value it was made with, in the order made,
        above the blocks their elements come from and go to; returns the y below."""
        if not self.temps:
            return y
        by = sorted({t["by"] for t in self.temps})
        types = sorted({t["type"] for t in self.temps if t["type"]})
        group = Group("temporaries", {"temporaries": str(len(self.temps))},
                      title=f"{plural(len(self.temps), 'temporary')} {' and '.join(by)} in this step")
        what = f"{plural(len(self.temps), 'temporary ' + types[0]) if len(types) == 1 else plural(len(self.temps), 'temporary')}"
        # Slots of two blocks (the old storage and the new) are told apart by their block.
        blocks = {place[1] for move in self.told for place in move[:2] if place[0] == "slot"}
        moves = [f"{self._place_words(origin, len(blocks) > 1)} {ARROW_WORDS[how]} "
                 f"{self._place_words(target, len(blocks) > 1)}" for origin, target, how in self.told]
        each = "each " if len(self.temps) > 1 else ""
        lines = [f"{what} {' and '.join(by)} in this step, drawn in the order made, {each}with the value it "
                 f"was made with."] + [
            ("The moves, in order: " if i == 0 else "") + ", ".join(moves[i:i + MOVES_A_LINE])
            + ("," if i + MOVES_A_LINE < len(moves) else ".") for i in range(0, len(moves), MOVES_A_LINE)]
        lines = [part for line in lines for part in lines_of(line)]
        # The words over the row, or under it where the arrows come in from above; each box's name
        # on the side away from the blocks, so that the arrows reach the box itself.
        words_h = len(lines) * LABEL_H + 2
        row_y = y + (0 if words_under else words_h + INDEX_H)
        words_y = row_y + SLOT_H + INDEX_H + 2 if words_under else y
        self.temp_under = INDEX_H if words_under else 0
        for i, line in enumerate(lines):
            group.items.append(Text(x, words_y + 12 + i * LABEL_H, line, "label"))
        cx = x
        line_h = SLOT_H + INDEX_H + 8
        for i, temp in enumerate(self.temps):
            label = self._place_words(("temp", i))
            value = temp["value"] or ""
            w = min(SLOT_MAX, max(SLOT_MIN, mono_width(value) + 14))
            if self.narrow and cx > x and cx + w > x + self.narrow + 0.5:  # on in a line under the others
                cx, row_y = x, row_y + line_h
                if words_under:
                    words_y += line_h
            change = self.change.get(("temp", i), "construct")
            self.tones.add(change)
            ended = "still alive after the step" if temp["alive"] else (
                "destroyed before the step ends" + (f", holding {temp['ended_with']}" if temp.get("ended_with") else "")
                + (" (moved from)" if temp.get("moved_from") else ""))
            group.items.append(Box(cx, row_y, w, SLOT_H, "slot", tone=change,
                                   data={"temporary": str(i + 1), "change": change},
                                   title=f"{label}, {temp['by']} with {value}; {ended}"))
            group.items.append(Text(cx + w / 2, row_y + 23, cut(value, w), "value", anchor="middle"))
            group.items.append(Text(cx + w / 2, row_y + SLOT_H + 12 if words_under else row_y - 4,
                                    label.replace("the ", "", 1), "type", anchor="middle"))
            self.anchors[("temp", i)] = (cx, row_y, w, SLOT_H)
            cx += w + 24
        if words_under:
            for item in group.items:
                if isinstance(item, Text) and item.role == "label":
                    item.y = words_y + 12 + group.items.index(item) * LABEL_H
        self.items.append(group)
        return row_y + SLOT_H + ROW_GAP + (words_h + INDEX_H if words_under else 0)

    def _place_words(self, place, with_block=False):
        """A place as the picture names it: a slot by its element's index (and its block, where
        the moves go between blocks), a temporary by its number, as the listing names it: the
        only one of its step by none."""
        if place[0] == "temp":
            return f"temporary {place[1] + 1}" if len(self.temps) > 1 else "the temporary"
        if place[0] == "slot":
            cell = self.cells.get(place[1], {}).get(place[2])
            if cell and cell["index"] is not None:
                return f"block {place[1]} [{cell['index']}]" if with_block else f"[{cell['index']}]"
            return f"block {place[1]}, slot {place[2]}"
        return place[1]

    def _from_above(self, number, row_y):
        """Whether an arrow comes into block number's row from above: an element copied or moved
        into it from a block drawn already or from a local of main's frame higher up; and none
        leaves it for a block drawn further down."""
        incoming = outgoing = False
        for origin, target, _ in self.moves:
            if target[0] == "slot" and target[1] == number and not (origin[0] == "slot" and origin[1] == number):
                if origin[0] in ("slot", "temp") and origin in self.anchors:
                    incoming = True
                elif origin[0] == "local":
                    incoming = incoming or self._local_y(origin[1]) < row_y
            if origin[0] == "slot" and origin[1] == number and target[0] == "slot" and target[1] != number \
                    and target[1] not in self.drawn:
                outgoing = True
        return incoming and not outgoing

    def _arc_levels(self):
        """move's index -> its level, for the moves within one block's row, each an arc: an arc
        that spans another (or the same slots, the same move made twice) goes a level further out,
        the shortest first, so that arcs nest and none runs on another."""
        arcs = [(i, o, t) for i, (o, t, _) in enumerate(self.moves)
                if o[0] == t[0] == "slot" and o[1] == t[1] and o[2] != t[2]]
        levels, placed = {}, []
        for i, o, t in sorted(arcs, key=lambda arc: (abs(arc[1][2] - arc[2][2]), arc[0])):
            lo, hi = sorted((o[2], t[2]))
            level = 0
            while any(block == o[1] and at == level and max(lo, a) < min(hi, b) for block, at, a, b in placed):
                level += 1
            placed.append((o[1], level, lo, hi))
            levels[i] = level
        return levels

    def _arc_room(self, number):
        """The room the arcs of moves within block number's row take beside it: none without one."""
        levels = [self.levels[i] for i, (o, t, _) in enumerate(self.moves) if i in self.levels and o[1] == number]
        if not levels:
            return 0
        return ARC_ROOM + round(0.75 * ARC_LEVEL * max(levels))  # a curve's bend reaches 3/4 of its pull

    def _local_y(self, name):
        """The middle of a local's row in main's frame, where its arrows start."""
        rows = [] if self.after_main else self.containers
        at = next((i for i, c in enumerate(rows) if c["name"] == name), len(rows))
        return MARGIN + 30 + at * self._row_height(None) + 23

    def _slot_block(self, number, x, y, vector=False, heap=False, caption_lines=1):
        """A block as a row of slots with its caption; returns its right edge and its bottom. The
        caption stands where no arrow crosses it: above the row, or under it (under the heap, for a
        priority queue) when elements come into the row from above; arcs of elements moved within
        the row have room of their own between it and a caption above."""
        info = self.blocks[number]
        cells = self.cells.get(number, {})
        count = info.get("holds") or (max(cells) + 1 if cells else 1)
        group = self._block_group(number)
        label = self._label(number)
        # The arcs of moves within the row over it, or under it where the temporaries' arrows come
        # and go over it: those have the room above.
        arcs = self._arc_room(number)
        over = ARC_ROOM if number in self.arcs_below else arcs
        lines = lines_of(label)
        caption_h = max(len(lines), caption_lines) * LABEL_H + 2
        below = self._from_above(number, y + caption_h + over)
        caption = [Text(x, y + 12 + i * LABEL_H, line, "label", tone="freed" if info["status"] == "freed" else "plain")
                   for i, line in enumerate(lines)]
        group.items.extend(caption)
        row_y = y + (0 if below else caption_h) + over + (6 if below else 0)
        shown = self._elide(number, count)
        values = [cells[item[1]]["value"] or "" for item in shown if item[0] == "slot" and item[1] in cells]
        slot_w = min(SLOT_MAX, max([SLOT_MIN] + [mono_width(v) + 14 for v in values]))
        cx = x
        freed = info["status"] == "freed"
        first_y, widest = row_y, x
        # Drawn narrow, the row goes on in lines under it, each with the room for arcs its first has.
        line_step = SLOT_H + INDEX_H + max(12, arcs if number in self.arcs_below else over)
        for item in shown:
            w = slot_w if item[0] == "slot" else self._gap_width(number, item[1], item[2], cells)
            if self.narrow and cx > x and cx + w > x + self.narrow + 0.5:
                widest, cx, row_y = max(widest, cx), x, row_y + line_step
            if item[0] == "slot":
                cx = self._slot(group, number, item[1], cells.get(item[1]), cx, row_y, slot_w, freed, vector)
            else:
                cx = self._gap(group, number, item[1], item[2], cells, cx, row_y, freed)
        self.anchors[("block", number)] = (x - 8, first_y + SLOT_H / 2)
        bottom = row_y + SLOT_H + INDEX_H + (arcs if number in self.arcs_below else 0)
        right = max([cx, widest] + [x + sans_width(line) for line in lines])
        if heap:
            bottom, heap_right = self._heap(group, number, cells, x, bottom + 6, slot_w)
            right = max(right, heap_right)
        if below:
            for i, line in enumerate(caption):
                line.y = bottom + 14 + i * LABEL_H
            bottom += caption_h
        self.captions[number] = "below" if below else "above"
        self._card(group, number, x, y, right, bottom)
        self.items.append(group)
        return right, bottom

    def _slot(self, group, number, slot, cell, x, y, w, freed, vector):
        place = ("slot", number, slot)
        change = self.change.get(place)
        filled = cell is not None and not cell["gone"]
        data = {"slot": str(slot)}
        if not filled:
            data["empty"] = "true"
        if change:
            data["change"] = change
            self.tones.add(change)
        tone = change or ("plain" if filled else "empty")
        # A slot shows one number, its element's index; a deque's slot's place in its block, which
        # differs from that, is said in its tooltip.
        words = [f"block {number}, slot {slot}" + ("" if vector else f" (its place in the block, from 0)")]
        info = self.blocks[number]
        if "words" in info:  # a std::vector<bool>'s: a slot is a bit of a word, no object
            per = info["holds"] // info["words"]
            words = [f"block {number}, bit {slot % per} of word {slot // per}"]
        if cell is not None and cell["index"] is not None:
            words.append(cell["of"])
        if filled:
            words.append(cell["value"] or "")
        elif cell is not None and cell["value"] is not None:
            words.append(f"empty now; held {cell['value']}")
        else:
            words.append("unused: room for a bool" if "words" in info else "empty: room for an element")
        words += self.notes.get(place, [])
        box = Box(x, y, w, SLOT_H, "slot", tone=tone, data=data, title="; ".join(words))
        group.items.append(box)
        if cell is not None and cell["value"] is not None:
            group.items.append(Text(x + w / 2, y + 23, cut(cell["value"], w), "value",
                                    anchor="middle", tone="gone" if not filled else "plain", struck=not filled))
        if vector:  # the element's place in its container: its slot, or for a list's node its position
            shown = cell["index"] if cell is not None and cell["index"] is not None else slot
            group.items.append(Text(x + w / 2, y + SLOT_H + 12, f"[{shown}]", "index", anchor="middle"))
        else:
            # An element the step ended keeps, struck, the index it had, as a vector's slot does.
            if cell is not None and cell["index"] is not None and (filled or cell["gone"]):
                group.items.append(Text(x + w / 2, y + SLOT_H + 12, f"[{cell['index']}]", "index",
                                        anchor="middle", struck=not filled))
        self.anchors[place] = (x, y, w, SLOT_H)
        return x + w

    def _gap_width(self, number, start, end, cells):
        return self._gap_words(number, start, end, cells)[2]

    def _gap_words(self, number, start, end, cells):
        """The two lines of the box for the slots start..end left out, and its width."""
        count = end - start + 1
        held = [cells[s] for s in range(start, end + 1) if s in cells and not cells[s]["gone"]]
        gone = [cells[s] for s in range(start, end + 1) if s in cells and cells[s]["gone"]]
        values = {c["value"] for c in held}
        unseen = all(("slot", number, s) in self.ended for s in range(start, end + 1) if s in cells and cells[s]["gone"])
        if gone and not held:
            # An element with no destructor to call (an int) ends unseen: with its block freed, or in place.
            second = (f"{len(gone)} unused now" if "words" in self.blocks[number]
                      else f"{len(gone)} destroyed" if not unseen
                      else f"{len(gone)} freed" if self.blocks[number].get("status") == "freed" else f"{len(gone)} ended")
        elif not held:
            second = "empty"
        elif len(held) == count and len(values) == 1:
            second = f"all {next(iter(values))}"
        elif len(held) == count:
            second = "elements"
        else:
            second = f"{len(held)} elements"
        first = f"… {count} more"
        return first, second, max(mono_width(first), mono_width(cut(second, SLOT_MAX)), 60) + 16

    def _gap(self, group, number, start, end, cells, x, y, freed):
        """The slots start..end (inclusive) left out: how many, and what they hold."""
        count = end - start + 1
        held = [cells[s] for s in range(start, end + 1) if s in cells and not cells[s]["gone"]]
        first, second, w = self._gap_words(number, start, end, cells)
        changes = {self.change.get(("slot", number, s)) for s in range(start, end + 1)}
        data = {"elided": str(count), "first": str(start), "last": str(end)}
        if not held:
            data["empty"] = "true"
        change = next(iter(changes)) if len(changes) == 1 else None
        if change:
            data["change"] = change
        group.items.append(Box(x, y, w, SLOT_H, "gap", tone=change or "gap", data=data,
                               title=f"slots {start} to {end} of block {number}, not drawn: {second}"))
        group.items.append(Text(x + w / 2, y + 15, first, "gap", anchor="middle"))
        group.items.append(Text(x + w / 2, y + 29, cut(second, w), "gap", anchor="middle"))
        for s in range(start, end + 1):
            self.anchors[("slot", number, s)] = (x, y, w, SLOT_H)
        return x + w

    def _elide(self, number, count):
        """The slots to draw: ("slot", s) and ("gap", first, last). A block of few slots is drawn
        whole; a longer one by runs of like slots (holding an element or not, and what the step
        did to it), each run by its first and last slots around a gap."""
        if count <= ALL_UP_TO:
            return [("slot", s) for s in range(count)]
        cells = self.cells.get(number, {})

        def like(s):
            cell = cells.get(s)
            return (cell is not None and not cell["gone"], cell is not None, self.change.get(("slot", number, s)))

        def runs_by(key):
            runs = []
            for s in range(count):
                if runs and key(s) == runs[-1][3]:
                    runs[-1][1] = s
                else:
                    runs.append([s, s, like(s), key(s)])
            return [run[:3] for run in runs]

        runs = runs_by(like)
        # Runs of one value too (150 times 2, then 350 times 0), when that gives only a few.
        valued = runs_by(lambda s: (like(s), (cells.get(s) or {}).get("value")))
        if len(valued) <= len(runs) + 4:
            runs = valued
        shown = []
        for start, end, (filled, held, change) in runs:
            head = FIRST if filled or held or change else 1
            if end - start + 1 < head + LAST + 3:  # a gap stands for 3 slots or more
                shown += [("slot", s) for s in range(start, end + 1)]
            else:
                shown += [("slot", s) for s in range(start, start + head)]
                shown.append(("gap", start + head, end - LAST))
                shown += [("slot", s) for s in range(end - LAST + 1, end + 1)]
        return shown

    def _map_block(self, number, chunks, x, y):
        """A deque's map: one cell per pointer in use, each with an arrow to its block; the spare
        ones counted (where in the map the used ones lie is not in the memory given)."""
        info = self.blocks[number]
        group = self._block_group(number)
        label = self._label(number)
        lines = lines_of(label)
        for i, line in enumerate(lines):
            group.items.append(Text(x, y + 12 + i * LABEL_H, line, "label",
                                    tone="freed" if info["status"] == "freed" else "plain"))
        row_y = y + len(lines) * LABEL_H + 2
        cx = x
        cell_w = max([78] + [mono_width(f"→ block {chunk}") + 14 for chunk in chunks])
        for i, chunk in enumerate(chunks):
            group.items.append(Box(cx, row_y, cell_w, SLOT_H, "cell", data={"pointer": str(i)},
                                   title=f"pointer {i} in use: to block {chunk}"))
            group.items.append(Text(cx + cell_w / 2, row_y + 23, f"→ block {chunk}", "pointer", anchor="middle"))
            self.map_cells.append(((cx + cell_w / 2, row_y + SLOT_H), number, chunk))
            cx += cell_w
        spare = info.get("holds", len(chunks)) - len(chunks)
        if spare > 0:
            text = f"{spare} spare"
            w = max(70, mono_width(text) + 16)
            group.items.append(Box(cx, row_y, w, SLOT_H, "gap", tone="gap", data={"spare": str(spare)},
                                   title=f"{plural(spare, 'pointer')} of the map not in use"))
            group.items.append(Text(cx + w / 2, row_y + 23, text, "gap", anchor="middle"))
            cx += w
        self.anchors[("block", number)] = (x - 8, row_y + SLOT_H / 2)
        self._card(group, number, x, y, max([cx] + [x + sans_width(line) for line in lines]), row_y + SLOT_H)
        self.items.append(group)
        return row_y + SLOT_H + ROW_GAP + 18

    # -- a std::map: its tree of nodes --

    def _tree(self, entry, x, y, source):
        blocks = entry.get("nodes") or []
        tree = entry.get("tree") or []
        if not blocks:
            return y
        count = len(blocks)
        order, depth = _in_order(tree, count)
        keys = [split_pair(v) for v in entry["elements"]]
        node_w = max([84] + [mono_width(cut(k, SLOT_MAX)) + 16 for k, _ in keys])
        levels = max(depth) + 1 if depth else 1
        bytes_each = sorted({self.blocks[b]["bytes"] for b in blocks if b in self.blocks})
        heading = (f"the tree of {entry['name']}: {plural(count, 'node')}, one block each "
                   f"({' or '.join(str(b) for b in bytes_each)} bytes), left to right in key order; "
                   f"{plural(levels, 'level')}")
        # Drawn narrow, a tree wider than the box has its nodes in rows instead, in key order, its
        # links left out: they would cross every row.
        per = int((self.narrow + TREE_GAP) // (node_w + TREE_GAP)) if self.narrow else count
        rows = -(-count // max(1, per)) if per < count else 0
        if rows:
            heading = heading.replace("left to right in key order; ", "") + (
                f", drawn here in rows of {max(1, per)} in key order, the links between them left out")
        lines = lines_of(heading)
        self.items.extend(Text(x, y + 12 + i * LABEL_H, line, "label") for i, line in enumerate(lines))
        top = y + len(lines) * LABEL_H + 8
        position = {}
        for i in range(count):
            nx = x + order[i] * (node_w + TREE_GAP)
            ny = top + depth[i] * LEVEL_H
            if rows:
                nx, ny = x + order[i] % max(1, per) * (node_w + TREE_GAP), top + order[i] // max(1, per) * LEVEL_H
            position[i] = (nx, ny)
        for i, node in enumerate(tree if not rows else []):
            for child in (node.get("left"), node.get("right")):
                if child is not None and child in position:
                    px, py = position[i]
                    qx, qy = position[child]
                    start, end = (px + node_w / 2, py + NODE_H + INDEX_H), (qx + node_w / 2, qy)
                    self.items_back.append(Arrow([start, (start[0], start[1] + 14), (end[0], end[1] - 14), end],
                                                 "edge", head=False,
                                                 data={"from": f"block {blocks[i]}", "to": f"block {blocks[child]}"}))
        for i, number in enumerate(blocks):
            if number not in self.blocks:
                continue
            nx, ny = position[i]
            group = self._block_group(number)
            group.title = self._label(number)
            key, mapped = keys[i]
            black = tree[i]["black"] if i < len(tree) else None
            colour = "black" if black else "red" if black is not None else "unknown"
            if colour != "unknown":  # the key names the colours the tree has, no other
                self.tones.add(colour)
            place = ("slot", number, 0)
            change = self.change.get(place)
            cell = self.cells.get(number, {}).get(0)
            gone = cell is not None and cell["gone"]
            data = {"node": str(number), "key": key, "mapped": mapped, "colour": colour}
            if change:
                data["change"] = change
                self.tones.add(change)
            node = Group("node", data, title=f"{key}: {mapped}, a {colour} node in block {number}")
            if self.blocks[number]["status"] == "allocated":  # tinted as a new block is
                group.items.append(Box(nx - 5, ny - 5, node_w + 10, NODE_H + INDEX_H + 8, "card", tone="new"))
            slot_data = {"slot": "0"}
            if gone:
                slot_data["empty"] = "true"
            if change:
                slot_data["change"] = change
            words = [f"block {number}: {entry['elements'][i]}"] + self.notes.get(place, [])
            node.items.append(Box(nx, ny, node_w, NODE_H, "node", tone=colour, data=slot_data,
                                  title="; ".join(words)))
            if change:
                node.items.append(Box(nx + 3, ny + 3, node_w - 6, NODE_H - 6, "mark", tone=change))
            node.items.append(Text(nx + node_w / 2, ny + 17, cut(key, node_w), "value", anchor="middle",
                                   struck=gone))
            node.items.append(Text(nx + node_w / 2, ny + 34, cut(mapped, node_w), "value", anchor="middle",
                                   struck=gone))
            node.items.append(Text(nx + node_w / 2, ny + NODE_H + 12, f"block {number}", "index", anchor="middle"))
            group.items.append(node)
            self.anchors[place] = (nx, ny, node_w, NODE_H)
            self.anchors[("block", number)] = (nx - 2, ny + NODE_H / 2)
            self.items.append(group)
        root = _root(entry)
        self.pointer_sources.append((source, ("block", blocks[root])))
        return top + (rows or levels) * LEVEL_H + ROW_GAP

    # -- a priority queue's heap, under its block --

    def _heap(self, block_group, number, cells, x, y, slot_w):
        """Under a priority queue's block, its elements as the tree the heap order makes; returns
        the bottom and the right edge. The nodes stand left to right in the tree's order, each as
        wide as a slot and on a slot's place, its index over its value: the tree is no wider than
        the row, and the edges between its nodes fall where the slots' edges fall, so that one
        scroll of the picture can cut neither row's words."""
        filled = sorted(s for s, c in cells.items() if not c["gone"])
        count = len(filled)
        if count == 0 or filled != list(range(count)):
            return y, x
        order, depth = [0] * count, [0] * count
        position = [0]

        def walk(i, level):
            if i >= count:
                return
            walk(2 * i + 1, level + 1)
            order[i], depth[i] = position[0], level
            position[0] += 1
            walk(2 * i + 2, level + 1)

        walk(0, 0)
        words = "in heap order: [i] is the parent of [2i+1] and [2i+2]; [0], the top, comes out first"
        group = Group("heap", {"heap": str(number)}, title=f"the heap in block {number}: {words[len('in heap order: '):]}")
        lines = lines_of(words)
        group.items.extend(Text(x, y + 12 + i * LABEL_H, line, "label") for i, line in enumerate(lines))
        top = y + 24 + (len(lines) - 1) * LABEL_H
        # Next to each other in the tree's order, two nodes are a parent and its child, a level
        # apart: side by side with no gap, they never meet.
        w, h, level_h = slot_w, HEAP_NODE_H, HEAP_NODE_H + 20
        where = {i: (x + order[i] * w, top + depth[i] * level_h) for i in range(count)}
        parts = None
        if self.narrow and (max(order) + 1) * w > self.narrow + 0.5:
            # Level by level instead, each level's nodes side by side, centred on the widest level:
            # as narrow as the tree can be drawn (its nodes no longer under their slots); a pair
            # in two lines ({"go to lunch", / 2}), where that makes the nodes narrower.
            halves = [(f"{{{a},", f"{b}}}") if b else (a, "") for a, b in
                      (split_pair(cells[i]["value"]) for i in range(count))]
            two = max(mono_width(line) for pair in halves for line in pair) + 14
            if all(b for _, b in halves) and two < w:
                parts, w, h = halves, max(SLOT_MIN, two), HEAP_NODE_H + 14
                level_h = h + 20
            levels = [[i for i in range(count) if depth[i] == d] for d in range(max(depth) + 1)]
            most = max(len(level) for level in levels)
            where = {i: (x + (most - len(level)) * w / 2 + level.index(i) * w, top + depth[i] * level_h)
                     for level in levels for i in level}
        for i in range(1, count):
            parent = (i - 1) // 2
            px, py = where[parent]
            qx, qy = where[i]
            group.items.append(Arrow([(px + w / 2, py + h), (px + w / 2, py + h + 10), (qx + w / 2, qy - 10),
                                      (qx + w / 2, qy)], "edge", head=False,
                                     data={"heap-parent": str(parent), "heap-child": str(i)}))
        for i in range(count):
            hx, hy = where[i]
            value = cells[i]["value"] or ""
            group.items.append(Box(hx, hy, w, h, "heapnode", data={"heap-slot": str(i)}, title=f"[{i}] {value}"))
            group.items.append(Text(hx + 5, hy + 14, f"[{i}]", "index"))
            if parts:  # the pair in two lines, its second part under its first
                group.items.append(Text(hx + w / 2, hy + 30, cut(parts[i][0], w), "value", anchor="middle"))
                group.items.append(Text(hx + w / 2, hy + 46, cut(parts[i][1], w), "value", anchor="middle"))
            else:
                group.items.append(Text(hx + w / 2, hy + 32, cut(value, w), "value", anchor="middle"))
        block_group.items.append(group)
        return top + (max(depth) + 1) * level_h - 14, max(hx for hx, _ in where.values()) + w

    # -- blocks of no container: standard output's buffer, a FILE, a string's characters --

    def _other_block(self, number, x, y):
        info = self.blocks[number]
        # Slots for elements; a block of pointers, whose targets are drawn apart, or a control
        # block is one box.
        if "holds" in info and info.get("holds_what") not in ("tree node", "pointers to blocks", "buckets",
                                                               "control block", "control block with its object"):
            return self._slot_block(number, x, y, vector=True)[1] + ROW_GAP
        group = self._block_group(number)
        label = self._label(number)
        lines = lines_of(label)
        w = max([200] + [sans_width(line) + 24 for line in lines])
        h = 28 + (len(lines) - 1) * LABEL_H
        tone = {"freed": "freed", "allocated": "new"}.get(info["status"], "plain")
        group.items.append(Box(x, y, w, h, "plain-block", tone=tone))
        group.items.extend(Text(x + 10, y + 18 + i * LABEL_H, line, "label") for i, line in enumerate(lines))
        self.items.append(group)
        return y + h + ROW_GAP

    # -- arrows --

    def _words_boxes(self):
        """Where the picture's words stand, (left, top, right, bottom) each, as wide as the font
        allowances of the sizes above make them: what an arrow is routed around."""
        boxes = []

        def walk(items):
            for item in items:
                if isinstance(item, Group):
                    walk(item.items)
                elif isinstance(item, Text) and item.text.strip():
                    boxes.append(_text_box(item))
        walk(self.items_back + self.items + self.items_front)
        return boxes

    def _route(self, candidates):
        """Of the curves an arrow could take, the first that crosses no words, else the one that
        crosses the fewest."""
        if self.boxes is None:
            self.boxes = self._words_boxes()
        best, fewest = candidates[0], None
        for points in candidates:
            crossed = _crossings(points, self.boxes)
            if crossed == 0:
                return points
            if fewest is None or crossed < fewest:
                best, fewest = points, crossed
        return best

    def _to_slot(self, start, end, xs=None):
        """The ways from a point (a local's dot) to a slot (x, y, w, h): down onto its top or up
        under its index, each curving more or less; the nearer side first. xs, where given, the x
        where it reaches the top and where it reaches the edge under the index."""
        x, y, w, h = end
        xs = xs or (x + w / 2, x + w / 2)
        top, under = (xs[0], y), (xs[1], y + h + INDEX_H)
        tops = [_horizontal(start, top, down=True, spread=f, bend=b) for f in (0.5, 0.15) for b in (40, 24, 64)]
        # From below its row: climbing first, left of the block, then over the row and down.
        tops += [[start, (start[0] + 40, rise), (top[0], top[1] - b), top] for rise in (y - 60, y - 30, y)
                 for b in (40, 24)]
        unders = [_upward(start, under, bend=b) for b in (40, 24, 64)]
        # Or along the lane left of the blocks, then across just over the row or under its index.
        lane = self.column - 24
        tops += [_legs([start, (lane, start[1]), (lane, top[1] - b), (top[0], top[1] - b), top]) for b in (8, 5)]
        unders += [_legs([start, (lane, start[1]), (lane, under[1] + b), (under[0], under[1] + b), under])
                   for b in (8, 5)]
        return unders + tops if start[1] > y + h else tops + unders

    def _round_by_left(self, a, b, xs=None, unders=(INDEX_H, INDEX_H)):
        """The ways from one slot (x, y, w, h) to another in a row further down or up that pass
        every block between them on the left, in the lane between main's frame and the blocks:
        out of the source's row and into the target's by the side away from its caption; xs, where
        given, the x of its start and of its end."""
        ax, ay, aw, ah = a
        bx, by, bw, bh = b
        sx, ex = xs or (ax + aw / 2, bx + bw / 2)
        # Each arrow that may take the lane a line of its own, so that arrows side by side stay apart.
        self.lanes += 1
        lane = self.column - 12 - 6 * (self.lanes % 4)
        spread = 3 * (self.lanes % 4)
        down = by > ay
        start = (sx, ay + ah + unders[0]) if down else (sx, ay)
        end = (ex, by) if down else (ex, by + bh + unders[1])
        step = 1 if down else -1
        return [_legs([start, (start[0], start[1] + step * (out + spread)), (lane, start[1] + step * (out + spread)),
                       (lane, end[1] - step * (into + spread)), (end[0], end[1] - step * (into + spread)), end])
                for out in (3, 6, 0) for into in (6, 3, 0)]

    def _pointers(self):
        for source, target in self.pointer_sources:
            start = self.anchors.get(source)
            end = self.anchors.get(target)
            if start is None or end is None:
                continue
            label = source[1] if source[0] == "local" else f"{source[2]} in {source[1]}"
            routes = [_horizontal(start, end, spread=f) for f in (0.5, 0.25, 0.75, 0.1, 0.9)]
            if self.stacked and source[0] == "local":
                # Down from the dot, clear of the rows' words, under the frame, down the lane and in.
                under = MARGIN + self._frame_height() + 4 + 4 * len(self.pointer_sources)
                lane = self.column - 24 - 4 * self.pointer_sources.index((source, target))
                routes = [_legs([start, (start[0], under), (lane, under), (lane, end[1]), end])] + routes
            if source in self.copy_frames:
                frame = self.copy_frames[source]
                card = self.anchors[("card", target[1])]
                between = [c for k, c in self.anchors.items() if k[0] == "card" and c[1] < frame[1] and
                           c[1] + c[3] > card[1]]
                routes = self._up_to_card(start, card, frame, max(c[0] + c[2] for c in between + [card]))
            self.items_front.append(Arrow(self._route(routes), "pointer",
                                          data={"arrow": "", "from": label, "to": f"block {target[1]}"},
                                          title=f"{label} keeps its elements in block {target[1]}"))
        for start, map_block, chunk in self.map_cells:
            card = self.anchors.get(("card", chunk))
            if card is None:
                continue
            end = (card[0] + 22, card[1])
            lane = self.column - 24
            points = self._route([[start, (start[0], start[1] + 24), (end[0], end[1] - 24), end]] + [
                _legs([start, (start[0], start[1] + out), (lane, start[1] + out), (lane, end[1] - into),
                       (end[0], end[1] - into), end]) for out in (6, 10) for into in (8, 5)])
            self.items_front.append(Arrow(points, "pointer", data={"arrow": "", "from": f"block {map_block}",
                                                                   "to": f"block {chunk}"},
                                          title=f"a pointer in the map, block {map_block}, to block {chunk}"))

    @staticmethod
    def _up_to_card(start, card, frame, right):
        """The ways from a copy's dot, in its frame under the copy's block, up to that block's
        card: straight up, or up at a point of the card's bottom further right; else out of the
        frame by its right side, up past the right end of every block between (right) and into
        the card's right edge."""
        cx, cy, cw, ch = card
        fx, fy, fw, _ = frame
        bottom = cy + ch
        ways = []
        # Straight up only to the block right over the frame (not across a deque's blocks to its map).
        for ex in (start[0], cx + cw - 22, start[0] + 24, start[0] - 24) if fy - bottom < 2 * ROW_GAP else ():
            if cx + 12 <= ex <= cx + cw - 12:
                ways.append(_legs([start, (start[0], start[1] - 14), (ex, start[1] - 14), (ex, bottom)])
                            if ex != start[0] else [start, (ex, start[1] - 12), (ex, bottom + 12), (ex, bottom)])
        side = max(right, fx + fw) + 16
        ways.append(_legs([start, (side, start[1]), (side, cy + 30), (cx + cw, cy + 30)]))
        return ways

    def _sides(self, i, origin, target, a, b):
        """The edges move i leaves its origin (x, y, w, h) by and reaches its target by: a move
        within a row by the row's side for arcs, a temporary into the one beside it across the
        gap, else the edges that face each other."""
        if origin[0] == target[0] == "temp" and abs(origin[1] - target[1]) == 1 and abs(a[1] - b[1]) >= 1:
            return "bottom", "left"  # into the one made next, a line down: under the line, in by its left
        if abs(a[1] - b[1]) < 1:
            if origin[0] == target[0] == "temp" and abs(origin[1] - target[1]) == 1:
                return ("right", "left") if a[0] < b[0] else ("left", "right")
            side = "bottom" if i in self.levels and origin[1] in self.arcs_below else "top"
            return side, side
        return ("bottom", "top") if b[1] > a[1] else ("top", "bottom")

    def _ports(self, drawn):
        """(move's index, "from" or "to") -> the point where its arrow leaves or reaches its slot or
        temporary: the ends on one edge spread along it, in the order of where their other ends
        lie (an arc that spans another further out), so that arrows into and out of one slot stand
        apart and fan out without crossing there."""
        ends, ports = {}, {}
        for i, origin, target, _, a, b in drawn:
            if origin[0] not in ("slot", "temp"):  # a local's arrow: a point on each edge, for _to_slot to choose
                for side in ("top", "bottom"):
                    ends.setdefault((b, side, self._under(target)), []).append(((a[0], (0, 0)), True, i, side))
                continue
            sides = self._sides(i, origin, target, a, b)
            arc = sides[0] == sides[1]
            for end, place, rect, side, other in (("from", origin, a, sides[0], b), ("to", target, b, sides[1], a)):
                x, y, w, h = rect
                if side in ("left", "right"):
                    ports[(i, end)] = (x + w if side == "right" else x, y + h / 2)
                    continue
                there, here = other[0] + other[2] / 2, x + w / 2
                if arc:  # those leaving to the left, the nearest first; then those to the right, the farthest first
                    level, right = self.levels.get(i, 0), there > here
                    key = (here + (0.5 if right else -0.5), (-abs(there - here), -level) if right
                           else (abs(there - here), level))
                else:
                    key = (there, (0, 0))
                ends.setdefault((rect, side, self._under(place)), []).append((key, end == "to", i, end))
        for ((x, y, w, h), side, under), on in ends.items():
            for k, (*_, i, end) in enumerate(sorted(on)):
                ports[(i, end)] = (x + w * (k + 1) / (len(on) + 1), y if side == "top" else y + h + under)
        return ports

    def _under(self, place):
        """How far under a box its arrows' lower ends stand: under a slot's index, under a
        temporary's name where that stands under its box."""
        return self.temp_under if place[0] == "temp" else INDEX_H

    def _move_ways(self, i, origin, target, a, b, ports):
        """The curves move i's arrow could take between its ports, the likeliest first."""
        start, end = ports[(i, "from")], ports[(i, "to")]
        sides = self._sides(i, origin, target, a, b)
        unders = (self._under(origin), self._under(target))
        if sides == ("bottom", "left"):  # a temporary's arrow into the next, the first of a line under it
            return [_legs([start, (start[0], start[1] + down), (end[0] - side, start[1] + down), (end[0] - side, end[1]),
                           end], radius=4) for down in (5, 4, 6) for side in (14, 10)]
        if sides[0] in ("left", "right"):
            third = (end[0] - start[0]) / 3
            return ([[start, (start[0] + third, start[1]), (end[0] - third, end[1]), end]]
                    + _between(a, b, unders=unders))
        if sides[0] == sides[1]:  # an arc, out from the row by its level
            away = -1 if sides[0] == "top" else 1
            lift = ARC_LIFT + ARC_LEVEL * self.levels.get(i, 0) + min(16, abs(end[0] - start[0]) / 10)
            return [[start, (start[0], start[1] + away * f * lift), (end[0], end[1] + away * f * lift), end]
                    for f in (1, 0.85, 1.15)] + _between(a, b, unders=unders)
        return (_between(a, b, (start[0], end[0]), unders)
                + self._round_by_left(a, b, (start[0], end[0]), unders))

    def _number(self, arrows):
        """Each arrow's number beside its start (else beside its head, else beside a point along
        it), where it covers no words and no arrow passes through it."""
        if self.boxes is None:
            self.boxes = self._words_boxes()
        drawn = _arrows_in(self.items_back + self.items + self.items_front)
        curves = [list(_curve_points(arrow.points, count=240)) for arrow in drawn]
        for arrow in arrows:
            tried = []
            for x, y, anchor in _number_places(arrow.points):
                text = Text(x, y, arrow.data["order"], "order", anchor=anchor, tone=arrow.tone)
                left, top, right, bottom = box = _text_box(text)
                covered = sum(1 for b in self.boxes if b[0] < right and left < b[2] and b[1] < bottom and top < b[3])
                crossed = sum(1 for curve in curves if any(left - 2 < px < right + 2 and top - 2 < py < bottom + 2
                                                          for px, py in curve))
                tried.append((covered + crossed + (left < 0), len(tried), text, box))
                if not tried[-1][0]:
                    break
            _, _, text, box = min(tried, key=lambda t: t[:2])
            self.items_front.append(text)
            self.boxes.append(box)

    def _move_arrows(self):
        """An arrow for every move of the step, each of its own, in the order made: a slot assigned
        twice in the step has two arrows into it. Each leaves and reaches its slot at a point of
        its own on the slot's edge (see _ports); a move within a row is an arc on the side of the
        row away from the temporaries, nested as _arc_levels says; a temporary moved into the one
        made next, a short arrow across the gap between their boxes. Where the order of the moves
        tells what happened (a place written after the step read or wrote it), each arrow has its
        number beside its start."""
        drawn = []  # (index in self.moves, origin, target, how, origin's anchor, target's anchor)
        for i, (origin, target, how) in enumerate(self.moves):
            start, end = self.anchors.get(origin), self.anchors.get(target)
            if start is not None and end is not None and target[0] in ("slot", "temp"):
                drawn.append((i, origin, target, how, start, end))
        ports = self._ports(drawn)
        arrows = []
        for i, origin, target, how, start, end in drawn:
            if target[0] == "temp":
                data = {"move": how, "to": f"temporary {target[1] + 1}"}
                into = self._place_words(target)
            else:
                data = {"move": how, "to": f"block {target[1]}", "to-slot": str(target[2])}
                into = f"block {target[1]}, slot {target[2]}"
            if origin[0] in ("slot", "temp"):
                if origin[0] == "slot":
                    data.update({"from": f"block {origin[1]}", "from-slot": str(origin[2])})
                    words = f"block {origin[1]}, slot {origin[2]}"
                else:
                    data["from"] = f"temporary {origin[1] + 1}"
                    words = self._place_words(origin)
                points = self._route(self._move_ways(i, origin, target, start, end, ports))
            else:
                data["from"] = origin[1]
                points = self._route(self._to_slot(start, end, (ports[(i, "top")][0], ports[(i, "bottom")][0])))
                words = origin[1]
            verb = {"copy": "copied", "move": "moved", "swap": "swapped"}[how]
            order = len(arrows) + 1
            data["order"] = str(order)
            arrow = Arrow(points, "move", tone=how, data=data,
                          title=f"move {order} of the step: {verb} from {words} to {into}")
            arrows.append(arrow)
            self.items_front.append(arrow)
            self.tones.add(how)
        if _order_matters([(origin, target, how) for _, origin, target, how, _, _ in drawn]):
            self._number(arrows)
        # A container that moved to a new block with no element seen moving (ints: bytes copied).
        for entry in self.containers:
            old, new = entry.get("moved_from"), entry.get("block")
            if old in self.drawn and new in self.drawn and not any(
                    o[0] == "slot" and o[1] == old and t[0] == "slot" and t[1] == new for o, t, _ in self.moves):
                start = self.anchors[("block", old)]
                end = self.anchors[("block", new)]
                points = [start, (start[0] - 50, start[1]), (end[0] - 50, end[1]), end]
                self.items_front.append(Arrow(points, "move", tone="copy",
                                              data={"move": "storage", "from": f"block {old}", "to": f"block {new}"},
                                              title=f"{entry['name']}'s elements moved from block {old} to block {new}"))
                self.tones.add("copy")

    # -- the words for the title --

    def _describe(self):
        words = self.description
        if self.after_main:
            words.append("main has returned")
        for entry in self.containers:
            if entry["kind"] == "object" or "error" in entry or self.after_main:
                continue
            words.append(self._container_words(entry, entry["name"]))
        for copy in self.copies:
            words.append(f"{copy['function']} took a copy of {copy['of']}, "
                         + self._container_words(copy["state"], "which")[len("which "):])
        for status, verb in (("allocated", "allocated"), ("freed", "freed")):
            for owner in dict.fromkeys(self.blocks[b]["owner"] for b in sorted(self.blocks)):
                numbers = [b for b in sorted(self.blocks)
                           if self.blocks[b]["status"] == status and self.blocks[b]["owner"] == owner]
                if numbers:
                    words.append(f"{_blocks_words(numbers)} ({owner}) {verb} in this step")

    def _container_words(self, entry, name):
        return layout_of(entry).words(self, entry, name)


# ---- how each kind of container is drawn -------------------------------------------------------


class ContainerLayout:
    """How one kind of container is drawn under the column: its blocks from y down (draw, which
    returns the y below them), the block its local's pointer goes to, and its words for the
    picture's title. One of these per kind, in LAYOUTS; a kind without one draws nothing of its own
    (its blocks are drawn with the others)."""

    def draw(self, layout, entry, x, y, owner, source):  # pylint: disable=unused-argument
        return y

    def first_block(self, entry):  # pylint: disable=unused-argument
        return None

    def words(self, layout, entry, name):  # pylint: disable=unused-argument
        return f"{name}: {entry['kind']}"


class VectorLayout(ContainerLayout):
    """One block of slots; its old blocks, freed in the step, above its current one; a priority
    queue's heap drawn as a tree under its block."""

    def draw(self, layout, entry, x, y, owner, source):
        current = entry.get("block")
        for number in layout._owned(owner, skip={current}):
            y = layout._slot_block(number, x, y, vector=True)[1] + ROW_GAP
        if current is not None and current in layout.blocks:
            layout.pointer_sources.append((source, ("block", current)))
            y = layout._slot_block(current, x, y, vector=True, heap=entry["kind"] == "priority_queue")[1] + ROW_GAP
        return y

    def first_block(self, entry):
        return entry.get("block")

    def words(self, layout, entry, name):
        block = entry.get("block")
        if block is None:
            return f"{name} has no storage yet"
        info = layout.blocks.get(block, {})
        room = f"{info['holds']} {info['holds_what']}" if "holds" in info else entry.get("capacity")
        if "words" in info:  # a std::vector<bool>'s bools, in the bits of its words
            room = views.room_words(info)[len(", room for "):]
        return f"{name} holds block {block} (room for {room}, {entry['size']} filled)"


class DequeLayout(ContainerLayout):
    """The map of its blocks first, then its blocks of elements in a row under it, in the map's
    order, so that its elements read left to right; an old map, freed, beside them."""

    def draw(self, layout, entry, x, y, owner, source):
        map_block = entry.get("map_block")
        chunks = [b for b in entry.get("blocks") or dict.fromkeys(s[0] for s in entry["slots"]) if b in layout.blocks]
        if map_block is not None and map_block in layout.blocks:
            layout.pointer_sources.append((source, ("block", map_block)))
            y = layout._map_block(map_block, chunks, x, y)
        for number in [b for b in layout._owned(owner, skip=chunks)
                       if layout.blocks[b].get("holds_what") == "pointers to blocks"]:
            y = layout._map_block(number, [], x, y)
        row = chunks + layout._owned(owner, skip=chunks)
        cx, bottom = x + 24, y
        # The blocks' rows of slots level with each other, however many lines each caption takes.
        lines = max([1] + [len(lines_of(layout._label(number))) for number in row])
        for number in row:
            if layout.narrow:  # one under another, each in the box's width
                bottom = layout._slot_block(number, cx, bottom)[1] + ROW_GAP
                continue
            right, low = layout._slot_block(number, cx, y, caption_lines=lines)
            cx, bottom = right + 30, max(bottom, low)
            layout.side_by_side |= number != row[0] and right - x > NARROW
        return bottom + (0 if layout.narrow else ROW_GAP)

    def first_block(self, entry):
        return entry.get("map_block")

    def words(self, layout, entry, name):
        chunks = entry.get("blocks", [])
        return (f"{name} keeps its map in block {entry.get('map_block')} and its {entry['size']} elements in "
                f"{_blocks_words(chunks) if chunks else 'no block'}")


class TreeLayout(ContainerLayout):
    """Its nodes as the tree their links make, each a block; nodes freed in the step under it."""

    def draw(self, layout, entry, x, y, owner, source):
        y = layout._tree(entry, x, y, source)
        for number in layout._owned(owner):
            y = layout._slot_block(number, x, y)[1] + ROW_GAP
        return y

    def first_block(self, entry):
        return entry["nodes"][_root(entry)] if entry.get("nodes") else None

    def words(self, layout, entry, name):
        return f"{name} is a tree of {plural(len(entry.get('nodes', [])), 'node')}"


class NodeListLayout(ContainerLayout):
    """A node block for each element, in the container's order (a list's, or the one list a hash
    table keeps its nodes in), NODES_PER_ROW to a row, each linked to the next; a hash table's
    buckets first; nodes freed in the step after them."""

    NODES_PER_ROW = 4

    def __init__(self, what):
        self.what = what  # "list" or "hash table"

    def draw(self, layout, entry, x, y, owner, source):
        nodes = [b for b in dict.fromkeys(s[0] for s in entry["slots"]) if b is not None and b in layout.blocks]
        for number in [b for b in layout._owned(owner, skip=nodes) if layout.blocks[b].get("holds_what") == "buckets"]:
            y = layout._other_block(number, x, y)
        if nodes:
            layout.pointer_sources.append((source, ("block", nodes[0])))
        ends = []  # (right edge, middle) and (left edge, middle) of each node drawn
        for start in range(0, len(nodes), self.NODES_PER_ROW):
            cx, bottom = x, y
            for number in nodes[start:start + self.NODES_PER_ROW]:
                right, low = layout._slot_block(number, cx, y)
                middle = layout.anchors[("block", number)][1]
                ends.append(((right, middle), (cx, middle)))
                cx, bottom = right + 30, max(bottom, low)
            y = bottom + ROW_GAP
        for (a, (out, _)), (b, (_, into)) in zip(zip(nodes, ends), zip(nodes[1:], ends[1:])):
            points = [out, (out[0] + 14, out[1]), (into[0] - 14, into[1]), into]
            layout.items_front.append(Arrow(points, "pointer", data={"arrow": "", "from": f"block {a}",
                                                                     "to": f"block {b}"},
                                            title=f"the node in block {a} links to the next, in block {b}"))
        for number in layout._owned(owner, skip=nodes):
            y = layout._slot_block(number, x, y)[1] + ROW_GAP
        return y

    def first_block(self, entry):
        return next((s[0] for s in entry["slots"] if s[0] is not None), None)

    def words(self, layout, entry, name):
        return f"{name} is a {self.what} of {plural(entry['size'], 'node')}, one block each"


class ArrayLayout(ContainerLayout):
    """No block: its elements are inside it, in its row of main's frame."""

    def words(self, layout, entry, name):
        return f"{name} holds its {plural(entry['size'], 'element')} inside it"


# Each kind of container the trace knows (memory.KINDS), by the kind that keeps its elements: an
# adaptor is drawn as the container it is over.
LAYOUTS = {"vector": VectorLayout(), "deque": DequeLayout(), **{kind: TreeLayout() for kind in TREES},
           "list": NodeListLayout("list"), "forward_list": NodeListLayout("list"),
           **{kind: NodeListLayout("hash table") for kind in HASHED}, "array": ArrayLayout()}


def layout_of(entry):
    return LAYOUTS.get(storage_kind(entry), ContainerLayout())


def _blocks_words(numbers):
    return f"block{'s' if len(numbers) != 1 else ''} {names.and_list(numbers)}"


def _temporary(obj):
    """Whether an event's object is a temporary a library function made."""
    return bool(obj) and obj.get("kind") == "library"


def made_by(obj):
    """Where a library's temporary was made, as the listing words it: inside the call the
    statement wrote (tasks.pop()), else by the library function it called (std::sort)."""
    if obj.get("inside"):
        return f"made inside {obj['inside']}"
    return f"made by {obj.get('algorithm') or obj.get('in')}"


def _horizontal(start, end, down=False, spread=0.5, bend=40):
    """A curve leaving start to the right and arriving at end from the left (or from above, bend
    pixels of pull); spread says how far across the way its bends lie."""
    dx = max(40, (end[0] - start[0]) * spread)
    if down:
        return [start, (start[0] + dx, start[1]), (end[0], end[1] - bend), end]
    return [start, (start[0] + dx, start[1]), (end[0] - max(40, (end[0] - start[0]) * (1 - spread)), end[1]), end]


def _upward(start, end, bend=40):
    """A curve leaving start to the right and arriving at end from below."""
    return [start, (start[0] + max(40, (end[0] - start[0]) / 2), start[1]), (end[0], end[1] + bend), end]


def _order_matters(moves):
    """Whether the order of the moves tells what happened: one writes a place that an earlier one
    read or wrote (a swap reads and writes both of its places)."""
    read, written = set(), set()
    for origin, target, how in moves:
        reads = {origin, target} if how == "swap" else {origin}
        writes = {origin, target} if how == "swap" else {target}
        if writes & (read | written) or reads & written:
            return True
        read |= reads
        written |= writes
    return False


def _arrows_in(items):
    for item in items:
        if isinstance(item, Group):
            yield from _arrows_in(item.items)
        elif isinstance(item, Arrow):
            yield item


def _number_places(points):
    """Where an arrow's number may stand, the likeliest first: beside its start, beside its head,
    else beside a point along it."""
    places = _beside(points)[::2] + _beside(points)[1::2] + _beside(points[::-1])
    along = list(_curve_points(points, count=24))
    last = len(along) - 1
    for t in (0.1, 0.9, 0.5, 0.3, 0.7):
        k = round(t * last)
        (x, y), (ax, ay), (bx, by) = along[k], along[max(0, k - 2)], along[min(last, k + 2)]
        length = ((bx - ax) ** 2 + (by - ay) ** 2) ** 0.5 or 1
        nx, ny = (ay - by) / length, (bx - ax) / length  # square to the arrow there
        places += [(x + nx * d, y + ny * d + 4, "middle") for d in (11, -11, 17, -17)]
    return places


def _beside(points):
    """Where an arrow's number may stand beside the end points[0]: either side of a leg that leaves
    it up or down, over or under one that leaves it across; (x, baseline, anchor) each."""
    x, y = points[0]
    towards = next((p for p in points[1:] if p != points[0]), points[-1])
    dx, dy = towards[0] - x, towards[1] - y
    if abs(dy) >= abs(dx):
        base = y - 4 if dy < 0 else y + 14
        return [(x - side, base, "end") for side in (6, 14)] + [(x + side, base, "start") for side in (6, 14)]
    ahead = "start" if dx > 0 else "end"
    step = 3 if dx > 0 else -3
    return [(x + step, y - 6, ahead), (x + step, y + 15, ahead)]


def _between(a, b, xs=None, unders=(INDEX_H, INDEX_H)):
    """The curves from one slot (x, y, w, h) to another, the likeliest first: over the row when
    they share it (under it second, higher or lower), else from the edge of one facing the other,
    or round by the far edges; xs, where given, the x of its start and of its end on those edges;
    unders, how far under each box its lower end stands (under a slot's index)."""
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    if abs(ay - by) < 1:
        start, end = (ax + aw / 2, ay), (bx + bw / 2, by)
        lift = 26 + min(ARC_ROOM - 8, abs(end[0] - start[0]) / 8)
        low = (start[0], ay + ah + unders[0]), (end[0], by + bh + unders[1])
        return ([[start, (start[0], ay - f * lift), (end[0], by - f * lift), end] for f in (1, 0.75)]
                + [[low[0], (low[0][0], low[0][1] + f * lift), (low[1][0], low[1][1] + f * lift), low[1]]
                   for f in (0.75, 1, 0.5, 0.35)]
                + [[start, (start[0], ay - f * lift), (end[0], by - f * lift), end] for f in (0.5, 0.35)])
    sx, ex = xs or (ax + aw / 2, bx + bw / 2)
    tops = (sx, ay), (ex, by)
    unders = (sx, ay + ah + unders[0]), (ex, by + bh + unders[1])
    if by > ay:  # leave below the source's index, arrive on the target's top
        start, end = unders[0], tops[1]
    else:
        start, end = tops[0], unders[1]
    routes = []
    for side in (0, -60, -140, 60):  # straight across, else bowed to the left (or the right)
        for f in (0.5, 0.3, 0.7):
            at = start[1] + (end[1] - start[1]) * f
            routes.append([start, (start[0] + side, at), (end[0] + side, at), end])
    return routes


def _text_box(item):
    """The box a Text's words take: as wide as the allowances of its font, from its ascent to its
    descent."""
    size = TEXTS.get(item.role, TEXTS["label"])[0]
    width = text_width(item)
    left = item.x - (width / 2 if item.anchor == "middle" else width if item.anchor == "end" else 0)
    return (left - 2, item.y - size, left + width + 2, item.y + size * 0.3)


def _curve_points(points, count=48):
    """Points along an arrow's curves, count along each."""
    for k in range(0, len(points) - 1, 3):
        (x0, y0), (x1, y1), (x2, y2), (x3, y3) = points[k:k + 4]
        for i in range(count + 1):
            t = i / count
            u = 1 - t
            yield (u ** 3 * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t ** 3 * x3,
                   u ** 3 * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t ** 3 * y3)


def _legs(waypoints, radius=8):
    """Straight legs through the waypoints (each leg across or down), the corners rounded: as
    the points of an Arrow."""
    points = [waypoints[0]]

    def toward(a, b, by):
        length = ((b[0] - a[0]) ** 2 + (b[1] - a[1]) ** 2) ** 0.5 or 1
        by = min(by, length / 2)
        return (a[0] + (b[0] - a[0]) * by / length, a[1] + (b[1] - a[1]) * by / length)

    def line(a, b):
        points.extend([(a[0] + (b[0] - a[0]) / 3, a[1] + (b[1] - a[1]) / 3),
                       (a[0] + (b[0] - a[0]) * 2 / 3, a[1] + (b[1] - a[1]) * 2 / 3), b])
    at = waypoints[0]
    for i in range(1, len(waypoints) - 1):
        corner = waypoints[i]
        into, out = toward(corner, at, radius), toward(corner, waypoints[i + 1], radius)
        line(at, into)
        points.extend([corner, corner, out])
        at = out
    line(at, waypoints[-1])
    return points


def _crossings(points, boxes):
    """How many of the boxes the curve passes through."""
    along = list(_curve_points(points))
    return sum(1 for (left, top, right, bottom) in boxes
               if any(left < x < right and top < y < bottom for x, y in along))


def _root(entry):
    tree = entry.get("tree") or []
    return next((i for i, node in enumerate(tree) if node.get("parent") is None), 0)


def _in_order(tree, count):
    """Each node's place from left to right and its depth, from the tree's links; a node the
    links do not reach goes at the end, at depth 0."""
    order, depth = [None] * count, [0] * count
    if tree:
        next_place = 0
        stack = []
        node, level = _root({"tree": tree}), 0
        seen = set()
        while (stack or node is not None) and len(seen) < count:
            while node is not None and node not in seen and node < count:
                stack.append((node, level))
                node, level = tree[node].get("left"), level + 1
            if not stack:
                break
            node, level = stack.pop()
            seen.add(node)
            order[node], depth[node] = next_place, level
            next_place += 1
            node, level = tree[node].get("right"), level + 1
    place = max([o for o in order if o is not None], default=-1) + 1
    for i in range(count):
        if order[i] is None:
            order[i], place = place, place + 1
    return order, depth


PAIR = re.compile(r"^\{(.*), ([^,]*)\}$")


def split_pair(value):
    """A map's element as its key and mapped value: {"came", 2} -> ("\"came\"", "2")."""
    match = PAIR.match(value or "")
    return (match.group(1), match.group(2)) if match else (value or "", "")


def short_display(type_name, limit=44):
    """A type short enough for main's frame: nested template arguments folded to … ."""
    if len(type_name) <= limit:
        return type_name
    folded = _fold(type_name, 1)
    return folded if len(folded) <= limit else _fold(type_name, 0)


def _fold(name, keep):
    out, level = [], 0
    for ch in name:
        if ch == "<":
            level += 1
            if level == keep + 1:
                out.append("<…")
                continue
        elif ch == ">":
            level -= 1
            if level == keep:
                out.append(">")
                continue
        if level <= keep:
            out.append(ch)
    return "".join(out)


# ---- the key to the marks ------------------------------------------------------------------------

# Each mark a picture may use, and what it means: a picture's key lists those it uses, in this order.
KEY = (("new", "allocated in this step"), ("freed", "freed in this step"), ("construct", "constructed"),
       ("assign", "assigned"), ("change", "changed in memory, no call"),
       ("bit", "a bit set or cleared in memory: a bit is no object"), ("destroy", "destroyed, or ended"),
       ("copy", "copied from"), ("move", "moved from"), ("swap", "swapped"), ("red", "a red node"),
       ("black", "a black node"))
KEY_WORDS = dict(KEY)
ARROW_TONES = ("copy", "move", "swap")
SAMPLE_W, SAMPLE_H = 22, 18  # a mark's sample: a box as a slot is outlined, or an arrow as a move is drawn


def _sample(tone, x, y):
    """The sample of a mark, its top left at x, y: a short arrow for a copy or a move, a box with a
    two-headed arrow in it for a swap (the slots swapped are outlined in the arrow's colour), else
    a small box in the tone."""
    if tone == "swap":
        across = [(x + 4, y + 9), (x + 9, y + 9), (x + 13, y + 9), (x + SAMPLE_W - 4, y + 9)]
        return Group("sample", items=[Box(x, y + 2, SAMPLE_W, 14, "key", tone=tone), Arrow(across, "move", tone=tone)])
    if tone in ARROW_TONES:
        return Arrow([(x, y + 9), (x + 8, y + 9), (x + 14, y + 9), (x + SAMPLE_W, y + 9)], "move", tone=tone)
    return Box(x, y + 2, SAMPLE_W, 14, "key", tone=tone)


def with_key(picture_):
    """The picture with its key drawn in, under all the rest: for a picture shown alone, with no
    page to show the key beside it."""
    if not picture_.key:
        return picture_
    x, y = MARGIN, picture_.height - MARGIN
    group = Group("legend", {"legend": ""})
    for tone in picture_.key:
        words = KEY_WORDS[tone]
        group.items.append(_sample(tone, x, y))
        group.items.append(Text(x + SAMPLE_W + 6, y + 13, words, "note"))
        x += SAMPLE_W + 6 + sans_width(words) + 22
    last = group.items[-1]
    return Picture(width=max(picture_.width, round(last.x + sans_width(last.text) + MARGIN)),
                   height=picture_.height + 20, items=picture_.items + [group], library=picture_.library,
                   description=picture_.description)


def sample(tone):
    """A mark's sample as a small <svg> of its own, for a key the page draws beside the picture:
    drawn as the picture's own key draws it."""
    out = [f'<svg class="key-sample" width="{SAMPLE_W + 2}" height="{SAMPLE_H}" '
           f'viewBox="-1 0 {SAMPLE_W + 2} {SAMPLE_H}" aria-hidden="true" focusable="false">']
    _render_item(_sample(tone, 0, 0), out)
    out.append("</svg>")
    return "".join(out)


# ---- render: the shapes as SVG ---------------------------------------------------------------

INK = "#1b1b1b"
MUTED = "#5a5a5a"
TONES = {  # fill, stroke, stroke width
    "plain": ("#ffffff", "#333333", 1.2),
    "card": ("#fbfbf8", "#cfcfc8", 1),
    "empty": ("#ffffff", "#8a8a8a", 1),
    "gap": ("#f4f4f4", "#8a8a8a", 1),
    "freed": ("#f0f0f0", "#777777", 1.2),
    "new": ("#eaf3ff", "#1f5fbf", 1.5),
    "construct": ("#e6f4e6", "#2e7d32", 2.5),
    "assign": ("#fff1dc", "#c45f00", 2.5),
    "swap": ("#e0f4f6", "#00838f", 2.5),  # a slot swapped with another: the two-headed arrow's colour
    "change": ("#f3e6f7", "#7b1fa2", 2.5),
    "bit": ("#f3e6f7", "#7b1fa2", 2.5),  # a std::vector<bool>'s bit written: drawn as a change, keyed apart
    "destroy": ("#fdeaea", "#c62828", 2.5),
    "red": ("#ffffff", "#c62828", 2.5),
    "black": ("#ffffff", "#1b1b1b", 2.5),
    "unknown": ("#ffffff", "#8a8a8a", 1.5),
}
ARROWS = {"plain": "#1f3a93", "copy": "#2e7d32", "move": "#1565c0", "swap": "#00838f"}
TEXTS = {  # font size, weight, colour, monospace
    "heading": (13, "bold", INK, False), "name": (12, "bold", INK, False), "type": (12, "normal", MUTED, True),
    "detail": (12, "normal", INK, True), "label": (12, "normal", INK, False), "value": (12, "normal", INK, True),
    "index": (12, "normal", MUTED, True), "note": (12, "normal", INK, False),
    "gap": (12, "normal", MUTED, True), "pointer": (12, "normal", "#1f3a93", True),
    "order": (12, "bold", INK, True),  # a move's number, in its arrow's colour
}
FONTS = ("DejaVu Sans, Verdana, sans-serif", "DejaVu Sans Mono, Menlo, Consolas, monospace")

STYLE = ("svg.memory-diagram { background: #ffffff; } "
         "svg.memory-diagram text { white-space: pre; } "
         "svg.memory-diagram path.md-move:hover, svg.memory-diagram path.md-pointer:hover { stroke-width: 3; }")


def _attrs(pairs):
    return "".join(f' {name}="{html.escape(str(value), quote=True)}"' for name, value in pairs if value is not None)


def _data(data):
    return [(f"data-{key}", value) for key, value in data.items()]


def _number(value):
    return f"{value:.1f}".rstrip("0").rstrip(".")


def _render_item(item, out, faded=False):
    if isinstance(item, Group):
        classes = f"md-{item.role}" + (" md-freed" if item.faded else "")
        out.append(f"<g{_attrs([('class', classes), ('opacity', '0.55' if item.faded else None)] + _data(item.data))}>")
        if item.title:
            out.append(f"<title>{html.escape(item.title)}</title>")
        for child in item.items:
            _render_item(child, out, faded or item.faded)
        out.append("</g>")
    elif isinstance(item, Box):
        tone = "freed" if faded and item.tone in ("plain", "empty") else item.tone
        fill, stroke, width = TONES.get(tone, TONES["plain"])
        if item.role == "frame":
            fill = "#f6f6f1" if tone != "freed" else "#f0f0f0"
        if item.role == "row":
            fill = fill if item.tone not in ("plain", "empty") else "#ffffff"
            stroke, width = (stroke, width) if item.tone not in ("plain", "empty") else ("#c8c8c8", 1)
        if item.role == "dot":
            fill, stroke, width = ARROWS["plain"], ARROWS["plain"], 1
        if item.role == "mark":
            fill = "none"
        if item.role == "heapnode":
            fill, stroke, width = "#fbfbfb", "#8a8a8a", 1
        dashed = "4 3" if tone in ("freed", "gap", "empty") or item.role == "gap" else None
        if item.role == "frame" and tone == "freed":
            dashed = "6 4"
        attrs = [("class", f"md-{item.role} md-{item.tone}"), ("x", _number(item.x)), ("y", _number(item.y)),
                 ("width", _number(item.w)), ("height", _number(item.h)),
                 ("rx", "4" if item.role in ("frame", "row", "node", "plain-block", "card") else None),
                 ("fill", fill), ("stroke", stroke), ("stroke-width", _number(width)),
                 ("stroke-dasharray", dashed)] + _data(item.data)
        if item.title:
            out.append(f"<rect{_attrs(attrs)}><title>{html.escape(item.title)}</title></rect>")
        else:
            out.append(f"<rect{_attrs(attrs)}/>")
    elif isinstance(item, Text):
        size, weight, colour, mono = TEXTS.get(item.role, TEXTS["label"])
        if item.tone in ("gone", "freed"):
            colour = MUTED
        if item.role == "order":
            colour = ARROWS.get(item.tone, colour)
        attrs = [("class", f"md-{item.role}"), ("x", _number(item.x)), ("y", _number(item.y)),
                 ("font-size", size), ("font-weight", weight if weight != "normal" else None), ("fill", colour),
                 ("font-family", FONTS[1] if mono else None),
                 ("text-anchor", item.anchor if item.anchor != "start" else None)]
        if item.role in ("label", "order"):  # a halo: what runs under a caption stops short of its words
            attrs += [("stroke", "#ffffff"), ("stroke-width", "3"), ("stroke-linejoin", "round"),
                      ("paint-order", "stroke")]
        out.append(f"<text{_attrs(attrs)}>{html.escape(item.text)}</text>")
        if item.struck:
            width = text_width(item)
            left = item.x - (width / 2 if item.anchor == "middle" else width if item.anchor == "end" else 0)
            out.append(f'<line class="md-strike" x1="{_number(left)}" y1="{_number(item.y - size * 0.32)}" '
                       f'x2="{_number(left + width)}" y2="{_number(item.y - size * 0.32)}" stroke="#c62828" '
                       f'stroke-width="1.3"/>')
    elif isinstance(item, Arrow):
        points = item.points
        (x0, y0), (x1, y1) = points[:2]
        (x2, y2), (x3, y3) = points[-2:]
        d = f"M{_number(x0)},{_number(y0)}" + "".join(
            " C" + " ".join(f"{_number(x)},{_number(y)}" for x, y in points[i:i + 3]) for i in range(1, len(points), 3))
        if item.role == "edge":
            colour, width, dashed = "#777777", 1.3, None
        else:
            colour = ARROWS.get(item.tone, ARROWS["plain"])
            width = 1.7 if item.role == "pointer" else 1.3
            dashed = "5 3" if item.tone == "move" else None
        attrs = [("class", f"md-{item.role} md-{item.tone}"), ("d", d), ("fill", "none"), ("stroke", colour),
                 ("stroke-width", _number(width)), ("stroke-dasharray", dashed)] + _data(item.data)
        title = f"<title>{html.escape(item.title)}</title>" if item.title else ""
        out.append(f"<path{_attrs(attrs)}>{title}</path>" if title else f"<path{_attrs(attrs)}/>")
        if item.head:
            out.append(_head((x2, y2) if (x2, y2) != (x3, y3) else (x0, y0), (x3, y3), colour, item.role))
        if item.head and item.tone == "swap":  # each took the other's value
            out.append(_head((x1, y1) if (x1, y1) != (x0, y0) else (x3, y3), (x0, y0), colour, item.role))


def _head(before, tip, colour, role):
    """A filled triangle at tip, pointing away from before (no marker: no ids to clash when many
    pictures share a page)."""
    dx, dy = tip[0] - before[0], tip[1] - before[1]
    length = (dx * dx + dy * dy) ** 0.5 or 1
    ux, uy = dx / length, dy / length
    size = 8 if role == "pointer" else 6
    bx, by = tip[0] - ux * size, tip[1] - uy * size
    left = (bx - uy * size * 0.5, by + ux * size * 0.5)
    right = (bx + uy * size * 0.5, by - ux * size * 0.5)
    points = " ".join(f"{_number(px)},{_number(py)}" for px, py in (tip, left, right))
    return f'<polygon class="md-head" points="{points}" fill="{colour}"/>'


def render(picture, title, style=False):
    """The picture as an <svg> element: its <title> first, its size in CSS pixels; with style, a
    small <style> of its own for a file shown alone."""
    key = " ".join(picture.key) if picture.key else None  # the marks of a key drawn outside it
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" class="memory-diagram" role="img" '
           f'width="{_number(picture.width)}" height="{_number(picture.height)}" '
           f'viewBox="0 0 {_number(picture.width)} {_number(picture.height)}" '
           f'font-family="{FONTS[0]}"{_attrs([("data-library", picture.library), ("data-key", key)])}>',
           f"<title>{html.escape(title)}</title>"]
    if style:
        out.append(f"<style>{html.escape(STYLE, quote=False)}</style>")
    out.append(f'<rect class="md-paper" x="0" y="0" width="{_number(picture.width)}" '
               f'height="{_number(picture.height)}" fill="#ffffff"/>')
    for item in picture.items:
        _render_item(item, out)
    out.append("</svg>")
    return "\n".join(out)


# ---- one step of a model ---------------------------------------------------------------------


def memory_of(model, number):
    """Model.memory(number) with what a picture also needs: the containers before the step (to
    place what the step destroyed, assigned or read), and whether the step is main's closing
    brace or after main."""
    if not 1 <= number <= len(model.steps):
        raise ValueError(f"{model.program} has steps 1 to {len(model.steps)}; there is no step {number}")
    memory = dict(model.memory(number))
    memory["before"] = model.full_state(number - 1) if number > 1 else []
    steps = model.steps
    closing = max((s["step"] for s in steps if not s["after_main"]), default=None)
    memory["closing"] = number == closing
    memory["after_main"] = steps[number - 1]["after_main"]
    return memory


def title_of(model, number, picture_):
    step = model.steps[number - 1]
    statement = step["statement"]
    where = (" (after main returned)" if not statement else " (the closing brace of main)"
             if statement["source"].strip() == "}" else f" ({statement['source']})")
    words = "; ".join(picture_.description)
    return (f"Memory after step {number} of {model.program} under {model.library.NAME}{where}"
            + (f": {words}" if words else ""))


def picture(model, number):
    """Step number's picture as an inline <svg> element, the marks it uses named in data-key for
    the key the page shows beside it."""
    drawn = layout(memory_of(model, number), model.library.NAME)
    return render(drawn, title_of(model, number, drawn))


CHANGED_TONES = ("construct", "assign", "change", "destroy", "new", "freed", "move", "copy", "swap")


def changes_span(picture_):
    """How wide, from the left of the first to the right of the last, the parts the step changed
    stand in a picture (a block freed or new, a slot, a row or a frame marked, an arrow of a copy,
    a move or a swap), as the page finds them to bring them into sight; 0 where there are none.
    An arrow is taken as wide as its curves reach, a pixel more on each side for its stroke."""
    spans = []

    def walk(items, faded):
        for item in items:
            if isinstance(item, Group):
                if item.faded:
                    spans.extend(_extent(part) for part in item.items if not isinstance(part, Text))
                walk(item.items, faded or item.faded)
            elif isinstance(item, (Box, Arrow)) and item.tone in CHANGED_TONES:
                spans.append(_extent(item))
    walk(picture_.items, False)
    spans = [span for span in spans if span]
    return max(b for _, b in spans) - min(a for a, _ in spans) if spans else 0


def _extent(item):
    if isinstance(item, Box):
        return item.x, item.x + item.w
    if isinstance(item, Arrow):
        xs = [x for x, _ in _curve_points(item.points, count=24)]
        return min(xs) - 1, max(xs) + 1
    if isinstance(item, Group):
        parts = [_extent(part) for part in item.items if not isinstance(part, Text)]
        parts = [part for part in parts if part]
        return (min(a for a, _ in parts), max(b for _, b in parts)) if parts else None
    return None


def narrow_picture(model, number):
    """Step number's picture drawn for a box NARROW wide, where the one drawn for a wide box
    spreads what the step changed wider than that, or has blocks side by side wider than that (a
    box that shows the changes cuts through the others): its rows in lines of the widest of LINES
    at which the changes fit it with EDGE_ROOM to spare; else, for changes spread too wide, of the
    one that spreads them least, where that is less than the wide one does; else None."""
    memory = memory_of(model, number)
    drawn = layout(memory, model.library.NAME)
    wide = changes_span(drawn)
    if wide <= NARROW and not drawn.side_by_side:
        return None
    best, least = None, wide if wide > NARROW else 0
    for width in LINES:
        drawn = layout(memory, model.library.NAME, narrow=width)
        span = changes_span(drawn)
        if span <= NARROW - EDGE_ROOM:
            best = drawn
            break
        if span < least:
            best, least = drawn, span
    return render(best, title_of(model, number, best)) if best else None


def document(model, number):
    """Step number's picture as a standalone SVG file, its key drawn in under it."""
    drawn = with_key(layout(memory_of(model, number), model.library.NAME))
    return '<?xml version="1.0" encoding="UTF-8"?>\n' + render(drawn, title_of(model, number, drawn), style=True) + "\n"
