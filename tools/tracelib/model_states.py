"""The state of main's containers and objects after each step, as the views read it."""
import collections
import operator

from .memory import TREES, storage_kind

VALUE, SLOT = operator.itemgetter("value"), operator.itemgetter("slot")


# What an entry says of the step that built it, never of a later one that left it as it was.
ONLY_WHERE_CHANGED = ("moved_from", "first_storage", "changed_elements")


class States:
    """The states of a Model: main's containers and objects after each step as the views read
    them, an entry built again only for what the step changed."""

    def _states(self, step, named, ended=()):
        """main's containers and objects after the step as the views read them: an entry built
        again only for what the step changed, its elements edited as the record's were. Of a local
        that has ended (ended: their names) none is given, though its entry is kept up to date
        with what its bytes hold, from which the next one's edits go on when it begins again."""
        out = []
        shown = self.__dict__.setdefault("_shown", {})  # name: its entry as last given, where one was withheld since
        for name, version in step.after.items():
            version, before = self._named_version(step, name, version)
            last = named.get(name)
            if name in ended:
                shown.setdefault(name, last)
                named[name] = self._state(version, last)
                continue
            if name in shown:  # begun again: its elements in full, in place of those last given
                given = shown.pop(name)
                entry = named[name] = self._state(version, last)
                if "edits" in entry:
                    entry["edits"] = [{"at": 0, "remove": len((given or {}).get("items") or []),
                                       "insert": entry["items"]}]
                out.append(entry)
                continue
            if version is before and last is not None:
                # As the step left it, with nothing of what the step that changed it did: its
                # storage did not move here, and no element changed here.
                kept = {k: v for k, v in last.items() if k not in ONLY_WHERE_CHANGED}
                out.append(dict(kept, changed=False))
                continue
            entry = self._state(version, last)
            named[name] = entry
            out.append(entry)
        self._claim_blocks(step, out)
        return out

    def _state(self, version, last):
        entry = version.record
        out = {"name": entry["name"], "kind": entry["kind"], "type": self.short(entry["type"]), "changed": True}
        if entry["kind"] == "object":
            out["value"] = entry["value"]
            return out
        if "error" in entry:
            out["error"] = entry["error"]
            return out
        out["size"] = entry["size"]
        if "capacity" in entry:
            out["capacity"] = entry["capacity"]
        storage = entry.get("storage")
        # A map's blocks are its nodes, which its elements' slots name: none listed apart.
        blocks = [] if entry["kind"] == "map" else [b for b in (self._block_of(a) for a in entry.get("blocks", []))
                                                    if b is not None]
        if "over" in entry:
            out["over"] = entry["over"]
        if storage_kind(entry) == "vector":
            out["block"] = self._block_of(storage) if storage else None
        elif storage_kind(entry) == "deque":
            out["map_block"] = self._block_of(storage) if storage else None
            blocks = blocks[1:] if out["map_block"] is not None else blocks
        if entry["kind"] != "map":
            out["blocks"] = blocks
        if entry["kind"] == "priority_queue":
            out["heap"] = True
        if "bits_per_word" in entry:
            out["bits_per_word"] = entry["bits_per_word"]
        old = last if last is not None and "elements" in last else {"elements": [], "items": []}
        items = list(old["items"])
        # Changed: an element whose value the container did not hold before the step, by value,
        # not by index, as a map's insertion shifts the indexes after it.
        counts = self._value_counts.setdefault(entry["name"], collections.Counter())
        if last is None or "elements" not in last:
            counts.clear()
        held = collections.Counter()
        changed = []
        for edit in version.edits:
            if "set" in edit:
                held[items[edit["at"]]["value"]] -= 1
                items[edit["at"]] = self._item(edit["set"], entry["element_size"])
                held[edit["set"]["value"]] += 1
                changed.append(edit["at"])
            else:
                fresh = [self._item(item, entry["element_size"]) for item in edit["insert"]]
                held.subtract(item["value"] for item in items[edit["at"]:edit["at"] + edit["remove"]])
                held.update(item["value"] for item in fresh)
                items[edit["at"]:edit["at"] + edit["remove"]] = fresh
                changed = [i if i < edit["at"] else i + len(fresh) - edit["remove"] for i in changed]
                changed.extend(range(edit["at"], edit["at"] + len(fresh)))
        if "bits_per_word" in entry:
            # A bit has no identity but its index: one changed where its index holds another value
            # than before, or is new; moved to another block with its value, it did not change.
            before = old["items"]
            changed = [i for i in changed
                       if i < len(items) and (i >= len(before) or before[i]["value"] != items[i]["value"])]
        else:
            changed = [i for i in changed if i < len(items) and counts[items[i]["value"]] <= 0]
        counts.update(held)
        out["items"] = items
        out["edits"] = [dict(edit, set=self._item(edit["set"], entry["element_size"])) if "set" in edit
                        else dict(edit, insert=items[edit["at"]:edit["at"] + len(edit["insert"])])
                        for edit in version.edits]
        if last is None and entry["name"] in self._ended:
            # A local of another block that had the name ended before this one began: the edits
            # take its elements out first, as the list the step before left still held them.
            out["edits"][:0] = [{"at": 0, "remove": self._ended.pop(entry["name"]), "insert": []}]
        out["elements"] = list(map(VALUE, items))
        out["slots"] = list(map(SLOT, items))
        # Its first storage only where it never had one: a vector left empty by a move may be
        # given another's (b = std::move(a)).
        first = entry["name"] not in self._stored
        if last is not None and "capacity" in out and out.get("block") is not None \
                and last.get("block") != out["block"]:
            if last.get("block") is None:
                if first:
                    out["first_storage"] = True
            else:
                out["moved_from"] = last["block"]
        elif last is None and out.get("block") is not None and first:
            out["first_storage"] = True
        if out.get("block") is not None:
            self._stored.add(entry["name"])
        if last is not None and changed:
            out["changed_elements"] = [(i, out["elements"][i]) for i in sorted(set(changed))]
        return out

    def _item(self, item, size):
        """One element as the views read it: its value, where it lies ([block, slot], the slot counted
        in elements from the block's start), a map's key and its node's links by block number."""
        if "bit" in item:  # a std::vector<bool>'s: its slot is its bit's place in the block's words
            return {"value": item["value"], "slot": [self._block_of(item["storage"]) if item["storage"] else None,
                                                     item["bit"]]}
        number = self._block_of(item["address"])
        start = self.block_info[number]["address"] if number is not None else item["address"]
        node = number is not None and self.block_info[number]["holds"].get("holds_what") in ("list node", "hash node")
        out = {"value": item["value"], "slot": [number, 0 if node else (item["address"] - start) // (size or 1)]}
        if "key" in item:
            out["key"] = item["key"]
        if "link" in item:
            left, right, parent, black = item["link"]
            out["node"] = {"left": self._block_of(left) if left else None,
                           "right": self._block_of(right) if right else None,
                           "parent": self._block_of(parent) if parent else None, "black": black}
        return out

    def full_state(self, number):
        """Every container and object of main after step number (1-based), with its elements in
        full; a map's with its tree: each node's left, right and parent as element indexes."""
        out = []
        for entry in self.steps[number - 1]["state"]:
            items = entry.get("items") or []
            entry = {k: v for k, v in entry.items() if k not in ("items", "edits")}
            if any("key" in item for item in items):  # a map's elements are reached by their keys
                entry["keys"] = [item.get("key") for item in items]
            if entry["kind"] in TREES and "elements" in entry:
                index = {item["slot"][0]: i for i, item in enumerate(items)}
                entry["tree"] = [{"left": index.get(item["node"]["left"]), "right": index.get(item["node"]["right"]),
                                  "parent": index.get(item["node"]["parent"]), "black": item["node"]["black"]}
                                 for item in items]
            out.append(entry)
        return out
