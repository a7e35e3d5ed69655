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
