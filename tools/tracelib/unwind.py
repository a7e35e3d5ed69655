"""Where an x86-64 function's caller resumes, from the call frame information of the executable
or shared library holding its code (.eh_frame, found through .eh_frame_hdr's table), as gdb's
own DWARF unwinder finds it: the canonical frame address (CFA) from the stack or frame pointer
plus an offset, the return address and the caller's frame pointer read at offsets from it, the
caller's stack pointer the CFA itself. What these rules cannot say (an expression, a signal
frame, a register kept in another) is not answered: the caller then walks gdb's frames.

Nothing here needs gdb: the recorder gives it the files, where each is loaded and the stack."""
import bisect
import struct

RSP, RBP, RA = 7, 6, 16  # DWARF's numbers of x86-64's stack pointer, frame pointer and return address
PAGE = 4096


class Unknown(Exception):
    """A rule this unwinder does not follow, or a file it cannot read."""


def uleb(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def sleb(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            if byte & 0x40:
                value -= 1 << shift
            return value, at


# The size of a pointer in each DWARF encoding's format (its low four bits); uleb and sleb (1, 9) vary.
ENCODED_SIZE = {0x00: 8, 0x02: 2, 0x03: 4, 0x04: 8, 0x0A: 2, 0x0B: 4, 0x0C: 8}


class Module:
    """One ELF file's call frame information: for an address (as linked, before the load bias),
    the rule that finds its frame's caller."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        try:
            self._tables(path)
        except (IndexError, ValueError, struct.error) as error:  # the file ends where its tables go on
            raise Unknown(f"{path}: its tables cut short ({type(error).__name__}: {error})") from error

    def _tables(self, path):
        data = self.data
        if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
            raise Unknown(f"{path}: not a 64-bit little-endian ELF file")
        shoff, = struct.unpack_from("<Q", data, 0x28)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
        phoff, = struct.unpack_from("<Q", data, 0x20)
        phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
        sections = [struct.unpack_from("<IIQQQQ", data, shoff + i * shentsize) for i in range(shnum)]
        strings = sections[shstrndx][4]

        def name(entry):
            start = strings + entry[0]
            return data[start:data.index(b"\0", start)].decode("latin-1")
        found = {name(s): s for s in sections}
        if ".eh_frame_hdr" not in found or ".eh_frame" not in found:
            raise Unknown(f"{path}: no .eh_frame_hdr")
        loads = [struct.unpack_from("<IIQQ", data, phoff + i * phentsize) for i in range(phnum)]
        self.first_load = min(p[3] for p in loads if p[0] == 1) // PAGE * PAGE  # PT_LOAD's lowest address
        _, _, _, self.frame_address, self.frame_offset, _ = found[".eh_frame"]
        _, _, _, hdr_address, hdr_offset, _ = found[".eh_frame_hdr"]
        version, pointer_encoding, count_encoding, table_encoding = data[hdr_offset:hdr_offset + 4]
        if version != 1 or count_encoding != 0x03 or table_encoding != 0x3B or pointer_encoding & 0x0F not in (3, 0xB):
            raise Unknown(f"{path}: an .eh_frame_hdr table of another kind")
        count, = struct.unpack_from("<I", data, hdr_offset + 8)
        table = struct.unpack_from(f"<{2 * count}i", data, hdr_offset + 12)
        self.starts = [hdr_address + v for v in table[0::2]]
        self.entries = [hdr_address + v for v in table[1::2]]
        self.rules = {}

    def rule(self, address):
        """(CFA register, CFA offset, return address offset, frame pointer offset or None) at address."""
        found = self.rules.get(address)
        if found is None:
            try:
                found = self.rules[address] = self._rule(address)
            except (IndexError, ValueError, struct.error) as error:  # its frame information cut short
                raise Unknown(f"{address:#x}: frame information cut short ({type(error).__name__}: {error})") \
                    from error
        return found

    def _rule(self, address):
        i = bisect.bisect_right(self.starts, address) - 1
        if i < 0:
            raise Unknown(f"{address:#x}: before any function's frame information")
        fde = self.entries[i] - self.frame_address + self.frame_offset
        data = self.data
        length, pointer = struct.unpack_from("<II", data, fde)
        if length == 0xFFFFFFFF:
            raise Unknown("64-bit frame information")
        cie = fde + 4 - pointer
        code_align, data_align, encoding, cie_program = self._cie(cie)
        if encoding != 0x1B:  # pc-relative, signed 4 bytes: what gcc and clang write
            raise Unknown(f"frame information encoded {encoding:#x}")
        begin, size = struct.unpack_from("<iI", data, fde + 8)
        begin += fde + 8 - self.frame_offset + self.frame_address
        if not begin <= address < begin + size:
            raise Unknown(f"{address:#x}: in no function's frame information")
        at = fde + 16
        augmentation, at = uleb(data, at)
        state = {"cfa": None, "regs": {}}
        self._run(cie_program, state, code_align, data_align, begin, None)
        initial = dict(state["regs"])
        self._run((at + augmentation, fde + 4 + length), state, code_align, data_align, begin, address,
                  initial)
        cfa = state["cfa"]
        if cfa is None or cfa[0] not in (RSP, RBP):
            raise Unknown("a frame address found otherwise than from the stack or frame pointer")
        ra, bp = state["regs"].get(RA), state["regs"].get(RBP, ("same",))
        if ra is None or ra[0] != "offset":
            raise Unknown("a return address kept otherwise than on the stack")
        if bp[0] not in ("offset", "same"):
            raise Unknown("a frame pointer kept otherwise than on the stack or in itself")
        return cfa[0], cfa[1], ra[1], bp[1] if bp[0] == "offset" else None

    def _cie(self, at):
        data = self.data
        length, ident = struct.unpack_from("<II", data, at)
        if length == 0xFFFFFFFF or ident != 0:
            raise Unknown("a common information entry of another kind")
        end = at + 4 + length
        version = data[at + 8]
        p = at + 9
        augmentation = data[p:data.index(b"\0", p)].decode("latin-1")
        p += len(augmentation) + 1
        if "eh" in augmentation or "S" in augmentation or not augmentation.startswith("z") and augmentation:
            raise Unknown(f"augmentation {augmentation!r}")
        code_align, p = uleb(data, p)
        data_align, p = sleb(data, p)
        if version == 1:
            p += 1
        else:
            _, p = uleb(data, p)
        encoding = 0
        if augmentation:
            size, p = uleb(data, p)
            program = p + size
            for letter in augmentation[1:]:
                if letter == "R":
                    encoding = data[p]
                    p += 1
                elif letter == "L":
                    p += 1
                elif letter == "P":
                    kind = data[p] & 0x0F
                    if kind not in ENCODED_SIZE:
                        raise Unknown("a personality pointer of variable size")
                    p += 1 + ENCODED_SIZE[kind]
                else:
                    raise Unknown(f"augmentation {augmentation!r}")
            p = program
        return code_align, data_align, encoding, (p, end)

    def _run(self, span, state, code_align, data_align, location, target, initial=None):
        """Runs the instructions in span (start, end) of .eh_frame's bytes from location, up to
        the last that applies at target (all of them when target is None)."""
        data = self.data
        p, end = span
        regs = state["regs"]
        saved = []
        while p < end:
            op = data[p]
            p += 1
            high, low = op & 0xC0, op & 0x3F
            if high == 0x40 or op in (0x02, 0x03, 0x04):
                if high == 0x40:
                    delta = low
                elif op == 0x02:
                    delta, p = data[p], p + 1
                elif op == 0x03:
                    delta, p = struct.unpack_from("<H", data, p)[0], p + 2
                else:
                    delta, p = struct.unpack_from("<I", data, p)[0], p + 4
                location += delta * code_align
                if target is not None and location > target:
                    return
            elif high == 0x80:
                offset, p = uleb(data, p)
                regs[low] = ("offset", offset * data_align)
            elif high == 0xC0:
                self._restore(regs, low, initial)
            elif op == 0x00:
                pass
            elif op == 0x05:
                reg, p = uleb(data, p)
                offset, p = uleb(data, p)
                regs[reg] = ("offset", offset * data_align)
            elif op == 0x11:
                reg, p = uleb(data, p)
                offset, p = sleb(data, p)
                regs[reg] = ("offset", offset * data_align)
            elif op == 0x06:
                reg, p = uleb(data, p)
                self._restore(regs, reg, initial)
            elif op == 0x07:
                reg, p = uleb(data, p)
                regs[reg] = ("undefined",)
            elif op == 0x08:
                reg, p = uleb(data, p)
                regs[reg] = ("same",)
            elif op == 0x09:
                reg, p = uleb(data, p)
                _, p = uleb(data, p)
                regs[reg] = ("register",)
            elif op == 0x0A:
                saved.append((state["cfa"], dict(regs)))
            elif op == 0x0B:
                if not saved:
                    raise Unknown("a state restored that was never kept")
                state["cfa"], kept = saved.pop()
                regs.clear()
                regs.update(kept)
            elif op == 0x0C:
                reg, p = uleb(data, p)
                offset, p = uleb(data, p)
                state["cfa"] = (reg, offset)
            elif op == 0x12:
                reg, p = uleb(data, p)
                offset, p = sleb(data, p)
                state["cfa"] = (reg, offset * data_align)
            elif op == 0x0D:
                reg, p = uleb(data, p)
                if state["cfa"] is None:
                    raise Unknown("a frame address register with no offset")
                state["cfa"] = (reg, state["cfa"][1])
            elif op == 0x0E:
                offset, p = uleb(data, p)
                if state["cfa"] is None:
                    raise Unknown("a frame address offset with no register")
                state["cfa"] = (state["cfa"][0], offset)
            elif op == 0x13:
                offset, p = sleb(data, p)
                if state["cfa"] is None:
                    raise Unknown("a frame address offset with no register")
                state["cfa"] = (state["cfa"][0], offset * data_align)
            elif op == 0x0F:
                size, p = uleb(data, p)
                p += size
                state["cfa"] = ("expression", 0)
            elif op in (0x10, 0x16):
                reg, p = uleb(data, p)
                size, p = uleb(data, p)
                p += size
                regs[reg] = ("expression",)
            elif op in (0x14, 0x15):
                reg, p = uleb(data, p)
                _, p = (uleb if op == 0x14 else sleb)(data, p)
                regs[reg] = ("value",)
            elif op == 0x2E:
                _, p = uleb(data, p)
            elif op == 0x2F:
                reg, p = uleb(data, p)
                offset, p = uleb(data, p)
                regs[reg] = ("offset", -offset * data_align)
            else:
                raise Unknown(f"call frame instruction {op:#x}")

    @staticmethod
    def _restore(regs, reg, initial):
        if initial is not None and reg in initial:
            regs[reg] = initial[reg]
        else:
            regs.pop(reg, None)


class Stack:
    """The stack's bytes from a stack pointer up, read a page at a time as far as asked."""

    def __init__(self, read, low, top):
        self.read_memory, self.low, self.top, self.data = read, low, top, b""

    def pointer(self, address):
        offset = address - self.low
        if offset < 0 or address + 8 > self.top:
            raise Unknown(f"{address:#x}: outside the stack")
        if offset + 8 > len(self.data):
            want = min(self.top - self.low, max(2 * len(self.data), offset + 8 + PAGE))
            self.data = self.read_memory(self.low, want)
        return int.from_bytes(self.data[offset:offset + 8], "little")


def caller(module, bias, pc, sp, bp, stack, newest):
    """(pc, sp, bp) of the caller of the frame at pc (its stack and frame pointers sp and bp),
    whose code module holds, loaded bias bytes above its linked addresses. A frame other than the
    newest stands at the instruction after a call: its rule is the call's (pc - 1), as gdb's is."""
    reg, offset, ra, saved_bp = module.rule((pc if newest else pc - 1) - bias)
    cfa = (sp if reg == RSP else bp) + offset
    return stack.pointer(cfa + ra), cfa, stack.pointer(cfa + saved_bp) if saved_bp is not None else bp
