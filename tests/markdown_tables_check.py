"""Checks that every table in the project's Markdown renders as a table, as GitHub shows it.

usage: markdown_tables_check.py CMARK_GFM [FILE...]
  CMARK_GFM  the cmark-gfm program (Debian package cmark-gfm), run as cmark-gfm -e table --sourcepos
  FILE       the files to check; without any, README.md and every docs/*.md, as they are now
A table in the source is a header row, a delimiter row (|---|---|) and the rows that follow it
up to the first line without a pipe; fenced code blocks hold none. cmark-gfm must render each
such table as one <table> starting on its header row, with as many <tr> rows as the source has
(header included), and every line that begins with a pipe must lie inside a rendered table: a
blank line inside a table, a line of text glued below it or a delimiter row with a cell too few
all break that. Faults are named file:line. Exit status 0 when every table renders, 1 with a
report when one does not, 2 on misuse.
"""
import re
import subprocess
import sys
from html.parser import HTMLParser
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
DELIMITER_CELL = re.compile(r"^\s*:?-+:?\s*$")
UNESCAPED_PIPE = re.compile(r"(?<!\\)\|")


def cells(line):
    """The cells of a table row: split at pipes not escaped, the outer pipes dropped."""
    text = line.strip()
    if text.startswith("|"):
        text = text[1:]
    if text.endswith("|") and not text.endswith("\\|"):
        text = text[:-1]
    return UNESCAPED_PIPE.split(text)


def is_delimiter(line):
    return "|" in line and all(DELIMITER_CELL.match(cell) for cell in cells(line))


def source_tables(lines):
    """Tables as the source shows them, {header line: (rows, header cells, delimiter cells)},
    and the numbers of the lines outside code that begin with a pipe."""
    tables = {}
    piped = []
    fence = None
    n = 0
    while n < len(lines):
        line = lines[n]
        opening = FENCE.match(line)
        if fence:
            if opening and opening.group(1)[0] == fence[0] and len(opening.group(1)) >= len(fence) \
                    and not line.strip().strip(fence[0]):
                fence = None
            n += 1
            continue
        if opening:
            fence = opening.group(1)
            n += 1
            continue
        if line.lstrip().startswith("|") and len(line) - len(line.lstrip()) < 4:
            piped.append(n + 1)
        if UNESCAPED_PIPE.search(line) and n + 1 < len(lines) and is_delimiter(lines[n + 1]) \
                and not is_delimiter(line):
            header = n + 1
            rows = 1
            n += 2
            while n < len(lines) and lines[n].strip() and UNESCAPED_PIPE.search(lines[n]) and not FENCE.match(lines[n]):
                if lines[n].lstrip().startswith("|"):
                    piped.append(n + 1)
                rows += 1
                n += 1
            tables[header] = (rows, len(cells(lines[header - 1])), len(cells(lines[header])))
            if lines[header].lstrip().startswith("|"):
                piped.append(header + 1)
            continue
        n += 1
    return tables, sorted(piped)


class RenderedTables(HTMLParser):
    """The tables cmark-gfm rendered: {first line: [last line, <tr> rows]}."""

    def __init__(self):
        super().__init__()
        self.tables = {}
        self.current = None

    def handle_starttag(self, tag, attrs):
        where = dict(attrs).get("data-sourcepos")
        if tag == "table" and where:
            start, end = (int(part.split(":")[0]) for part in where.split("-"))
            self.current = self.tables.setdefault(start, [end, 0])
        elif tag == "tr" and self.current is not None:
            self.current[1] += 1

    def handle_endtag(self, tag):
        if tag == "table":
            self.current = None


def check(cmark, path, failures):
    name = path.resolve().relative_to(ROOT) if path.resolve().is_relative_to(ROOT) else path
    lines = path.read_text(encoding="utf-8").split("\n")
    tables, piped = source_tables(lines)
    done = subprocess.run([cmark, "-e", "table", "--sourcepos", str(path)], capture_output=True, check=False)
    if done.returncode != 0:
        failures.append(f"{name}: cmark-gfm failed: {done.stderr.decode(errors='replace').strip()}")
        return
    parser = RenderedTables()
    parser.feed(done.stdout.decode("utf-8"))
    rendered = parser.tables

    for header, (rows, header_cells, delimiter_cells) in sorted(tables.items()):
        if header not in rendered:
            why = ""
            if header_cells != delimiter_cells:
                why = f": the header row has {header_cells} cells, the delimiter row {delimiter_cells}"
            failures.append(f"{name}:{header}: this table does not render as a table{why}")
        elif rendered[header][1] != rows:
            failures.append(f"{name}:{header}: this table has {rows} rows in the source (header included), "
                            f"cmark-gfm renders {rendered[header][1]}: a line below it joins it, "
                            f"or one inside it ends it")
    for start in sorted(set(rendered) - set(tables)):
        failures.append(f"{name}:{start}: cmark-gfm renders a table here that the source does not show as one")
    for n in piped:
        if not any(start <= n <= end for start, (end, _) in rendered.items()):
            failures.append(f"{name}:{n}: a table row that cmark-gfm renders outside any table: "
                            f"{lines[n - 1].strip()[:60]}")
    rows = sum(count for _, count in rendered.values())
    print(f"{name}: tables in the source {len(tables)}, rendered {len(rendered)}, rows rendered {rows}")


def main(argv):
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    cmark, files = argv[0], [Path(arg) for arg in argv[1:]]
    if not files:
        files = [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]
    failures = []
    for path in files:
        if not path.is_file():
            failures.append(f"{path}: no such file")
            continue
        check(cmark, path, failures)
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
