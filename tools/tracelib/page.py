"""docs/index.html: every program's source, output and steps under both libraries, one
self-contained file. Its style and script are docs/page.css and docs/page.js, inlined here.

Every text put into the page goes through html.escape; the script only moves and clones what
is here (templates of explanations), it never turns strings into markup."""
import html
import re

from . import libcxx, libstdcxx, names, pages, session, views
from .session import ROOT

LIBRARIES = pages.LIBRARIES
NAMESPACES = libstdcxx.NAMESPACES + libcxx.NAMESPACES
DOCS = ROOT / "docs"


def esc(text):
    return html.escape(text, quote=True)


def code(text):
    return f"<code>{esc(text)}</code>"


def lib_slug(lib):
    return lib.replace("+", "x")


def slug(path):
    return re.sub(r"[^A-Za-z0-9]+", "-", path)


def statement_id(program, path, line):
    return f"{program}--{slug(path)}--{line}"


def step_id(program, lib, number):
    return f"{program}-{lib_slug(lib)}-step-{number}"


def line_id(program, lib, n):
    return f"{program}-{lib_slug(lib)}-line-{n}"


def plural(count, word):
    return f"{count} {word}" + ("" if count == 1 else "s")


def span_words(lines, capital=True):
    """'Lines 1–3', 'Line 5', or 'Lines 1, 4 and 6'."""
    word = "Line" if capital else "line"
    if len(lines) == 1:
        return f"{word} {lines[0]}"
    if lines == list(range(lines[0], lines[-1] + 1)):
        return f"{word}s {lines[0]}\u2013{lines[-1]}"
    return f"{word}s " + ", ".join(map(str, lines[:-1])) + f" and {lines[-1]}"


# ---- what the trace says about each output line ------------------------------------------------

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
    event that printed it, and where the destroyed object was made."""

    def __init__(self, program, lib):
        self.program, self.lib = program, lib
        self.model = pages.model(program, lib)
        self.steps = self.model.steps
        self.rows = self.model.line_rows()
        self.step_of_line, self.own, self.made, self.allocated = {}, {}, {}, {}
        self.state_before = {}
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
            for entry in step["state"]:
                last_state[entry["name"]] = entry

    def statements(self):
        """{(file, line): [step, ...]} for every statement that ran."""
        found = {}
        for step in self.steps:
            s = step["statement"]
            if s is not None:
                found.setdefault((s["file"], s["line"]), []).append(step)
        return found


def step_words(step):
    if step["after_main"]:
        return f"step {step['step']}, after main returned"
    s = step["statement"]
    return f"step {step['step']}, line {s['line']}: {code(s['source'])}"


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
    by = "after main returned" if step["after_main"] else f"by {code(step['statement']['source'])}"
    how = views.how_words(event)
    origin = copied_from(step, event) if obj and obj["kind"] == "element" else None
    if origin:
        how = f"the copy of {origin}"
    return f" It was made in step {step['step']} {by} ({esc(how)})."


def room(story, block):
    event = story.allocated.get(block)
    if event is None or "holds" not in event:
        return f"block {block}"
    return f"block {block}, room for {event['holds']} {esc(event['holds_what'])}"


def own_words(story, n):
    """What the trace says of the object whose destructor printed line n, or ''."""
    if n not in story.own:
        return ""
    step, event = story.own[n]
    obj = event["object"]
    who = views.object_words(obj, event["type"], event.get("value"))
    head = f"The destructor of <b>{esc(who)}</b> ({esc(value_words(event))}) printed this line."
    made = story.made.get(n)
    where = "" if step["after_main"] else step["statement"]["source"]
    if obj["kind"] == "local":
        return (f"{head} {esc(obj['name'])} is a local of main.{made_words(made, obj)} "
                + ("It dies at the closing brace of main, which destroys the locals in the reverse order of their "
                   "construction." if where == "}" else f"It dies in {step_words(step)}."))
    if obj["kind"] == "element" and obj.get("storage") == "old":
        container, block = obj["container"], obj["block"]
        words = (f"{head} It is {esc(container)}[{obj['index']}] as it was in the old storage "
                 f"({room(story, block)}).{made_words(made, obj)}")
        new = [e for e in step["events"] if e["event"] == "allocate" and e["owner"] == container]
        moved = [e for e in step["events"] if e["event"] == "construct" and e["object"]["kind"] == "element"
                 and e["object"]["container"] == container and e["object"]["index"] == obj["index"]
                 and e["object"].get("block") != block]
        before = story.state_before[step["step"]].get(container)
        if new:
            need = f" needed room for {before['size'] + 1} elements, so it" if before and "size" in before else ""
            words += f" {code(where)}{need} moved {esc(container)} to {room(story, new[0]['block'])}"
            if moved:
                words += (f": it made {esc(container)}[{obj['index']}] there from this one "
                          f"({esc(views.how_words(moved[0]))}), then destroyed this one.")
            else:
                words += " and destroyed this one."
        else:
            words += f" {code(where)} destroyed it."
        return words
    if obj["kind"] == "element":
        container = obj["container"]
        words = f"{head} It is an element of {esc(container)}, in its storage block {obj['block']}.{made_words(made, obj)}"
        if where == "}":
            words += f" It dies when {esc(container)} itself dies at the closing brace of main."
        else:
            words += f" {code(where)} destroyed it."
        return words
    if obj["kind"] == "temporary":
        return f"{head}{made_words(made, obj)} A temporary dies at the end of the statement that made it."
    return f"{head}{made_words(made, obj)}"


def origin_words(story, row):
    """Where line n comes from: its step, its statement and the function that wrote it."""
    n = row["n"]
    step = story.step_of_line.get(n)
    parts = []
    if row["after_main"]:
        parts.append("Written after main returned, by the library's flush at exit: no statement of the program "
                     "produced it.")
    elif row["statement"] is None:
        parts.append("Written before main started.")
    else:
        s = row["statement"]
        where = f" (step {step['step']})" if step else ""
        parts.append(f"Statement: line {s['line']} of {esc(s['file'])}, {code(s['source'])}{where}.")
    writer = row["writer"]
    if writer is None:
        if not row["after_main"]:
            parts.append("No function of the program is on the stack when it is written.")
    elif row["statement"] and writer["function"] == "main" and writer["file"] == row["statement"]["file"] \
            and writer["line"] == row["statement"]["line"]:
        parts.append("main wrote it itself, in that statement.")
    else:
        parts.append(f"Written by {code(writer['function'])}, at line {writer['line']} of {esc(writer['file'])}.")
    if step is not None:
        event = next(e for e in step["events"] if e["event"] == "output" and e["line"] == n)
        if event["written"] == "exit":
            parts.append("It waited in the stream's buffer and reached standard output at exit, after main returned.")
        elif event["written"] != step["step"]:
            parts.append(f"It reached standard output later, in step {event['written']}.")
    return " ".join(parts)


def state_words(story, row):
    """The state of each container the line's statement names, and the step that last changed it."""
    step = story.step_of_line.get(row["n"])
    if step is None or step["after_main"] or story.own.get(row["n"]):
        return ""
    source = step["statement"]["source"]
    parts = []
    for entry in step["state"]:
        if "error" in entry or not re.search(rf"\b{re.escape(entry['name'])}\b", source):
            continue
        last = None
        for earlier in story.steps[:step["step"]]:
            for other in earlier["state"]:
                if other["name"] == entry["name"] and other.get("changed"):
                    last = earlier
        text = views.state_line(entry)
        words = esc(text[len("state of "):] if text.startswith("state of ") else text)
        if last is not None and last is not step and not last["after_main"]:
            words += f"; last changed in step {last['step']}, by {code(last['statement']['source'])}"
        parts.append(words)
    return "".join(f"<p>At that point {part}.</p>" for part in parts)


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
    return f"<details><summary>Library calls ({count})</summary>{body}</details>"


# ---- the README's table of what the library decides ---------------------------------------------

def groups_of(story, table):
    """[(lines, note, (guarantee, lines))] for the README's rows about this program."""
    groups = []
    for what, guarantee in table.get(story.program, []):
        lines = pages.decided_lines(what, len(story.rows))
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
                        f"{' and '.join(code(s) for s in statements)} move{'s' if len(statements) == 1 else ''} "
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
                words += (f" Here the trace shows {esc(who)}, holding {esc(event['value'])}: under {esc(story.lib)} "
                          f"this line can only be that one.")
        return words
    return ""


# ---- the blocks of a section ----------------------------------------------------------------------

def text_span(text, newline):
    body = esc(text.rstrip(" "))
    trailing = len(text) - len(text.rstrip(" "))
    if trailing:
        body += f'<span class="ws">{" " * trailing}</span>'
    classes = ["text"] + (["empty"] if not text else []) + ([] if newline else ["unended"])
    return f'<span class="{" ".join(classes)}">{body}</span>'


def output_block(story, other, groups):
    program, lib = story.program, story.lib
    other_rows = {row["n"]: row for row in other.rows}
    items = []
    for row in story.rows:
        n = row["n"]
        step = story.step_of_line.get(n)
        s, w = row["statement"], row["writer"]
        sid = statement_id(program, s["file"], s["line"]) if s else ""
        wid = statement_id(program, w["file"], w["line"]) if w and (w["file"], w["line"]) != (
            (s["file"], s["line"]) if s else None) else ""
        target = sid or (step_id(program, lib, step["step"]) if step else "")
        label = f"line {n}: " + (row["text"] if row["text"].strip() else "empty line" if not row["text"]
                                 else "spaces only")
        if not row["newline"]:
            label += ", no newline"
        twin = other_rows.get(n)
        note = ""
        if twin is None or (twin["text"], twin["newline"]) != (row["text"], row["newline"]):
            shown = text_span(twin["text"], twin["newline"]) if twin else '<span class="text">(no such line)</span>'
            note = f'<span class="other"><span class="who">{esc(other.lib)}:</span> {shown}</span>'
            label += f"; {other.lib} prints " + (twin["text"] if twin else "no such line")
        attributes = {"id": line_id(program, lib, n), "class": "opt", "role": "option", "aria-selected": "false",
                      "aria-label": label, "data-n": str(n), "data-statement": sid, "data-writer": wid,
                      "data-step": step_id(program, lib, step["step"]) if step else ""}
        if s and w and (w["file"], w["line"]) == (s["file"], s["line"]):
            attributes["data-both"] = "1"
        attrs = " ".join(f'{key}="{esc(value)}"' for key, value in attributes.items())
        href = f' href="#{esc(target)}"' if target else ""
        items.append(f'<li {attrs}><a class="go"{href}><span class="n" aria-hidden="true">{n}</span>'
                     f'{text_span(row["text"], row["newline"])}</a>{note}</li>')
    notes = ""
    if groups:
        notes = '<ul class="notes">' + "".join(f"<li>{note}</li>" for _, note, _ in groups) + "</ul>"
    title = f"Output of {program} under {lib}"
    return (f'<div class="lib output" data-lib="{lib}"><h4>Output under {lib} ({LIBRARIES[lib]})</h4>'
            f'<ol class="lines" role="listbox" tabindex="0" aria-label="{esc(title)}">{"".join(items)}</ol>'
            f'{notes}</div>')


def steps_block(story):
    program, lib = story.program, story.lib
    items = []
    for step in story.steps:
        number = step["step"]
        if step["after_main"]:
            head = "after main returned: the library's exit"
            sid = ""
        else:
            s = step["statement"]
            sid = statement_id(program, s["file"], s["line"])
            head = f'<a href="#{esc(sid)}">line {s["line"]}</a> {code(s["source"])}'
        events = []
        for event in step["events"]:
            attributes = ""
            if event["event"] == "output":
                attributes = f' data-line="{event["line"]}"'
            elif "output" in event:
                attributes = f' data-own="{event["output"]}"'
            events.append(f'<li class="ev k-{event["event"]}"{attributes}>{esc(views.event_line(event, number))}</li>')
        for entry in step["state"]:
            if entry.get("changed"):
                events.append(f'<li class="state">{esc(views.state_line(entry))}</li>')
        body = f'<ul class="events">{"".join(events)}</ul>' if events else ""
        items.append(f'<li class="step" id="{step_id(program, lib, number)}" data-statement="{esc(sid)}">'
                     f'<p class="head"><span class="sn">step {number}</span> {head}</p>{body}</li>')
    title = f"Steps of {program} under {lib}"
    return (f'<div class="lib steps" data-lib="{lib}"><h4>Steps under {lib} ({LIBRARIES[lib]})</h4>'
            f'<ol class="steplist" tabindex="0" aria-label="{esc(title)}">{"".join(items)}</ol></div>')


def templates(story, other, groups):
    """The explanation of each output line and each statement, for the script to show."""
    program, lib = story.program, story.lib
    other_rows = {row["n"]: row for row in other.rows}
    out = []
    for row in story.rows:
        n = row["n"]
        parts = [f'<p class="title">{esc(program)}, output line {n}, under {esc(lib)}</p>']
        parts.append(f"<p>{origin_words(story, row)}</p>")
        own = own_words(story, n)
        if own:
            parts.append(f"<p>{own}</p>")
        parts.append(state_words(story, row))
        group = group_line_words(story, n, groups)
        if group:
            parts.append(f"<p>{group}</p>")
        twin = other_rows.get(n)
        if twin is None:
            parts.append(f"<p>Under {esc(other.lib)} there is no line {n}.</p>")
        elif (twin["text"], twin["newline"]) != (row["text"], row["newline"]):
            parts.append(f'<p>Under {esc(other.lib)} this line reads {code(twin["text"])}.</p>')
        parts.append(via_block(story, row))
        out.append(f'<template id="{line_id(program, lib, n)}-why">{"".join(parts)}</template>')
    for (path, line), steps in story.statements().items():
        sid = statement_id(program, path, line)
        source = steps[0]["statement"]["source"]
        numbers = [step["step"] for step in steps]
        ran = (f"ran once, as step {numbers[0]}" if len(numbers) == 1 else
               f"ran {len(numbers)} times, as steps " + ", ".join(map(str, numbers[:12]))
               + (" and more" if len(numbers) > 12 else ""))
        lines = [e["line"] for step in steps for e in step["events"] if e["event"] == "output"]
        events = sum(len(step["events"]) for step in steps)
        produced = (f"It produced {span_words(lines, False)} of the output, marked there."
                    if lines else "It produced no output line.")
        parts = [f'<p class="title">{esc(program)}, line {line} of {esc(path)}, under {esc(lib)}</p>',
                 f"<p>{code(source)} {ran}. {produced} Its steps have {plural(events, 'event')} in all, "
                 f"marked in the steps list.</p>"]
        out.append(f'<template id="{sid}-{lib_slug(lib)}-stmt">{"".join(parts)}</template>')
    return "".join(out)


def source_block(program, path, statements):
    lines = (ROOT / path).read_text(encoding="utf-8").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    body = []
    for i, line in enumerate(lines, start=1):
        indent = len(line) - len(line.lstrip(" "))
        ran = ' data-ran="1"' if (path, i) in statements else ""
        body.append(f'<span class="src" id="{esc(statement_id(program, path, i))}"{ran} data-line="{i}">'
                    f'<span class="ln" aria-hidden="true">{i}</span>'
                    f'<span class="code" style="--i:{indent}">{esc(line)}</span></span>')
    return f'<figure class="source"><figcaption>{esc(path)}</figcaption><pre>{"".join(body)}</pre></figure>'


def input_block(program):
    if program != "word_count":
        return ""
    path = "word_count/inFile"
    text = (ROOT / path).read_text(encoding="utf-8")
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    body = "".join(f'<span class="src"><span class="ln" aria-hidden="true">{i}</span>'
                   f'<span class="code" style="--i:0">{esc(line)}</span></span>' for i, line in enumerate(lines, 1))
    return (f'<figure class="source input"><figcaption>{esc(path)}, the text it reads '
            f'({plural(len(lines), "line")})</figcaption><pre>{body}</pre></figure>')


def section(program, table):
    stories = {lib: Story(program, lib) for lib in LIBRARIES}
    first, second = stories.values()
    ran = set(first.statements()) | set(second.statements())
    groups = {lib: groups_of(story, table) for lib, story in stories.items()}
    other = {"libstdc++": second, "libc++": first}
    sources = "".join(source_block(program, path, ran) for path in session.sources_of(program))
    outputs = "".join(output_block(story, other[lib], groups[lib]) for lib, story in stories.items())
    steps = "".join(steps_block(story) for story in stories.values())
    explanations = "".join(templates(story, other[lib], groups[lib]) for lib, story in stories.items())
    name = esc(program)
    return (f'<section id="{name}" aria-labelledby="{name}-title">'
            f'<h2 id="{name}-title"><code>{name}</code></h2>'
            f'<div class="pair"><div class="sources"><h3>Source</h3>{sources}{input_block(program)}</div>'
            f'<div class="outputs"><h3>Output</h3>{outputs}<h3>Steps</h3>{steps}</div></div>'
            f'{explanations}</section>')


KEY = (("sel", "selected output line, and the event that printed it"),
       ("statement", "the statement of main that produced it; a selected statement and the lines it produced"),
       ("writer", "the function that wrote it, when that is not main"),
       ("both", "the statement, when main wrote the line itself"),
       ("in-step", "the step the line comes from, in the steps list"))


def html_page():
    known = session.programs()
    table = pages.library_table()
    contents = "".join(f'<li><a href="#{esc(name)}"><code>{esc(name)}</code></a></li>' for name in known)
    sections = "".join(section(name, table) for name in known)
    radios = "".join(f'<label><input type="radio" name="library" value="{lib}"{" checked" if i == 0 else ""}>'
                     f'<span>{lib}<span class="cc"> ({compiler})</span></span></label>'
                     for i, (lib, compiler) in enumerate(LIBRARIES.items()))
    key = "".join(f'<li><span class="swatch {kind}" data-colour="{kind}">{kind.replace("-", " ")}</span> '
                  f'{esc(words)}</li>' for kind, words in KEY)
    key += ('<li><span class="swatch sample-other">dark red</span> what the other library prints, under a line '
            'where the two differ</li>')
    style = (DOCS / "page.css").read_text(encoding="utf-8")
    script = (DOCS / "page.js").read_text(encoding="utf-8")
    return f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Container demos: each output line, the statement that wrote it, and every step</title>
<!-- Made by tools/origins_page --html from the sources and the traces of tools/trace; CI checks that they agree. -->
<style>
{style}</style>
</head>
<body>
<a class="skip" href="#programs">Skip to programs</a>
<header>
<h1>Container demos: where each output line comes from</h1>
<p>Ten small programs put the standard containers through a fixed sequence. Each section shows a
program's source, its output and its steps, as built without optimisation and traced under gdb by
<code>tools/trace</code>: a step is one run of one statement of <code>main</code>, with what it
allocated, built, destroyed and printed. Select an output line (click it, or Tab to the output and
use the arrow keys): its statement and its step are marked, and a panel says in plain words where
the line comes from. Select a statement in the source to see what it produced. Lines that differ
between the two standard libraries show what the other one prints.</p>
<noscript><p class="nojs">Without JavaScript nothing can be selected and no panel explains a line: each
output line's number links to its statement instead, and every step list stands in full below its
output.</p></noscript>
<nav aria-label="Programs" id="programs" tabindex="-1"><ul>{contents}</ul></nav>
<div class="key"><h2 class="keytitle">Colour key</h2><ul>{key}</ul></div>
</header>
<div class="switch" id="switch" hidden><fieldset id="library"><legend>Standard library</legend>{radios}</fieldset></div>
<main>{sections}</main>
<aside id="explain" class="explain empty" aria-live="polite" aria-label="Explanation of the selection" hidden></aside>
<script>
{script}</script>
</body>
</html>
"""
