"""Where a traced run's things are, as the model names them: the program's source lines and
statements, the library calls on a stack, and an element as the program reaches it."""
import functools
import os
import re
from pathlib import Path

from . import names, session
from .session import BUILD, ROOT


@functools.lru_cache(maxsize=None)
def is_own(path):
    """Whether a source file belongs to the project's programs (not a library, not the build), or
    is a file given as a program."""
    if path is None or not os.path.isabs(path):
        return False
    resolved = Path(path).resolve()
    if resolved in session.own_sources():
        return True
    return ROOT in resolved.parents and BUILD not in resolved.parents and resolved.is_file()


@functools.lru_cache(maxsize=None)
def relative(path):
    return session.shown(path)


@functools.lru_cache(maxsize=None)
def source_lines(path):
    return Path(path).read_text(encoding="utf-8", errors="replace").splitlines()


def source_text(path, line):
    lines = source_lines(path)
    return lines[line - 1].strip() if 0 < line <= len(lines) else ""


def statement_of(path, line):
    return dict(_statement(path, line))


@functools.lru_cache(maxsize=None)
def _statement(path, line):
    return {"file": relative(path), "line": line, "source": source_text(path, line)}


def origin(frames):
    """statement, writer and via of a stack (newest first, ending at main when main is on it)."""
    own = [i for i, frame in enumerate(frames) if is_own(frame["file"])]
    mains = [i for i in own if names.function_name(frames[i]["name"]) == "main"]
    statement = None
    top = len(frames)
    if mains:
        top = mains[-1]
        statement = statement_of(frames[top]["file"], frames[top]["line"])
    writer = None
    bottom = 0
    if own:
        bottom = own[0]
        frame = frames[bottom]
        writer = {"file": relative(frame["file"]), "line": frame["line"],
                  "function": names.function_name(frame["name"])}
    via = [frames[i]["name"] for i in range(top - 1, bottom, -1) if i not in own]
    return statement, writer, via


def library_via(frames):
    """The library functions an event went through, outermost first, below main."""
    own_or_main = [i for i, frame in enumerate(frames) if is_own(frame["file"])]
    top = own_or_main[-1] if own_or_main else len(frames)
    return [frames[i]["name"] for i in range(top - 1, -1, -1) if not is_own(frames[i]["file"])]


@functools.lru_cache(maxsize=None)
def has_no_move_constructor(type_name, sources):
    """For one of the program's own classes, declared in one of the files sources (the ten's
    headers when empty): declares a destructor or a copy operation and no move constructor, so the
    language gives it none and an rvalue is copied."""
    for path in sources or ROOT.glob("*/*.hpp"):
        text = Path(path).read_text(encoding="utf-8", errors="replace")
        body = re.search(rf"\b(?:class|struct) {re.escape(type_name)}\b[^{{;]*\{{(.*?)\n\}};", text, re.S)
        if body:
            members = re.sub(r"//[^\n]*", "", body.group(1))
            declares = re.search(rf"~{type_name}\s*\(|{type_name}\s*\(\s*const {type_name}\s*&", members)
            moves = re.search(rf"{type_name}\s*\(\s*{type_name}\s*&&", members)
            return bool(declares) and not moves
    return False


def line_spans(text):
    """Each line of a text: (its start, its end before the newline, whether it has one)."""
    position = 0
    while position < len(text):
        end = text.find("\n", position)
        if end < 0:
            yield position, len(text), False
            return
        yield position, end, True
        position = end + 1


def array_length(type_name):
    """N of a std::array<T, N>; None for any other type."""
    match = re.fullmatch(r"std::(?:__1::|__debug::)?array<.*, (\d+)(?:ul)?>", type_name)
    return int(match.group(1)) if match else None


def on_stdout(event):
    """Whether an insert or write event is standard output's (else standard error's)."""
    return event.get("fd", 1) == 1


def element_words(obj):
    """An element as the program would reach it: table["came"], d[2], [1] of the copy of d."""
    if obj["kind"] == "local":
        return obj["name"]
    if obj.get("copy_for"):
        return f"[{obj['index']}] of {obj['container']}"
    if "key" in obj:
        return f"{obj['container']}[{obj['key']}]"
    if "adaptor" in obj:  # no [] of its own: its place in the adaptor's container
        return names.adapted_place(obj)
    return f"{obj['container']}[{obj['index']}]"
