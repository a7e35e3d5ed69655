"""The generated documents: docs/line_origins.md, docs/trace.md and docs/index.html, each made
from one recording per program and library (tracelib.recordings); the page's markup is
tracelib.page's."""
from . import page, session, views
from .recordings import LIBRARIES, MAX_LINES, decided_lines, library_table, model  # noqa: F401  (the tools' names)


def rows_of(program, lib):
    return model(program, lib).line_rows()


def origins_listing(program, lib):
    return views.origins_listing(rows_of(program, lib), session.LIBRARIES[lib])


def count(rows):
    return "1 line" if len(rows) == 1 else f"{len(rows)} lines"


def fenced(listing):
    """A listing in a Markdown code block: its words are UTF-8, an output line's own bytes Latin-1."""
    lines = []
    for line in listing.split(b"\n"):
        try:
            lines.append(line.decode("utf-8"))
        except UnicodeDecodeError:
            lines.append(line.decode("latin-1"))
    return "```text\n" + "\n".join(lines) + "```\n"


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


def html_page(programs=None):
    """The page of the one program given, made by tracelib.page."""
    return page.html_page(programs)


def html_pages(programs=None):
    """docs/index.html and each program's page, {file name: page}; or the same for the programs given."""
    return page.html_pages(programs)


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
