"""Reading the inferior's memory the way both libraries' modules need it."""
import re

LIMIT = 1 << 20  # more elements than any program here holds: the members are not set yet
# The containers kept as a red-black tree of nodes, and those of them whose elements have a key
# apart from a mapped value.
TREES = ("map", "multimap", "set", "multiset")
# The hash tables: each element in a node of its own, the nodes in one singly linked list.
HASHED = ("unordered_map", "unordered_multimap", "unordered_set", "unordered_multiset")
KEYED = ("map", "multimap", "unordered_map", "unordered_multimap")
# The adaptors: each keeps its elements in a container of another kind, its member c.
ADAPTORS = ("queue", "priority_queue", "stack")
# Every container the trace knows, by the name its type has in namespace std.
KINDS = ("vector", "deque", "map", "array", "list", "forward_list", "set", "multiset", "multimap", *HASHED, *ADAPTORS)


def container_patterns(namespace, elsewhere=()):
    """(kind, pattern of its type's name) for each kind, in the library's namespace, or in the one
    elsewhere gives for it: [(kind, namespace)]."""
    spaces = dict(elsewhere)
    return [(kind, re.compile(rf"^{re.escape(spaces.get(kind, namespace))}{kind}<")) for kind in KINDS]


def storage_kind(entry):
    """The kind of container that keeps a state's elements: an adaptor's own container, or the
    container itself."""
    return entry.get("over") or entry["kind"]


def size_of(element):
    """An element type's size, refused when the debug information has no body for the type (a
    compiler may leave out a class the program never builds an object of)."""
    if not element.sizeof:
        raise ValueError(f"the size of {element} is not in the debug information")
    return element.sizeof


def checked(count):
    """A count read from a container's members, refused when it cannot be real yet."""
    if not 0 <= count <= LIMIT:
        raise ValueError(f"{count} elements: the container is not built yet")
    return count


def is_packed(value):
    """Whether a vector is a std::vector<bool>, which both libraries keep as bits in words."""
    return str(value.type.strip_typedefs().template_argument(0)) == "bool"


def packed(inferior, words, word_bytes, size, capacity, element):
    """A std::vector<bool>'s state, as read_container gives it: its bools are the bits of the words
    its block holds, element i bit i % (bits in a word) of word i / (bits in a word), the lowest bit
    first; none has an address of its own, so "elements" is empty and "bits" holds their values."""
    size, capacity = checked(size), checked(capacity)
    raw = bytes(inferior.read_memory(words, -(-size // 8))) if size else b""
    return {"size": size, "capacity": capacity, "storage": words or None, "blocks": [words] if words else [],
            "element_type": element, "elements": [], "bits_per_word": word_bytes * 8,
            "bits": ["true" if raw[i // 8] >> (i % 8) & 1 else "false" for i in range(size)]}


def pointer(inferior, address):
    """The 8-byte pointer stored at an address."""
    return int.from_bytes(bytes(inferior.read_memory(address, 8)), "little")


def linked(inferior, node, stop, links, element, next_at=0):
    """A linked list's state: each node a block of its own, holding its links (links bytes, the
    next node's address at next_at) and then its element; followed from node until the pointer
    stop (the list's own end node, or null)."""
    align = getattr(element, "alignof", 8) or 8
    offset = (links + align - 1) // align * align
    nodes = []
    while node and node != stop:
        nodes.append(node)
        checked(len(nodes))
        node = pointer(inferior, node + next_at)
    return {"size": len(nodes), "storage": None, "blocks": nodes, "element_type": element,
            "elements": [n + offset for n in nodes]}


def inline(elements):
    """A std::array's state from the built-in array it keeps its elements in: no block of its own."""
    kind = elements.type.strip_typedefs()
    element = kind.target()
    count = kind.range()[1] + 1 if kind.sizeof else 0
    start = int(elements.address)
    return {"size": count, "storage": None, "blocks": [], "element_type": element,
            "elements": [start + i * size_of(element) for i in range(checked(count))]}


class Memory:
    """The inferior's memory, copied once over a span (the live heap, say) and then read from the
    copy; what lies outside the span is read from the inferior."""

    def __init__(self, inferior, start=0, end=0):
        self.inferior, self.start = inferior, start
        self.data = bytes(inferior.read_memory(start, end - start)) if end > start else b""

    def read(self, address, size):
        offset = address - self.start
        if 0 <= offset and offset + size <= len(self.data):
            return self.data[offset:offset + size]
        return bytes(self.inferior.read_memory(address, size))

    def pointer(self, address):
        return int.from_bytes(self.read(address, 8), "little")


def walk_tree(memory, first, end, count, layout):
    """A red-black tree's nodes in order, from its leftmost node to the end node, each with its
    links [left, right, parent] (0 where the link is to none of the tree's nodes) and whether the
    library keeps it black. layout: the offsets of left, right, parent and colour, and the colour
    byte that means black."""
    left_at, right_at, parent_at, colour_at, black = layout
    nodes = []
    node = first
    while node != end and len(nodes) < count:
        nodes.append(node)
        right = memory.pointer(node + right_at)
        if right:
            node = right
            while memory.pointer(node + left_at):
                node = memory.pointer(node + left_at)
        else:
            parent = memory.pointer(node + parent_at)
            while parent != end and node == memory.pointer(parent + right_at):
                node, parent = parent, memory.pointer(parent + parent_at)
            node = parent
    known = set(nodes)
    links = []
    for node in nodes:
        left, right, parent = (memory.pointer(node + offset) for offset in (left_at, right_at, parent_at))
        links.append([left if left in known else 0, right if right in known else 0, parent if parent in known else 0,
                      memory.read(node + colour_at, 1)[0] == black])
    return nodes, links
