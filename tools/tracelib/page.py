"""The pages in docs/: one per program (program_page), each with its source, output and steps under
both libraries and a step viewer that shows each step's statement, events and picture of memory,
self-contained; and docs/index.html (index_page), which leads to them. Their style and script are
docs/page.css and docs/page.js, inlined in each.

The words come from tracelib.story, the pictures from tracelib.diagram (one <svg> per step and
library). The pictures are what makes a page heavy: a map of 45 nodes redrawn in each of 246 steps
is megabytes of SVG. So each section keeps them packed: each picture as a tree of its elements
(tag, attributes, children, in JSON), the parts that several pictures draw alike kept once, the
whole deflated and in base64 (picture_data). The script unpacks them once and builds the step's
picture from its tree with the DOM's own calls; like everything else it moves and clones, it never
turns strings into markup."""
import base64
import collections
import json
import re
import xml.etree.ElementTree as ET
import zlib

from . import recordings, session, story as words, views
from .recordings import LIBRARIES
from .session import ROOT
from .story import code, esc, plural, program_text, said, step_total, terms

try:
    from . import diagram
except ImportError:  # the pictures' module is not there yet: each step gets a titled placeholder
    diagram = None

DOCS = ROOT / "docs"


def lib_slug(lib):
    return lib.replace("+", "x")


def slug(path):
    return re.sub(r"[^A-Za-z0-9]+", "-", path)


def ident(program):
    """A program's name as the ids of its elements hold it: with no white space, which would split
    an id where a list of ids names it (aria-labelledby)."""
    return re.sub(r"\s+", "-", program)


def statement_id(program, path, line):
    return f"{ident(program)}--{slug(path)}--{line}"


def step_id(program, lib, number):
    return f"{ident(program)}-{lib_slug(lib)}-step-{number}"


def line_id(program, lib, n):
    return f"{ident(program)}-{lib_slug(lib)}-line-{n}"


def word_id(program, line, column):
    return f"{ident(program)}--input--{line}-{column}"


def attributes(pairs):
    return " ".join(f'{key}="{esc(str(value))}"' for key, value in pairs.items() if value is not None)


def narrow_picture(model, number):
    """Step number's picture drawn for a phone's box, where it differs from picture's; else None."""
    return diagram.narrow_picture(model, number) if diagram is not None else None


def picture(model, number):
    """The picture of memory after step number, an inline <svg> with a <title>."""
    if diagram is not None:
        return diagram.picture(model, number)
    step = model.steps[number - 1]
    what = "after main returned" if step["after_main"] else step["statement"]["source"]
    return (f'<svg xmlns="http://www.w3.org/2000/svg" role="img" width="320" height="28" viewBox="0 0 320 28">'
            f'<title>{esc(f"Memory after step {number}: {what}")}</title>'
            f'<text x="4" y="18" font-size="13">The picture of this step is not drawn yet.</text></svg>')


def elements(markup):
    """The elements at the top level of a piece of SVG markup: [markup of each]."""
    parts, depth, begin = [], 0, None
    for found in re.finditer(r"<(/?)([\w:-]+)[^>]*?(/?)>", markup):
        if not found.group(1) and depth == 0:
            begin = found.start()
        if found.group(1):
            depth -= 1
        elif not found.group(3):
            depth += 1
        if depth == 0 and begin is not None:
            parts.append(markup[begin:found.end()])
            begin = None
    return parts


def inside(element):
    """An element's start tag, its children's markup and its end tag."""
    start = element.index(">") + 1
    end = element.rindex("</")
    return element[:start], element[start:end], element[end:]


SHARE_DEPTH = 3  # the picture's parts, their parts, and theirs
PLACES = re.compile(r' (x|y|x1|y1|x2|y2)="(-?[\d.]+)"')


def _number(value):
    text = f"{value:.1f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


PAIRS = re.compile(r"(-?[\d.]+),(-?[\d.]+)")
SHAPES = re.compile(r' (d|points)="([^"]*)"')


def placed(part):
    """A part as drawn anywhere: its markup with every x and y (of its places, its paths and its
    polygons) made relative to its first ones, and those, (x, y)."""
    if "transform=" in part:
        return part, (0.0, 0.0)
    found = [(k, float(v)) for k, v in PLACES.findall(part)]
    pairs = [(float(a), float(b)) for _, shape in SHAPES.findall(part) for a, b in PAIRS.findall(shape)]
    ox = next((v for k, v in found if k.startswith("x")), pairs[0][0] if pairs else 0.0)
    oy = next((v for k, v in found if k.startswith("y")), pairs[0][1] if pairs else 0.0)

    def moved(match):
        origin = ox if match.group(1).startswith("x") else oy
        return f' {match.group(1)}="{_number(float(match.group(2)) - origin)}"'

    def shape(match):
        inner = PAIRS.sub(lambda p: f"{_number(float(p.group(1)) - ox)},{_number(float(p.group(2)) - oy)}",
                          match.group(2))
        return f' {match.group(1)}="{inner}"'
    return SHAPES.sub(shape, PLACES.sub(moved, part)), (ox, oy)


def share_parts(program, pictures):
    """Pictures with the parts that two or more of them draw alike, wherever each draws it, kept
    once: {key: svg}, where a run of shared parts stands as <g data-shared="N N@X,Y ..."/> (part N,
    moved by X, Y where it is not at its first place), and the shared parts, [(ID, markup)], ID
    being the program's "-part-N". A part drawn differently is looked into: its own parts may be
    shared. The script puts a clone of each shared part in its place when it shows the picture."""
    uses = {}

    def count(markup, depth):
        for part in elements(markup):
            key = placed(part)[0]
            uses[key] = uses.get(key, 0) + 1
            if depth < SHARE_DEPTH and not part.endswith("/>") and part.startswith("<g"):
                count(inside(part)[1], depth + 1)

    pictures = {key: svg.replace(">\n<", "><") for key, svg in pictures.items()}
    for svg in pictures.values():
        count(inside(svg)[1], 1)
    ids, shared = {}, []

    def rewrite(markup, depth):
        body, run = [], []

        def flush():
            if run:
                body.append(f'<g data-shared="{" ".join(run)}"/>')
                run.clear()
        for part in elements(markup):
            key, (ox, oy) = placed(part)
            if uses[key] > 1 and not part.startswith("<title") and len(key) > 60:
                if key not in ids:
                    ids[key] = len(ids) + 1
                    shared.append((f"{ident(program)}-part-{ids[key]}", key))
                run.append(f"{ids[key]}" + (f"@{_number(ox)},{_number(oy)}" if (ox, oy) != (0.0, 0.0) else ""))
                continue
            flush()
            if depth < SHARE_DEPTH and not part.endswith("/>") and part.startswith("<g"):
                head, children, tail = inside(part)
                body.append(head + rewrite(children, depth + 1) + tail)
            else:
                body.append(part)
        flush()
        return "".join(body)

    out = {}
    for key, svg in pictures.items():
        head, children, tail = inside(svg)
        out[key] = head + rewrite(children, 1) + tail
    return out, shared


SVG_NS = "{http://www.w3.org/2000/svg}"


def tree(markup):
    """A piece of SVG as data: [tag, {attribute: value}, child, ...], each child a tree or a text."""
    def walk(element):
        node = [element.tag.replace(SVG_NS, ""), dict(element.attrib)]
        if element.text:
            node.append(element.text)
        for child in element:
            node.append(walk(child))
            if child.tail:
                node.append(child.tail)
        return node
    return walk(ET.fromstring(markup))


def picture_data(program, pictures, shared, narrow=None):
    """Every picture of a section packed for the script: {"parts": [tree of shared part N at N - 1],
    "steps": {library: [tree of step k's picture at k - 1]}, "narrow": {library: [tree of step k's
    narrow picture, or 0, at k - 1]}} in JSON, deflated (zlib's format, the "deflate" of the
    browser's DecompressionStream), in base64, in a <script> that never runs."""
    wrapped = '<svg xmlns="http://www.w3.org/2000/svg">{}</svg>'
    data = {"parts": [tree(wrapped.format(part))[2] for _, part in shared],
            "steps": {lib: [tree(svg) for svg in svgs] for lib, svgs in pictures.items()}}
    if narrow and any(svg for svgs in narrow.values() for svg in svgs):
        data["narrow"] = {lib: [tree(svg) if svg else 0 for svg in svgs] for lib, svgs in narrow.items()}
    packed = zlib.compress(json.dumps(data, ensure_ascii=False, separators=(",", ":")).encode("utf-8"), 9)
    return (f'<script type="application/octet-stream" class="pictures" id="{esc(ident(program))}-pictures" '
            f'data-packing="JSON, deflated, base64">{base64.b64encode(packed).decode("ascii")}</script>')


# ---- the blocks of a section ----------------------------------------------------------------------

OWN_WORDS = "\ue000"  # where an event's words hold what the program wrote


def text_span(text, newline):
    body = program_text(text.rstrip(" "))
    trailing = len(text) - len(text.rstrip(" "))
    if trailing:
        body += f'<span class="ws">{" " * trailing}</span>'
    classes = ["text"] + (["empty"] if not text else []) + ([] if newline else ["unended"])
    return f'<span class="{" ".join(classes)}">{body}</span>'


def output_block(story, other, groups):
    program, lib = story.program, story.lib
    other_rows = {row["n"]: row for row in other.rows}
    reads_of = {}
    for number, (line, column, word) in story.reads.items():
        reads_of.setdefault(word, []).append(word_id(program, line, column))
    items = []
    for row in story.rows:
        n = row["n"]
        step = story.step_of_line.get(n)
        s, w = row["statement"], row["writer"]
        sid = statement_id(program, s["file"], s["line"]) if s else ""
        wid = statement_id(program, w["file"], w["line"]) if w and (w["file"], w["line"]) != (
            (s["file"], s["line"]) if s else None) else ""
        target = sid or (step_id(program, lib, step["step"]) if step else "")
        label = f"line {n}: " + (program_text(row["text"], False) if row["text"].strip() else "empty line"
                                 if not row["text"] else "spaces only")
        if not row["newline"]:
            label += ", no newline"
        twin = other_rows.get(n)
        note = ""
        if twin is None or (twin["text"], twin["newline"]) != (row["text"], row["newline"]):
            shown = text_span(twin["text"], twin["newline"]) if twin else '<span class="text">(no such line)</span>'
            note = f'<span class="other"><span class="who">{esc(other.lib)}:</span> {shown}</span>'
            label += f"; {other.lib} prints " + (program_text(twin["text"], False) if twin else "no such line")
        word = re.split(r"[\t ]", row["text"], maxsplit=1)[0]
        attrs = {"id": line_id(program, lib, n), "class": "opt", "role": "option", "aria-selected": "false",
                 "aria-label": label, "data-n": n, "data-statement": sid or None, "data-writer": wid or None,
                 "data-step-n": step["step"] if step else None,
                 "data-words": " ".join(reads_of.get(word, [])) or None,
                 "data-both": "1" if s and w and (w["file"], w["line"]) == (s["file"], s["line"]) else None}
        href = f' href="#{esc(target)}"' if target else ""
        items.append(f'<li {attributes(attrs)}><a class="go"{href}><span class="n" aria-hidden="true">{n}</span>'
                     f'{text_span(row["text"], row["newline"])}</a>{note}</li>')
    notes = ""
    if groups:
        notes = '<ul class="notes">' + "".join(f"<li>{terms(note)}</li>" for _, note, _ in groups) + "</ul>"
    title = f"Output of {program} under {lib}"
    return (f'<div class="lib output" data-lib="{lib}"><h4>Output under {lib} ({LIBRARIES[lib]})</h4>'
            f'<ol class="lines" role="listbox" tabindex="0" aria-label="{esc(title)}">{"".join(items)}</ol>'
            f'</div>', f'<div class="lib" data-lib="{lib}">{notes}</div>' if notes else "")


SHOWN_AT_ONCE = 4  # of what the other library did in a step; the rest opens on demand
SHOWN_IN_ORDER = 12  # of the other library's whole step, listed where the order differs
FOLDED_AT_LEAST = 3  # lines, else the rest is shown too


def marks(story, other):
    """The words before a differing line: in this library's list of the step, and in the other's."""
    lib, them = esc(story.lib), esc(other.lib)
    return _marks(lib, them), dict(_marks(them, lib), both="both:", reordered="both, in another order:")


def _marks(whose, other):
    """Each mark names first the library whose line it stands before, so that none reads as a
    line of the other's; one whose partner differs only in numbers says which, filled in by
    numbers_mark."""
    return {"alone": f"{whose} alone:", "moved": f"{whose}; {other} has it in another order:",
            "numbers": f"{whose}, and {other} with {{}}:",
            "otherwise": f"{whose}’s way; {other} does it otherwise:"}


def numbers_mark(said, kind, numbers):
    """The mark of a line by its kind; of one whose partner differs only in numbers, with what
    differs: "libstdc++, and libc++ with another size:"."""
    return said[kind].format(numbers or "other numbers") if kind == "numbers" else said[kind]


def reordered(difference):
    """The indexes in the other library's lines of those both libraries have word for word that
    stand at another place in each: counted among the lines each has a counterpart of (a line
    alone in one does not shift the others)."""
    def places(lines, kinds):
        kinds, seen, out, at = iter(kinds), collections.Counter(), {}, 0
        for i, (line, differs) in enumerate(lines):
            if differs and next(kinds) == "alone":
                continue
            seen[line] += 1
            out[(line, seen[line])] = (at, i)
            at += 1
        return out
    ours = places(difference.mine_all, difference.kinds_mine)
    others = places(difference.theirs_all, difference.kinds_theirs)
    return {i for key, (at, i) in others.items() if key in ours and ours[key][0] != at}


def differs_block(story, other, difference):
    """What the other library did in a step where the two differ: every line of it, each marked
    with how it stands to this library's, the first few shown and the rest in a fold that opens on
    demand. Where a line stands at another place in each, the other's whole step is listed in its
    order, so that the order shows."""
    mine, theirs = difference.mine, difference.theirs
    kinds_mine, kinds_theirs = difference.kinds_mine, difference.kinds_theirs
    _, said_theirs = marks(story, other)
    in_order = "moved" in kinds_theirs
    listed = iter(zip(kinds_theirs, difference.numbers_theirs))
    # A line both have that stands at another place in each is marked so, not as simply both's.
    elsewhere = reordered(difference)
    rows = ([(line, *(next(listed) if differs else ("reordered" if i in elsewhere else "both", "")))
             for i, (line, differs) in enumerate(difference.theirs_all)]
            if in_order else list(zip(theirs, kinds_theirs, difference.numbers_theirs)))
    items = [f'<li class="{"both" if kind == "reordered" else kind}"><span class="order">'
             f'{numbers_mark(said_theirs, kind, numbers)}</span> '
             f'{said(line)}</li>' for line, kind, numbers in rows]
    if not items:
        items = ["<li>nothing in their place</li>"]
    # A fold for a line or two would hide less than it costs to open: such a list is shown whole.
    # A whole step in its order is read as one: folded only where it is long.
    first = SHOWN_IN_ORDER if in_order else SHOWN_AT_ONCE
    at_once = len(items) if len(items) <= first + FOLDED_AT_LEAST - 1 else first
    shown = "".join(items[:at_once])
    rest = items[at_once:]
    more = ""
    if rest:
        more = (f'<details class="more"><summary>{plural(len(rest), "more line")} under {esc(other.lib)}</summary>'
                f'<ul>{"".join(rest)}</ul></details>')
    lib, them = esc(story.lib), esc(other.lib)
    counts = collections.Counter(kinds_mine)
    parts = [part for part in (
        f"{counts['alone']} {lib}'s alone" if counts["alone"] else "",
        f"{counts['moved']} {them}'s too, in another order" if counts["moved"] else "",
        f"{counts['numbers']} {them}'s too, with other numbers" if counts["numbers"] else "",
        f"{counts['otherwise']} done or stated otherwise under {them}" if counts["otherwise"] else "") if part]
    under = (f"Under {them}, the whole step in its order, \u201cboth\u201d marking the lines the two share "
             f"(\u201cboth, in another order\u201d those that stand at another place in it):"
             if in_order and elsewhere else
             f"Under {them}, the whole step in its order, \u201cboth\u201d marking the lines the two share:" if in_order
             else f"Under {them}, {plural(len(theirs), 'line')}:")
    if mine:
        head = (f"{len(mine)} of this step's lines {'differs' if len(mine) == 1 else 'differ'} from {them}'s, "
                f"{'marked' if len(mine) == 1 else 'each marked'} under What the step did: "
                f"{'; '.join(parts)}.")
    else:
        head = f"{lib} did nothing here that {them} did not; {them} did more."
    # (What the other library did is headed by a paragraph of its own: where the viewer shows it
    # under this library's lines, that heading alone stands over it.)
    return (f'<div class="differs"><p><b>{lib} and {them} differ in this step:</b> {head}</p>'
            f'<p class="under">{under}</p><ul>{shown}</ul>{more}</div>')


def step_differences(story, other):
    """{step: (story's lines alone, other's)} where the two libraries differ, aligned once in the
    order of LIBRARIES, as tools/trace --compare aligns them, so that both views mark the same lines."""
    if list(LIBRARIES).index(story.lib) == 0:
        return words.differences(story, other)
    return {k: difference.swapped() for k, difference in words.differences(other, story).items()}


def steps_block(story, other, differences):
    program, lib = story.program, story.lib
    own_marks, _ = marks(story, other)
    items = []
    ending = views.ending_words(story.model)
    for step in story.steps:
        number = step["step"]
        at = views.event_number(step)
        if step["after_main"]:
            what = f"{views.after_main_words(step)}: the library's exit"
            sid = ""
        else:
            s = step["statement"]
            sid = statement_id(program, s["file"], s["line"])
            what = f'<a class="to-source" href="#{esc(sid)}">line {s["line"]}</a> {code(s["source"])}'
        events = []
        # Each line of this step that the other library has not, as it stands, is marked where it
        # is listed with how it stands to the other's.
        difference = differences.get(number)
        left = collections.defaultdict(list)
        if difference is not None:
            for line, kind, numbers in zip(difference.mine, difference.kinds_mine, difference.numbers_mine):
                left[line].append((kind, numbers))

        def only_here(line):
            kinds = left.get(line.strip())
            if kinds:
                kind, numbers = kinds.pop(0)
                return f'<span class="alone {kind}">{numbers_mark(own_marks, kind, numbers)}</span> '
            return None

        for event in step["events"]:
            attrs = ""
            if event["event"] == "output":
                attrs = f' data-line="{event["line"]}"'
            elif "output" in event:
                attrs = f' data-own="{event["output"]}"'
            if event["event"] in ("output", "partial", "unwritten", "error output"):
                # The program's own words: no glossary links in them, its bytes shown as they are.
                own = said(views.event_line(dict(event, text=OWN_WORDS) if event["text"] else event, at, ending))
                text = f"<samp>{own.replace(OWN_WORDS, program_text(event['text']))}</samp>"
            else:
                text = said(views.event_line(event, at, ending))
            mark = only_here(views.event_line(event, at, ending))
            if mark:
                events.append(f'<li class="ev only"{attrs}>{mark}{text}</li>')
            else:
                events.append(f'<li class="ev"{attrs}>{text}</li>')
        for entry in step["state"]:
            if entry.get("changed"):
                line = views.state_line(entry)
                mark = only_here(line)
                events.append(f'<li class="state only">{mark}{said(line)}</li>' if mark
                              else f'<li class="state">{said(line)}</li>')
        total = step_total(step, story.state_before.get(number))
        if total:
            events.append(f'<li class="total">{esc(total)}</li>')
        body = (f'<ul class="events">{"".join(events)}</ul>' if events
                else '<p class="events none">No event: nothing was allocated, made, destroyed or printed.</p>')
        read = story.reads.get(number)
        # (Its number and its statement, which its place in the list and its link to the source
        # give, the script sets.)
        attrs = {"class": "step", "id": step_id(program, lib, number),
                 "data-lines": " ".join(map(str, story.lines_of_step(step))) or None,
                 "data-read": word_id(program, read[0], read[1]) if read else None,
                 "data-differs": "1" if number in differences else None,
                 "data-wrote": "1" if any(e["event"] == "write" for e in step["events"]) else None}
        differs = differs_block(story, other, differences[number]) if number in differences else ""
        items.append(f'<li {attributes(attrs)}><p class="head"><span class="sn">step {number}</span> {what}</p>'
                     f'{differs}{terms(body)}</li>')
    title = f"Steps of {program} under {lib}"
    return (f'<div class="lib steps" data-lib="{lib}"><h4>Steps under {lib} ({LIBRARIES[lib]})</h4>'
            f'<ol class="steplist" aria-label="{esc(title)}">{"".join(items)}</ol></div>')


# A step link and the word before it (with the stop after it) in one piece that never breaks across
# lines, so that the link reads inside its sentence: "in step 32." never leaves "in" at a line's end.
STEP_LINK = re.compile(r'(?<![<\w/])([A-Za-z]+) (<button type="button" class="(?:go|at)"[^>]*>[^<]*</button>)([.,;:)]*)')


def bound(fragment):
    return STEP_LINK.sub(r'<span class="nw">\1 \2\3</span>', fragment)


def templates(story, other, groups, functions):
    """The explanation of each output line, each statement and each line of a function, for the
    script to show in the viewer."""
    program, lib = story.program, story.lib
    out = []
    for row in story.rows:
        n = row["n"]
        body = bound(words.line_explanation(story, other, row, groups))
        out.append(f'<template id="{esc(line_id(program, lib, n))}-why"><p class="title">Output line {n}, under '
                   f'{esc(lib)}</p>{body}</template>')
    for (path, line), steps in story.statements().items():
        sid = statement_id(program, path, line)
        body = bound(words.statement_explanation(story, path, line, steps))
        out.append(f'<template id="{esc(sid)}-{lib_slug(lib)}-stmt"><p class="title">Line {line} of {esc(path)}, '
                   f'under {esc(lib)}</p>{body}</template>')
    for (path, line), (name, body, _, _) in functions.items():
        sid = statement_id(program, path, line)
        text = words.source_line(path, line).strip()
        out.append(f'<template id="{esc(sid)}-{lib_slug(lib)}-stmt"><p class="title">Line {line} of {esc(path)}, in '
                   f'{esc(name)}, under {esc(lib)}: {code(text)}</p>{bound(body)}</template>')
    return "".join(out)


def source_block(program, path, statements, functions):
    lines = (ROOT / path).read_text(encoding="utf-8", errors="replace").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    body = []
    for i, line in enumerate(lines, start=1):
        indent = len(line) - len(line.lstrip(" "))
        attrs = {"class": "src", "id": statement_id(program, path, i), "data-line": i,
                 "data-ran": "1" if (path, i) in statements else None}
        if (path, i) not in statements and any((path, i) in f for f in functions.values()):
            attrs["data-fn"] = "1"
            for lib, found in functions.items():
                if (path, i) in found:
                    _, _, written, steps = found[(path, i)]
                    attrs[f"data-lines-{lib_slug(lib)}"] = " ".join(map(str, written))
                    attrs[f"data-steps-{lib_slug(lib)}"] = " ".join(map(str, steps))
        body.append(f'<span {attributes(attrs)}><span class="ln" aria-hidden="true">{i}</span>'
                    f'<span class="code" style="--i:{indent}">{esc(line)}</span></span>')
    return f'<figure class="source"><figcaption>{esc(path)}</figcaption><pre>{"".join(body)}</pre></figure>'


def input_block(program, stories):
    if program != "word_count":
        return ""
    path = "word_count/inFile"
    text = (ROOT / path).read_text(encoding="utf-8", errors="replace")
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    read = {(line, column) for story in stories for (line, column, _) in story.reads.values()}
    body = []
    for i, line in enumerate(lines, 1):
        pieces, at = [], 0
        for found in re.finditer(r"\S+", line):
            pieces.append(esc(line[at:found.start()]))
            column = found.start() + 1
            if (i, column) in read:
                pieces.append(f'<span class="word" id="{word_id(program, i, column)}">{esc(found.group(0))}</span>')
            else:
                pieces.append(esc(found.group(0)))
            at = found.end()
        pieces.append(esc(line[at:]))
        body.append(f'<span class="src"><span class="ln" aria-hidden="true">{i}</span>'
                    f'<span class="code" style="--i:0">{"".join(pieces)}</span></span>')
    return (f'<figure class="source input"><figcaption>{esc(path)}, the text it reads '
            f'({plural(len(lines), "line")}); each word is read by a step of <code>in &gt;&gt; word</code>'
            f'</figcaption><pre>{"".join(body)}</pre></figure>')


def picture_key():
    """The key to the marks a picture uses, under its box, out of the part that scrolls: every
    mark of the pictures' key with its sample, drawn as the pictures draw it; the script shows
    those the step's picture names in its data-key."""
    if diagram is None:
        return ""
    items = "".join(f'<li data-tone="{esc(tone)}">{diagram.sample(tone)}<span>{esc(words)}</span></li>'
                    for tone, words in diagram.KEY)
    return f'<ul class="picture-key" data-slot="picture-key" aria-label="Key to the picture" hidden>{items}</ul>'


def viewer_block(program, count):
    name = esc(ident(program))
    moves = (("first", "First step", "\u00ab First"), ("previous", "Previous step", "\u2039 Previous"),
             ("next", "Next step", "Next \u203a"), ("last", "Last step", "Last \u00bb"))
    buttons = [f'<button type="button" class="move" data-move="{move}" aria-label="{label}">{shown}</button>'
               for move, label, shown in moves]
    radios = "".join(f'<label><input type="radio" name="library-{name}" value="{lib}"{" checked" if i == 0 else ""}>'
                     f'<span>{lib}</span></label>' for i, lib in enumerate(LIBRARIES))
    return (f'<div class="viewer" id="{name}-viewer" role="group" aria-labelledby="{name}-viewer-title" hidden>'
            f'<h3 id="{name}-viewer-title">Step by step</h3>'
            f'<div class="controls">{buttons[0]}{buttons[1]}'
            f'<p class="count" aria-live="polite" aria-atomic="true">Step <b data-step-now>1</b> of '
            f'<span class="total">{count}</span></p>{buttons[2]}{buttons[3]}'
            f'<fieldset class="libs"><legend>Library</legend>{radios}</fieldset></div>'
            f'<p class="now" data-slot="now"></p>'
            f'<div class="explain" data-slot="explain" aria-live="polite"></div>'
            f'<div class="define" data-slot="define" hidden></div>'
            f'<p class="differs-note" data-slot="differs-note" hidden></p>'
            f'<figure class="picture"><figcaption>Memory <a class="term" href="#term-after">after the step</a>, '
            f'under <span data-slot="lib">libstdc++</span> (a wide one shrinks to fit, then scrolls to what changed) '
            f'<button type="button" class="whole" aria-pressed="false" hidden>See it whole</button>'
            f'<button type="button" class="zoom" aria-pressed="false" hidden>Zoom to 100%</button>'
            f'</figcaption>{picture_key()}<div class="frame" data-slot="picture" tabindex="0" role="region" '
            f'aria-label="Picture of memory"></div></figure>'
            f'<h4 class="did">What the step did</h4><div data-slot="events"></div>'
            f'<div class="compared" data-slot="differs" id="{name}-differs"></div>'
            f'<template class="hint"><p class="title">Where to start</p><p>Step through the program with the '
            f'buttons or the arrow keys, or select an output line or a line of the source: the viewer goes to '
            f'its step.</p></template>'
            f'<template class="quiet"><p>No output line was finished in this step.</p></template>'
            f'<template class="quiet-wrote"><p>This step wrote to standard output what earlier steps had put '
            f'into its buffer (the write under \u201cWhat the step did\u201d); it made no line of its own. Select '
            f'an output line to see the statements that made it.</p></template></div>')


def section(program, table):
    stories = {lib: words.Story(program, lib) for lib in LIBRARIES}
    first, second = stories.values()
    other = {"libstdc++": second, "libc++": first}
    ran = set(first.statements()) | set(second.statements())
    groups = {lib: words.groups_of(story, table) for lib, story in stories.items()}
    functions = {lib: words.function_lines(story, other[lib]) for lib, story in stories.items()}
    differences = {lib: step_differences(story, other[lib]) for lib, story in stories.items()}
    sources = "".join(source_block(program, path, ran, functions) for path in session.sources_of(program))
    blocks = [output_block(story, other[lib], groups[lib]) for lib, story in stories.items()]
    outputs = "".join(block for block, _ in blocks)
    notes = [note for _, note in blocks]
    if len({tuple(note for _, note, _ in groups[lib]) for lib in stories}) == 1:
        # The same notes under both libraries stand once, for either (and with no script, once).
        notes = [re.sub(r'^<div class="lib" data-lib="[^"]*">', '<div class="lib-notes">', notes[0])] if notes[0] else []
    notes = "".join(notes)
    drawn = {(lib, step["step"]): picture(story.model, step["step"])
             for lib, story in stories.items() for step in story.steps}
    # A step whose changes a phone's box could not show together has a narrow picture too.
    narrow = {(lib, step["step"], "narrow"): svg for lib, story in stories.items() for step in story.steps
              for svg in [narrow_picture(story.model, step["step"])] if svg}
    pictures, shared = share_parts(program, {**drawn, **narrow})
    steps = "".join(steps_block(story, other[lib], differences[lib]) for lib, story in stories.items())
    parts = picture_data(program, {lib: [pictures[(lib, step["step"])] for step in story.steps]
                                   for lib, story in stories.items()}, shared,
                         {lib: [pictures.get((lib, step["step"], "narrow")) for step in story.steps]
                          for lib, story in stories.items()})
    explanations = "".join(templates(story, other[lib], groups[lib], functions[lib]) for lib, story in stories.items())
    name = esc(ident(program))
    read = input_block(program, stories.values())
    return (f'<section id="{name}" aria-labelledby="{name}-title">'
            f'<h2 id="{name}-title" tabindex="-1"><code>{esc(program)}</code></h2>'
            f'{libraries_line(stories, differences)}'
            f'<div class="work{" reads" if read else ""}"><div class="sources" id="{name}-source"><h3>Source</h3>'
            f'{sources}{read}</div><div class="side"><div class="outputs" id="{name}-output"><h3>Output</h3>{outputs}</div>'
            f'{viewer_block(program, len(first.steps))}{notes}'
            f'<div class="all-steps"><h3>Steps</h3>{steps}</div></div></div>'
            f'{explanations}{parts}</section>')


def libraries_line(stories, differences):
    """Whether the two libraries run the program alike, said once at its top: a learner comparing
    them need not go through every step under each to learn that they agree."""
    first, second = (stories[lib] for lib in LIBRARIES)
    differing = sorted(set(differences[first.lib]) | set(differences[second.lib]))
    parted = words.parting(first, second)
    apart = ""
    if parted is not None:
        # Where the builds stop at other statements, steps of the same number are not comparable.
        apart = (f' From step {parted} on, the two builds stop at different statements ({esc(first.lib)} in '
                 f'{len(first.steps)} steps, {esc(second.lib)} in {len(second.steps)}: g++ and clang++ mark the '
                 f'program\'s lines differently, as at a loop\'s closing brace), so the steps from there on are '
                 f'not compared.')
        if not differing:
            return (f'<p class="libraries">{esc(first.lib)} and {esc(second.lib)} run its first {parted - 1} steps '
                    f'alike, with the same events in each.{apart}</p>')
    if not differing and len(first.steps) == len(second.steps):
        return (f'<p class="libraries">{esc(first.lib)} and {esc(second.lib)} run this program alike: the same '
                f'{len(first.steps)} steps, with the same events in each.</p>')
    steps = max(len(first.steps), len(second.steps))
    # The steps named, and one link, a single Tab stop, to the first (with the script, the viewer
    # goes there, what differs shown under its statement, with a way on to the next).
    named = [str(k) for k in differing[:NAMED_STEPS]]
    if len(differing) > NAMED_STEPS:
        which = f"{', '.join(named)} and {len(differing) - NAMED_STEPS} more"
    else:
        which = " and ".join(filter(None, (", ".join(named[:-1]), named[-1])))
    k = differing[0]
    first_link = (f'<a class="to-step" id="{esc(ident(first.program))}-first-differs" '
                  f'href="#{step_id(first.program, (first if k <= len(first.steps) else second).lib, k)}"'
                  f' data-go="{k}">see step {k}</a>')
    return (f'<p class="libraries">{esc(first.lib)} and {esc(second.lib)} differ in {len(differing)} of its {steps} '
            f'steps: {"step" if len(differing) == 1 else "steps"} {which} ({first_link}); in each, a line above the '
            f'picture says so, and the lines that differ are marked '
            f'(<a class="term" href="#term-marks">what the marks mean</a>).{apart}</p>')


NAMED_STEPS = 10  # of the steps where the libraries differ, named at the top of the page; the rest counted


# The colour key: each mark's colour, in plain words; data-colour is the class the mark has.
KEY = (("sel", "selected line", "the output line you selected, and in the viewer the event that printed it"),
       ("statement", "statement", "the statement of the step the viewer shows; a line of the source you selected"),
       ("writer", "writer", "the function that wrote the selected line, when that is not main"),
       ("both", "statement that wrote it", "the statement, when main wrote the selected line itself"),
       ("this-step", "printed in this step", "the output lines the viewer's step printed"),
       ("word", "word read", "in word_count's input, the words the selected line counts, or the step reads"))
SIGNS = (('<span class="sample printed">printed so far</span>', "a bar at the left: a line printed by the "
          "viewer's step or one before it"),
         ('<span class="sample sample-other">dark red</span>', "what the other library prints, under a line where "
          "the two differ"),
         ('<span class="sample"><span class="text">end</span></span>', "\u21b5 ends every line that ends with a "
          "newline; a last line without one says (no newline), an empty line says (empty line)"),
         ('<span class="sample"><span class="ws">  </span></span>', "a box with ticks: spaces at the end of a line, "
          "one tick each"),
         ('<span class="sample hover">pointer</span>', "a dashed outline: what a click would select"),
         ('<span class="sample ring">focus</span>', "a blue ring: where the keyboard is"))


def glossary():
    items = "".join(f'<dt id="{words.term_id(ident)}">{esc(term)}</dt><dd>{esc(meaning)}</dd>'
                    for ident, term, _, meaning in words.GLOSSARY)
    return (f'<section id="glossary" aria-labelledby="glossary-title"><h2 id="glossary-title">Words used on this '
            f'page</h2><dl class="glossary">{items}</dl></section>')


def page_file(program):
    """The file name of a program's page: its name (a file's path) with every character that is
    not a letter, a digit, '_' or '-' as '-', and .html."""
    return re.sub(r"[^A-Za-z0-9_-]+", "-", session.program_name(program)).strip("-") + ".html"


def summary(program):
    """What a program shows, in its own words: the comment its first source file begins with."""
    lines = (ROOT / session.sources_of(program)[0]).read_text(encoding="utf-8", errors="replace").split("\n")
    words = []
    for line in lines:
        if not line.startswith("//"):
            break
        words.append(line[2:].strip())
    return " ".join(words)


COMMENT_LINE = re.compile(r"^[ \t]*//.*\n", re.M)
CSS_COMMENT = re.compile(r"/\*.*?\*/\n?", re.S)
INDENT = re.compile(r"^[ \t]+", re.M)


def inlined(text, comments):
    """docs/page.css or docs/page.js as each page inlines it: without the comments and the
    indentation that the file keeps for its reader."""
    return re.sub(r"\n{2,}", "\n", INDENT.sub("", comments.sub("", text)))


TAGS = re.compile(r"(<script\b.*?</script>|<[^>]*>)", re.S)


def plain_quotes(markup):
    """Markup with the quotes of its texts written as they are: esc writes them as entities,
    which only an attribute's value needs (a word_count page holds some 6,500 in its steps)."""
    pieces = TAGS.split(markup)
    return "".join(piece if i % 2 else piece.replace("&quot;", '"').replace("&#x27;", "'")
                   for i, piece in enumerate(pieces))


def _document(title, body, script=True):
    style = inlined((DOCS / "page.css").read_text(encoding="utf-8"), CSS_COMMENT)
    code_ = inlined((DOCS / "page.js").read_text(encoding="utf-8"), COMMENT_LINE)
    body = plain_quotes(body)
    tail = f"<script>\n{code_}</script>\n" if script else ""
    # Marked as scripted before the body is read: what only a page without the script shows (each
    # step list in full, both libraries' outputs) is then never laid out, which would take a large
    # page's browser longer than all the rest.
    early = '<script>document.documentElement.classList.add("js");</script>\n' if script else ""
    return f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{esc(title)}</title>
<!-- Made by tools/origins_page --html from the sources and the traces of tools/trace; CI checks that they agree. -->
<style>
{style}</style>
{early}</head>
<body>
{body}
{tail}</body>
</html>
"""


def _contents(known, here=None):
    """The list of every program's page, the one shown marked as the current page."""
    items = []
    for name in known:
        shown = f"<code>{esc(session.program_name(name))}</code>"
        if name == here:
            items.append(f'<li><a href="#{esc(ident(session.program_name(name)))}" aria-current="page">{shown}</a></li>')
        else:
            items.append(f'<li><a href="{esc(page_file(name))}">{shown}</a></li>')
    return "".join(items)


def program_page(program, table=None, known=None, heading=None):
    """One program's page, self-contained: its source, output, step viewer and pictures under
    both libraries, the colour key and the glossary; the other programs' pages a link away."""
    table = recordings.library_table() if table is None else table
    known = list(known or [program])
    name = session.program_name(program)
    heading = heading or name
    radios = "".join(f'<label><input type="radio" name="library" value="{lib}"{" checked" if i == 0 else ""}>'
                     f'<span>{lib}<span class="cc"> ({compiler})</span></span></label>'
                     for i, (lib, compiler) in enumerate(LIBRARIES.items()))
    key = "".join(f'<li><span class="swatch {kind}" data-colour="{kind}">{esc(shown)}</span> {esc(meaning)}</li>'
                  for kind, shown, meaning in KEY)
    key += "".join(f"<li>{sample} {esc(meaning)}</li>" for sample, meaning in SIGNS)
    shows = summary(program)
    index = '<li><a href="index.html">All programs</a></li>' if len(known) > 1 else ""
    shown = section(program, table)
    # The skip links: the output's and the source's first, each to the one Tab stop of its box;
    # where the libraries differ, last, the link at the top to the first step that differs.
    to_differs = (("first-differs", ' data-to="differs"', "steps that differ"),) if 'class="to-step"' in shown else ()
    skips = "".join(f'<li><a class="skip" href="#{esc(ident(name))}-{to}"{data}>Skip to the {what}</a></li>'
                    for to, data, what in (("output", ' data-to="output"', "output"),
                                           ("source", ' data-to="source"', "source"), ("title", "", "program"))
                    + to_differs)
    body = f"""<ul class="skips" aria-label="Skip links">{skips}</ul>
<header>
<h1><code>{esc(heading)}</code>: where each output line comes from</h1>
{f"<p class='shows'>{esc(shows)}</p>" if shows else ""}
<p>The program's source, what it printed, and a step viewer that goes through the run one statement
at a time. A debugger (<code>tools/trace</code>, with gdb) stopped the program at every statement of
<code>main</code> and noted what happens out of sight: memory asked for and given back, objects made,
copied and destroyed. Each run of a statement is a <a class="term" href="#term-step">step</a>. Pick an
output line (click it, or press Tab to reach the output and use the arrow keys) and the viewer goes to
the step that printed it and says where the line comes from; pick a line of the source to see what it
did. Move through the steps with the viewer's buttons, or with the arrow keys, Home and End once one of
its buttons has the focus (on the picture, the arrow keys scroll it). The words in blue are explained under Words used on this page, the last link below.</p>
<noscript><p class="nojs">Without JavaScript there is no step viewer and no pictures: each output line's
number links to its statement, and every step list stands in full below its output, with each step's
events.</p></noscript>
<nav aria-label="Programs" id="programs" tabindex="-1"><ul>{index}{_contents(known, program) if len(known) > 1 else ""}<li><a
href="#glossary">Words used on this page</a></li></ul></nav>
<div class="switch" id="switch" hidden><fieldset id="library"><legend>Standard library</legend>{radios}</fieldset>
<p class="aside">The viewer has the same switch beside its step buttons.</p></div>
<details class="key"><summary class="keytitle">Colour key: what each mark on this page means</summary><ul>{key}</ul>
</details>
</header>
<main>{shown}{glossary()}</main>"""
    return _document(f"{heading}: each output line, the statement that wrote it, and every step", body)


def index_page(known):
    """The page that leads to every program's page, with a line on what each shows."""
    items = "".join(f'<li><a href="{esc(page_file(name))}"><code>{esc(session.program_name(name))}</code></a>'
                    f'{": " + esc(summary(name)) if summary(name) else ""}</li>' for name in known)
    body = f"""<header>
<h1>Container demos: where each output line comes from</h1>
<p>Each program has a page of its own: its source, what it printed, and a step viewer that goes
through the run one statement at a time, with each of two standard libraries (libstdc++ and libc++),
as a debugger saw it (<code>tools/trace</code>, with gdb). Pick an output line there and the viewer goes
to the step that printed it and says where the line comes from; step through the program to see a
picture of memory after each statement.</p>
</header>
<main><nav aria-label="Programs" id="programs"><ul class="index">{items}</ul></nav></main>"""
    return _document("Container demos: each output line, the statement that wrote it, and every step", body,
                     script=False)


def html_pages(programs=None):
    """{file name: page}: each program's page and the index that leads to them, for the ten or
    for the programs given (names of the ten or source files)."""
    known = list(programs or session.programs())
    table = recordings.library_table()
    pages = {"index.html": index_page(known)}
    for name in known:
        pages[page_file(name)] = program_page(name, table, known)
    return pages


def html_page(programs=None, heading=None):
    """One program's page (the only one given), or, for several, the page of the first with the
    others a link away; headed by its name, or by the heading given."""
    known = list(programs or session.programs())
    return program_page(known[0], recordings.library_table(), known, heading)
