# Runs inside gdb (gdb -x recorder.py): runs the program once and records what happens out of
# sight, without pausing it for anyone. Environment:
#   TRACE_RECORD   the JSON file to write
#   TRACE_LIBRARY  libstdc++ or libc++: which module says what the library keeps where
#   TRACE_SOURCES  the program's own source files, full paths joined by ":"
#   TRACE_OUTPUT_ONLY  "1" to record only steps, insertions and writes (no objects, blocks or states)
# The program runs with standard output and error redirected to ../stdout and ../stderr.
#
# The record: {"events": [...], "locals": [...], "exit_code", "error"}. Each event has "kind",
# "step" (the index of the step of main it happened in, counted from 0; steps are events too) and:
#   step      line: the line of main whose statement starts; state: the containers of main then
#   insert    data: bytes put into standard output's C stream (Latin-1), frames
#   write     data: bytes written to standard output (the flush)
#   allocate  address, bytes, element_type and element_size when an allocator asked, this: the
#             outermost object whose member function asked, copy_of: its source when it is a copy
#   free      address
#   construct address, type, how (copy, rvalue, value, default), value (when it can be read), frames
#   destroy   address, type, value, frames
#   call      function, parameters: [{name, address, state}] for a program's own function
#   exit      main has returned; what follows is the library's exit
# A frame is {"name", "file", "line"}, newest first, ending at main.
import json
import os
import sys

import gdb  # pylint: disable=import-error

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from tracelib import libcxx, libstdcxx, names  # noqa: E402  pylint: disable=wrong-import-position

LIBRARY = {"libstdc++": libstdcxx, "libc++": libcxx}[os.environ["TRACE_LIBRARY"]]
RECORD = os.environ["TRACE_RECORD"]
# Only steps and output, for a view that needs no objects: a few stops per line, however many lines.
OUTPUT_ONLY = os.environ.get("TRACE_OUTPUT_ONLY") == "1"
SOURCES = set(os.environ["TRACE_SOURCES"].split(":"))
STDOUT = 1

record = {"events": [], "locals": [], "exit_code": None, "error": None}
events = record["events"]
current = {"step": -1, "line": None, "after_main": False}
containers = []      # main's locals that are containers: (name, address, kind, gdb.Type, line)
objects = []         # main's locals of the program's own classes: (name, address, gdb.Type, line)
live = {}            # address of each live block: size
pending_sizes = []   # sizes asked of operator new, waiting for its return
unread = {}          # address of an object constructed by default: its event, to read once built
stdout_file = [None]


def inferior():
    return gdb.selected_inferior()


def register(name):
    return int(gdb.newest_frame().read_register(name))


def frames_to_main():
    """The stack, newest first, up to and including main (or all of it when main is gone)."""
    out = []
    frame = gdb.newest_frame()
    while frame is not None:
        sal = frame.find_sal()
        path = sal.symtab.fullname() if sal.symtab is not None else None
        name = frame.name() or "??"
        out.append({"name": name, "file": path, "line": sal.line})
        if name == "main" and path in SOURCES:
            break
        frame = frame.older()
    return out


def add(kind, **fields):
    # An object built by default, or from values, has its value once the next thing happens.
    if unread and kind != "step":
        resolve_unread()
    event = {"kind": kind, "step": current["step"]}
    event.update(fields)
    events.append(event)
    return event


def describe(value, depth=0):
    """An object's value as a learner reads it: 1, "zebra", p = 1, {"go to lunch", 2}."""
    kind = value.type.strip_typedefs().unqualified()
    name = str(kind)
    if LIBRARY.STRING.match(name):
        return names.cpp_string(LIBRARY.read_string(value, inferior()))
    if kind.code in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_BOOL, gdb.TYPE_CODE_CHAR, gdb.TYPE_CODE_ENUM):
        return str(int(value))
    if kind.code == gdb.TYPE_CODE_STRUCT and depth < 4:
        fields = [f for f in kind.fields() if not f.is_base_class and not f.artificial
                  and hasattr(f, "bitpos")]
        if len(fields) == 1:
            inner = describe(value[fields[0]], depth + 1)
            simple = fields[0].type.strip_typedefs().code != gdb.TYPE_CODE_STRUCT
            return f"{fields[0].name} = {inner}" if simple and depth == 0 else inner
        return "{" + ", ".join(describe(value[f], depth + 1) for f in fields) + "}"
    # Never an address: blocks are numbered by the model, and a raw pointer tells a learner nothing.
    return "?"


def object_at(address, type_name):
    kind = gdb.lookup_type(type_name)
    return gdb.Value(address).cast(kind.pointer()).dereference()


def read_states(line):
    """Each container of main declared by this line: its size, capacity, blocks and elements; and
    the value of each of main's objects of the program's own classes."""
    states = []
    for name, address, gdb_type, declared in objects:
        if declared <= line:
            try:
                states.append({"name": name, "kind": "object", "type": str(gdb_type),
                               "value": describe(gdb.Value(address).cast(gdb_type.pointer()).dereference())})
            except (gdb.error, gdb.MemoryError):
                pass
    for name, address, kind, gdb_type, declared in containers:
        if declared > line:
            continue
        value = gdb.Value(address).cast(gdb_type.pointer()).dereference()
        try:
            state = LIBRARY.read_container(value, kind, inferior())
            states.append(state_record(name, kind, gdb_type, state))
        except (gdb.error, gdb.MemoryError, ValueError, IndexError) as error:
            states.append({"name": name, "kind": kind, "type": str(gdb_type), "error": str(error)})
    return states


def element_values(element, addresses, kind):
    """Every element's value; a vector of integers is read in one piece."""
    plain = element.strip_typedefs()
    if kind in ("vector", "priority_queue") and addresses and plain.code == gdb.TYPE_CODE_INT:
        size = plain.sizeof
        raw = bytes(inferior().read_memory(addresses[0], size * len(addresses)))
        signed = not str(plain).startswith("unsigned")
        return [str(int.from_bytes(raw[i:i + size], "little", signed=signed)) for i in range(0, len(raw), size)]
    values = []
    for address in addresses:
        try:
            values.append(describe(gdb.Value(address).cast(element.pointer()).dereference()))
        except (gdb.error, gdb.MemoryError):
            values.append("?")
    return values


def state_record(name, kind, gdb_type, state):
    element = state.pop("element_type")
    addresses = state.pop("elements")
    is_class = element.strip_typedefs().code == gdb.TYPE_CODE_STRUCT
    out = {"name": name, "kind": kind, "type": str(gdb_type), "element_type": str(element),
           "element_size": element.sizeof, "values": element_values(element, addresses, kind),
           "addresses": addresses if is_class else addresses[:1]}
    if kind == "map":
        out["keys"] = [describe(LIBRARY.map_key(gdb.Value(a).cast(element.pointer()).dereference()))
                       for a in addresses]
    out.update(state)
    return out


class Step(gdb.Breakpoint):
    """A line-table entry of main: a new step starts when the line changes (or a loop comes round)."""

    def __init__(self, pc, line):
        super().__init__(f"*{pc:#x}", internal=True)
        self.line = line

    def stop(self):
        # A statement may have several entries for its line; they belong to one step.
        if self.line != current["line"]:
            begin_step(self.line)
        return False


def begin_step(line):
    """A new step; the state of the containers then is the state after the step before."""
    resolve_unread(after_step=True)
    state = read_states(current["line"]) if current["step"] >= 0 and not OUTPUT_ONLY else []
    current["step"] += 1
    current["line"] = line
    add("step", line=line, state=state)


def resolve_unread(after_step=False):
    """Reads the values of objects built since the last event; at a step's end, says so, for the
    statement may have changed the object since it was built."""
    for address, event in list(unread.items()):
        try:
            event["value"] = describe(object_at(address, event["type"]))
            if after_step:
                event["value_after_step"] = True
        except (gdb.error, gdb.MemoryError):
            pass
    unread.clear()


class Insert(gdb.Breakpoint):
    """fwrite(buffer, size, count, stream) or putc(c, stream) into stdout."""

    def stop(self):
        if self.location == "fwrite":
            if register("rcx") != stdout_file[0]:
                return False
            count = register("rsi") * register("rdx")
            data = bytes(inferior().read_memory(register("rdi"), count)) if count else b""
        else:
            if register("rsi") != stdout_file[0]:
                return False
            data = bytes([register("rdi") & 0xFF])
        if data:
            add("insert", data=data.decode("latin-1"), frames=frames_to_main())
        return False


class Write(gdb.Breakpoint):
    def stop(self):
        if register("rdi") != STDOUT:
            return False
        count = register("rdx")
        data = bytes(inferior().read_memory(register("rsi"), count)) if count else b""
        add("write", data=data.decode("latin-1"))
        return False


class New(gdb.Breakpoint):
    def stop(self):
        pending_sizes.append(register("rdi"))
        return False


class NewReturn(gdb.Breakpoint):
    def stop(self):
        if not pending_sizes:
            return False
        size = pending_sizes.pop()
        address = register("rax")
        live[address] = size
        if not current["after_main"] and current["step"] >= 0:
            add("allocate", address=address, bytes=size, **who_asked())
        return False


def who_asked():
    """What asked for a block: the allocator's element type, and the outermost object below main
    whose member function asked (with the object it copies, for a copy constructor)."""
    found = {"element_type": None, "element_size": None, "this": None, "copy_of": None,
             "function": None, "frames": []}
    frame = gdb.newest_frame()
    while frame is not None:
        name = frame.name() or "??"
        sal = frame.find_sal()
        found["frames"].append({"name": name, "file": sal.symtab.fullname() if sal.symtab else None,
                                "line": sal.line})
        if name == "main":
            break
        callee = names.signature(name)[0]
        try:
            this = frame.read_var("this")
        except (ValueError, gdb.error):
            this = None
        if this is not None:
            if found["element_type"] is None and LIBRARY.ALLOCATE.match(callee):
                element = this.type.strip_typedefs().target().template_argument(0)
                found["element_type"], found["element_size"] = str(element), element.sizeof
            symbol = frame.function()
            full = symbol.name if symbol is not None else name
            found["this"], found["function"] = int(this), full
            found["copy_of"] = copied_from(frame, full)
        frame = frame.older()
    return found


def copied_from(frame, name):
    """For a copy constructor's frame, the address of the object it copies."""
    callee, _, params = names.signature(name)
    if not names.is_constructor(callee):
        return None
    if not params or len(params) != 1 or not params[0].endswith("const&"):
        return None
    block = frame.block()
    while block is not None and block.function is None:
        block = block.superblock
    for symbol in block if block is not None else []:
        if symbol.is_argument and symbol.name != "this":
            try:
                return int(frame.read_var(symbol).referenced_value().address)
            except (gdb.error, ValueError):
                return None
    return None


class Delete(gdb.Breakpoint):
    def stop(self):
        address = register("rdi")
        # The sized delete calls the unsized one: the block is freed once.
        if address in live:
            del live[address]
            if not current["after_main"] and current["step"] >= 0:
                add("free", address=address, frames=frames_to_main())
        return False


class Construct(gdb.Breakpoint):
    """The entry of a function that builds one object at an address it is given."""

    def __init__(self, pc, object_register, argument_register, type_name, how, value_of):
        super().__init__(f"*{pc:#x}", internal=True)
        self.object_register, self.argument_register = object_register, argument_register
        self.type_name, self.how, self.value_of = type_name, how, value_of

    def stop(self):
        if current["step"] < 0 or current["after_main"]:
            return False
        address = register(self.object_register)
        last = events[-1] if events else None
        # A construction inside another of the same object (the library's, then the class's own).
        if last and last["kind"] == "construct" and last["address"] == address:
            return False
        value = None
        source = register(self.argument_register) if self.how in ("copy", "rvalue") else None
        if self.value_of is not None:
            try:
                value = self.value_of(register(self.argument_register))
            except (gdb.error, gdb.MemoryError):
                value = None
        event = add("construct", address=address, type=self.type_name, how=self.how, value=value,
                    source=source, frames=frames_to_main())
        if value is None:
            unread[address] = event
        return False


class OwnConstruct(Construct):
    """A constructor of the program's own class or of std::string, counted when main calls it:
    a local or a temporary. Called by the library, the library's entry point has counted it."""

    def stop(self):
        caller = gdb.newest_frame().older()
        if caller is None or caller.name() != "main":
            return False
        return super().stop()


class Destroy(gdb.Breakpoint):
    def __init__(self, location, object_register, type_name, only_from_main=False):
        super().__init__(location, internal=True)
        self.object_register, self.type_name, self.only_from_main = object_register, type_name, only_from_main

    def stop(self):
        if current["step"] < 0 or current["after_main"]:
            return False
        if self.only_from_main:
            caller = gdb.newest_frame().older()
            if caller is None or caller.name() != "main":
                return False
        address = register(self.object_register)
        last = events[-1] if events else None
        if last and last["kind"] == "destroy" and last["address"] == address:
            return False
        if address in unread:
            resolve_unread()
        try:
            value = describe(object_at(address, self.type_name))
        except (gdb.error, gdb.MemoryError):
            value = None
        add("destroy", address=address, type=self.type_name, value=value, frames=frames_to_main())
        return False


class Call(gdb.Breakpoint):
    """The entry of one of the program's own functions that takes a container by value."""

    def __init__(self, pc, function, parameters):
        super().__init__(f"*{pc:#x}", internal=True)
        self.function, self.parameters = function, parameters  # [(name, register, kind, gdb type)]

    def stop(self):
        found = []
        for name, reg, kind, gdb_type in self.parameters:
            address = register(reg)
            value = gdb.Value(address).cast(gdb_type.pointer()).dereference()
            try:
                state = state_record(name, kind, gdb_type, LIBRARY.read_container(value, kind, inferior()))
            except (gdb.error, gdb.MemoryError, ValueError, IndexError):
                state = None
            found.append({"name": name, "address": address, "state": state})
        add("call", function=self.function, parameters=found)
        return False


class Exit(gdb.Breakpoint):
    def stop(self):
        if not current["after_main"]:
            resolve_unread()
            current["after_main"] = True
            current["step"] += 1
            add("exit")
        return False


def container_kind(gdb_type):
    name = str(gdb_type.strip_typedefs())
    for kind, pattern in LIBRARY.CONTAINERS:
        if pattern.match(name):
            return kind
    return None


ARGUMENT_REGISTERS = ["rdi", "rsi", "rdx", "rcx", "r8", "r9"]


def how_made(type_name, arguments):
    if not arguments:
        return "default"
    if len(arguments) == 1:
        bare = arguments[0].replace(" ", "")
        plain = type_name.replace(" ", "")
        if bare in (plain + "const&", "const" + plain + "&"):
            return "copy"
        if bare == plain + "&&" or bare == plain:
            return "rvalue"
    return "value"


def value_reader(type_name, arguments, how):
    """How to read the new object's value from its first argument, where one can."""
    if how in ("copy", "rvalue"):
        return lambda address: describe(object_at(address, type_name))
    if how == "value" and arguments and LIBRARY.STRING.match(type_name):
        argument = arguments[0].replace(" ", "")
        if argument.startswith("charconst(&)[") or argument in ("charconst*",):
            return lambda address: names.cpp_string(gdb.Value(address).cast(
                gdb.lookup_type("char").pointer()).string("latin-1"))
    return None


def class_type(name):
    try:
        return gdb.lookup_type(name).strip_typedefs().code == gdb.TYPE_CODE_STRUCT
    except gdb.error:
        return False


def own_type(gdb_type):
    """A class of the program's own: the programs declare theirs at namespace scope, unlike any
    class of the standard library."""
    name = str(gdb_type.strip_typedefs().unqualified())
    return "::" not in name and "<" not in name


def own_file(symbol):
    return symbol.symtab is not None and symbol.symtab.fullname() in SOURCES


def element_types():
    """std::string and the element types of main's containers: their temporaries are worth naming."""
    found = {LIBRARY.STRING_TYPE}
    for _, _, kind, gdb_type, _ in containers:
        try:
            element = gdb_type.template_argument(0)
            if kind == "map":
                element = gdb.lookup_type(f"std::pair<{element.const()}, {gdb_type.template_argument(1)}>")
            found.add(str(element.strip_typedefs()))
        except (gdb.error, RuntimeError):
            continue
    return found


def set_breakpoints():
    traced_types = element_types()
    seen = set()
    blocks = []
    for path in sorted(SOURCES):
        try:
            sals = gdb.decode_line(f"{path}:1")[1] or []
        except gdb.error:
            continue
        for sal in sals:
            if sal.symtab is not None:
                blocks.extend([sal.symtab.global_block(), sal.symtab.static_block()])
    for block in blocks:
        for symbol in block:
            if not symbol.is_function or symbol.name in seen:
                continue
            seen.add(symbol.name)
            address = int(symbol.value().address)
            callee, targs, params = names.signature(symbol.name)
            params = params or []
            for pattern, where in LIBRARY.CONSTRUCT:
                if pattern.match(callee) and targs and class_type(targs[0]):
                    arguments = params[1:]
                    how = how_made(targs[0], arguments)
                    Construct(address, "rsi" if where == "member" else "rdi",
                              "rdx" if where == "member" else "rsi", targs[0], how,
                              value_reader(targs[0], arguments, how))
            for pattern, where, index in LIBRARY.DESTROY:
                if pattern.match(callee) and len(params) == index + 1 and params[index].endswith("*"):
                    type_name = params[index][:-1].strip()
                    if class_type(type_name):
                        Destroy(f"*{address:#x}", ARGUMENT_REGISTERS[index + (where == "member")], type_name)
            own = own_file(symbol)
            if names.is_constructor(callee):
                class_name = names.scope_of(callee)
                if (own or class_name in traced_types) and class_type(class_name):
                    arguments = params
                    how = how_made(class_name, arguments)
                    if how not in ("copy", "rvalue"):
                        OwnConstruct(address, "rdi", "rsi", class_name, how,
                                     value_reader(class_name, arguments, how))
            if own and names.is_destructor(callee):
                Destroy(f"*{address:#x}", "rdi", names.scope_of(callee))
            elif names.is_destructor(callee) and names.scope_of(callee) in traced_types:
                Destroy(f"*{address:#x}", "rdi", names.scope_of(callee), only_from_main=True)
            if own and callee != "main" and len(names.scope_parts(callee)) == 1:
                by_value = []
                for i, param in enumerate(params[:len(ARGUMENT_REGISTERS)]):
                    try:
                        param_type = gdb.lookup_type(param)
                    except gdb.error:
                        continue
                    kind = container_kind(param_type)
                    if kind is not None:
                        by_value.append((parameter_name(symbol, i), ARGUMENT_REGISTERS[i], kind, param_type))
                if by_value:
                    Call(address, callee, by_value)
    if class_type(LIBRARY.STRING_TYPE):
        for linkage_name, how in LIBRARY.STRING_CONSTRUCTORS:
            try:
                address = int(gdb.parse_and_eval(f"(long) &'{linkage_name}'"))
            except gdb.error:
                continue
            OwnConstruct(address, "rdi", "rsi", LIBRARY.STRING_TYPE, how, None)
        Destroy(LIBRARY.STRING_DESTRUCTOR, "rdi", LIBRARY.STRING_TYPE, only_from_main=True)


def parameter_name(function_symbol, index):
    block = gdb.block_for_pc(int(function_symbol.value().address))
    arguments = [s.name for s in block if s.is_argument]
    return arguments[index] if index < len(arguments) else f"#{index}"


def find_locals(frame):
    """main's named locals, in every block of it, with their addresses in main's frame."""
    found = {}
    function_block = frame.block()
    while function_block.function is None:
        function_block = function_block.superblock
    linetable = frame.find_sal().symtab.linetable()
    for entry in linetable:
        if not function_block.start <= entry.pc < function_block.end:
            continue
        block = gdb.block_for_pc(entry.pc)
        while block is not None and block.function is None:
            for symbol in block:
                if symbol.is_variable and (symbol.name, block.start) not in found:
                    found[(symbol.name, block.start)] = symbol
            block = block.superblock
        if block is not None:
            for symbol in block:
                if symbol.is_variable and (symbol.name, block.start) not in found:
                    found[(symbol.name, block.start)] = symbol
    out = []
    for symbol in found.values():
        try:
            value = symbol.value(frame)
            address = int(value.address)
        except (gdb.error, TypeError):
            continue
        # The compiler's own names (a range-for's __for_range, clang's __range1) are references to
        # a container, not containers of main.
        artificial = symbol.name.startswith("__") or symbol.type.code == gdb.TYPE_CODE_REF
        kind = None if artificial else container_kind(symbol.type)
        if symbol.name.startswith("__"):
            continue
        out.append({"name": symbol.name, "address": address, "size": symbol.type.sizeof,
                    "type": str(symbol.type.strip_typedefs()), "container": kind,
                    "line": symbol.line})
        if kind is not None:
            containers.append((symbol.name, address, kind, symbol.type.strip_typedefs(), symbol.line))
        elif not artificial and symbol.type.strip_typedefs().code == gdb.TYPE_CODE_STRUCT and own_type(symbol.type):
            objects.append((symbol.name, address, symbol.type.strip_typedefs(), symbol.line))
    out.sort(key=lambda local: local["address"])
    return out, function_block, linetable


def return_addresses(function):
    """The addresses of a function's ret instructions, from its disassembly."""
    listing = gdb.execute(f"disassemble {function}", to_string=True)
    found = []
    for line in listing.splitlines():
        parts = line.split()
        if "ret" in parts or "retq" in parts:
            found.append(int(parts[0] if parts[0].startswith("0x") else parts[1], 16))
    return found


def start():
    gdb.execute("set pagination off")
    gdb.execute("set confirm off")
    gdb.execute("set breakpoint pending on")
    for name in ("TRACE_RECORD", "TRACE_LIBRARY", "TRACE_SOURCES", "TRACE_OUTPUT_ONLY"):
        gdb.execute(f"unset environment {name}")
    gdb.events.exited.connect(on_exit)
    gdb.Breakpoint("main", internal=True, temporary=True)
    gdb.execute("run > ../stdout 2> ../stderr < /dev/null")
    frame = gdb.selected_frame()
    if frame.name() != "main":
        raise gdb.error("the program did not reach main")
    record["locals"], block, linetable = find_locals(frame)
    stdout_file[0] = int(gdb.parse_and_eval("(long) stdout"))
    if not OUTPUT_ONLY:
        set_breakpoints()
    here = frame.pc()
    for pc in sorted({e.pc for e in linetable if block.start <= e.pc < block.end and e.line > 0}):
        line = max(e.line for e in linetable if e.pc == pc)
        if pc != here:
            Step(pc, line)
    for name in ("fwrite", "putc"):
        Insert(name, internal=True)
    Write("write", internal=True)
    if not OUTPUT_ONLY:
        New("operator new(unsigned long)", internal=True)
        for address in return_addresses("'operator new(unsigned long)'"):
            NewReturn(f"*{address:#x}", internal=True)
        Delete("operator delete(void*)", internal=True)
        Delete("operator delete(void*, unsigned long)", internal=True)
    Exit("exit", internal=True)
    begin_step(frame.find_sal().line)
    gdb.execute("continue")


def on_exit(event):
    if hasattr(event, "exit_code"):
        record["exit_code"] = int(event.exit_code)


def main():
    try:
        start()
    except gdb.error as error:
        record["error"] = str(error)
    if record["exit_code"] is None and record["error"] is None:
        record["error"] = "the program did not exit normally under the debugger"
    with open(RECORD, "w", encoding="utf-8") as out:
        json.dump(record, out)


main()
