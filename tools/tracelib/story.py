"""The page's words: what the trace says about each output line, each statement and each step of
one program under one library, as escaped HTML fragments for tracelib.page to place.

Every text taken from the trace goes through said(): escaped, the library's internal names
folded away (a reader opens them on demand), and the words of the glossary linked to it."""
import collections
import difflib
import html
import re

from . import libcxx, libstdcxx, names, places, recordings, session, views
from .session import ROOT

NAMESPACES = libstdcxx.NAMESPACES + libcxx.NAMESPACES


def esc(text):
    return html.escape(text, quote=True)


def code(text):
    return f"<code>{esc(text)}</code>"


def statement_code(source):
    """A statement quoted inside a sentence: its code without the closing ; or { (the sentence's
    own punctuation follows it)."""
    return code(re.sub(r"\s*[;{]\s*$", "", source) or source)


def program_text(text, markup=True):
    """What the program wrote (its bytes as a Latin-1 string) as the page shows it: read as UTF-8,
    with each byte that is not text (a control byte other than tab, a byte that is no UTF-8) as a
    visible escape, \x1b; marked up as such, or, for an attribute's words, as plain text."""
    out = []
    for char in text.encode("latin-1").decode("utf-8", errors="surrogateescape"):
        number = ord(char) - 0xDC00 if 0xDC80 <= ord(char) <= 0xDCFF else ord(char)
        if char == "\t" or (number == ord(char) and number >= 0x20 and not 0x7F <= number <= 0x9F):
            out.append(esc(char) if markup else char)
        else:
            shown = f"\\x{number:02x}"
            out.append(f'<span class="ctl" title="byte {number:#04x}">{shown}</span>' if markup else shown)
    return "".join(out)


plural = names.plural


def span_words(lines, capital=True, word="line"):
    """'Lines 1–3', 'Line 5', or 'Lines 1, 4 and 6'."""
    word = word.capitalize() if capital else word
    if len(lines) == 1:
        return f"{word} {lines[0]}"
    if lines == list(range(lines[0], lines[-1] + 1)):
        return f"{word}s {lines[0]}\u2013{lines[-1]}"
    return f"{word}s " + ", ".join(map(str, lines[:-1])) + f" and {lines[-1]}"


# ---- the glossary, and the words linked to it ---------------------------------------------------

# (id, term, pattern of its uses in the page's words, meaning)
GLOSSARY = (
    ("step", "step", r"\bsteps?\b",
     "One run of one statement of main. A statement in a loop is a new step on each pass; the closing "
     "brace of main, where its locals die, is a step too, and the last step is what runs after main returns."),
    ("after", "after the step", r"\bafter the step\b|\bafter it ran\b",
     "The picture and the state show memory as the step left it, when its statement has finished."),
    ("allocate", "allocate, free", r"\ballocat(?:e|es|ed|ion)\b|\bfree[sd]?\b",
     "To allocate is to ask for a block of heap memory; to free is to give it back. A container allocates "
     "the storage for its elements and frees it when it moves them elsewhere or dies."),
    ("block", "block", r"\bblock \d+\b|\bblocks?\b",
     "One piece of heap memory, from one allocation: the memory a program asks for while it runs, apart "
     "from the frames of its functions (a priority queue's heap order is another thing). The page numbers "
     "blocks 1, 2, 3… in the order they were allocated; each library counts its own."),
    ("malloc", "by malloc, by calloc, by posix_memalign", r"\bby (?:malloc|calloc|posix_memalign)\b",
     "Allocated by malloc, the C library's own function, rather than by operator new as a container's blocks "
     "are: the buffers the C library keeps for itself, such as standard output's and a file's. calloc is "
     "malloc that also fills the block with zeros; posix_memalign places it at an address that is a multiple "
     "of a number it is given (libc++ takes an exception's memory from it, libstdc++ from malloc)."),
    ("storage", "storage, old storage", r"\bold storage\b|\bstorage\b",
     "The block a container keeps its elements in. When a vector needs more room it allocates a larger "
     "block, puts its elements there and frees the old one: the elements left in the old storage die then."),
    ("file", "FILE, file buffer", r"(?-i:\bFILE\b)|\bfile buffer\b",
     "What an open file costs: the C library's record of it, a FILE, and the block a file stream such as "
     "std::ifstream reads the file into, a piece at a time, its file buffer. Opening the stream allocates "
     "them; closing it, or its end, frees them."),
    ("capacity", "capacity, slot", r"\bcapacity\b|\bslots?\b",
     "How many elements a vector has room for in its block, each in a slot of its own; its size is how "
     "many slots hold an element. The spare slots are empty. In a picture a slot shows its element's value "
     "and, under it, the element's index, [i], the one number it shows. A deque's elements start anywhere "
     "in a block and run on into the next: a slot's place in its block, counted from 0, is in its tooltip. "
     "The picture gives each element its index after the step; the lines of what the step did "
     "name an element by its index when each event happened and, where an erase or an insert changed it, "
     "by its index after the step too: d[2], which is d[1] after the step. A deque's element the step "
     "destroyed keeps, struck through, the index it had."),
    ("destructor", "destructor", r"\bdestructors?\b",
     "The function that runs when an object dies. X's destructor prints a line with the value it holds."),
    ("temporary", "temporary", r"\btemporary \d+\b|\btemporar(?:y|ies)\b",
     "An object without a name, made for one statement (such as Item(12) or Task(\"go to lunch\", 2)) "
     "and destroyed at its end; a library function can make temporaries of its own too. Where it makes "
     "several in one step, the lines and the picture number them alike, in the order made: temporary 1, "
     "temporary 2 and so on."),
    ("rvalue", "rvalue", r"\brvalues?\b",
     "An object the program will not use again, such as a temporary or an element about to be left "
     "behind. It may be moved from instead of copied; a class with no move constructor (X) is copied."),
    ("moved", "moved from", r"\bmoved from\b|\bmoves?\b|\bmoved\b",
     "To move is to take an object's contents instead of copying them: the new object gets them, the one "
     "moved from is left with some valid value (an empty string, say) until it is assigned or dies."),
    ("byvalue", "by value, copy", r"\bby value\b|\bby-value\b|\bthe copy of\b",
     "A function that takes a container by value, such as print_deque(d), gets a copy of it of its own, "
     "in its frame: the copy allocates its own blocks and dies when the function returns."),
    ("frame", "frame", r"\bframes?\b",
     "The locals of one function call. main's frame holds its locals; a function it calls has a frame "
     "of its own, with its parameters, for as long as it runs."),
    ("redblack", "red node, black node", r"\b(?:red|black) nodes?\b",
     "A std::map keeps its tree balanced by giving each node a colour, red or black: no red node has a red "
     "child, and every path from the root down passes as many black nodes. When an insertion breaks that "
     "rule the tree recolours nodes and turns some round; a picture draws a red node with a red border."),
    ("node", "tree node", r"\btree nodes?\b|\bnodes?\b",
     "A std::map keeps each element in a block of its own, a node, linked to two others in a sorted tree."),
    ("dequemap", "a deque's map", r"\bkeeps its map\b|\bmap block\b|\bits map\b|\bthe map of the deque\b|"
     r"\bpointers? (?:in|of) the map\b",
     "A std::deque keeps its elements in blocks of equal size and, in a block of its own, the map: a row of "
     "pointers, one to each block in use, in order. Growing at either end adds a block and a pointer, so the "
     "elements already there never move."),
    ("adaptor", "adaptor: top, front, back", r"\badaptors?\b|\bthe (?:top|front|back) of\b",
     "std::priority_queue, std::queue and std::stack are adaptors: each keeps its elements in a container of "
     "another kind, a vector or a deque, and lets the program reach only some of them, a priority queue and a "
     "stack their top, a queue its front and its back. An adaptor has no [], so the page names its other "
     "elements by their place in the container it keeps them in: [2] of tasks' vector."),
    ("heaporder", "heap order", r"\bheap order\b",
     "How a std::priority_queue keeps its elements in its vector: [0] is the top, the largest by its "
     "comparator, and the elements at [2i + 1] and [2i + 2] are never larger than the one at [i]. Only the "
     "top is sure of its place; a pop takes the top out and moves some of the rest so that the largest is at [0] "
     "again, which ones being the library's choice."),
    ("writer", "writer", r"\bwriters?\b|\bwrote\b",
     "The function of the program that put the line's text into the stream: main itself, or a function "
     "main called, such as print_deque."),
    ("flushed", "buffer, flushed, reached standard output",
     r"\bflush(?:ed|es)?\b|\breached standard output\b|\b(?:stream's|output's) buffer\b",
     "Standard output is where a program's output goes: the screen, or a file when it is redirected. A stream "
     "such as std::cout gathers the text in a buffer and writes it out, flushes it, when std::endl asks, when "
     "the buffer is full, or at exit: a line can be produced in one step and reach standard output in a later "
     "one."),
    ("marks", "the marks of a line that differs: alone, in another order, with other numbers, otherwise, both",
     r"\bwhat the marks mean\b",
     "How a line of one library's stands to the other's, where the two differ in a step: alone, where the "
     "other has nothing like it; in another order, where the other has the very line at another place; with "
     "other numbers, where the other's is the same event (a block for the same use, such as a deque's block "
     "of elements) and differs only in what each library numbers as it goes, the mark saying which: with "
     "another size (the other library's block is larger or smaller, its number aside), another block number "
     "or another line number; otherwise, where the other makes, assigns, changes or destroys the same object, or states the same container, in another way (\u201clibstdc++\u2019s way; libc++ does it "
     "otherwise\u201d). Each mark names first the library whose line it stands before. Where a line stands in "
     "another order, the other library's whole step is listed, \u201cboth\u201d marking the lines the two share, "
     "\u201cboth, in another order\u201d those of them that stand at another place in each."),
    ("choice", "the library's choice", r"\bthe library's choice\b",
     "What the standard leaves open, such as how much room reserve takes or in which order a vector "
     "copies its elements, and each library decides in its own way; the page shows both."),
    ("beyond", "changed beyond these", r"\bchanged beyond these\b",
     "A state lists a container's first 16 elements; the elements changed further on are named after it."),
    ("inmemory", "seen in memory", r"\bseen in memory\b",
     "A change the trace saw in memory, with no function call to stop at: an int changed in place, or a "
     "simple object copied as plain bytes."),
    ("libnames", "the library's own names", r"\blibrary's own (?:type|function|names?)\b",
     "The names a library gives its inner types and functions (such as std::__value_type or "
     "_M_realloc_insert). They differ between libraries and are folded away: open one to read it."),
)

TERMS = [(ident, re.compile(pattern, re.I)) for ident, _, pattern, _ in GLOSSARY]


def term_id(ident):
    return f"term-{ident}"


def terms(fragment):
    """Links the first use of each glossary word in an HTML fragment, never inside a tag, a link,
    code, a fold's summary or a heading."""
    pieces = re.split(r"(<[^>]+>)", fragment)
    done, depth = set(), 0
    out = []
    for piece in pieces:
        if piece.startswith("<"):
            tag = re.match(r"</?(\w+)", piece)
            if tag and tag.group(1) in ("code", "samp", "a", "summary", "b", "button", "svg", "template"):
                depth += -1 if piece.startswith("</") else 1
            out.append(piece)
            continue
        if depth or not piece:
            out.append(piece)
            continue
        for ident, pattern in TERMS:
            if ident in done:
                continue
            found = pattern.search(piece)
            if found:
                done.add(ident)
                piece = (piece[:found.start()] + f'<a class="term" href="#{term_id(ident)}">' + found.group(0)
                         + "</a>" + piece[found.end():])
                break  # one link per text piece: the rest of it is searched no more
        out.append(piece)
    return "".join(out)


# ---- the library's internal names, folded ------------------------------------------------------

INTERNAL = re.compile(r"(?:std::)?(?:\w+::)*(?:__\w+|_[A-Z]\w*|_M_\w+)")


def _balanced_end(text, start):
    """The end of a name that may go on with template arguments <...> (nested)."""
    end = start
    if end < len(text) and text[end] == "<":
        depth = 0
        for i in range(end, len(text)):
            depth += {"<": 1, ">": -1}.get(text[i], 0)
            if depth == 0:
                return i + 1
    return end


def fold_internal(text):
    """[(plain, None) | (name, kind)] pieces of a text, each internal name of a library apart."""
    pieces, at = [], 0
    for found in INTERNAL.finditer(text):
        if found.start() < at:
            continue
        end = _balanced_end(text, found.end())
        # A member's name goes on after a template: std::__tree<...>::__emplace_unique_key_args
        while text.startswith("::", end):
            more = re.match(r"::~?\w+", text[end:])
            if not more:
                break
            end = _balanced_end(text, end + len(more.group(0)))
        name = text[found.start():end]
        before = text[:found.start()].rstrip()
        kind = "function" if before.endswith(("made by", "in", "(in")) or text[end:end + 1] == "(" else "type"
        pieces.append((text[at:found.start()], None))
        pieces.append((name, kind))
        at = end
    pieces.append((text[at:], None))
    return pieces


def said(text):
    """A text from the trace as HTML: escaped, each internal name of the library in a fold."""
    out = []
    for piece, kind in fold_internal(text):
        if kind is None:
            out.append(esc(piece))
        else:
            out.append(f'<details class="libname"><summary>the library\'s own {kind}</summary>'
                       f'<code>{esc(piece)}</code></details>')
    return "".join(out)


# ---- what the trace says about each output line --------------------------------------------------

def object_key(obj):
    kind = obj["kind"]
    if kind == "local":
        return ("local", obj["name"])
    if kind == "element":
        return ("element", obj["container"], obj.get("block"), obj["index"], obj.get("copy_for"))
    if kind == "temporary":
        return ("temporary",)
    return ("library", obj.get("block"))


class Story:
    """One program under one library, read from its trace: each output line's step, the destroy
    event that printed it, where the destroyed object was made, and the words read from input."""

    def __init__(self, program, lib):
        self.program, self.lib = program, lib
        self.model = recordings.model(program, lib)
        self.steps = self.model.steps
        self.rows = self.model.line_rows()
        self.step_of_line, self.own, self.made, self.allocated = {}, {}, {}, {}
        self.state_before, self.pieces = {}, {}
        made, last_state = {}, {}
        for step in self.steps:
            self.state_before[step["step"]] = dict(last_state)
            for event in step["events"]:
                kind = event["event"]
                if kind == "allocate":
                    self.allocated[event["block"]] = event
                elif kind == "construct":
                    made[object_key(event["object"])] = (step, event)
                elif kind == "destroy" and "output" in event:
                    self.own[event["output"]] = (step, event)
                    self.made[event["output"]] = made.get(object_key(event["object"]))
                elif kind == "output":
                    self.step_of_line[event["line"]] = step
                elif kind == "partial":
                    self.pieces.setdefault(event["line"], []).append((step, event["text"]))
            for entry in step["state"]:
                last_state[entry["name"]] = entry
        self.reads = self._reads()

    def freed_roles(self, step):
        """{the line of each free in the step: what the block held, as its allocation says it}:
        a free's own words do not say (a deque's map, one of its blocks of elements)."""
        return {views.event_line(e, step["step"]).strip(): views.room_words(self.allocated[e["block"]])
                for e in step["events"] if e["event"] == "free" and e["block"] in self.allocated}

    def statements(self):
        """{(file, line): [step, ...]} for every statement of main that ran."""
        found = {}
        for step in self.steps:
            s = step["statement"]
            if s is not None:
                found.setdefault((s["file"], s["line"]), []).append(step)
        return found

    def lines_of_step(self, step):
        return [e["line"] for e in step["events"] if e["event"] == "output"]

    def _reads(self):
        """{step number: (line, column, word)} of each step that read a word of word_count's input
        into a local (`in >> word`), matched in order with the words of the input file."""
        if self.program != "word_count":
            return {}
        words = input_words()
        reads, k = {}, 0
        for step in self.steps:
            s = step["statement"]
            for entry in step["state"]:
                if entry["kind"] != "object" or not entry.get("changed") or s is None:
                    continue
                if not re.search(rf">>\s*{re.escape(entry['name'])}\b", s["source"]):
                    continue
                if k < len(words) and entry["value"] == f'"{words[k][2]}"':
                    reads[step["step"]] = words[k]
                k += 1
        return reads


def input_words():
    """word_count/inFile's words as >> reads them: [(line, column, word)], 1-based."""
    text = (ROOT / "word_count" / "inFile").read_text(encoding="utf-8")
    return [(i, found.start() + 1, found.group(0)) for i, line in enumerate(text.split("\n"), 1)
            for found in re.finditer(r"\S+", line)]


def step_words(step):
    if step["after_main"]:
        return f"step {step['step']}, after main returned"
    s = step["statement"]
    return f"step {step['step']}, line {s['line']}: {statement_code(s['source'])}"


def value_words(event):
    value = event.get("value")
    return f"{event['type']}, {value}" if value is not None else event["type"]


def copied_from(step, event):
    """The one object of main the statement names that holds the value an element was copied
    with, as the step's state shows it, or None."""
    if step["after_main"] or event.get("how") != "copy" or event.get("value") is None:
        return None
    source = step["statement"]["source"]
    names_ = [entry["name"] for entry in step["state"] if entry.get("value") == event["value"]
              and re.search(rf"\b{re.escape(entry['name'])}\b", source)]
    return names_[0] if len(names_) == 1 else None


def made_words(made, obj=None):
    if made is None:
        return ""
    step, event = made
    by = "after main returned" if step["after_main"] else f"by {statement_code(step['statement']['source'])}"
    how = views.how_words(event)
    origin = copied_from(step, event) if obj and obj["kind"] == "element" else None
    if origin:
        how = f"the copy of {origin}"
    return f" It was made in {step_button(step['step'])} {by} ({said(how)})."


def room(story, block):
    event = story.allocated.get(block)
    if event is None or "holds" not in event:
        return f"block {block}"
    return f"block {block}, room for {event['holds']} {said(event['holds_what'])}"


def own_words(story, n):
    """What the trace says of the object whose destructor printed line n, or ''."""
    if n not in story.own:
        return ""
    step, event = story.own[n]
    obj = event["object"]
    who = views.object_words(obj, event["type"], event.get("value"))
    head = f"The destructor of <b>{said(who)}</b> ({said(value_words(event))}) printed this line."
    made = story.made.get(n)
    where = "" if step["after_main"] else step["statement"]["source"]
    if obj["kind"] == "local":
        return (f"{head} {esc(obj['name'])} is a local of main.{made_words(made, obj)} "
                + ("It dies at the closing brace of main, which destroys the locals in the reverse order of their "
                   "construction." if where == "}" else f"It dies in {step_words(step)}."))
    if obj["kind"] == "element" and obj.get("storage") == "old":
        container, block = obj["container"], obj["block"]
        words = (f"{head} It is {esc(places.element_words(dict(obj, storage='current')))} as it was in the old storage "
                 f"({room(story, block)}).{made_words(made, obj)}")
        new = [e for e in step["events"] if e["event"] == "allocate" and e["owner"] == container]
        moved = [e for e in step["events"] if e["event"] == "construct" and e["object"]["kind"] == "element"
                 and e["object"]["container"] == container and e["object"]["index"] == obj["index"]
                 and e["object"].get("block") != block]
        before = story.state_before[step["step"]].get(container)
        if new:
            need = f" needed room for {before['size'] + 1} elements, so it" if before and "size" in before else ""
            words += f" {statement_code(where)}{need} put {esc(container)}'s elements in {room(story, new[0]['block'])}"
            if moved:
                words += (f": it made {esc(places.element_words(dict(obj, storage='current')))} there from this one "
                          f"({said(views.how_words(moved[0]))}), then destroyed this one.")
            else:
                words += " and destroyed this one."
        else:
            words += f" {statement_code(where)} destroyed it."
        return words
    if obj["kind"] == "element":
        container = obj["container"]
        words = f"{head} It is an element of {esc(container)}, in its storage block {obj['block']}.{made_words(made, obj)}"
        if where == "}":
            words += f" It dies when {esc(container)} itself dies at the closing brace of main."
        else:
            words += f" {statement_code(where)} destroyed it."
        return words
    if obj["kind"] == "temporary":
        return f"{head}{made_words(made, obj)} A temporary dies at the end of the statement that made it."
    return f"{head}{made_words(made, obj)}"


def quoted(text):
    return f"<code>\"{program_text(text)}\"</code>"


def pieces_words(step, row, pieces):
    """A line that went into the buffer in pieces, each put there by a step of its own: every one
    of them named, with its statement, and the step that finished the line: with its newline, or,
    for a last line the program never ended, the last piece written, with no newline after it."""
    before = "".join(text for _, text in pieces)
    last = row["text"][len(before):] if row["text"].startswith(before) else None
    all_pieces = [(p["step"], p["statement"], text) for p, text in pieces] + [(step["step"], step["statement"], last)]
    sources = {statement["source"] if statement else None for _, statement, _ in all_pieces}
    one = len(sources) == 1 and None not in sources
    listed = []
    for number, statement, text in all_pieces:
        what = quoted(text) if text else ("the newline" if row["newline"] else "the rest")
        where = "" if one or not statement else f" by {statement_code(statement['source'])}"
        listed.append(f"{what} in {step_button(number) if number != step['step'] else here_button(number)}{where}")
    by = f", each by a run of {statement_code(step['statement']['source'])}" if one else ""
    end = ("which finished the line" if row["newline"]
           else "the last piece of the line, written with no newline after it")
    return (f"This line went into the stream's buffer in {len(all_pieces)} pieces{by}: "
            f"{', '.join(listed[:-1])} and {listed[-1]}, {end}.")


def writer_words(row, pieces=False):
    """Who wrote line n: main itself in its statement, or a function of the program (with its line,
    so that a reader who cannot see the source beside still reads it)."""
    writer = row["writer"]
    if writer is None:
        return "" if row["after_main"] else "No function of the program is on the stack when it is written."
    s = row["statement"]
    if s and writer["function"] == "main" and (writer["file"], writer["line"]) == (s["file"], s["line"]):
        return ("The last piece was written by main's own statement, not by a function it called." if pieces
                else "Written by main's own statement, not by a function it called.")
    text = source_line(writer["file"], writer["line"]).strip()
    return (f"Written by {code(writer['function'])}, at line {writer['line']} of {esc(writer['file'])}: "
            f"{statement_code(text)}.")


def origin_words(story, row):
    """Where line n comes from: its step and the function that wrote it; when it reached the output."""
    n = row["n"]
    step = story.step_of_line.get(n)
    parts = []
    if row["after_main"]:
        parts.append("Written after main returned, by the library's flush at exit: no statement of the program "
                     "produced it.")
    elif row["statement"] is None:
        parts.append("Written before main started.")
    elif step is not None:
        pieces = story.pieces.get(n, [])
        if pieces:
            parts.append(pieces_words(step, row, pieces))
        else:
            parts.append(f"Produced in {here_button(step['step'])}.")
    parts.append(writer_words(row, bool(story.pieces.get(n))))
    if step is not None:
        event = next(e for e in step["events"] if e["event"] == "output" and e["line"] == n)
        if event["written"] == "exit":
            at_exit = story.steps[-1]["step"] if story.steps[-1]["after_main"] else None
            parts.append("It waited in the stream's buffer and reached standard output at exit, after main returned"
                         + (f", in {step_button(at_exit)}." if at_exit is not None else "."))
        elif event["written"] != step["step"]:
            parts.append(f"It reached standard output later, in {step_button(event['written'])}.")
    return " ".join(part for part in parts if part)


# What a statement prints of a container: the fields of its state that the printed value reads.
PRINTS = ((r"\.capacity\s*\(", ("capacity",)), (r"\[|\.front\s*\(|\.back\s*\(|\.top\s*\(", ("elements",)),
          (r"\.(?:size|empty)\s*\(", ("size",)))


def printed_fields(source, name):
    """Which fields of container name a statement reads: its capacity, its size, or its elements."""
    for pattern, fields in PRINTS:
        if re.search(rf"\b{re.escape(name)}\s*{pattern}", source):
            return fields
    return ("elements", "size")


def last_change(story, name, fields, upto):
    """The last step up to upto (1-based) that changed the given fields of name's state."""
    last, previous = None, None
    for step in story.steps[:upto]:
        for entry in step["state"]:
            if entry["name"] == name:
                now = tuple(repr(entry.get(field)) for field in fields)
                if previous is None or now != previous:
                    last = step
                previous = now
    return last


def state_words(story, row):
    """The state of each container the line's statement names, and the step that last changed
    the part of it that the line prints."""
    step = story.step_of_line.get(row["n"])
    if step is None or step["after_main"] or story.own.get(row["n"]):
        return ""
    source = step["statement"]["source"]
    parts = []
    for entry in step["state"]:
        if "error" in entry or not re.search(rf"\b{re.escape(entry['name'])}\b", source):
            continue
        fields = printed_fields(source, entry["name"]) if entry["kind"] != "object" else ("value",)
        last = last_change(story, entry["name"], fields, step["step"])
        text = views.state_line(entry)
        words = said(text[len("state of "):] if text.startswith("state of ") else text)
        if last is not None and last is not step and not last["after_main"]:
            what = " and ".join("its elements" if f == "elements" else f"its {f}" for f in fields)
            words += f"; {what} last changed in {step_button(last['step'])}, by {statement_code(last['statement']['source'])}"
        parts.append(words)
    return "".join(f"<p>After the step, {part}.</p>" for part in parts)


def read_words(story, row):
    """For word_count: the steps that read the words this line counts, and where they stand in the input."""
    if not story.reads:
        return ""
    word = re.split(r"[\t ]", row["text"], maxsplit=1)[0]
    found = [(number, where) for number, where in sorted(story.reads.items()) if where[2] == word]
    if not found:
        return ""
    steps = steps_buttons([number for number, _ in found], most=len(found))
    places = "; ".join(f"line {line}, column {column}" for _, (line, column, _) in found)
    times = {1: "once", 2: "twice"}.get(len(found), plural(len(found), "time"))
    return (f"<p>The word {code(word)} was read from word_count/inFile {times}, by "
            f"{code('in >> word')} in {steps} ({places}): "
            f"marked in the input.</p>")


def go_button(number):
    return f'<button type="button" class="go" data-go="{number}">{number}</button>'


def step_button(number):
    """'step N' as a button that takes the viewer there, to stand inside a sentence."""
    return f'<button type="button" class="go" data-go="{number}">step {number}</button>'


def here_button(number):
    """'step N' for the step the viewer shows with the explanation: a button that brings in what
    that step did (its picture and its events), the selection kept."""
    return f'<button type="button" class="at" data-go="{number}">step {number}</button>'


def steps_buttons(numbers, most=16, here=False):
    """'step N' as one button (here: the step the viewer shows with the explanation), or
    'steps A, B and C more', each number a button."""
    if len(numbers) == 1:
        return here_button(numbers[0]) if here else step_button(numbers[0])
    return ("steps " + ", ".join(go_button(k) for k in numbers[:most])
            + (f" and {len(numbers) - most} more" if len(numbers) > most else ""))


def via_block(story, row):
    chains = []
    via = names.short_path(row["via"], NAMESPACES)
    if via and not row["after_main"]:
        chains.append(("between the statement and the writer", via))
    if row["n"] in story.own:
        own_via = names.short_path(story.own[row["n"]][1].get("via", []), NAMESPACES)
        if own_via and own_via != via:
            chains.append(("that called the destructor", own_via))
    if not chains:
        return ""
    body = "".join(f"<p>The library functions {what}, outermost first:</p><ol>"
                   + "".join(f"<li>{code(name)}</li>" for name in chain) + "</ol>" for what, chain in chains)
    count = sum(len(chain) for _, chain in chains)
    return f"<details class=\"calls\"><summary>Library calls ({count})</summary>{body}</details>"


# ---- totals, where a learner would count -------------------------------------------------------

def is_copy(event):
    """A construction that copies: from an lvalue, as plain bytes, or an rvalue copied for want of
    a move constructor."""
    return event["event"] == "construct" and (event.get("how") in ("copy", "bytes")
                                             or (event.get("how") == "rvalue" and event.get("copies")))


def is_move(event):
    return ((event["event"] == "construct" and event.get("how") == "rvalue" and not event.get("copies"))
            or (event["event"] == "assign" and event.get("how") == "move"))


def counted(events):
    """{(what, type): count} of the copies, moves and destructions among events."""
    out = {}
    for event in events:
        what = ("copy" if is_copy(event) else "move" if is_move(event)
                else "destroy" if event["event"] == "destroy" else None)
        if what:
            key = (what, event.get("type") or "object")
            out[key] = out.get(key, 0) + 1
    return out


def count_words(counts):
    """'3 Item copies, 2 std::string moves and 3 destructions', in that order, or ''."""
    words = []
    for what, noun in (("copy", "cop{}"), ("move", "move{}"), ("destroy", "destruction{}")):
        for (kind, type_), count in sorted(counts.items()):
            if kind != what:
                continue
            ending = ("y" if count == 1 else "ies") if what == "copy" else ("" if count == 1 else "s")
            words.append(f"{count} {type_} {noun.format(ending)}")
    return names.and_list(words) if words else ""


def grown_words(step, before):
    """For each container whose storage the step moved to a new block with no call made for its
    elements (an int has no constructor to stop at): how many of its elements went into the new
    block and how many it added, as the states before and after the step show them, in plain
    words (the caller escapes them); or ''."""
    out = []
    made = {e["object"].get("container") for e in step["events"]
            if e["event"] == "construct" and e["object"].get("kind") == "element"}
    for entry in step["state"]:
        old = (before or {}).get(entry["name"])
        if "moved_from" not in entry or entry["name"] in made or not old or "elements" not in old \
                or "elements" not in entry or len(entry["elements"]) < len(old["elements"]):
            continue
        name, kept = entry["name"], len(old["elements"])
        had, has = collections.Counter(old["elements"]), collections.Counter(entry["elements"])
        if had - has:  # an old value gone: not every element was taken along
            continue
        added = list((has - had).elements())
        words = (f"In all, this step put {name}'s {plural(kept, 'element')} from block {entry['moved_from']} into "
                 f"block {entry['block']}, their values copied with no call to stop at (seen in memory)")
        if added:
            value = (f", {added[0]}" if len(added) == 1 else f", each {added[0]}" if len(set(added)) == 1 else "")
            words += f", and added {plural(len(added), 'new element')}{value}"
        out.append(words + ".")
    return " ".join(out)


def step_total(step, before=None):
    """The totals of a step that makes more than one copy, move or destruction, in words, or '';
    given the state before the step, the elements a move of storage took along unseen too."""
    counts = counted(step["events"])
    grown = grown_words(step, before)
    if sum(counts.values()) < 2:
        return grown
    for_calls = sorted({e["object"].get("copy_for") for e in step["events"] if e["event"] == "construct"
                        and e["object"].get("copy_for")})
    words = f"In all, this step made {count_words(counts)}"
    copies = sum(n for (what, _), n in counts.items() if what == "copy")
    in_copy = sum(1 for e in step["events"] if is_copy(e) and e["object"].get("copy_for"))
    if for_calls and in_copy:
        which = ("it" if copies == 1 else f"all {copies}" if in_copy == copies
                 else f"{in_copy} of the {copies}")
        words += f"; {which} went into the copy that {' and '.join(for_calls)} takes by value"
    return words + "." + (f" {grown}" if grown else "")


def call_totals(story, function):
    """For a function that takes a container by value: the steps that call it, and the elements
    copied into the copies it got over the whole run, with their types; or None when the trace
    saw no element copied (a container of ints: no object of a class is made)."""
    steps, copies, types = calls_of(story, function), {}, set()
    for step in story.steps:
        made = [e for e in step["events"] if e["event"] == "construct" and e["object"].get("copy_for") == function
                and is_copy(e)]
        copies[step["step"]] = len(made)
        types.update(e["type"] for e in made)
    if not steps or not sum(copies.values()):
        return None
    return steps, [copies[k] for k in steps], types


def call_total_words(story, function):
    found = call_totals(story, function)
    if not found:
        return ""
    steps, each, types = found
    kind, copies = " and ".join(sorted(types)), sum(each)
    calls = (f" ({', '.join(map(str, each[:-1]))} and {each[-1]}, call by call)" if 1 < len(each) <= 16 else "")
    return (f"{code(function)} takes its container by value: each call copies the container first. Over its "
            f"{plural(len(steps), 'call')}, in {steps_buttons(steps, here=True)}, that made {copies} {kind} {'copy' if copies == 1 else 'copies'} in all{calls}.")


# ---- the README's table of what the library decides ---------------------------------------------

def groups_of(story, table):
    """[(lines, note, guarantee)] for the README's rows about this program."""
    groups = []
    for what, guarantee in table.get(story.program, []):
        lines = recordings.decided_lines(what, len(story.rows))
        owns = [story.own.get(n, (None, None))[1] for n in lines]
        objects = [e["object"] for e in owns if e]
        span = span_words(lines)
        if len(objects) == len(lines) and all(o["kind"] == "element" for o in objects) \
                and len({o["container"] for o in objects}) == 1:
            container = objects[0]["container"]
            if all(o.get("storage") == "old" for o in objects):
                statements = []
                for n in lines:
                    source = story.own[n][0]["statement"]["source"]
                    if source not in statements:
                        statements.append(source)
                note = (f"{span} are old elements of {esc(container)}, destroyed when "
                        f"{' and '.join(statement_code(s) for s in statements)} move{'s' if len(statements) == 1 else ''} "
                        f"{esc(container)} to larger storage; how many and in which order is the library's choice. "
                        f"The standard guarantees {esc(guarantee)}.")
            else:
                note = (f"{span} are the elements of {esc(container)}, destroyed when {esc(container)} dies; "
                        f"their order is the library's choice. The standard guarantees {esc(guarantee)}.")
        else:
            what_words = what.split(":", 1)[1].strip() if ":" in what else what
            note = (f"{span}, {esc(what_words)}, is the library's choice. "
                    f"The standard guarantees {esc(guarantee)}.")
        groups.append((lines, note, guarantee))
    return groups


def group_line_words(story, n, groups):
    for lines, _, guarantee in groups:
        if n not in lines:
            continue
        words = (f"{span_words(lines)} {'are' if len(lines) > 1 else 'is'} the library's choice; the standard "
                 f"guarantees {esc(guarantee)}.")
        if n in story.own:
            event = story.own[n][1]
            who = views.object_words(event["object"], event["type"], event.get("value"))
            if event.get("value") is not None:
                words += (f" Here the trace shows {said(who)}, holding {esc(event['value'])}: under {esc(story.lib)} "
                          f"this line can only be that one.")
        return words
    return ""


def line_explanation(story, other, row, groups):
    """The explanation of output line n: first what printed it, then the rest in order."""
    n = row["n"]
    parts = [f"<p>{origin_words(story, row)}</p>"]
    own = own_words(story, n)
    if own:
        parts.append(f"<p>{own}</p>")
    parts.append(state_words(story, row))
    parts.append(read_words(story, row))
    step = story.step_of_line.get(n)
    total = step_total(step) if step is not None and row["writer"] and row["writer"]["function"] != "main" else ""
    if total:
        parts.append(f"<p>{esc(total)}</p>")
    elif step is not None and row["writer"]:
        # A call that copied nothing says so, where the others give their count.
        found = call_totals(story, row["writer"]["function"])
        if found and step["step"] in found[0] and not found[1][found[0].index(step["step"])]:
            parts.append(f"<p>This call of {code(row['writer']['function'])} made no "
                         f"{' or '.join(sorted(found[2]))} copy.</p>")
    group = group_line_words(story, n, groups)
    if group:
        parts.append(f"<p>{group}</p>")
    twin = {r["n"]: r for r in other.rows}.get(n)
    if twin is None:
        parts.append(f"<p>Under {esc(other.lib)} there is no line {n}.</p>")
    elif (twin["text"], twin["newline"]) != (row["text"], row["newline"]):
        parts.append(f'<p>Under {esc(other.lib)} this line reads <code>{program_text(twin["text"])}</code>.</p>')
    return terms("".join(parts)) + via_block(story, row)


EVENTS_TOLD = 3  # of a statement that ran once: as many of its events are told in its explanation


def statement_explanation(story, path, line, steps):
    """What a statement of main did: the steps it ran as and the output lines it produced."""
    source = steps[0]["statement"]["source"]
    numbers = [step["step"] for step in steps]
    shown = numbers[:12]
    ran = (f"ran once, as {here_button(numbers[0])}" if len(numbers) == 1 else
           f"ran {len(numbers)} times, as steps " + ", ".join(go_button(k) for k in shown)
           + (f" and {len(numbers) - len(shown)} more" if len(numbers) > len(shown) else ""))
    lines = [n for step in steps for n in story.lines_of_step(step)]
    events = sum(len(step["events"]) for step in steps)
    produced = (f"It produced {span_words(lines, False)} of the output."
                if lines else "It produced no output line.")
    counts = count_words(counted([event for step in steps for event in step["events"]]))
    made = f" {'It' if len(steps) == 1 else 'They'} made {counts}." if counts else ""
    if len(steps) > 1:
        did = f"Its steps have {plural(events, 'event')} in all." if events else "Its steps have no event."
    elif not events:
        did = "The step has no event: nothing was allocated, made, destroyed or printed."
    elif events <= EVENTS_TOLD:
        # A few events are told here, so that the answer stands beside the question.
        ending = views.ending_words(story.model)
        did = "In that step: " + "; ".join(said(views.event_line(event, numbers[0], ending))
                                           for event in steps[0]["events"]) + "."
    else:
        did = f"The step has {events} events, listed under What the step did."
    grown = grown_words(steps[0], story.state_before.get(numbers[0])) if len(steps) == 1 else ""
    made += f" {esc(grown)}" if grown else ""
    unchanged = unchanged_words(source, steps)
    return terms(f"<p>{statement_code(source)} {ran}. {produced} {did}{made}</p>"
                 + (f"<p>{unchanged}</p>" if unchanged else ""))


RESERVE = re.compile(r"^(\w+)\s*\.\s*reserve\s*\(\s*(\d+)\s*\)\s*;$")


def unchanged_words(source, steps):
    """Why a call that could have changed a container changed nothing, when its steps show it: a
    reserve(n) whose vector had a capacity of n or more already, so it allocated nothing and the
    capacity stayed as it was; else nothing."""
    match = RESERVE.match(source)
    if not match or any(step["events"] for step in steps):
        return ""
    name, wanted = match.group(1), int(match.group(2))
    capacities = set()
    for step in steps:
        entry = next((e for e in step["state"] if e.get("name") == name and "capacity" in e), None)
        if entry is None or entry.get("changed") or entry["capacity"] < wanted:
            return ""
        capacities.add(entry["capacity"])
    if len(capacities) != 1:
        return ""
    capacity = capacities.pop()
    return (f"It changed nothing here: the capacity of {esc(name)} was {capacity} already, "
            f"{'more than' if capacity > wanted else 'exactly'} the {wanted} it asks room for, so it allocated "
            f"nothing and the capacity stayed {capacity}. A reserve only allocates when it asks for more than the "
            f"capacity.")


# ---- the lines of the program outside main -------------------------------------------------------

def source_line(path, line):
    lines = (ROOT / path).read_text(encoding="utf-8", errors="replace").split("\n")
    return lines[line - 1] if 0 < line <= len(lines) else ""


FUNCTION = re.compile(r"^(?!\s*(?://|#|class\b|using\b|return\b|if\b|for\b|while\b|public:|private:))"
                      r"[^;()]*?([~\w]+(?:::~?\w+)*|operator\s*[^\s(]+|operator\(\))\s*\(")


def functions_of(program):
    """{(file, line): function name} for every line in the body of a function of the program
    other than main: a definition at the left margin with its braces there, or a one-line member."""
    found = {}
    for path in session.sources_of(program):
        lines = (ROOT / path).read_text(encoding="utf-8", errors="replace").split("\n")
        i = 0
        while i < len(lines):
            text = lines[i]
            head = FUNCTION.match(text)
            if head and not text.startswith((" ", "\t")) and head.group(1) != "main" and not text.rstrip().endswith(";"):
                name = head.group(1)
                j = i
                while j < len(lines) and not lines[j].startswith("}"):
                    j += 1
                for k in range(i, min(j + 1, len(lines))):
                    found[(path, k + 1)] = name
                i = j + 1
                continue
            member = re.match(r"^\s+(?:explicit\s+|virtual\s+)?[\w:<>&*\s]*?(operator\(\)|operator\s*\S+?|~?\w+)\s*\(.*\{.*\}\s*$",
                              text)
            if member and not text.lstrip().startswith("//"):
                found[(path, i + 1)] = member.group(1)
            i += 1
    return found


def class_of(program, path, line):
    """The class a one-line member is declared in, for naming it Class::member."""
    lines = (ROOT / path).read_text(encoding="utf-8", errors="replace").split("\n")
    for k in range(line - 1, -1, -1):
        found = re.match(r"^class (\w+)", lines[k])
        if found:
            return found.group(1)
        if lines[k].startswith("}"):
            return None
    return None


def is_code(text):
    stripped = text.strip()
    return bool(stripped) and not stripped.startswith("//") and stripped not in ("{", "}", "};")


def function_lines(story, other_story):
    """{(file, line): (function, html)} for each code line of a function other than main: what it
    wrote and in which steps, or in which steps main calls it."""
    out = {}
    functions = functions_of(story.program)
    written = {}
    for row in story.rows:
        w = row["writer"]
        if w and w["function"] != "main":
            written.setdefault((w["file"], w["line"]), []).append(row["n"])
    for (path, line), name in functions.items():
        text = source_line(path, line)
        if not is_code(text) or (path, line) in story.statements():
            continue
        owner = class_of(story.program, path, line) if "::" not in name else None
        full = f"{owner}::{name}" if owner and not name.startswith("operator") else name
        lines = written.get((path, line), [])
        if lines:
            steps = sorted({story.step_of_line[n]["step"] for n in lines if n in story.step_of_line})
            words = f"This line of {code(full)} wrote {span_words(lines, False)} of the output, in {steps_buttons(steps, here=True)}."
            out[(path, line)] = (full, terms(f"<p>{words}</p>"), lines, steps)
            continue
        steps = calls_of(story, full, declaration(functions, path, line, name))
        total = call_total_words(story, full) if "::" not in full else ""
        if steps and total and line == min(k for (p, k), f in functions.items() if f == name and p == path):
            words = f"This line of {code(full)} writes no output line. {total}"
        elif steps:
            words = (f"This line of {code(full)} writes no output line. {code(full)} ran in {steps_buttons(steps, here=True)} "
                     f"({calls_how(full)}).")
        else:
            callers = [code(c) for c in callers_of(functions, name, full)]
            if callers:
                by = (f"{', '.join(callers[:-1])} and {callers[-1]} call it" if len(callers) > 1
                      else f"{callers[0]} calls it") + ", and the trace follows main's statements, not that call"
            elif name.startswith("operator"):
                by = ("where it runs, another function uses it (as std::sort compares elements with operator<), "
                      "and the trace follows main's statements, not that call")
            else:
                by = ("no other function of the program calls it either: if it runs at all, a library function "
                      "calls it, and the trace follows main's statements, not such a call")
            words = (f"This line of {code(full)} writes no output line, and main does not call {code(full)} by "
                     f"name: {by}.")
        out[(path, line)] = (full, terms(f"<p>{words}</p>"), [], steps)
    return out


def declaration(functions, path, line, name):
    """The line that declares the function whose body holds line: the nearest at or above it
    that names it with a parameter list."""
    k = line
    while k > 0 and functions.get((path, k)) == name:
        if re.search(rf"{re.escape(name)}\s*\(", source_line(path, k)):
            return source_line(path, k)
        k -= 1
    return None


def callers_of(functions, name, full):
    """The program's own functions whose lines call the function name by name (print_items calls
    get_value), as far as its source shows; an operator is used, not called by name."""
    if name.startswith("operator"):
        return []
    return sorted({caller for (path, line), caller in functions.items() if caller != name
                   and re.search(rf"(?<![\w~]){re.escape(name)}\s*\(", source_line(path, line))})


def calls_how(name):
    parts = name.split("::")
    if len(parts) > 1 and parts[-1].startswith("~"):
        return "whenever one of its objects died"
    if len(parts) > 1 and parts[-1] == parts[-2]:
        return "whenever it made one of its objects"
    return "in the steps whose statement calls it"


def made_by(cls, head):
    """Which constructions a constructor of cls runs for, from the line that declares it: a copy
    constructor for copies (and the rvalues copied for want of a move constructor), a move
    constructor for moves, one without parameters for those made by default, any other for those
    made from a value; None when the line declares none."""
    found = re.search(rf"\b{re.escape(cls)}\s*\(([^()]*)\)", head or "")
    if found is None:
        return None
    parameters = found.group(1).strip()
    own = re.match(rf"(?:const\s+)?{re.escape(cls)}\s*(&&?)", parameters)
    if own:
        return (lambda e: e.get("how") == "rvalue" and not e.get("copies")) if own.group(1) == "&&" else \
            (lambda e: e.get("how") == "copy" or e.get("how") == "rvalue" and e.get("copies"))
    how = "default" if parameters in ("", "void") else "value"
    return lambda e: e.get("how") == how


def calls_of(story, name, head=None):
    """The steps in which a function of the program ran, as far as the trace tells: a destructor
    when an object of its class dies, a constructor when it makes one (the kind of construction
    its declaration, head, takes), any other function when a statement of main names it. An object
    copied as bytes, or ended with no call, ran no function of its class."""
    parts = name.split("::")
    cls, member = (parts[-2], parts[-1]) if len(parts) > 1 else (None, parts[-1])
    kind = made_by(cls, head) if cls and member == cls else None
    found = []
    for step in story.steps:
        events = step["events"]
        if member.startswith("~") and cls:
            ran = any(e["event"] == "destroy" and e.get("type") == cls and e.get("call") is not False for e in events)
        elif cls and member == cls:
            ran = any(e["event"] == "construct" and e.get("type") == cls and e.get("call") is not False
                      and (kind is None or kind(e)) for e in events)
        elif step["statement"] is not None and not member.startswith("operator"):
            ran = bool(re.search(rf"\b{re.escape(member)}\s*\(", step["statement"]["source"]))
        else:
            ran = False
        if ran:
            found.append(step["step"])
    return found


# ---- what the two libraries did differently in a step --------------------------------------------

def differences(first, second):
    """{step number: (lines only the first library has, lines only the second has, the second's
    lines of the step in order, each with whether it is one of those)} for each step whose events
    or states differ between the libraries."""
    out = {}
    for a, b in zip(first.model.steps, second.model.steps):
        if statement_key(a) != statement_key(b):
            break  # the two builds part here (see parting): what follows is not step for step
        left = [line.strip() for line in views.step_lines(a, False, first.model.library,
                                                           views.ending_words(first.model))]
        right = [line.strip() for line in views.step_lines(b, False, second.model.library,
                                                            views.ending_words(second.model))]
        if left == right:
            continue
        mine, theirs, mine_all, theirs_all = [], [], [], []
        for tag, i1, i2, j1, j2 in difflib.SequenceMatcher(a=left, b=right, autojunk=False).get_opcodes():
            mine_all.extend((line, tag != "equal") for line in left[i1:i2])
            theirs_all.extend((line, tag != "equal") for line in right[j1:j2])
            if tag != "equal":
                mine.extend(left[i1:i2])
                theirs.extend(right[j1:j2])
        out[a["step"]] = Difference(mine, theirs, mine_all, theirs_all,
                                    *paired(mine, theirs, first.freed_roles(a), second.freed_roles(b)))
    return out


statement_key = views.statement_key


def parting(first, second):
    """The first step at which the two builds stop at different statements, or None (see
    views.parted_at): from there on, a step of one is not the same statement's step of the other."""
    return views.parted_at(first.model.steps, second.model.steps)


class Difference(collections.namedtuple("Difference", "mine theirs mine_all theirs_all kinds_mine kinds_theirs "
                                                      "numbers_mine numbers_theirs")):
    """Where a step differs between the libraries, seen from the first, each differing line with
    how it stands to the other's (see paired) and, where the two differ only in numbers, which
    numbers; swapped() sees it from the second, its lines paired as from the first, so that both
    libraries' pages say the same of each pair."""

    def swapped(self):
        return Difference(self.theirs, self.mine, self.theirs_all, self.mine_all, self.kinds_theirs,
                          self.kinds_mine, self.numbers_theirs, self.numbers_mine)


# What a library numbers as it goes (its blocks, their sizes, the output lines in the order they
# came): a line of one library's that differs from one of the other's only there is the same event.
INCIDENTAL = [(re.compile(r"\bblocks? \d+(?:(?:, | and )\d+)*"), "block #"), (re.compile(r"\b\d+ bytes\b"), "# bytes"),
              (re.compile(r"\b\d+ pointers?\b"), "# pointers"), (re.compile(r"\broom for \d+\b"), "room for #"),
              (re.compile(r"\btemporary \d+\b"), "temporary #"),
              (re.compile(r"\b(printed|output) line \d+"), r"\1 line #"), (re.compile(r"\(line \d+\)"), "(line #)")]
STATE_OF = re.compile(r"^state of (.+?) \(")
TEMPORARY_ON = re.compile(r"^(construct|destroy) (?:temporary \d+, a |a temporary )(\S+) (made (?:inside|by) .+?)(?:[,:] |$)")
# An element is the same under both libraries by its index when the event happened; where the step
# moves it, the words add its index after the step, which each library may leave otherwise.
EVENT_ON = re.compile(r"^(construct|destroy|assign|change) (.+?)(?:, which is [^,(]+ after the step)? \(")


def subject(line):
    """What a line is of, where both libraries may do or state it otherwise: a container's state,
    or an object constructed, assigned, changed in memory or destroyed."""
    found = STATE_OF.match(line)
    if found:
        return ("state", found.group(1))
    found = TEMPORARY_ON.match(line)
    if found:  # numbered or not, by which call made it: the same under both where a call makes one
        return (found.group(1), "temporary", found.group(2), found.group(3))
    found = EVENT_ON.match(line)
    if found:
        return (found.group(1), incidental(found.group(2)))
    return None


def incidental(line):
    for pattern, mask in INCIDENTAL:
        line = pattern.sub(mask, line)
    return line


def paired(mine, theirs, roles_mine=None, roles_theirs=None):
    """Each differing line of both libraries' in a step, with how it stands to the other's: "moved"
    where the other has the very line (or one that differs only in numbers) at another place in
    the order, "numbers" where the other's differs from it only in what a library numbers as it
    goes, "otherwise" where both state the same container, or make, assign or destroy the same
    object, differently, and "alone" where the other has nothing like it. A free's line does not
    say what the block held: roles_mine and roles_theirs ({line: what the block held}, see
    Story.freed_roles) keep a free of a deque's map from pairing with one of its element blocks.
    ([kind of each of mine], [kind of each of theirs], and for each "numbers" pair on both sides
    the words for what differs, "another size", else "")"""
    roles = (roles_mine or {}, roles_theirs or {})
    kinds_mine, kinds_theirs = ["alone"] * len(mine), ["alone"] * len(theirs)
    numbers_mine, numbers_theirs = [""] * len(mine), [""] * len(theirs)
    pairs = []
    for kind, key in (("moved", lambda line, side: line),
                      ("numbers", lambda line, side: (incidental(line), incidental(roles[side].get(line, "")))),
                      ("otherwise", lambda line, side: subject(line))):
        for i, line in enumerate(mine):
            if kinds_mine[i] != "alone" or not key(line, 0):
                continue
            for j, them in enumerate(theirs):
                if kinds_theirs[j] == "alone" and key(them, 1) == key(line, 0):
                    kinds_mine[i] = kinds_theirs[j] = kind
                    pairs.append((i, j))
                    break
    # A line whose partner differs only in numbers but stands on the other side of another pair
    # comes in another order: the numbers that differ (an output line's) follow from the order.
    for i, j in pairs:
        if kinds_mine[i] == "numbers" and any((i - k) * (j - m) < 0 for k, m in pairs
                                              if kinds_mine[k] in ("moved", "numbers")):
            kinds_mine[i] = kinds_theirs[j] = "moved"
        elif kinds_mine[i] == "numbers":
            numbers_mine[i] = numbers_theirs[j] = numbers_differing(mine[i], theirs[j])
    return kinds_mine, kinds_theirs, numbers_mine, numbers_theirs


# The numbers a line of each library's may differ in, by what they are to a learner: the room a
# block has for its elements is its size too, and a block has one size.
NUMBERS = [(re.compile(r"\bblocks? \d+(?:(?:, | and )\d+)*"), "block number"),
           (re.compile(r"\b\d+ bytes\b|\b\d+ pointers?\b|\broom for \d+\b"), "size"),
           (re.compile(r"\btemporary \d+\b"), "temporary's number"),
           (re.compile(r"\b(?:printed|output) line \d+|\(line \d+\)"), "line number")]


def numbers_differing(line, other):
    """What two lines that differ only in numbers differ in, in words: "another size", "other
    block numbers", "another line number". A block's number is each library's own count (the page
    says so once): beside another size, which tells the blocks apart, it goes unsaid."""
    words = []
    for pattern, what in NUMBERS:
        ours = re.findall(r"\d+", " ".join(pattern.findall(line)))
        theirs = re.findall(r"\d+", " ".join(pattern.findall(other)))
        differing = sum(a != b for a, b in zip(ours, theirs)) + abs(len(ours) - len(theirs))
        if differing:
            words.append(f"other {what}s" if differing > 1 and what != "size" else f"another {what}")
    if "another size" in words:
        words = [w for w in words if "block number" not in w]
    return names.and_list(words) if words else "other numbers"
