"""The raw pointers in values, each named by what lies at its address at the moment the value
speaks of: an element or a local of main (&nodes[0], &a), a place inside one, a block of heap
memory, a block freed since (the pointer dangles) or memory the trace does not follow. The
recorder leaves each as a mark (names.POINTER), for it knows neither the blocks' numbers nor the
containers' elements; nullptr and a function it names itself."""
import bisect

from . import names
from .places import array_length

OUTSIDE = "a pointer outside the traced memory"


def marked(text):
    return isinstance(text, str) and "\x01" in text


def holds_pointer(item):
    """Whether an element's value or key holds a pointer to name."""
    return marked(item["value"]) or marked(item.get("key"))


class Pointers:
    """The naming of a Model's raw pointers: in each event as the blocks stand where the event is
    in its step, and in each state as they stand at the step's end. A pointer that keeps its
    address but not its target (the block freed, the element moved away) is named anew in every
    state, as the state of a step that changed its meaning, not its bytes."""

    # ---- one pointer ---------------------------------------------------------------------------

    def _pointer_words(self, step, address, size, block_at, at_end, holder=None, text=None):
        """What a pointer to address, to an object of size bytes, points at, block_at(address)
        giving the number of the block live there at that moment, or None. at_end: as the step left
        things, else within the step. holder: the address of the object that holds the pointer. A
        pointer held there since a block now freed held its address dangles; if another block has
        come to that address, it is named by what lies there now, with the freed block it held that
        address in. text: the C string a char pointer points to, which names it where no block or
        local of main's holds it."""
        local = self.local_at(address)
        if local is not None:
            length = array_length(local["type"]) if local["container"] else None
            if local["container"] and not length:  # a container's own elements lie in its blocks
                whole = address == local["address"] and size == local["size"]
                return f"&{local['name']}" if whole else f"a pointer into {local['name']}"
            start, whole = local["address"], local["size"]
            place = local["name"]
            if length and not (address == start and size == whole):  # a std::array holds its elements itself
                whole = local["size"] // length
                index = (address - start) // whole
                start, place = start + index * whole, f"{place}[{index}]"
            return f"&{place}" if address == start and size == whole else f"a pointer into {place}"
        number = block_at(address)
        first = None
        if holder is not None:  # the holder by its block too, as a block freed may come back at its place
            first = self._pointer_targets.setdefault((block_at(holder), holder, address, size), number)
            if first is not None and number is None:
                return f"a dangling pointer into freed block {first}"
        if number is not None:
            found = self._element_pointed(step, address, number, at_end)
            came_back = first is not None and first != number
            if found is not None:
                place, exact_size, spelled = found
                if came_back:
                    where = f"the address of {place}" if size == exact_size else f"an address inside {place}"
                else:
                    return f"&{place}" if size == exact_size and spelled else \
                        f"a pointer to {place}" if size == exact_size else f"a pointer into {place}"
            else:
                at_start = address == self.block_info[number]["address"]
                if not came_back:
                    return f"a pointer to block {number}" if at_start else f"a pointer into block {number}"
                where = f"the address of block {number}" if at_start else f"an address inside block {number}"
            # Its bytes were read while a block since freed held the address, and another block
            # lies there now: whether the program set it again, to the same address, memory does
            # not show, so it is said to hold the address now taken, as it did before.
            return f"a pointer holding {where}, as it did while freed block {first} was there"
        j = bisect.bisect_right(self._freed_starts, address) - 1
        if j >= 0:
            freed = self._freed[self._freed_starts[j]]
            if address < self._freed_starts[j] + self.block_info[freed]["bytes"]:
                return f"a dangling pointer into freed block {freed}"
        return f"a pointer to {text}" if text is not None else OUTSIDE

    def _element_pointed(self, step, address, number, at_end):
        """(the words of the element of main's containers that starts at address in block number,
        the element's size, whether the words are an expression of the program's, which & takes),
        or None."""
        sources = [step.after] if at_end else [step.after, step.before]
        for versions in sources:
            for name, version in versions.items():
                index = version.index().get(address) if version.items is not None else None
                if index is None:
                    continue
                if versions is step.before and step.after.get(name) is not None and not at_end \
                        and step.after[name].get("storage") != version.get("storage"):
                    # Storage the container has left for another in this step: its old storage.
                    return names.old_storage_element(name, number, index), version.get("element_size"), False
                item = version.items[index]
                if "key" in item:
                    return (f"{name}[{self._named_text(item['key'], step, self._block_of, at_end)}]",
                            version.get("element_size"), True)
                ends = names.ADAPTOR_ENDS.get(version.get("kind"))
                if ends is not None and version.get("over"):
                    return names.adapted_place({"container": name, "over": version["over"], "index": index}), \
                        version.get("element_size"), False
                return f"{name}[{index}]", version.get("element_size"), True
        return None

    def _named_text(self, text, step, block_at, at_end, holder=None):
        """A value with each pointer mark in it named, block_at(address) giving the block live there
        (Blocks._block_of, as the blocks stand now); holder: the address of the object it is the
        value of."""
        if not marked(text):
            return text
        return names.POINTER.sub(lambda m: self._pointer_words(step, int(m.group(1), 16), int(m.group(2)), block_at,
                                                               at_end, holder, m.group(3)), text)

    # ---- where values stand ----------------------------------------------------------------------

    def _name_event_pointers(self, step):
        """Each event's values named as the blocks stand where the event is in the step: those live
        after the step before, then each allocation and free up to it."""
        for i, (event, raw) in enumerate(zip(step.out["events"], step.raw)):
            holder = event.pop("_at", None) if raw is None else raw.get("address")
            if event["event"] in ("allocate", "free"):
                continue
            objects = [event.get("object"), event.get("from"), *event.get("objects", ())]
            texts = [event.get("value"), event.get("before"), *event.get("values", ()),
                     *(o.get("key") for o in objects if o)]
            if not any(marked(t) for t in texts):
                continue
            block_at = self._block_at_event(step, i)
            for key in ("value", "before"):
                if marked(event.get(key)):
                    event[key] = self._named_text(event[key], step, block_at, False, holder=holder)
            if "values" in event:
                event["values"] = [self._named_text(v, step, block_at, False, holder=at)
                                   for v, at in zip(event["values"], raw["addresses"] if raw else [None] * 2)]
            for obj in objects:
                if obj and marked(obj.get("key")):
                    obj["key"] = self._named_text(obj["key"], step, block_at, False)
        for copy in step.copies:  # a by-value copy's state, read while its call ran
            state = copy["state"]
            for item in state.get("items", ()):
                for key in ("value", "key"):
                    if marked(item.get(key)):
                        item[key] = self._named_text(item[key], step, self._block_of, True)
            if "elements" in state:
                state["elements"] = [item["value"] for item in state["items"]]

    def _block_at_event(self, step, i):
        """A block_at for the moment of the step's event i, from the blocks as the step left them:
        a block the step allocated after that event was not there yet, and one it freed after it
        still was."""
        later = [(e["event"], e["block"]) for e in step.out["events"][i + 1:] if e["event"] in ("allocate", "free")]
        if not later:
            return self._block_of
        allocated_later = {number for kind, number in later if kind == "allocate"}
        freed_later = [number for kind, number in later if kind == "free" and number not in allocated_later]

        def block_at(address):
            number = self._block_of(address)
            if number is not None and number not in allocated_later:
                return number
            for freed in freed_later:
                info = self.block_info[freed]
                if info["address"] <= address < info["address"] + info["bytes"]:
                    return freed
            return None
        return block_at

    def _named_owner(self, step, owned):
        """A block's owner data with a pointer in it (a map's key) named, as the blocks stand now."""
        if not any(marked(v) for v in owned.values()):
            return owned
        return {k: self._named_text(v, step, self._block_of, False) for k, v in owned.items()}

    def _named_version(self, step, name, raw):
        """(the version of name after the step with its pointers named, the one before it as the
        step before named it). The same version as before when neither its bytes nor what its
        pointers point at changed; else one whose edits turn the one before into it."""
        from .model import Version  # pylint: disable=import-outside-toplevel
        before_raw = step.before.get(name)
        kept = self._named_versions.get(name)
        before = kept[1] if kept is not None and kept[0] is before_raw else before_raw
        unchanged = raw is before_raw
        record, items = raw.record, raw.items
        if not marked(record.get("value")) and not raw.marks():
            named = before if unchanged and before is not None else raw
            self._named_versions[name] = (raw, named)
            return named, before
        if marked(record.get("value")):
            local = self.local_named(name)
            record = dict(record, value=self._named_text(record["value"], step, self._block_of, True,
                                                         holder=local["address"] if local else None))
        edits = None
        if items is not None:
            named_items = {}  # only the items with a pointer in them: the others stand as they are
            for item in items:
                if holds_pointer(item):
                    named_items[id(item)] = dict(item, **{
                        k: self._named_text(item[k], step, self._block_of, True, holder=item["address"])
                        for k in ("value", "key") if marked(item.get(k))})
            items = [named_items.get(id(item), item) for item in items]
            base = list(before.items) if before is not None and before.items is not None else []
            edits = []
            for edit in () if unchanged else raw.edits:
                if "set" in edit:
                    edits.append({"at": edit["at"], "set": named_items.get(id(edit["set"]), edit["set"])})
                else:
                    edits.append(dict(edit, insert=[named_items.get(id(i), i) for i in edit["insert"]]))
            for edit in edits:
                if "set" in edit:
                    base[edit["at"]] = edit["set"]
                else:
                    base[edit["at"]:edit["at"] + edit["remove"]] = edit["insert"]
            if len(base) == len(items):
                edits.extend({"at": i, "set": item} for i, (was, item) in enumerate(zip(base, items)) if was != item)
            else:
                edits = [{"at": 0, "remove": len(before.items) if before and before.items else 0, "insert": items}]
        if unchanged and before is not None and record == before.record and items == before.items:
            named = before
        else:
            named = Version(record, items, edits)
        self._named_versions[name] = (raw, named)
        return named, before
