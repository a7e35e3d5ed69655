"""Type names as a learner reads them: std::string, std::vector<X>, std::map<std::string, long>."""
import functools
import re

from . import names

# Template arguments that only repeat the default: an allocator, a comparator, char traits.
DEFAULTS = ("std::allocator<", "std::less<", "std::char_traits<", "std::hash<", "std::equal_to<", "std::default_delete<")


@functools.lru_cache(maxsize=None)
def short_type(name, library):
    name = name.replace(library.STRING_TYPE, "std::string")
    held = next((p for p in library.MAP_VALUE_TYPES if name.startswith(p) and name.endswith(">")), None)
    if held is not None:
        # A map's element as the standard names it, not as the library's node holds it.
        key, mapped = (part.strip() for part in names.split_top(name[len(held):-1])[:2])
        name = f"std::pair<{key} const, {mapped}>"
    name = name.replace("std::__1::", "std::").replace("std::__cxx11::", "std::")
    name = name.replace("std::basic_string<char, std::char_traits<char>, std::allocator<char> >", "std::string")
    name = re.sub(r"\b(\d+)ul\b", r"\1", name)  # std::array<int, 4ul>, as libc++'s debug information has it
    return _simplify(name).replace("> >", ">>")


def _simplify(name):
    if "<" not in name or not name.endswith(">"):
        return name
    head = name[:name.index("<")]
    arguments = names.split_top(name[len(head) + 1:-1])
    kept = []
    for argument in arguments:
        plain = argument.strip()
        if any(plain.startswith(d) for d in DEFAULTS) and kept:
            continue
        if head in ("std::queue", "std::stack") and kept and plain.startswith("std::deque<"):
            continue
        kept.append(_simplify(plain))
    return f"{head}<{', '.join(kept)}>"


# The integer types a program may name by a typedef of <cstdint> or <cstddef> (std::int64_t) and the
# debugger by what it stands for (long), each as one token of a type's spelling.
BUILTIN = re.compile(r"unsigned long long|unsigned long|unsigned int|unsigned short|unsigned char|signed char|"
                     r"long long|long|int|short|char")
TYPEDEF = re.compile(r"(?:std::)?(?:u?int(?:_fast|_least)?(?:8|16|32|64)_t|u?intmax_t|u?intptr_t|size_t|ptrdiff_t)")
TOKEN = re.compile(rf"{TYPEDEF.pattern}|{BUILTIN.pattern}|[\w:]+|\S")


def integer_names(written, spelled):
    """{builtin: typedef} from one type as the program writes it and as the debugger spells it
    (std::map<std::string, std::int64_t> and std::map<std::string, long>): where the two differ only
    by integer types, each builtin the program names by a typedef; {} where they differ otherwise."""
    mine, theirs = TOKEN.findall(written), TOKEN.findall(spelled)
    if len(mine) != len(theirs):
        return {}
    found, named = {}, set()
    for a, b in zip(mine, theirs):
        if a == b:
            named.add(a)  # a builtin the program names itself keeps its own name
            continue
        if not (TYPEDEF.fullmatch(a) and BUILTIN.fullmatch(b)) or found.get(b, a) != a:
            return {}
        found[b] = a
    return {b: a for b, a in found.items() if b not in named}


def with_integer_names(name, mapping):
    """A type's spelling with each builtin integer type, as a whole token, named as mapping says."""
    if not mapping:
        return name
    return re.sub(rf"(?<![\w:])(?:{BUILTIN.pattern})(?![\w:])",
                  lambda m: mapping.get(m.group(0), m.group(0)), name)
