"""Reading C++ names as gdb prints them: template arguments, parameter lists, short forms."""
import functools
import re

OPENERS = {"<": ">", "(": ")", "[": "]"}


def plural(count, word):
    """count and the word, in the plural unless count is 1: 1 block, 2 blocks, 3 temporaries."""
    if count == 1:
        return f"{count} {word}"
    return f"{count} {word[:-1]}ies" if word.endswith("y") and word[-2:-1] not in "aeiou" else f"{count} {word}s"


def _operator_end(text, i):
    """The index past an operator name starting at text[i] ("operator<<", "operator()"...), or i."""
    match = re.match(r"operator\s*(\(\)|\[\]|<<=|>>=|<<|>>|<=|>=|->|[-+*/%^&|~!=<>,]=?)", text[i:])
    return i + match.end() if match else i


def split_top(text):
    """Splits a comma-separated list at the commas outside any brackets."""
    parts, depth, start, i = [], 0, 0, 0
    while i < len(text):
        if text.startswith("operator", i):
            i = _operator_end(text, i) if _operator_end(text, i) > i else i + 1
            continue
        c = text[i]
        if c in "<([":
            depth += 1
        elif c in ">)]":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
        i += 1
    tail = text[start:].strip()
    if tail or parts:
        parts.append(tail)
    return parts


@functools.lru_cache(maxsize=4096)
def signature(name):
    """(callee, template arguments of its last part, parameters) of a function as gdb names it.

    "std::_Construct<X, X const&>(X*, X const&)" gives ("std::_Construct", ["X", "X const&"],
    ["X*", "X const&"]). A name without a parameter list has parameters None."""
    text = re.sub(r"\s+const$", "", name.strip())
    params = None
    if text.endswith(")"):
        depth = 0
        for i in range(len(text) - 1, -1, -1):
            if text[i] == ")":
                depth += 1
            elif text[i] == "(":
                depth -= 1
                if depth == 0:
                    params = split_top(text[i + 1:-1])
                    text = text[:i]
                    break
    targs = []
    if text.endswith(">") and not re.search(r"operator\s*(<<|>>|<=|>=|<|>|->)$", text):
        depth = 0
        for i in range(len(text) - 1, -1, -1):
            if text[i] == ">":
                depth += 1
            elif text[i] == "<":
                depth -= 1
                if depth == 0:
                    targs = split_top(text[i + 1:-1])
                    text = text[:i]
                    break
    return text, targs, params


def function_name(name):
    """A function as gdb names it, without its parameter list: the last parenthesised list at the
    top level, as a lambda's own parameters may stand inside the template arguments
    (std::sort<..., main()::{lambda(int, int)#1}>(...))."""
    text = re.sub(r"\)( const)?$", ")", name)
    if not text.endswith(")"):
        return name
    depth = 0
    for i in range(len(text) - 1, -1, -1):
        if text[i] == ")":
            depth += 1
        elif text[i] == "(":
            depth -= 1
            if depth == 0:
                return text[:i] if i > 0 else name
    return name


def strip_templates(name):
    """The name without any template argument list; operator<< and the like keep their brackets."""
    name = re.sub(r"operator(<<|>>|<=|>=|<|>)",
                  lambda m: "operator" + m.group(1).replace("<", "\1").replace(">", "\2"), name)
    while True:
        stripped = re.sub(r"<[^<>]*>", "", name)
        if stripped == name:
            break
        name = stripped
    return name.replace("\1", "<").replace("\2", ">")


def short_function(name, namespaces):
    """A library function's name as a reader needs it: no namespaces, template arguments or parameters."""
    name = strip_templates(function_name(name))
    return re.sub(r"\b(" + "|".join(re.escape(n) for n in namespaces) + r")::", "", name)


def short_path(names, namespaces):
    """Function names shortened, with a name repeated by recursion or overloads given once."""
    shown = []
    for name in names:
        name = "(unnamed)" if name == "??" else short_function(name, namespaces)
        if not shown or shown[-1] != name:
            shown.append(name)
    return shown


def scope_parts(name):
    """A qualified name split at the "::" outside template arguments."""
    parts, depth, start, i = [], 0, 0, 0
    while i < len(name):
        c = name[i]
        if c in "<(":
            depth += 1
        elif c in ">)":
            depth -= 1
        elif depth == 0 and name.startswith("::", i):
            parts.append(name[start:i])
            start = i + 2
            i += 1
        i += 1
    parts.append(name[start:])
    return parts


def mapped_type(name):
    """The second type of a std::pair (a map's element: its mapped value's type), or None."""
    match = re.match(r"^std::(?:__1::)?(?:pair|__value_type)<", name)
    if match is None or not name.endswith(">"):
        return None
    parts = split_top(name[match.end():-1])
    return parts[1] if len(parts) == 2 else None


def is_constructor(callee):
    parts = scope_parts(callee)
    return len(parts) >= 2 and strip_templates(parts[-1]) == strip_templates(parts[-2]).split("::")[-1]


def is_destructor(callee):
    parts = scope_parts(callee)
    return len(parts) >= 2 and parts[-1].startswith("~")


def scope_of(callee):
    return "::".join(scope_parts(callee)[:-1])


ESCAPES = {"\\": "\\\\", '"': '\\"', "\n": "\\n", "\t": "\\t", "\r": "\\r", "\v": "\\v", "\f": "\\f", "\0": "\\0"}


def cpp_string(text):
    """Bytes (as Latin-1 text) written as a C++ string literal: printable ASCII as it is, every other
    byte as an escape, so a value always reads the same and never depends on an encoding."""
    out = []
    for c in text:
        if c in ESCAPES:
            out.append(ESCAPES[c])
        elif " " <= c <= "~":
            out.append(c)
        else:
            out.append(f"\\x{ord(c):02x}")
    return '"' + "".join(out) + '"'


# A raw pointer as the recorder leaves it in a value, for the model to name by what lies there:
# its address, the size of what it points to and, for a char pointer, the C string there as a
# literal, between two control characters that no value holds otherwise (a string's are escaped).
POINTER = re.compile(r"\x01([0-9a-f]+) (\d+)(?: (\"[^\x02]*\"))?\x02")


def pointer_mark(address, size, text=None):
    return f"\x01{address:x} {size}" + (f" {text}" if text is not None else "") + "\x02"


def possessive(name):
    """A name with its possessive ending, as English writes it: v's, words'."""
    return name + ("'" if name.endswith("s") else "'s")


# What an adaptor offers of its elements, by their index in the container it keeps them in: a
# priority queue its top, the first in heap order; a stack its top, the last; a queue its front
# and its back.
ADAPTOR_ENDS = {"priority_queue": lambda index, size: ["top"] if index == 0 else [],
                "stack": lambda index, size: ["top"] if index == size - 1 else [],
                "queue": lambda index, size: [end for end, at in (("front", 0), ("back", size - 1)) if index == at]}


def old_storage_element(container, block, index):
    """An element in the storage a container has left for another, as every view names it:
    v's old storage, block 2, [0]."""
    return f"{possessive(container)} old storage, block {block}, [{index}]"


def adapted_place(obj):
    """Where an adaptor's element lies, in words that give its index to the container the adaptor
    keeps it in, not to the adaptor, which has no []: [2] of tasks' vector."""
    return f"[{obj['index']}] of {possessive(obj['container'])} {obj['over']}"


def member_values(value, brackets="{}"):
    """The values of an object's members as its value writes them, {"Ada", [90, 85]}, or of a
    container's elements, [90, 85] (brackets "[]"): each one's text, split at the commas outside
    quotes and brackets; None for a value not so written."""
    if not isinstance(value, str) or not (value.startswith(brackets[0]) and value.endswith(brackets[1])):
        return None
    if value == brackets:
        return []
    parts, depth, start, quoted, i = [], 0, 1, False, 1
    while i < len(value) - 1:
        c = value[i]
        if quoted:
            if c == "\\":
                i += 1
            elif c == '"':
                quoted = False
        elif c == '"':
            quoted = True
        elif c in "{[(":
            depth += 1
        elif c in "}])":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(value[start:i].strip())
            start = i + 1
        i += 1
    parts.append(value[start:-1].strip())
    return parts if not quoted and depth == 0 else None


def parameter_words(obj):
    """A by-value parameter of a function of the program's, the copy its caller built for it, as
    the function names it: "t, print_ticket's parameter"; None for any other object."""
    if obj.get("parameter") is None:
        return None
    return f"{obj['parameter']}, {possessive(obj['function'])} parameter"


# ---- whose a block is ----------------------------------------------------------------------------
# A block's owner is data ({"as": what the block is to its owner, "of": the owner, ...}), worded
# here alone for the listing, the page and the pictures.

# Each role's words, from the owner data.
_OWNER_TEXTS = {
    "storage": lambda o: o["of"],
    "copy": lambda o: f"the copy of {o['of']} made for {o['for']}",
    "characters": lambda o: f"the characters of {o['of']}" if o.get("element") else f"{possessive(o['of'])} characters",
    "pointee": lambda o: f"what {o['of']} points to",
    "temporary": lambda o: (f"the characters of a temporary {o['type']}" if o["type"] == "std::string"
                            else f"a temporary {o['type']}"),
    "exception": lambda o: "the exception being thrown",
    "exception message": lambda o: "the message of an exception",
    "stdout buffer": lambda o: "standard output's buffer",
    "FILE buffer": lambda o: f"the buffer of {possessive(o['of'])} FILE" if o.get("of") else "the buffer of a FILE",
    "FILE": lambda o: f"the FILE of {o['of']}" if o.get("of") else "a FILE of the C library",
    "file buffer": lambda o: f"{possessive(o['of'])} file buffer",
    "held": lambda o: f"held by {o['of']}",
    "library": lambda o: "the library's own",
    "function": lambda o: f"{possessive(o['of'])} own",
    "thread": lambda o: "another thread's",
}


def owner_text(owned):
    """Whose a block is, as a noun phrase: v, the characters of words[0], the library's own."""
    return _OWNER_TEXTS[owned["as"]](owned)


def owner_phrase(owned):
    """Whose a block is, as a listing says it after the block: for v, held by p, the library's own."""
    text = owner_text(owned)
    return text if owned["as"] in ("held", "library", "function", "thread") else f"for {text}"


def and_list(words):
    """"1", "1 and 2", "1, 2 and 3": the words of a list in a sentence."""
    words = [str(w) for w in words]
    return words[0] if len(words) == 1 else ", ".join(words[:-1]) + " and " + words[-1]
