"""Whose each block of heap memory is, what it holds, and which block an address lies in."""
import bisect

from . import names
from .memory import ADAPTORS
from .places import array_length, element_words, is_own, library_via


def own_function(frames):
    """The program's own function that main called, among the frames of an allocation (innermost
    first), where the allocation ran inside one (not a constructor the compiler wrote for it: the
    function main called is whose the local or temporary is); None where main asked the library."""
    own = [names.function_name(frame["name"]) for frame in frames if is_own(frame["file"])]
    if len(own) < 2 or own[-1] != "main":
        return None
    return own[-2]


class Blocks:
    """The blocks of heap memory of a Model: each numbered as it is allocated, whose it is (as data,
    names.owner_text words it), what it holds, and which live or freed block an address lies in."""

    def _on_allocate(self, step, event):
        number = self._next_block
        self._next_block += 1
        self._add_block(event["address"], number)
        # Known before its owner is looked for: what holds the block once the step ends may lie
        # in a block allocated later in the step (a string's characters, then the storage of the
        # vector it is copied into).
        info = self.block_info[number] = {"bytes": event["bytes"], "owner": None, "owned": None, "holds": {},
                                          "address": event["address"], "allocator": event["allocator"],
                                          "element_size": event.get("element_size"), "this": event.get("this")}
        owned = info["owned"] = self._named_owner(step, self._owner(step, event))
        owner = info["owner"] = names.owner_text(owned)
        info["owners"] = [(step.out["step"], owned, owner)]  # whose it is from each step on
        holds = info["holds"] = self._holds(event)
        out = {"event": "allocate", "block": number, "bytes": event["bytes"], "allocator": event["allocator"],
               "owner": owner, "owned": owned}
        out.update(holds)
        out["via"] = library_via(event["frames"])
        if owned["as"] == "stdout buffer" and step.raw and step.raw[-1] is not None \
                and step.raw[-1]["kind"] == "insert":
            # The buffer came first, inside the insertion: its bytes then went into it.
            first = len(step.raw)
            while first > 0 and step.raw[first - 1] is step.raw[-1]:
                first -= 1
            step.insert(first, out)
            step.raw[first] = event
            return
        step.append(out, event)

    def _on_free(self, step, event):
        number = self._remove_block(event["address"])
        if number is None:
            return
        info = self.block_info[number]
        owned = self._freed_by(step, event, info["owned"])
        step.append({"event": "free", "block": number, "bytes": info["bytes"], "allocator": info["allocator"],
                     "owner": info["owner"], "owned": owned, "via": library_via(event["frames"])}, event)

    def _freed_by(self, step, event, owned):
        """Whose a block is as its destructor frees it: the object whose destructor ran then, which
        may not be the one that held it when it was allocated (Basket third = std::move(first) takes
        its vector's block over; a string moved into another element takes its characters along)."""
        during = event.get("during")
        kind = (owned or {}).get("as")
        if during is None or kind not in ("held", "characters"):
            return owned
        ended, raw = next(((e, raw) for e, raw in zip(reversed(step.out["events"]), reversed(step.raw))
                           if raw is not None and raw["kind"] in ("destroy", "assign") and raw["address"] == during),
                          (None, None))
        obj = (ended or {}).get("object") or {}
        if kind == "held" and obj.get("kind") == "local" and raw["kind"] == "destroy":
            local = self.local_named(obj["name"])
            if local is not None and not local["container"]:
                return dict(owned, of=obj["name"])
        # A string's destructor or assignment frees its own characters and nothing else.
        if kind == "characters" and obj.get("kind") in ("local", "element") \
                and self.library.STRING.match(raw.get("type", "")):
            if obj["kind"] == "local":
                return dict({k: v for k, v in owned.items() if k != "element"}, of=obj["name"])
            return dict(owned, of=element_words(obj), element=True)
        return owned

    def _hand_over(self, step, event, source, obj):
        """A move out of an object of the program's class hands the blocks its members held to the
        object moved into (moved = renamed(first): t's string's characters become moved's)."""
        size = self.recording.get("sizes", {}).get(event["type"])
        if not size or obj is None or event["type"].startswith("std::"):
            return
        if obj["kind"] == "local":
            words = obj["name"]
        elif obj["kind"] == "element" and obj.get("index") is not None:
            words = element_words(obj)
        elif obj["kind"] == "temporary" and obj.get("parameter") is not None:
            words = names.parameter_words(obj)
        else:
            return
        owned = {"as": "held", "of": words}
        for number in self.blocks.values():
            info = self.block_info[number]
            this = info.get("this")
            if this is None or not source <= this < source + size or info["owned"]["as"] not in ("held", "temporary"):
                continue
            info["this"] = event["address"] + (this - source)
            if info["owned"] != owned:
                info["owned"], info["owner"] = owned, names.owner_text(owned)
                info["owners"].append((step.out["step"], owned, info["owner"]))

    def _copy_element_built(self, step, function, parameter):
        """Whose a block is that the copy a function takes by value asked for beside its storage:
        the element of the copy last begun in the step, whose copy constructor allocates it (a
        string's characters, a member's); None where no element of it has begun."""
        for out in reversed(step.out["events"]):
            obj = out.get("object") or {}
            if out["event"] == "construct" and obj.get("copy_for") == function and obj.get("parameter") == parameter \
                    and obj.get("index") is not None:
                if self.library.STRING.match(out["type"]) or out["type"] == "std::string":
                    return {"as": "characters", "of": element_words(obj), "element": True}
                return {"as": "held", "of": element_words(obj)}
        return None

    def _owner(self, step, event):
        """Whose a block is, as data (names.owner_text words it): the container or copy whose
        member asked for it, else what holds its address once the step has ended (a local, a FILE,
        standard output, an element)."""
        this = event.get("this")
        held = event.get("held_by") or {}
        if event.get("thread"):
            return {"as": "thread"}
        if event.get("c_role") == "exception":
            return {"as": "exception"}
        if event.get("c_role") == "exception message":
            return {"as": "exception message"}
        if "element" in held:  # a string's characters, inside an element (a map's key); or what it points to
            obj = self._identify(step, held["element"], None)
            if obj is not None:
                version = step.after.get(obj.get("container")) or step.before.get(obj.get("container"))
                element = version.get("element_type") if version is not None else None
                if element and (element.endswith("*") or self.library.SMART_POINTER.match(element)) and "key" not in obj:
                    return {"as": "pointee", "of": element_words(obj)}
                if element and not self.library.STRING.match(element) and "key" not in obj:
                    return {"as": "held", "of": element_words(obj)}  # inside an element: a member's
                mapped = held.get("mapped_type")  # a map's mapped value holds it, not its key
                if mapped and (mapped.endswith("*") or self.library.SMART_POINTER.match(mapped)):
                    return {"as": "pointee", "of": element_words(obj)}
                if mapped and not self.library.STRING.match(mapped):
                    return {"as": "held", "of": element_words(obj)}
                return {"as": "characters", "of": element_words(obj), "element": True}
        if this is not None:
            local = self.local_at(this, containers_only=True)
            length = array_length(local["type"]) if local is not None else None
            held_type = names.split_top(local["type"][local["type"].index("<") + 1:-1])[0] if length else ""
            if length and self.library.STRING.match(held_type):
                # A std::array keeps its strings in itself: a block one of them asks for is that
                # element's characters, not the array's storage.
                index = (this - local["address"]) // (local["size"] // length)
                return {"as": "characters", "of": f"{local['name']}[{index}]", "element": True}
            if local is not None:
                return {"as": "storage", "of": local["name"]}
            home = self._block_of(this)
            holder = (self.block_info[home]["owned"] or {}) if home is not None else {}
            asker = names.scope_of(names.signature(event["function"])[0]) if event.get("function") else None
            if holder.get("as") == "held" and asker and self.library.STRING.match(asker):
                # A string in a block of its own (new std::string(...)) that a local of main points
                # to: the characters it asks for are that string's.
                return {"as": "characters", "of": f"what {holder['of']} points to", "element": True}
            for call in step.calls:
                for parameter in call["parameters"]:
                    if parameter["address"] == this and parameter.get("object"):
                        return {"as": "held", "of": names.parameter_words({"parameter": parameter["name"],
                                                                           "function": call["function"]})}
                    if parameter["address"] == this and event.get("element_type") is None:
                        # Not the copy's storage but what an element being copied into it holds.
                        built = self._copy_element_built(step, call["function"], parameter["name"])
                        if built is not None:
                            return built
                    if parameter["address"] == this:
                        return {"as": "copy", "of": self._copied(step, parameter), "for": call["function"],
                                "parameter": parameter["name"]}
        if this is not None and this in self.temporaries and self.temporaries[this]["kind"] == "temporary":
            return {"as": "temporary", "type": self._temporary_types.get(this, "object")}
        role = event.get("c_role")
        if held.get("stdout"):
            return {"as": "stdout buffer"}
        if "file" in held:
            number = self.blocks.get(held["file"])
            owned = self.block_info[number]["owned"] if number is not None else {}
            return {"as": "FILE buffer", "of": owned.get("of")} if owned.get("as") == "FILE" else {"as": "FILE buffer"}
        local = self.local_named(held["local"]) if "local" in held else None
        if local is None and this is not None:
            local = self.local_at(this)
        if local is not None:
            if role == "FILE":
                return {"as": "FILE", "of": local["name"]}
            if local["container"]:
                return {"as": "storage", "of": local["name"]}
            if self.library.STRING.match(local["type"]):
                return {"as": "characters", "of": local["name"]}
            if self.library.FILE_STREAM.match(local["type"]):
                return {"as": "file buffer", "of": local["name"]}
            return {"as": "held", "of": local["name"]}
        if role == "FILE":
            return {"as": "FILE"}
        frames = event["frames"]
        # The C library's blocks are its own (a stream's buffer) unless the program asked for one
        # itself, calling malloc from a function of its own.
        asked = event["allocator"] == "operator new" or len(frames) > 1 and is_own(frames[1]["file"])
        function = own_function(frames) if asked else None
        if function is not None:  # a local or a temporary of a function of the program's, not main's
            return {"as": "function", "of": function}
        made = self._temporary_made(event)
        if made is not None:
            return {"as": "temporary", "type": made}
        return {"as": "library"}

    def _temporary_made(self, event):
        """The type of a temporary of main's statement whose constructor, called by main itself,
        asked for the block (count(std::vector<int>{1, 2, 3})), where its type is none the trace
        follows the objects of, so that no event of its own names it; else None. Such an object
        lies in no block and is no local of main's."""
        this, frames = event.get("this"), event.get("frames") or []
        at = next((i for i, f in enumerate(frames) if f["name"] == "main"), None)
        if this is None or not at or self._block_of(this) is not None or self.local_at(this) is not None:
            return None
        callee = names.function_name(frames[at - 1]["name"])
        parts = names.scope_parts(callee)
        if len(parts) < 2 or names.strip_templates(parts[-1]) != names.strip_templates(parts[-2]):
            return None  # not a constructor
        return self.short(names.scope_of(callee))

    # The roles a block may have before a container of main is seen holding it as its storage.
    CLAIMABLE = ("storage", "temporary", "copy", "library", "held")

    def _claim_blocks(self, step, entries):
        """A block that the state of one of main's containers holds as its storage is that
        container's from this step on, whoever it was allocated for: std::swap(a, b) and
        a = std::move(b) hand a vector's block over, and its free says whose it is then."""
        for entry in entries:
            if not entry.get("changed") or entry["kind"] == "object" or "error" in entry:
                continue
            owned = {"as": "storage", "of": entry["name"]}
            for number in [entry.get("block"), entry.get("map_block"), *entry.get("blocks", ())]:
                info = self.block_info.get(number)
                if info is None or info["owned"] == owned or info["owned"]["as"] not in self.CLAIMABLE:
                    continue
                info["owned"], info["owner"] = owned, names.owner_text(owned)
                info["owners"].append((step.out["step"], owned, info["owner"]))

    def _owner_after(self, number, step):
        """(owned, owner) of a block as they stood after a step."""
        found = self.block_info[number]["owners"][0]
        for entry in self.block_info[number]["owners"]:
            if entry[0] <= step:
                found = entry
        return found[1], found[2]

    def _holds(self, event):
        element, size = event.get("element_type"), event.get("element_size")
        if not element or not size:
            return {}
        count = event["bytes"] // size
        shown = self.short(element)
        node = next((what for pattern, what in self.library.NODE_TYPES if pattern.match(element)), None)
        if node == "buckets":
            return {"holds": count, "holds_what": "buckets"}
        if node is not None:
            return {"holds": 1, "holds_what": node}
        if shown.endswith("*") and self._owned_by_deque(event):
            return {"holds": count, "holds_what": "pointers to blocks"}
        if self._asked_for_bits(event):  # a std::vector<bool>'s words: room for as many bools as they have bits
            return {"holds": count * size * 8, "holds_what": "bool", "words": count}
        return {"holds": count, "holds_what": shown}

    def _asked_for_bits(self, event):
        """Whether a std::vector<bool> asked for a block, to keep its bools as the bits of words."""
        frames = [f["name"] for f in event.get("frames", ())]
        at = next((i for i, name in enumerate(frames) if self.library.ALLOCATE.match(name)), None)
        if at is None:
            return False
        asking = next((name for name in frames[at + 1:] if "allocator_traits<" not in name), "")
        return bool(self.library.PACKED_ALLOCATE.match(asking))

    def _owned_by_deque(self, event):
        """Whether the container whose member asked for a block is a deque (or a queue over one, or
        a copy of one), whose array of pointers is the map of its blocks."""
        scope = names.scope_of(names.signature(event.get("function") or "")[0]) or ""
        patterns = dict(self.library.CONTAINERS)
        if any(patterns[kind].match(scope) for kind in ADAPTORS):  # over the container its type names
            scope = names.split_top(scope[scope.index("<") + 1:-1])[1].strip()
        return bool(patterns["deque"].match(scope))

    def _block_of(self, address, freed=False):
        """The number of the live block holding an address; with freed, also of a block freed
        since (the last one at that place)."""
        for starts, numbers in ((self._live_starts, self.blocks),) + (((self._freed_starts, self._freed),)
                                                                          if freed else ()):
            i = bisect.bisect_right(starts, address) - 1
            if i >= 0:
                number = numbers[starts[i]]
                if address < starts[i] + self.block_info[number]["bytes"]:
                    return number
        return None

    def _add_block(self, address, number):
        self.blocks[address] = number
        self._blocks_changed += 1
        bisect.insort(self._live_starts, address)

    def _remove_block(self, address):
        number = self.blocks.pop(address, None)
        if number is not None:
            self._blocks_changed += 1
            del self._live_starts[bisect.bisect_left(self._live_starts, address)]
            if address not in self._freed:
                bisect.insort(self._freed_starts, address)
            self._freed[address] = number
        return number

    def memory(self, number):
        """What a picture of memory after step number (1-based) needs: main's containers and
        objects (full_state), every block live after the step and every block the step freed, each
        {block, bytes, allocator, owner, holds, holds_what, status: "live", "allocated" (in this
        step) or "freed" (in this step)}, the by-value copies the step made ({function, parameter,
        of, state}), and the step's events."""
        step = self.steps[number - 1]
        allocated = {e["block"] for e in step["events"] if e["event"] == "allocate"}
        freed = {e["block"] for e in step["events"] if e["event"] == "free"}
        blocks = []
        for block in sorted(set(self._memory[number - 1]["live"]) | freed):
            info = self.block_info[block]
            status = "freed" if block in freed else "allocated" if block in allocated else "live"
            owned, owner = self._owner_after(block, number)
            blocks.append({"block": block, "bytes": info["bytes"], "allocator": info["allocator"],
                           "owner": owner, "owned": owned, **info["holds"], "status": status})
        return {"step": number, "containers": self.full_state(number), "blocks": blocks,
                "copies": self._memory[number - 1]["copies"], "events": step["events"]}
