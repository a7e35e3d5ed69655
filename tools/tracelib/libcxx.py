"""What libc++ (LLVM 14) keeps where: the entry points that construct, destroy and allocate one
element, the members of each container, and how its names are shortened.

libc++ 14 ships no pretty printers for gdb, so the containers are read member by member. The
read_* functions run inside gdb and take gdb.Value objects."""
import re

from .memory import (HASHED, TREES, Memory, checked, container_patterns, inline, is_packed, linked, packed, pointer,
                     size_of, walk_tree)

NAME = "libc++"
COMPILER = "clang++"
PRESET = "origins-clang"
NAMESPACES = ("std", "__1")

# std::string's special members that live in the shared library, by linkage name (the others are
# inline, so the program's own symbols hold them): what each does and how.
_S = "_ZNSt3__112basic_stringIcNS_11char_traitsIcEENS_9allocatorIcEEE"
STRING_MEMBERS = [(_S + "D1Ev", "destroy", None), (_S + "C1ERKS5_", "construct", "copy"),
                  (_S + "aSERKS5_", "assign", "copy"), (_S + "aSEPKc", "assign", "value"),
                  (_S + "C1ERKS5_mmRKS4_", "construct", "value")]  # part of another string (substr)
STRING_TYPE = "std::__1::basic_string<char, std::__1::char_traits<char>, std::__1::allocator<char> >"
STRING = re.compile(r"^std::__1::basic_string<char, std::__1::char_traits<char>, std::__1::allocator<char> >$")
# The member of the library's that opens a file stream's FILE (fopen): what it has the C library
# allocate is that FILE, whether or not the C library's own functions can be named.
FILE_OPEN = re.compile(r"^std::__1::basic_filebuf<.*>::open$")
# The smart pointers, whose first member is the pointer to the object they own.
SMART_POINTER = re.compile(r"^std::__1::(unique_ptr|shared_ptr)<")
# A file stream: a block it holds is its file buffer.
FILE_STREAM = re.compile(r"^std::__1::basic_(i|o)?fstream<")
# A pair and a tuple, whose construction from rvalues moves each member from its argument.
PAIR = re.compile(r"^std::__1::pair<")
TUPLE = re.compile(r"^std::__1::tuple<")

CONSTRUCT = [(re.compile(r"^std::__1::allocator<.*>::construct$"), "member"),
             (re.compile(r"^std::__1::(__)?construct_at$"), "free")]
# For destruction also which parameter is the object's address. allocator<T>::destroy takes a T*
# only, so a map's node values are destroyed by allocator_traits itself.
DESTROY = [(re.compile(r"^std::__1::allocator<.*>::destroy$"), "member", 0),
           (re.compile(r"^std::__1::allocator_traits<.*>::destroy$"), "free", 1),
           (re.compile(r"^std::__1::(__)?destroy_at$"), "free", 0)]
ALLOCATE = re.compile(r"^std::__1::allocator<.*>::allocate$")

# The member of a std::vector<bool>'s that asks its allocator for words to keep its bits in (the first
# frame above the allocator's allocate but allocator_traits).
PACKED_ALLOCATE = re.compile(r"^std::__1::vector<bool, ")

# What a block holds, by the type its allocator allocates (the first pattern that matches): a
# node of a tree (map, set), of a list, of a hash table, or a hash table's buckets.
NODE_TYPES = [(re.compile(r"^std::__1::__tree_node<"), "tree node"),
              (re.compile(r"^std::__1::__(forward_)?list_node<"), "list node"),
              (re.compile(r"^std::__1::__hash_node<"), "hash node"),
              (re.compile(r"^std::__1::__hash_node_base<.*> ?\*$"), "buckets"),
              (re.compile(r"^std::__1::__shared_ptr_emplace<"), "control block with its object"),
              (re.compile(r"^std::__1::__shared_ptr_pointer<"), "control block")]

# The types a map's and a hash map's nodes hold their elements as, each a std::pair to the standard.
MAP_VALUE_TYPES = ("std::__1::__value_type<", "std::__1::__hash_value_type<")

CONTAINERS = container_patterns("std::__1::")

# A red-black tree node: left, right, parent, colour, then the value.
NODE_LEFT, NODE_RIGHT, NODE_PARENT, NODE_VALUE = 0, 8, 16, 32
NODE_COLOUR, NODE_BLACK = 24, 1  # a bool: whether black
TREE = (NODE_LEFT, NODE_RIGHT, NODE_PARENT, NODE_COLOUR, NODE_BLACK)
# The bytes of a node that hold its links and colour: what changes when the tree is rebalanced.
NODE_LINKS = 25


def read_string(value, inferior):
    return read_string_at(int(value.address), inferior)


def read_string_at(address, inferior):
    # The short form holds its size, shifted left by one, in the first byte, whose low bit is clear;
    # the long form holds capacity (low bit set), size and a pointer.
    raw = bytes(inferior.read_memory(address, 24))
    if raw[0] & 1 == 0:
        return raw[1:1 + (raw[0] >> 1)].decode("latin-1")
    size = int.from_bytes(raw[8:16], "little")
    data = int.from_bytes(raw[16:24], "little")
    return bytes(inferior.read_memory(data, min(size, 200))).decode("latin-1")


def _compressed(value):
    """The first member of a __compressed_pair."""
    return value["__value_"]


def map_key(element):
    """The key of a map's element."""
    return element["__cc"]["first"]


def map_header(value):
    """A map's element type, its size, its leftmost node and its end node."""
    tree = value["__tree_"]
    element = tree.type.strip_typedefs().template_argument(0)
    end = int(_compressed(tree["__pair1_"]).address)
    return element, int(_compressed(tree["__pair3_"])), int(tree["__begin_node_"]), end


def map_places(value):
    """Where a map keeps its size and its leftmost node: (address, bytes) of each, fixed for as long
    as the map lives (map_header's second and third)."""
    tree = value["__tree_"]
    count, left = _compressed(tree["__pair3_"]), tree["__begin_node_"]
    return (int(count.address), count.type.sizeof), (int(left.address), left.type.sizeof)


def node_value(element):
    """Where a tree node keeps its element: after its links and its one-byte colour, at the
    element's alignment (32 for a map's pair, 28 for a set's int)."""
    align = getattr(element, "alignof", 8) or 8
    return (25 + align - 1) // align * align


def read_container(value, kind, inferior):
    """{size, capacity (vectors), storage, blocks, element_type, elements: [address...]}."""
    if kind in HASHED:  # the nodes in one list from the table's first node: a link, the hash, the element
        table = value["__table_"]
        element = table.type.strip_typedefs().template_argument(0)
        return linked(inferior, int(_compressed(table["__p1_"])["__next_"]), 0, 16, element)
    if kind in ("list", "forward_list"):  # a node each: the links, then the element
        element = value.type.strip_typedefs().template_argument(0)
        if kind == "list":
            header = int(value["__end_"].address)
            node, links, stop = int(value["__end_"]["__next_"]), 16, header
        else:
            node, links, stop = int(_compressed(value["__before_begin_"])["__next_"]), 8, 0
        return linked(inferior, node, stop, links, element, next_at=8 if kind == "list" else 0)  # __prev_, __next_
    if kind == "array":  # its elements are inside it
        return inline(value["__elems_"])
    if kind == "vector" and is_packed(value):  # its size in bits, its capacity in words
        words, word = int(value["__begin_"]), value["__begin_"].type.strip_typedefs().target().sizeof
        return packed(inferior, words, word, int(value["__size_"]), int(_compressed(value["__cap_alloc_"])) * word * 8,
                      value.type.strip_typedefs().template_argument(0))
    if kind == "vector":
        start, finish = int(value["__begin_"]), int(value["__end_"])
        end = int(_compressed(value["__end_cap_"]))
        element = value["__begin_"].type.strip_typedefs().target()
        size = size_of(element)
        return {"size": (finish - start) // size, "capacity": (end - start) // size, "storage": start or None,
                "blocks": [start] if start else [], "element_type": element,
                "elements": [start + i * size for i in range(checked((finish - start) // size))]}
    if kind == "deque":
        element = value.type.strip_typedefs().template_argument(0)
        size = size_of(element)
        per_block = 4096 // size if size < 256 else 16
        buffer = value["__map_"]
        map_block = int(buffer["__first_"])
        begin, end = int(buffer["__begin_"]), int(buffer["__end_"])
        nodes = [pointer(inferior, slot) for slot in range(begin, end, 8)]
        start, count = int(value["__start_"]), checked(int(_compressed(value["__size_"])))
        elements = []
        for i in range(start, start + count):
            elements.append(nodes[i // per_block] + (i % per_block) * size)
        return {"size": count, "storage": map_block or None, "blocks": ([map_block] if map_block else []) + nodes,
                "element_type": element, "elements": elements}
    if kind in TREES:
        element, count, first, end = map_header(value)
        nodes, links = walk_tree(Memory(inferior), first, end, checked(count), TREE)
        return {"size": count, "storage": None, "blocks": nodes, "element_type": element,
                "elements": [n + node_value(element) for n in nodes], "tree": links}
    raise ValueError(kind)

