"""Each object an event speaks of, named as a learner names it, and the lives and changes no call shows, derived from memory and said so."""

import re

from . import names
from .memory import storage_kind
from .places import array_length, is_own, source_text


def adapted(obj, version):
    """An element of an adaptor's own container as the adaptor offers it: which of its ends it is
    (none, for an element between them) in the container as that version holds it, and the kind of
    container its index counts in; an element of any other container as it is."""
    ends = names.ADAPTOR_ENDS.get(version.get("kind"))
    if ends is None or not version.get("over") or obj.get("index") is None or version.items is None:
        return obj
    # In the storage the container has left, an element is none of the adaptor's ends.
    at = ends(obj["index"], len(version.items)) if obj.get("storage") == "current" else []
    return dict(obj, adaptor=version["kind"], over=version["over"], ends=at)


def member_inside_words(obj, type_name):
    """A member of a temporary as the listing names it: a std::string inside a temporary Ticket."""
    return f"a {type_name} inside {obj['of']}"


def copy_element(copied, function, parameter, index, block):
    """An element of the copy of a container that a function of the program takes by value."""
    return {"kind": "element", "container": f"the copy of {copied} for {function}", "copy_for": function,
            "parameter": parameter, "index": index, "block": block, "storage": "current"}


class Objects:
    """The objects of a Model's events: each named as a learner names it (a local, an element by
    its index or key, a temporary, a member, a block of its own), and the lives and changes no call
    shows, derived from memory at the step's end and said so."""

    def _as_member(self, step, obj, address, type_name):
        """A local of main, or an element, named by an event of another type is not that object:
        it is a member of it (a std::string inside a struct, inside a stream), named by the
        program's own name for it where its class has one there (students[1].name)."""
        if obj is not None and obj["kind"] == "heap":
            return self._in_node(step, obj, address, type_name)
        if obj is None or obj["kind"] not in ("local", "element") or obj.get("index", 0) is None:
            return obj
        if obj["kind"] == "local":
            # By its place first: two blocks of main may each declare a local of the name (a loop's
            # `Noisy n` by value, another's `const Noisy& n`), and only one of them holds the address.
            local = self.local_at(address)
            if local is None or local["name"] != obj["name"]:
                local = self.local_named(obj["name"])
            whole_type, offset, whole = (local["type"], address - local["address"], {"of": obj["name"]}) \
                if local else (None, 0, None)
        else:
            version = step.after.get(obj["container"]) or step.before.get(obj["container"])
            whole_type, offset, whole = (version or {}).get("element_type"), 0, {"whole": obj}
        wanted = self._plain(type_name)
        if whole_type is None or self._plain(whole_type) == wanted:
            return obj
        field = self._field(whole_type, offset, wanted)
        return {"kind": "member", **whole, **({"field": field} if field else {})}

    def _in_node(self, step, obj, address, type_name):
        """An object in the node block of an element of one of main's maps that is not the element
        itself: a part of it, after its key (stock["pears"] = nine assigns stock["pears"].second),
        named second where it is of the mapped type; else the object in the block, as found."""
        owned = (self.block_info.get(obj["block"]) or {}).get("owned") or {}
        name = owned.get("of") if owned.get("as") == "storage" else None
        version = (step.after.get(name) or step.before.get(name)) if name else None
        if version is None or not version.items or "key" not in version.items[0]:
            return obj
        size = version.get("element_size") or 0
        for index, item in enumerate(version.items):
            if item["address"] < address < item["address"] + size:
                whole = adapted(self._keyed({"kind": "element", "container": name, "index": index,
                                             "block": obj["block"], "storage": "current"}, item), version)
                mapped = names.mapped_type(self.short(version["element_type"]))
                field = mapped is not None and self._plain(mapped) == self._plain(type_name)
                return {"kind": "member", "whole": whole, **({"field": "second"} if field else {})}
        return obj

    @staticmethod
    def _whole_address(step, whole):
        """Where the element a member is part of lies, as the step leaves it; None when it is none."""
        version = (step.after.get(whole.get("container")) or step.before.get(whole.get("container"))) \
            if whole.get("kind") == "element" else None
        index = whole.get("index")
        if version is None or version.items is None or not isinstance(index, int) or index >= len(version.items):
            return None
        return version.items[index]["address"]

    def _plain(self, type_name):
        """A type as the program spells it, without const: a member's and its whole's are compared so."""
        return self.short(type_name).replace("const ", "")

    def _field(self, type_name, offset, wanted):
        """The member of a class of the program's at an offset that is of the type wanted, by its
        path (name, or book.title for one inside a member); None where none is known."""
        for name, start, kind in self.recording.get("members", {}).get(type_name, ()):
            if self._plain(kind) == wanted and start == offset:
                return name
            inner = self._field(kind, offset - start, wanted) if start <= offset else None
            if inner is not None:
                return f"{name}.{inner}"
        return None

    def _identify(self, step, address, frames, existing=False, type_name=None):
        """An object as a learner names it. With frames (the object's own event) an object found
        nowhere is a temporary of main's or the library's; without, it is None. An object that
        existed before the step (one assigned, swapped, destroyed or read from) is named by its
        place then, as the statement's code reaches it; a new one by its place after."""
        block = self._block_of(address, freed=True)
        local = self.local_at(address, type_name=type_name)
        if local is not None and not local["container"]:
            return {"kind": "local", "name": local["name"]}
        if local is not None and array_length(local["type"]):  # a std::array holds its elements itself
            size = local["size"] // array_length(local["type"])
            return {"kind": "element", "container": local["name"], "index": (address - local["address"]) // size,
                    "block": None, "storage": "current"}
        if local is not None and address == local["address"] and type_name is not None \
                and self._plain(type_name) == self._plain(local["type"]):
            return {"kind": "local", "name": local["name"]}  # the container itself, made or copied as a whole
        if local is not None:  # inside a container other than an array: a part of it (an adaptor's own container)
            return {"kind": "member", "of": local["name"]}
        if existing and self._held(step.before, address):
            return self._in_states(step, address, block, before_first=True)
        return self._in_states(step, address, block) or self._elsewhere(step, address, frames, block)

    def _in_states(self, step, address, block, before_first=False):
        found = None
        for name, version in step.after.items():
            index = version.index().get(address) if version.items is not None else None
            if index is not None:
                found = adapted(self._keyed({"kind": "element", "container": name, "index": index, "block": block,
                                             "storage": "current"}, version.items[index]), version)
                break
        if found is not None and not before_first:
            return found
        for name, version in step.before.items():
            index = version.index().get(address) if version.items is not None else None
            if index is not None:
                # Old storage: the block the container held its elements in before this step, which it
                # has left for another (a vector that grew); not a container that is itself going away.
                storage = version.get("storage")
                previous = self._block_of(storage, freed=True) if storage else None  # freed by now, if derived
                still = step.after.get(name)
                moved = still is not None and still.get("storage") != storage
                kind = "old" if moved and block is not None and block == previous else "current"
                return adapted(self._keyed({"kind": "element", "container": name, "index": index, "block": block,
                                            "storage": kind}, version.items[index]), version)
        return found

    def _elsewhere(self, step, address, frames, block):
        for call in step.calls:
            for parameter in call["parameters"]:
                state = parameter["state"]
                addresses = [item["address"] for item in (state or {}).get("items", [])]
                if address in addresses:
                    return copy_element(self._copied(step, parameter), call["function"], parameter["name"],
                                        addresses.index(address), block)
        if address in self.temporaries:
            return self.temporaries[address]
        if frames is None:
            return None
        for call in step.calls:
            for parameter in call["parameters"]:
                if parameter.get("object") and parameter["address"] == address:
                    # The copy its caller built for a function of the program's that takes it by value.
                    return {"kind": "temporary", "parameter": parameter["name"], "function": call["function"]}
        info = self.block_info.get(block) if block is not None else None
        for call in step.calls if info and info.get("element_size") else ():
            for parameter in call["parameters"]:
                if parameter["address"] == info["this"]:  # storage a by-value copy allocated
                    return copy_element(self._copied(step, parameter), call["function"], parameter["name"],
                                        (address - info["address"]) // info["element_size"], block)
        owned = info["owned"] if info else {}
        owner = self.local_named(owned["of"]) if owned.get("as") == "storage" else None
        version = (step.after.get(owner["name"]) or step.before.get(owner["name"])) if owner is not None else None
        if version is not None and storage_kind(version.record) == "vector" and info.get("element_size"):
            # In a vector's storage, beyond its elements: one being built there (whose constructor
            # may yet throw), not a temporary.
            index = (address - info["address"]) // info["element_size"]
            obj = {"kind": "element", "container": owner["name"], "index": index, "block": block, "storage": "current"}
            ends = names.ADAPTOR_ENDS.get(version.get("kind"))
            if ends is not None and version.get("over"):  # counted as the last, the one being built
                obj.update(adaptor=version["kind"], over=version["over"], ends=ends(index, index + 1))
            return obj
        if block is not None and self._block_of(address) is not None:
            # In a block of heap memory of its own (new, std::make_unique), not on the stack.
            return {"kind": "heap", "block": block}
        if len(frames) > 1 and frames[1]["name"] == "main" or len(frames) == 1:
            return {"kind": "temporary"}
        obj = {"kind": "library", "algorithm": self._algorithm(frames), "in": self._function(frames[1]["name"])}
        inside = self._call_written(step, frames)
        if inside is not None:
            obj["inside"] = inside
        return obj

    def _call_written(self, step, frames):
        """The call main's statement wrote that the library made an object inside, when that is a
        member function of one of main's containers (tasks.pop(), not the std::pop_heap it calls),
        as the statement writes it: tasks.pop(), or tasks.push(…) for one with arguments; else None."""
        outer = next((f["name"] for f in reversed(frames[1:]) if f["name"] != "main" and not is_own(f["file"])), None)
        if outer is None or step.out["statement"] is None:
            return None
        scope, _, member = names.short_function(outer, self.library.NAMESPACES).rpartition("::")
        if not scope or not re.fullmatch(r"\w+", member):
            return None
        for local in self.locals:
            kind = names.strip_templates(names.short_function(local["type"], self.library.NAMESPACES))
            if not local["container"] or kind != scope:
                continue
            found = re.search(rf"\b{re.escape(local['name'])}\s*\.\s*{member}\s*\((\s*\))?",
                              step.out["statement"]["source"])
            if found:
                return f"{local['name']}.{member}({'' if found.group(1) else '…'})"
        return None

    def _function(self, name):
        return "std::" + names.short_function(name, self.library.NAMESPACES)

    def _algorithm(self, frames):
        """The library function main called that made an object for itself: the outermost one
        that is not a member of a container (std::sort, std::pop_heap), else the outermost."""
        below_main = [f["name"] for f in reversed(frames[1:]) if f["name"] != "main" and not is_own(f["file"])]
        for name in below_main:
            if "::" not in names.short_function(name, self.library.NAMESPACES):
                return self._function(name)
        return self._function(below_main[0]) if below_main else None

    @staticmethod
    def _keyed(obj, item):
        """A map's element is named by its key, as the program would reach it: table["came"]."""
        if "key" in item:
            obj["key"] = item["key"]
        return obj

    def _copied(self, step, parameter):
        """The local of main a by-value parameter copies, or the parameter's own name."""
        return step.sources.get(parameter["address"], f"the argument ({parameter['name']})")

    def _inside_temporaries(self, step):
        """An object the step's events call a temporary that lies inside a temporary of one of the
        program's classes (the string in Book{"title", 3}) is a part of that temporary."""
        sizes = self.recording.get("sizes", {})
        wholes = {(raw["address"], sizes[raw["type"]], out["type"], names.parameter_words(out["object"]))
                  for out, raw in zip(step.out["events"], step.raw)
                  if raw is not None and raw["kind"] in ("construct", "destroy") and raw["type"] in sizes
                  and out["object"]["kind"] == "temporary" and not out["type"].startswith("std::")}
        for out, raw in zip(step.out["events"], step.raw) if wholes else ():
            if raw is None or raw["kind"] not in ("construct", "destroy") or out["object"]["kind"] != "temporary":
                continue
            whole = next(((t, said) for start, size, t, said in wholes if start <= raw["address"] < start + size
                          and t != out["type"]), None)
            if whole is not None:
                out["object"] = {"kind": "member", "of": whole[1] or f"a temporary {whole[0]}"}
                self._owned_by_member(step, raw["address"], out)
        self._derive_aggregate_temporaries(step, {whole[:3] for whole in wholes})

    def _owned_by_member(self, step, address, event):
        """The blocks a temporary was said to hold, now found a member of a temporary of the
        program's class, are that member's (the characters of a std::string inside a temporary
        Ticket), in the events of the step that named them and from there on."""
        words = member_inside_words(event["object"], event["type"])
        string = self.library.STRING.match(event["type"]) or event["type"] == "std::string"
        owned = {"as": "characters", "of": words, "element": True} if string else {"as": "held", "of": words}
        for number, info in self.block_info.items():
            if info.get("this") != address or (info["owned"] or {}).get("as") != "temporary":
                continue
            info["owned"], info["owner"] = owned, names.owner_text(owned)
            info["owners"] = [(at, owned, info["owner"]) if was.get("as") == "temporary" else (at, was, text)
                              for at, was, text in info["owners"]]
            for other in step.out["events"]:
                if other["event"] in ("allocate", "free") and other["block"] == number:
                    other["owned"], other["owner"] = owned, info["owner"]

    def _derive_aggregate_temporaries(self, step, wholes):
        """A temporary of one of the program's aggregates (Student{"Ada", {90, 85}}) has no
        constructor to break on: it begins as its first member is built in it, with the value it
        hands on to the object made from it, else the one it ends with."""
        events = list(zip(step.out["events"], step.raw))
        built = {(raw["address"], out["type"]) for out, raw in events if raw is not None and raw["kind"] == "construct"}
        for start, size, whole in sorted(wholes):
            if (start, whole) in built:
                continue
            first = next((i for i, (out, raw) in enumerate(events) if raw is not None and raw["kind"] == "construct"
                          and start <= raw["address"] < start + size and out["object"].get("kind") == "member"), None)
            if first is None:
                continue
            value = next((out["value"] for out, raw in events if raw is not None and raw.get("source") == start
                          and out["event"] in ("construct", "assign")), None)
            if value is None:
                value = next((out["value"] for out, raw in events if raw is not None and raw["kind"] == "destroy"
                              and raw["address"] == start), None)
            event = self._derived(step, "construct", start, whole, how="value", value=value, members=True)
            event["object"] = {"kind": "temporary"}
            step.insert(first, event)
            events.insert(first, (event, None))

    def _places_after(self, step):
        """An element that an event names by its index before the step (one assigned, swapped,
        destroyed or read from) and that the step leaves at another index of the same container (a
        deque closing an erase's gap from its front, whose first element then lies further on)
        also gets that index, index_after: the picture after the step numbers its slot so. An
        object the step ended has none, whatever lies in its slot after."""
        for event, raw in zip(step.out["events"], step.raw):
            if raw is None:  # derived from memory at the step's end: named by its place then
                continue
            if event["event"] == "swap":
                event["objects"] = [self._after(step, obj, address)
                                    for obj, address in zip(event["objects"], raw["addresses"])]
                continue
            if event.get("object") is not None and raw.get("address") is not None and event["event"] != "destroy":
                event["object"] = self._after(step, event["object"], raw["address"])
            if event.get("from") is not None and raw.get("source") is not None:
                event["from"] = self._after(step, event["from"], raw["source"])

    @staticmethod
    def _after(step, obj, address):
        if obj is None or obj.get("kind") != "element" or obj.get("storage") != "current" \
                or obj.get("index") is None or obj.get("copy_for") or "key" in obj:
            return obj  # a map's element is named by its key, which no insertion changes
        version = step.after.get(obj["container"])
        index = version.index().get(address) if version is not None and version.items is not None else None
        if index is None or index == obj["index"]:
            return obj
        return dict(obj, index_after=index)

    @staticmethod
    def _number_temporaries(step):
        """The temporaries a library function made in the step, numbered 1, 2, ... in the order
        made where it made more than one, as the picture numbers their boxes: every event that
        names one (its making, its end, a move from it) names it by its number. The model knows
        each by its address, so the number follows the object, not a guess."""
        made = [event["object"] for event in step.out["events"]
                if event["event"] == "construct" and event["object"].get("kind") == "library"]
        if len(made) < 2:
            return
        numbers = {id(obj): i + 1 for i, obj in enumerate(made)}

        def numbered(obj):
            return dict(obj, number=numbers[id(obj)]) if obj is not None and id(obj) in numbers else obj

        for event in step.out["events"]:
            for key in ("object", "from"):
                if key in event:
                    event[key] = numbered(event[key])
            if "objects" in event:
                event["objects"] = [numbered(obj) for obj in event["objects"]]

    def _derive(self, step):
        """Objects whose life or change has no call to break on: an object of a trivially
        copyable type copied as bytes, one of a trivially destructible type that ends when its
        storage is freed or its scope ends, and any element whose bytes changed with no call."""
        touched = {}  # address: the value the recorded events leave there (None once destroyed)
        constructed = set()
        parts = set()  # where a call on a member of an element ran: its change is that call's
        for event, raw in zip(step.out["events"], step.raw):
            if raw is None:
                continue
            if event.get("object", {}).get("kind") == "member" and "whole" in event["object"]:
                parts.add(raw["address"])
                parts.add(self._whole_address(step, event["object"]["whole"]))  # the element it is a part of
                continue
            if raw["kind"] == "construct":
                constructed.add(raw["address"])
            if raw["kind"] in ("construct", "assign"):
                touched[raw["address"]] = event["value"]
            elif raw["kind"] == "destroy":
                touched[raw["address"]] = None
            elif raw["kind"] == "swap":
                touched.update(zip(raw["addresses"], raw["values"]))
        copies = {}
        for call in step.calls:
            for parameter in call["parameters"]:
                state = parameter["state"]
                for item in (state or {}).get("items", []):
                    copies[item["address"]] = (state["element_type"], item["value"])
        for address, (type_name, value) in copies.items():
            if type_name in self.trivial and address not in constructed:
                self._derive_birth(step, address, type_name, value)
                touched.setdefault(address, value)
        gone = dict(copies)  # what lived in this step and may be gone at its end without a call
        for name in dict.fromkeys(list(step.before) + list(step.after)):
            last, version = step.before.get(name), step.after.get(name)
            if version is last or not self._class_elements(last) and not self._class_elements(version):
                continue
            type_name = (version if self._class_elements(version) else last)["element_type"]
            old = last.index() if self._class_elements(last) else {}
            new = version.index() if self._class_elements(version) else {}
            for address in self._edited(version) if new else ():
                if address in parts:
                    continue
                value = version.items[new[address]]["value"]
                if address in touched:
                    if touched[address] is not None and touched[address] != value:
                        self._derive_change(step, address, type_name, touched[address], value)
                elif address in old:
                    if last.items[old[address]]["value"] != value:
                        self._derive_change(step, address, type_name, last.items[old[address]]["value"], value)
                elif type_name in self.trivial:
                    self._derive_birth(step, address, type_name, value)
            # Those of its elements before that it holds no more, in their order then.
            kept = old is new or bool(old) and bool(new) and version.keeps_all(last)
            for address in sorted(old.keys() - new.keys(), key=old.get) if old and not kept else ():
                gone[address] = (type_name, last.items[old[address]]["value"])
        self._derive_bit_changes(step)
        for address, value in touched.items():
            # Made or changed in this step and in no state after it: a temporary, gone with its
            # statement; but one in a live heap block (a node of a container whose layout the trace
            # does not know) lives on.
            if value is not None and address not in gone and self._block_of(address) is None:
                gone[address] = (self._type_at(step, address), value)
        for address, (type_name, value) in gone.items():
            if type_name not in self.no_destructor or touched.get(address, "") is None \
                    or self._held(step.after, address):
                continue
            local = self.local_at(address)
            if local is not None and not local["container"]:
                continue  # a local of main ends at the closing brace
            self._derive_death(step, address, type_name, value)
        self._derive_local_births(step)
        if step.closing:
            self._derive_local_deaths(step)

    def _derive_bit_changes(self, step):
        """A bit of a std::vector<bool> of main's that holds another value after the step than
        before: a change of the element at its index, as memory shows it (a bit is no object and has
        no address, so only its index names it, and only its value tells it changed)."""
        for name, version in step.after.items():
            last = step.before.get(name)
            if version is last or last is None or "bits_per_word" not in version.record or not last.items \
                    or not version.items:
                continue
            block = self._block_of(version["storage"]) if version.get("storage") else None
            for index, (old, new) in enumerate(zip(last.items, version.items)):
                if old["value"] != new["value"]:
                    step.append({"event": "change", "type": "bool",
                                 "object": {"kind": "element", "container": name, "index": index, "block": block,
                                            "storage": "current", "bit": True},
                                 "before": old["value"], "value": new["value"], "call": False, "via": []}, None)

    def _derive_local_births(self, step):
        """A local of main of a class with no constructor call to see (an aggregate, Node head{0,
        &a}, or Shelf shelf{{3, "Emma"}, "top"}, whose members' constructors run in it) begins where
        its value is first read, with how its declaration makes it: a copy of another local of its
        type, from values, or by default; one whose members were built in it, before the first."""
        events = list(zip(step.out["events"], step.raw))
        built = {(raw["address"], raw["type"]) for _, raw in events if raw is not None and raw["kind"] == "construct"}
        for local in self.locals:
            name = local["name"]
            if local["container"] or (local["address"], local["type"]) in built \
                    or name not in step.after or name in step.before or step.after[name].get("kind") != "object":
                continue
            first_member = next((i for i, (out, raw) in enumerate(events) if raw is not None
                                 and raw["kind"] == "construct" and out["object"].get("kind") == "member"
                                 and out["object"].get("of") == name), None)
            if first_member is not None:
                step.insert(first_member, self._derived(step, "construct", local["address"], local["type"],
                                                        how="value", value=step.after[name].get("value"),
                                                        members=True))
                continue
            if self.library.STRING.match(local["type"]):
                # Built where the trace does not follow (libc++'s std::to_string, in its shared
                # library): its value is first read after the step, with no call seen.
                step.append(self._derived(step, "construct", local["address"], local["type"], how="value",
                                          value=step.after[name].get("value"), library_call=True), None)
                continue
            if local["type"] not in self.trivial:
                continue
            source = source_text(self._main_file(), local.get("line") or 0)
            written = re.search(rf"\b{re.escape(name)}\s*(?:=\s*(\w+)\s*;|[({{]\s*(\w+)\s*[)}}]|([=({{]))", source)
            copied = self.local_named((written.group(1) or written.group(2)) if written else None)
            fields = {"how": "copy", "from": {"kind": "local", "name": copied["name"]}} \
                if copied is not None and copied["type"] == local["type"] else {"how": "value" if written else "default"}
            step.append(self._derived(step, "construct", local["address"], local["type"], **fields,
                                      value=step.after[name].get("value")), None)
            self.begun_in_memory.add(self.short(local["type"]))

    @staticmethod
    def _class_elements(version):
        """Whether a version is of a container whose elements are objects of a class type."""
        return version is not None and version.items is not None and version.get("class_elements", True)

    @staticmethod
    def _edited(version):
        """The addresses of the elements an edit put or set in a version's list."""
        found = []
        for edit in version.edits:
            found.extend(item["address"] for item in edit.get("insert", ()))
            if "set" in edit:
                found.append(edit["set"]["address"])
        return [a for a in dict.fromkeys(found) if a in version.index()]

    @staticmethod
    def _held(versions, address):
        return any(v.items is not None and address in v.index() for v in versions.values())

    def _type_at(self, step, address):
        for event, raw in zip(step.out["events"], step.raw):
            if raw is not None and raw.get("address") == address and "type" in raw:
                return raw["type"]
        return None

    def _derived(self, step, kind, address, type_name, **fields):
        obj = self._identify(step, address, None) or {"kind": "unknown"}
        # "_at": where it lies, for the naming of the pointers in its value, which takes it out
        return {"event": kind, "type": self.short(type_name), "object": obj, **fields, "call": False, "via": [],
                "_at": address}

    def _derive_birth(self, step, address, type_name, value):
        event = self._derived(step, "construct", address, type_name, how="bytes", value=value)
        # After the block's allocation and the constructions the step made in it, which is where
        # both libraries copy the old elements across; where exactly is not seen.
        block = self._block_of(address, freed=True)
        events = step.out["events"]
        index = next((i + 1 for i, e in enumerate(events) if e["event"] == "allocate" and e["block"] == block), None)
        if index is None:
            step.append(event, None)
            return
        for i in range(index, len(events)):
            if events[i]["event"] == "construct" and events[i]["object"].get("block") == block:
                index = i + 1
        step.insert(index, event)

    def _derive_change(self, step, address, type_name, before, value):
        ran = list(dict.fromkeys(step.ran.get(address, ())))  # the member functions seen running on it
        fields = {"ran": ran} if ran else {}
        # A move seen as a call, out of this object, left it changed: the mover ran on it.
        mover = next((event for event, raw in zip(step.out["events"], step.raw)
                      if raw is not None and raw["kind"] in ("construct", "assign") and raw.get("source") == address
                      and raw.get("how") in ("rvalue", "move") and not event.get("copies")), None)
        if mover is not None:
            fields["moved_into"] = mover["object"]
        elif not ran and (self._library_changed(type_name) or self._library_member_changed(type_name, before, value)):
            fields["library_call"] = True
        step.append(self._derived(step, "change", address, type_name, before=before, value=value, **fields), None)

    def _library_changed(self, type_name):
        """Whether a change of an object of this type needs a call of the library's: a std::string
        or another of the library's classes that is not copied as bytes, or a map's element whose
        mapped value is one (its key cannot change); not a change of a scalar member."""
        if self.library.STRING.match(type_name):
            return True
        mapped = names.mapped_type(type_name)
        if mapped is not None:
            return mapped.startswith("std::") and mapped not in self.trivial
        return False

    def _library_member_changed(self, type_name, before, value, depth=0):
        """Whether, of an object of one of the program's classes, a member whose change needs a call
        of the library's changed (students[0].marks.push_back(70) changes the std::vector in
        students[0]), found by comparing the values member by member as they are written."""
        members = self.recording.get("members", {}).get(type_name)
        old, new = names.member_values(before), names.member_values(value)
        if not members or old is None or new is None or not len(old) == len(new) == len(members) or depth > 8:
            return False
        for (_, _, kind), was, now in zip(members, old, new):
            if was == now:
                continue
            spelled = self.short(kind)
            # A std::array's or a pair's elements are changed by plain stores, as the program's own members are.
            if self._library_changed(kind) or spelled.startswith("std::") and kind not in self.trivial \
                    and not re.match(r"std::(array|pair|tuple)<", spelled):
                return True
            if self._library_member_changed(kind, was, now, depth + 1):
                return True
        return False

    def _derive_death(self, step, address, type_name, value):
        event = self._derived(step, "destroy", address, type_name, value=value)
        self.temporaries.pop(address, None)
        block = self._block_of(address, freed=True)
        index = next((i for i, e in enumerate(step.out["events"]) if e["event"] == "free" and e["block"] == block),
                     None)
        if index is None:
            step.append(event, None)
        else:
            step.insert(index, event)

    def _derive_local_deaths(self, step):
        """main's locals of a class with no destructor end at its closing brace, in reverse
        order of declaration, among the other locals' ends."""
        dying = sorted((local for local in self.locals if local["type"] in self.no_destructor
                        and not local["container"]),
                       key=lambda local: (local["line"], local["address"]), reverse=True)
        for local in dying:
            index = len(step.out["events"])
            for i, event in enumerate(step.out["events"]):
                owner = self.local_named(self._attributed(event))
                if owner is not None and owner["line"] < local["line"]:
                    index = i
                    break
            value = step.before[local["name"]].get("value") if local["name"] in step.before else None
            step.insert(index, {"event": "destroy", "type": self.short(local["type"]),
                                "object": {"kind": "local", "name": local["name"]}, "value": value,
                                "call": False, "via": [], "_at": local["address"]})

    @staticmethod
    def _attributed(event):
        """The local of main an event belongs to, if any."""
        if event["event"] in ("allocate", "free"):
            return event["owned"].get("of") if event["owned"]["as"] == "storage" else None
        obj = event.get("object", {})
        if obj.get("kind") == "local":
            return obj["name"]
        if obj.get("kind") == "element" and not obj.get("copy_for"):
            return obj["container"]
        return None
