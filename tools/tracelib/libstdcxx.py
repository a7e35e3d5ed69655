"""What libstdc++ (GCC 12) keeps where: the entry points that construct, destroy and allocate
one element, the members of each container, and how its names are shortened.

The read_* functions run inside gdb and take gdb.Value objects."""
import re

from .memory import (HASHED, TREES, Memory, checked, container_patterns, inline, is_packed, linked, packed, pointer,
                     size_of, walk_tree)

NAME = "libstdc++"
COMPILER = "g++"
PRESET = "origins-gcc"
NAMESPACES = ("std", "__cxx11", "__gnu_cxx", "__gnu_debug")

# std::string's special members that live in the shared library, by linkage name: what each does
# (construct, destroy, assign, swap) and how (for a construction: default, copy, rvalue; for an
# assignment: copy, move, value).
_S = "_ZNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEE"
STRING_MEMBERS = [(_S + "C1Ev", "construct", "default"), (_S + "C1ERKS4_", "construct", "copy"),
                  (_S + "C1EOS4_", "construct", "rvalue"), (_S + "D1Ev", "destroy", None),
                  (_S + "aSERKS4_", "assign", "copy"), (_S + "aSEOS4_", "assign", "move"),
                  (_S + "aSEPKc", "assign", "value"), (_S + "4swapERS4_", "swap", None),
                  (_S + "C1ERKS3_", "construct", "default"), (_S + "C1ERKS4_RKS3_", "construct", "copy"),
                  (_S + "C1EOS4_RKS3_", "construct", "rvalue")]
# Every other constructor the shared library has makes a string from a value: part of another
# string, characters, a count of one character, a list. substr builds its result in place, with no
# constructor call: its call is that result's construction.
STRING_MEMBERS += [(_S + suffix, "construct", "value")
                   for suffix in ("C1ERKS4_mm", "C1ERKS4_mmRKS3_", "C1ERKS4_mRKS3_", "C1EPKcRKS3_", "C1EPKcmRKS3_",
                                  "C1EmcRKS3_", "C1ESt16initializer_listIcERKS3_")]
STRING_MEMBERS.append(("_ZNK" + _S[len("_ZN"):] + "6substrEmm", "construct", "value"))
STRING_TYPE = "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >"
STRING = re.compile(r"^std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >$")
# The member of the library's that opens a file stream's FILE (fopen): what it has the C library
# allocate is that FILE, whether or not the C library's own functions can be named.
FILE_OPEN = re.compile(r"^std::__basic_file<char>::open$")
# The smart pointers, whose first member is the pointer to the object they own.
SMART_POINTER = re.compile(r"^std::(unique_ptr|shared_ptr)<")
# A file stream: a block it holds is its file buffer.
FILE_STREAM = re.compile(r"^std::basic_(i|o)?fstream<")

# A pair and a tuple, whose construction from rvalues moves each member from its argument.
PAIR = re.compile(r"^std::pair<")
TUPLE = re.compile(r"^std::tuple<")

# Where the library builds or ends one element's life, by the callee as names.signature gives it,
# and whether the object's address is the first argument ("free") or the second ("member").
CONSTRUCT = [(re.compile(r"^std::__new_allocator<.*>::construct$"), "member"),
             (re.compile(r"^std::_Construct$"), "free")]
# For destruction also which parameter is the object's address.
DESTROY = [(re.compile(r"^std::__new_allocator<.*>::destroy$"), "member", 0),
           (re.compile(r"^std::_Destroy$"), "free", 0)]
ALLOCATE = re.compile(r"^std::__new_allocator<.*>::allocate$")

# The member of a std::vector<bool>'s that asks its allocator for words to keep its bits in (the first
# frame above the allocator's allocate but allocator_traits).
PACKED_ALLOCATE = re.compile(r"^std::(_Bvector_base<|vector<bool, )")

# What a block holds, by the type its allocator allocates (the first pattern that matches): a
# node of a tree (map, set), of a list, of a hash table, or a hash table's buckets.
NODE_TYPES = [(re.compile(r"^std::_Rb_tree_node<"), "tree node"), (re.compile(r"^std::_(?:Fwd_list|List)_node<"), "list node"),
              (re.compile(r"^std::__detail::_Hash_node<"), "hash node"),
              (re.compile(r"^std::__detail::_Hash_node_base ?\*$"), "buckets"),
              (re.compile(r"^std::_Sp_counted_ptr_inplace<"), "control block with its object"),
              (re.compile(r"^std::_Sp_counted_(ptr|deleter)<"), "control block")]

MAP_VALUE_TYPES = ()  # libstdc++ keeps a map's elements as std::pair

CONTAINERS = container_patterns("std::", [("list", "std::__cxx11::")])  # list has the new ABI's namespace

# A red-black tree node: colour, parent, left, right, then the value.
NODE_PARENT, NODE_LEFT, NODE_RIGHT, NODE_VALUE = 8, 16, 24, 32
NODE_COLOUR, NODE_BLACK = 0, 1  # an int: 0 red, 1 black
TREE = (NODE_LEFT, NODE_RIGHT, NODE_PARENT, NODE_COLOUR, NODE_BLACK)
# The bytes of a node that hold its links and colour: what changes when the tree is rebalanced.
NODE_LINKS = 32


def read_string(value, inferior):
    length = int(value["_M_string_length"])
    data = int(value["_M_dataplus"]["_M_p"])
    return bytes(inferior.read_memory(data, min(length, 200))).decode("latin-1")


# Where a string keeps the pointer to its characters and its length (_M_dataplus._M_p, _M_string_length).
STRING_DATA, STRING_LENGTH = 0, 8


def read_string_at(address, inferior):
    """read_string's text of the string at address, from its bytes: no gdb value to make."""
    raw = bytes(inferior.read_memory(address, 16))
    data = int.from_bytes(raw[STRING_DATA:STRING_DATA + 8], "little")
    length = int.from_bytes(raw[STRING_LENGTH:STRING_LENGTH + 8], "little")
    return bytes(inferior.read_memory(data, min(length, 200))).decode("latin-1")


def map_key(element):
    """The key of a map's element."""
    return element["first"]


def map_header(value):
    """A map's element type, its size, its leftmost node and its end (the header node)."""
    impl = value["_M_t"]["_M_impl"]
    element = value["_M_t"].type.strip_typedefs().template_argument(1)
    header = int(impl["_M_header"].address)
    return element, int(impl["_M_node_count"]), int(impl["_M_header"]["_M_left"]), header


def map_places(value):
    """Where a map keeps its size and its leftmost node: (address, bytes) of each, fixed for as long
    as the map lives (map_header's second and third)."""
    impl = value["_M_t"]["_M_impl"]
    count, left = impl["_M_node_count"], impl["_M_header"]["_M_left"]
    return (int(count.address), count.type.sizeof), (int(left.address), left.type.sizeof)


def node_value(element):
    """Where a tree node keeps its element: after the 32 bytes of its colour and links."""
    return NODE_VALUE


def read_container(value, kind, inferior):
    """{size, capacity (vectors), storage, blocks, element_type, elements: [address...]}."""
    if kind in HASHED:  # the nodes in one list from the table's before-begin node: a link, the element
        table = value["_M_h"]
        element = table.type.strip_typedefs().template_argument(1)
        return linked(inferior, int(table["_M_before_begin"]["_M_nxt"]), 0, 8, element)
    if kind in ("list", "forward_list"):  # a node each: the links, then the element
        element = value.type.strip_typedefs().template_argument(0)
        impl = value["_M_impl"]
        if kind == "list":
            header = int(impl["_M_node"].address)
            node, links, stop = int(impl["_M_node"]["_M_next"]), 16, header
        else:
            node, links, stop = int(impl["_M_head"]["_M_next"]), 8, 0
        return linked(inferior, node, stop, links, element)
    if kind == "array":  # its elements are inside it
        return inline(value["_M_elems"])
    if kind == "vector" and is_packed(value):  # iterators of a word and a bit in it; the end of storage a word
        impl = value["_M_impl"]
        start, finish = impl["_M_start"], impl["_M_finish"]
        words, word = int(start["_M_p"]), start["_M_p"].type.strip_typedefs().target().sizeof
        size = (int(finish["_M_p"]) - words) * 8 + int(finish["_M_offset"]) - int(start["_M_offset"])
        return packed(inferior, words, word, size, (int(impl["_M_end_of_storage"]) - words) * 8,
                      value.type.strip_typedefs().template_argument(0))
    if kind == "vector":
        impl = value["_M_impl"]
        start, finish, end = (int(impl[name]) for name in ("_M_start", "_M_finish", "_M_end_of_storage"))
        element = impl["_M_start"].type.strip_typedefs().target()
        size = size_of(element)
        return {"size": (finish - start) // size, "capacity": (end - start) // size, "storage": start or None,
                "blocks": [start] if start else [], "element_type": element,
                "elements": [start + i * size for i in range(checked((finish - start) // size))]}
    if kind == "deque":
        impl = value["_M_impl"]
        element = impl["_M_start"]["_M_cur"].type.strip_typedefs().target()
        size = size_of(element)
        map_block = int(impl["_M_map"])
        if not map_block:
            return {"size": 0, "storage": None, "blocks": [], "element_type": element, "elements": []}
        first_node, last_node = int(impl["_M_start"]["_M_node"]), int(impl["_M_finish"]["_M_node"])
        nodes = [pointer(inferior, node) for node in range(first_node, last_node + 8, 8)[:checked(
            (last_node - first_node) // 8 + 1)]]
        per_node = (int(impl["_M_start"]["_M_last"]) - int(impl["_M_start"]["_M_first"])) // size
        cur, end = int(impl["_M_start"]["_M_cur"]), int(impl["_M_finish"]["_M_cur"])
        elements = []
        for node in nodes:
            address = cur if node == nodes[0] else node
            stop = end if node == nodes[-1] else node + per_node * size
            elements.extend(range(address, stop, size))
        return {"size": len(elements), "storage": map_block, "blocks": [map_block] + nodes, "element_type": element,
                "elements": elements}
    if kind in TREES:
        element, count, first, end = map_header(value)
        nodes, links = walk_tree(Memory(inferior), first, end, checked(count), TREE)
        return {"size": count, "storage": None, "blocks": nodes, "element_type": element,
                "elements": [n + node_value(element) for n in nodes], "tree": links}
    raise ValueError(kind)

