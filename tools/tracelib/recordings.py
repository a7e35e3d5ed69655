"""One recording per program and library, traced once and shared by every generated document,
and the README's table of the output lines whose value the standard leaves to the library.

The documents' data flows one way: recordings (this module, over session and model) -> views
(the listings' words) -> story (the page's words) -> diagram (the pictures) -> page (the markup)
-> pages (the documents)."""
import functools
import re

from . import session
from .model import Model
from .session import ROOT

LIBRARIES = {name: library.COMPILER for name, library in session.LIBRARIES.items()}  # each library's compiler
MAX_LINES = 5000


_made = {}  # models traced elsewhere, under other limits or with an inFile of their own (tools/serve)


def model(program, lib):
    """The model of a program under a library, traced once; one given by use() as it is."""
    return _made.get((program, lib)) or _traced(program, lib)


@functools.lru_cache(maxsize=None)
def _traced(program, lib):
    return Model(program, lib, session.record(program, lib, None, MAX_LINES, "origins_page"))


def use(models):
    """Has the documents built from these models ({(program, lib): model}) instead of tracing
    anew; use({}) forgets them."""
    _made.clear()
    _made.update(models)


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
