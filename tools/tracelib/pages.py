"""The generated documents: docs/line_origins.md, docs/trace.md and docs/index.html, each made
from one recording per program and library."""
import functools
import html
import re

from . import libcxx, libstdcxx, names, session, views
from .model import Model
from .session import ROOT

LIBRARIES = {"libstdc++": "g++", "libc++": "clang++"}
MAX_LINES = 5000


@functools.lru_cache(maxsize=None)
def model(program, lib):
    return Model(program, lib, session.record(program, lib, None, MAX_LINES, "origins_page"))


def rows_of(program, lib):
    return model(program, lib).line_rows()


def origins_listing(program, lib):
    return views.origins_listing(rows_of(program, lib), session.LIBRARIES[lib])


def count(rows):
    return "1 line" if len(rows) == 1 else f"{len(rows)} lines"


def fenced(listing):
    return "```text\n" + listing.decode("latin-1") + "```\n"


def markdown_page():
    names_ = list(session.programs())
    parts = [
        "# Where each output line comes from\n",
        "<!-- Made by tools/origins_page from what tools/line_origins prints; CI checks that they agree. -->\n",
        "Every program below was built without optimisation and run under gdb by `tools/line_origins`, "
        "which recorded each insertion into standard output and each write of it. Each output line stands "
        "as the program wrote it; the indented lines under it say where it came from:\n",
        "- `file:line  source`: the statement of `main` that produced the line, the one running when the "
        "line's last byte of text (its newline, for an empty line) went into the stream;\n"
        "- `via`: the library functions between that statement and the function that wrote the line, "
        "outermost first, without namespaces and template arguments;\n"
        "- `written by`: the innermost function of the program's own source on the stack;\n"
        "- `reached standard output`: said only when the bytes went out later than they were produced, "
        "such as `queue_demo`'s line, which waits in the stream's buffer for the flush at exit.\n",
        "`word_count` reads the sample [`word_count/inFile`](../word_count/inFile). Each program is shown "
        "under libstdc++, and under libc++ too where any line or origin differs.\n",
        "Contents: " + ", ".join(f"[`{name}`](#{name})" for name in names_) + ".\n",
    ]
    for name in names_:
        rows = {lib: rows_of(name, lib) for lib in LIBRARIES}
        parts.append(f"## {name}\n")
        parts.append(f"Under libstdc++ (g++), {count(rows['libstdc++'])}:\n")
        parts.append(fenced(origins_listing(name, "libstdc++")))
        if rows["libc++"] == rows["libstdc++"]:
            parts.append("Under libc++ (clang++) every line and every origin is the same.\n")
        else:
            parts.append(f"Under libc++ (clang++), {count(rows['libc++'])}:\n")
            parts.append(fenced(origins_listing(name, "libc++")))
    return "\n".join(parts)


def library_table():
    """The README's rows of library-decided output: {program: [(what, guarantee), ...]}."""
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    block = readme.split("<!-- library-table:begin -->")[1].split("<!-- library-table:end -->")[0]
    table = {}
    for line in block.strip().splitlines()[2:]:
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        table.setdefault(cells[0].strip("`"), []).append((cells[1], cells[2]))
    return table


def decided_lines(what, count):
    """The 1-based output lines a row of the library table speaks of."""
    numbered = re.match(r"line (\d+):", what)
    if numbered:
        return [int(numbered.group(1))]
    if "before the last six" in what:
        return list(range(1, count - 5))
    if "last three" in what:
        return list(range(count - 2, count + 1))
    raise SystemExit(f"origins_page: cannot tell which lines the README's row {what!r} means")


def anchor(program, path, line):
    return f"{program}:{path}:{line}"


def origin_words(row, lib):
    """The origin of a line in words a learner can follow."""
    if row["after_main"]:
        words = "Written after main returned, by the library's flush at exit: no statement of the program."
    elif row["statement"] is None:
        words = "Written before main started."
    else:
        s = row["statement"]
        words = f"Statement: line {s['line']} of {s['file']}, <code>{html.escape(s['source'])}</code>."
    via = names.short_path(row["via"], libstdcxx.NAMESPACES + libcxx.NAMESPACES)
    if via and not row["after_main"]:
        words += " Through the library: " + " &rarr; ".join(f"<code>{html.escape(name)}</code>" for name in via) + "."
    writer = row["writer"]
    if writer is None:
        words += " No function of the program is on the stack."
    elif writer["function"] == "main":
        words += " Written by <code>main</code> itself."
    else:
        words += (f" Written by <code>{html.escape(writer['function'])}</code>, line {writer['line']} of "
                  f"{writer['file']}.")
    return f"{words} ({lib})"


def output_block(program, lib, rows, marks):
    """One library's output: each line a link to its statement, with its origin in data attributes."""
    items = []
    for row in rows:
        n = row["n"]
        statement, writer = row["statement"], row["writer"]
        statement_id = anchor(program, statement["file"], statement["line"]) if statement else ""
        writer_id = anchor(program, writer["file"], writer["line"]) if writer else ""
        # Without JavaScript the link leads to the statement, else to the writer, else to the origin's words.
        attributes = {"class": "line", "data-n": str(n), "data-origin": origin_words(row, lib),
                      "href": "#" + (statement_id or writer_id or f"{program}-after-main"),
                      "data-statement": statement_id, "data-writer": writer_id}
        text = row["text"]
        body = html.escape(text.rstrip(" "))
        trailing = len(text) - len(text.rstrip(" "))
        if trailing:
            body += f'<span class="ws">{" " * trailing}</span>'
        classes = ["text"] + (["empty"] if not text else []) + ([] if row["newline"] else ["unended"])
        notes = "".join(f'<span class="mark {kind}">{html.escape(label)}</span>' for kind, label in marks.get(n, []))
        label = f"line {n}: " + (text if text.strip() else "empty line" if not text else "spaces only")
        if not row["newline"]:
            label += ", no newline"
        attrs = " ".join(f'{key}="{html.escape(value)}"' for key, value in attributes.items())
        items.append(f'<li><a {attrs} aria-label="{html.escape(label)}">'
                     f'<span class="n" aria-hidden="true">{n}</span>'
                     f'<span class="{" ".join(classes)}">{body}</span></a>{notes}</li>')
    return (f'<div class="output" data-lib="{lib}"><h4>Output under {lib} ({LIBRARIES[lib]})</h4>'
            f'<ol class="lines">{"".join(items)}</ol></div>')


def source_block(program, path):
    lines = (ROOT / path).read_text(encoding="utf-8").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    body = "".join(f'<span class="src" id="{html.escape(anchor(program, path, i))}">'
                   f'<span class="ln" aria-hidden="true">{i}</span>{html.escape(line)}</span>'
                   for i, line in enumerate(lines, start=1))
    return f'<figure class="source"><figcaption>{path}</figcaption><pre><code>{body}</code></pre></figure>'


def section(program, folder, table):
    rows = {lib: rows_of(program, lib) for lib in LIBRARIES}
    first, second = rows["libstdc++"], rows["libc++"]
    marks = {lib: {} for lib in LIBRARIES}
    for n in range(1, max(len(first), len(second)) + 1):
        a = first[n - 1]["text"] if n <= len(first) else None
        b = second[n - 1]["text"] if n <= len(second) else None
        if a != b:
            for lib in LIBRARIES:
                marks[lib].setdefault(n, []).append(("differs", "differs between the libraries"))
    for what, guarantee in table.get(program, []):
        for lib in LIBRARIES:
            for n in decided_lines(what, len(rows[lib])):
                marks[lib].setdefault(n, []).append(("decided", f"the library's choice; the standard guarantees "
                                                                 f"{guarantee}"))
    sources = "".join(source_block(program, path) for path in session.sources_of(program))
    outputs = "".join(output_block(program, lib, rows[lib], marks[lib]) for lib in LIBRARIES)
    inputs = ""
    if program == "word_count":
        inputs = '<p>It reads the sample <a href="../word_count/inFile"><code>word_count/inFile</code></a>.</p>'
    return (f'<section id="{program}" aria-labelledby="{program}-title">'
            f'<h2 id="{program}-title"><code>{program}</code></h2>{inputs}'
            f'<div class="pair"><div class="sources"><h3>Source</h3>{sources}</div>'
            f'<div class="outputs"><h3>Output</h3>{outputs}'
            f'<p class="origin" id="{program}-after-main" aria-live="polite" hidden></p></div></div></section>')


STYLE = """
:root { color-scheme: light; --ink: #1b1b1b; --muted: #4a4a4a; --paper: #ffffff; --line: #d0d0d0;
  --statement: #ffe98a; --writer: #cfe5ff; --focus: #0b57d0; --decided: #6b3f00; --differs: #8b1a1a; }
* { box-sizing: border-box; }
html { scroll-padding-top: 5rem; }
body { margin: 0; font: 16px/1.5 system-ui, sans-serif; color: var(--ink); background: var(--paper); }
header, main { max-width: 1400px; margin: 0 auto; padding: 0 1rem; }
h1 { font-size: 1.6rem; margin: 1rem 0 .5rem; }
h2 { font-size: 1.3rem; border-top: 2px solid var(--line); padding-top: 1rem; margin-top: 2rem; }
h3 { font-size: 1rem; margin: .5rem 0; }
h4 { font-size: .95rem; margin: .5rem 0; }
a { color: var(--focus); }
a:focus-visible, input:focus-visible + span { outline: 3px solid var(--focus); outline-offset: 2px; }
nav ul { display: flex; flex-wrap: wrap; gap: .25rem 1rem; padding: 0; list-style: none; }
fieldset { border: 1px solid var(--line); margin: 0; padding: .25rem .75rem; display: inline-flex; flex-wrap: wrap;
  align-items: center; gap: .25rem 1rem; }
legend { float: left; padding: 0; margin-right: .25rem; font-weight: 600; }
fieldset[hidden] { display: none; }
label { cursor: pointer; }
.switch { position: sticky; top: 0; background: var(--paper); padding: .4rem 1rem; z-index: 1;
  border-bottom: 1px solid var(--line); font-size: .95rem; }
@media (max-width: 480px) { .switch { padding: .25rem .5rem; font-size: .9rem; } fieldset { gap: .1rem .75rem; } }
.pair { display: grid; grid-template-columns: minmax(0, 1fr) minmax(0, 1fr); gap: 1.5rem; }
@media (max-width: 900px) { .pair { grid-template-columns: minmax(0, 1fr); } }
pre, .lines { font: 14px/1.45 ui-monospace, "DejaVu Sans Mono", monospace; }
pre { margin: 0; padding: .5rem 0; overflow-x: auto; border: 1px solid var(--line); }
figure { margin: 0 0 1rem; }
figcaption { font-size: .9rem; color: var(--muted); }
.src { display: block; min-height: 1.45em; padding: 0 .5rem 0 3rem; text-indent: -2.5rem; white-space: pre-wrap; }
.ln { display: inline-block; width: 2.5rem; text-indent: 0; color: var(--muted); user-select: none; }
.src.statement { background: var(--statement); }
.src.writer { background: var(--writer); }
.src.statement::after, .src.writer::after { font: 12px system-ui, sans-serif; color: var(--ink); }
.src.statement::after { content: "  \\2190 statement"; }
.src.writer::after { content: "  \\2190 writer"; }
.src.statement.writer::after { content: "  \\2190 statement and writer"; }
.lines { list-style: none; margin: 0; padding: .5rem 0; border: 1px solid var(--line); overflow-x: auto; }
.lines li { padding: 0 .5rem; white-space: nowrap; }
.lines a { color: var(--ink); text-decoration: none; display: inline-block; min-width: 60%; }
.lines a:hover { background: #f0f0f0; }
.lines a { -webkit-tap-highlight-color: transparent; }
.lines a.selected { background: var(--statement); }
.n { display: inline-block; width: 2.5em; color: var(--muted); }
.text { white-space: pre; }
.text::after { content: "\\21b5"; color: var(--muted); padding-left: .15em; }
.text.unended::after { content: "(no newline)"; font: 12px system-ui, sans-serif; }
.text.empty::before { content: "(empty line)"; color: var(--muted); font: 12px system-ui, sans-serif; }
.ws { background: repeating-linear-gradient(90deg, #c9c9c9 0 1px, transparent 1px 100%); border-bottom: 1px dotted var(--muted); }
.mark { display: block; width: fit-content; max-width: 100%; margin: 0 0 .2rem 2.5em; padding: 0 .3rem;
  font: 12px/1.3 system-ui, sans-serif; border: 1px solid; white-space: normal; }
.mark.decided { color: var(--decided); }
.mark.differs { color: var(--differs); font-weight: 600; }
.origin { border-left: 4px solid var(--focus); padding: .25rem .75rem; background: #f5f8ff; }
.js .output { display: none; }
.js[data-lib="libstdc++"] .output[data-lib="libstdc++"], .js[data-lib="libc++"] .output[data-lib="libc++"] { display: block; }
/* On a phone a line wraps rather than scroll away: its text stays the same, spaces included. */
@media (max-width: 600px) {
  .lines li { white-space: normal; }
  .lines a { display: flex; min-width: 0; }
  .n { flex: none; }
  .text { flex: 1; min-width: 0; white-space: pre-wrap; overflow-wrap: anywhere; }
}
"""

SCRIPT = """
(function () {
  var root = document.documentElement;
  root.classList.add("js");
  root.setAttribute("data-lib", "libstdc++");
  var chooser = document.getElementById("library");
  chooser.hidden = false;
  chooser.addEventListener("change", function (event) {
    root.setAttribute("data-lib", event.target.value);
    document.querySelectorAll(".src.statement, .src.writer, .lines a.selected").forEach(function (el) {
      el.classList.remove("statement", "writer", "selected");
    });
    document.querySelectorAll(".origin").forEach(function (el) {
      el.textContent = "Select an output line to see where it comes from.";
    });
  });
  document.querySelectorAll(".origin").forEach(function (el) {
    el.textContent = "Select an output line to see where it comes from.";
    el.hidden = false;
  });
  // Pointing only highlights; a click or Enter also scrolls the statement into view. Pointing is
  // a move of the pointer, not its entering a line: after a scroll another line lies under the
  // still pointer, and it must not take the selection.
  function select(link, scroll) {
    var section = link.closest("section");
    section.querySelectorAll(".src.statement, .src.writer, .lines a.selected").forEach(function (el) {
      el.classList.remove("statement", "writer", "selected");
    });
    link.classList.add("selected");
    var statement = link.getAttribute("data-statement");
    var writer = link.getAttribute("data-writer");
    var first = null;
    if (statement) {
      first = document.getElementById(statement);
      first.classList.add("statement");
    }
    if (writer) {
      var line = document.getElementById(writer);
      line.classList.add("writer");
      first = first || line;
    }
    section.querySelector(".origin").innerHTML = "Line " + link.getAttribute("data-n") + ": " +
      link.getAttribute("data-origin");
    if (first && scroll) {
      first.scrollIntoView({block: "nearest"});
    }
  }
  document.querySelectorAll(".lines a").forEach(function (link) {
    link.addEventListener("click", function (event) {
      event.preventDefault();
      select(link, true);
    });
    link.addEventListener("mousemove", function () {
      if (!link.classList.contains("selected")) {
        select(link, false);
      }
    });
  });
})();
"""


def html_page():
    known = session.programs()
    table = library_table()
    contents = "".join(f'<li><a href="#{name}"><code>{name}</code></a></li>' for name in known)
    sections = "".join(section(name, folder, table) for name, folder in known.items())
    radios = "".join(f'<label><input type="radio" name="library" value="{lib}"{" checked" if i == 0 else ""}>'
                     f'<span>{lib} ({compiler})</span></label>'
                     for i, (lib, compiler) in enumerate(LIBRARIES.items()))
    return f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Container demos: each output line and the statement that wrote it</title>
<!-- Made by tools/origins_page --html from the sources and tools/line_origins; CI checks that they agree. -->
<style>{STYLE}</style>
</head>
<body>
<header>
<h1>Container demos: where each output line comes from</h1>
<p>Ten small programs put the standard containers through a fixed sequence. Each section shows a
program's source beside its output, as built without optimisation and traced under gdb by
<code>tools/line_origins</code>. Point at an output line, click it, or reach it with Tab and press
Enter: its statement in <code>main</code> is marked in yellow, the function that wrote it in blue
when that is another one, and the library functions between them are named below the output.
A mark beside a line says when it differs between the two standard libraries, or when the
standard leaves its value to the library and what the standard guarantees.</p>
<nav aria-label="Programs"><ul>{contents}</ul></nav>
</header>
<div class="switch"><fieldset id="library" hidden><legend>Standard library</legend>{radios}</fieldset></div>
<main>{sections}</main>
<script>{SCRIPT}</script>
</body>
</html>
"""




def trace_page():
    known = list(session.programs())
    parts = [
        "# What each statement does out of sight\n",
        "<!-- Made by tools/origins_page --trace from what tools/trace prints; CI checks that they agree. -->\n",
        "Every program below was built without optimisation and run under gdb by `tools/trace`, once with "
        "libstdc++ (g++) and once with libc++ (clang++). The listing goes step by step: a step is one "
        "execution of one statement of `main` (a statement in a loop is a new step on each pass), the "
        "closing brace of `main` is the step where its locals die, and the last step is what runs after "
        "`main` returns. Under each step come its events in the order they happened:\n",
        "- `output line N`: a line the step produced, as the program wrote it;\n"
        "- `allocate` and `free`: a block of heap memory, numbered in allocation order, with its size, "
        "what it has room for and whose it is;\n"
        "- `construct` and `destroy`: an object of a class type, named as a local of `main`, an element "
        "of a container (`v[2]`, or `v's old storage, block 2, [0]` for storage being left behind), an "
        "element of the copy a by-value parameter receives, or a temporary; with its value and how it "
        "was made;\n"
        "- `state of`: each container of `main` the step changed, after it.\n",
        "What both libraries did alike stands once. Lines that begin with a library's name and a bar "
        "(`libstdc++ |`, `libc++    |`) are where they differ: that library's events, one library's "
        "after the other's. Block numbers count each library's own allocations. `word_count` reads the "
        "sample [`word_count/inFile`](../word_count/inFile).\n",
        "Contents: " + ", ".join(f"[`{name}`](#{name})" for name in known) + ".\n",
    ]
    for name in known:
        both = [model(name, lib) for lib in LIBRARIES]
        parts.append(f"## {name}\n")
        parts.append(fenced(views.compare_listing(both)))
    return "\n".join(parts)
