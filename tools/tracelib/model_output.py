"""The program's output lines: which statement put each byte in, and which write sent it out."""

from . import names
from .places import is_own, library_via, line_spans, on_stdout, origin, statement_of


class Output:
    """The output of a Model: the bytes each insertion put into a stream's buffer and each write
    sent out, cut into lines, each with the statement that produced it and the one that wrote it."""

    def _on_insert(self, step, event):
        if not on_stdout(event):
            return  # standard error's lines are told by its writes
        via = library_via(event["frames"])
        seen = {} if event.get("seen", "call") == "call" else {"seen": event["seen"]}
        if seen:
            via = []
        for line in self._partial.get(id(event), []):
            step.append({"event": "partial", "line": line["n"], "text": line["_pieces"][step.out["step"]],
                         "via": via, **seen}, event)
        if event.get("unwritten"):
            step.append({"event": "unwritten", "text": event["unwritten"], "via": via, **seen}, event)
        for line in self._lines_ending.get(id(event), []):
            step.append({"event": "output", "line": line["n"], "text": line["text"], "newline": line["newline"],
                         "written": self._numbers[line["_written"]], "via": via, **seen}, event)
            # A line a destructor printed belongs to that destruction.
            if line["_destructor"]:
                for earlier in reversed(step.out["events"]):
                    if earlier["event"] == "destroy":
                        earlier.setdefault("output", line["n"])
                        break

    def _on_write(self, step, event):
        if not on_stdout(event):
            for line in self._error_lines_ending.get(id(event), []):
                early = {"seen": "before main"} if event.get("before_main") else {}
                step.append({"event": "error output", "line": line["n"], "text": line["text"],
                             "newline": line["newline"], "via": library_via(event.get("frames", [])), **early}, event)
            return
        step.append({"event": "write", "bytes": len(event["data"]), "lines": self._written_lines[id(event)],
                     "via": library_via(event.get("frames", []))}, event)

    def _outputs(self, events):
        """Splits the inserted bytes into lines; each line takes the insertion of its last byte of
        text (its newline when it is empty) and the write that put its last byte out. A line whose
        bytes went in over several steps has its earlier pieces as partial lines."""
        inserts = [e for e in events if e["kind"] == "insert" and on_stdout(e)]
        writes = [e for e in events if e["kind"] == "write" and on_stdout(e)]
        self._error_lines(events)
        owner_of_byte = []
        for i, event in enumerate(inserts):
            owner_of_byte.extend([i] * len(event["data"]))
        written_by = []
        early = []  # of each byte written, whether before main began
        for event in writes:
            written_by.extend([event["step"]] * len(event["data"]))
            early.extend([bool(event.get("before_main"))] * len(event["data"]))
        text = "".join(e["data"] for e in inserts)
        self._lines_ending, self._partial, self._written_lines = {}, {}, {}
        line_of_byte = []
        n = 0
        for position, end, newline in line_spans(text):
            line_text = text[position:end]
            last = end - 1 if line_text else end
            insert = inserts[owner_of_byte[last]]
            final = end if newline else end - 1
            statement, writer, via = origin(insert["frames"])
            n += 1
            seen = insert.get("seen", "call")
            if seen != "call":  # found in a buffer or as written: which function wrote it is not known
                writer, via = None, []
            line = {"n": n, "text": line_text, "newline": newline, "statement": statement, "writer": writer,
                    "via": via, "after_main": statement is None and seen != "before main", "flushed": None,
                    "seen": seen, "_written": written_by[final], "_early": early[final], "_step": insert["step"],
                    "_destructor": any(names.is_destructor(names.signature(f["name"])[0])
                                       for f in insert["frames"] if is_own(f["file"]))}
            self.lines.append(line)
            self._lines_ending.setdefault(id(insert), []).append(line)
            # The pieces put into the stream in earlier steps than the line's last one.
            pieces = {}
            last_of_step = {}
            for i in range(position, end):
                piece_step = inserts[owner_of_byte[i]]["step"]
                if piece_step != insert["step"]:
                    pieces[piece_step] = pieces.get(piece_step, "") + text[i]
                    last_of_step[piece_step] = owner_of_byte[i]
            line["_pieces"] = {}
            for piece_step, index in last_of_step.items():
                self._partial.setdefault(id(inserts[index]), []).append(line)
                line["_pieces"][piece_step + 1] = pieces[piece_step]
            line_of_byte.extend([n] * (end + (1 if newline else 0) - position))
        offset = 0
        for event in writes:
            covered = line_of_byte[offset:offset + len(event["data"])]
            self._written_lines[id(event)] = sorted(set(covered))
            offset += len(event["data"])
        self._flush_statements(events)

    def _error_lines(self, events):
        """Standard error's lines, each in the write that carried its last byte: standard error
        has no buffer, so that is the step that wrote it."""
        self._error_lines_ending = {}
        self.error_lines = []
        text, owner = "", []
        for event in events:
            if event["kind"] == "write" and not on_stdout(event):
                text += event["data"]
                owner.extend([event] * len(event["data"]))
        for position, end, newline in line_spans(text):
            line = {"n": len(self.error_lines) + 1, "text": text[position:end], "newline": newline}
            self.error_lines.append(line)
            last = owner[end if newline else end - 1]
            self._error_lines_ending.setdefault(id(last), []).append(line)

    def _flush_statements(self, events):
        lines_of = {}
        for event in events:
            if event["kind"] == "step":
                lines_of[event["step"]] = event["line"]
        for line in self.lines:
            w = line["_written"]
            if line.pop("_early"):  # written before main began: by no statement of main's
                line["flushed"] = {"statement": None, "after_main": False}
            elif w in lines_of:
                line["flushed"] = {"statement": statement_of(self._main_file(), lines_of[w]), "after_main": False}
            else:
                line["flushed"] = {"statement": None, "after_main": True}
