"""Checks tools/serve with real HTTP requests, and its page in headless Chromium.

usage: serve_check.py CHECK [SCREENSHOT_DIR]
  refusals  it listens on 127.0.0.1 alone; every request without the token, with a wrong one, with a Host or Origin not the
            server's, a body too large or not JSON, a path instead of source, an unknown address
            or method, is refused with its status and error; no directory is listed
  ten       the trace POST /trace answers for each of the ten, under each library, is the steps
            tools/trace NAME --json prints, byte for byte, and valid against the schema's answer
  own       a file of one's own: the steps are tools/trace FILE --json's for the file the answer
            names; a compile error names its kind and lines; a limit (steps, memory, lines and
            bytes of output) says which and where; a crash its step and place, by the learner's
            file; an edited lifetime program builds with x.hpp, and reserve(3) leaves one block;
            named as edited from lifetime_copy, its answer compares the output with the unedited one's;
            what-ifs of vector_capacity, vector_objects and lifetime_copy name, for each line that
            differs, the statement their line origins give it, and the steps of both programs
  cancel    a second trace while one runs is refused as busy; cancelling ends the first (its
            answer says so) with no process left; a program's child left running, in its session
            or in one of its own, is ended once the trace answers; a cancel while it compiles ends
            the compiler; SIGTERM ends the server, with no traceback and no process left; a source
            slow to compile is stopped at the time limit
  counts    while the page is drawn, the progress gives each library's steps and output lines as
            its trace has them, for a trace too short to write its progress and for a recording
            found in the store
  learner   in headless Chromium: a loop that never ends stopped at the step limit, named so; a
            program that reads std::cin told its standard input is empty; while a trace runs the
            limits it is stopped at; a tab opened while another's trace runs says tracing here
            cancels it, and the trace cancelled so says that in its own tab; no process left under
            the server after each
  narrow    at 360 px, in headless Chromium, with CodeMirror and with the plain text box: the editor
            gets the room (it starts in the window's top 40% and shows 18 rows or more, the words on
            how the page works folded under a summary that opens them); a click
            near the right end of a long line, typing, End and typing again scroll neither the page
            nor the editor sideways, and the plain text box's numbers stand at their wrapped lines
  browser   in headless Chromium: choose lifetime_copy, type v.reserve(3) into the editor, press
            Ctrl+Enter, see the output and a picture, step with the keyboard, switch the library;
            a file that does not compile has its line marked; a long trace is cancelled; the text
            survives a reload; a quick run of choices in the menu, their answers coming late and
            newest first, leaves the editor and the trace on the last; an edited program's page is
            titled by it, names no server path, keeps a selected line and its explanation in
            sight, and says an added reserve(3) changed nothing; the comparison with the program as
            it stands; the status names what was traced (the program, the program as edited, one's
            own, never a server path) and, after an edit, that the text has changed since; the
            words on how the page works open above the editor at 768 px and wider; screenshots at
            1280, 768 and 360 px
"""
import base64
import http.client
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import zlib
from pathlib import Path

from tool_checks import programs

ROOT = Path(__file__).resolve().parent.parent
SERVE = ROOT / "tools" / "serve"
TRACE = ROOT / "tools" / "trace"
SCHEMA = ROOT / "docs" / "trace.schema.json"
LIBRARIES = ("libstdc++", "libc++")
failures = []


def sleeper():
    """A program that sleeps in one statement, long enough to be found running; new each time (a
    comment says when), so no recording of a run that ended is ever found for it in the store."""
    return (f"// {time.time_ns()}\n#include <chrono>\n#include <thread>\n\nint main()\n{{\n"
            "    std::this_thread::sleep_for(std::chrono::seconds(60));\n}\n")
# A program of one's own with a vector and a class of its own, 30 lines.
OWN = """// A vector of a class of one's own: grows, copies and moves.
#include <iostream>
#include <string>
#include <utility>
#include <vector>

struct Item {
    std::string name;
    int count;
};

int main()
{
    std::vector<Item> items;
    items.push_back({"apple", 3});
    items.push_back({"pear", 1});
    Item plum{"plum", 7};
    items.push_back(plum);
    items.insert(items.begin() + 1, Item{"fig", 2});
    items.erase(items.begin());
    int total = 0;
    for (const Item& item : items) {
        total += item.count;
    }
    std::vector<Item> moved = std::move(items);
    std::cout << moved.size() << " items, " << total << " in all\\n";
    for (const Item& item : moved) {
        std::cout << item.name << ' ' << item.count << '\\n';
    }
}
"""


def expect(condition, message):
    if not condition:
        failures.append(message)
    return condition


class Served:
    """tools/serve --port 0 --no-open, with its address read from the first line of its output."""

    def __init__(self, *options, env=None):
        self.process = subprocess.Popen([str(SERVE), "--port", "0", "--no-open", *options], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                        env=dict(os.environ, **(env or {})))
        self.first = self.process.stdout.readline().rstrip("\n")
        match = re.fullmatch(r"http://127\.0\.0\.1:(\d+)/\?token=([A-Za-z0-9_-]{20,})", self.first)
        if not match:
            self.process.kill()
            raise SystemExit(f"FAIL: tools/serve's first line is no address with a token: {self.first!r}; "
                             f"stderr: {self.process.stderr.read()}")
        self.port, self.token = int(match.group(1)), match.group(2)
        self.host = f"127.0.0.1:{self.port}"

    def request(self, method, path, body=None, headers=None, token=True, timeout=600):
        """(status, answer as JSON or the bytes) of one request, with the headers given exactly."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        sent = {"Host": self.host}
        if token:
            sent["X-Serve-Token"] = self.token
        if isinstance(body, dict):
            body = json.dumps(body).encode("utf-8")
            sent["Content-Type"] = "application/json"
        if body is not None:
            sent["Content-Length"] = str(len(body))
        sent.update(headers or {})
        connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        for key, value in sent.items():
            if value is not None:
                connection.putheader(key, value)
        connection.endheaders(body)
        response = connection.getresponse()
        data = response.read()
        connection.close()
        if response.getheader("Content-Type", "").startswith("application/json"):
            return response.status, json.loads(data)
        return response.status, data

    def trace(self, source, lib="libstdc++", **more):
        return self.request("POST", "/trace", {"source": source, "lib": lib, **more})

    def descendants(self):
        return descendants(self.process.pid)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            _, err = self.process.communicate(timeout=90)
        except subprocess.TimeoutExpired:
            self.process.kill()
            _, err = self.process.communicate()
            expect(False, "tools/serve did not end within 90 s of SIGTERM")
        return self.process.returncode, err


def descendants(pid):
    found = []
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/children", encoding="ascii") as listing:
                for child in map(int, listing.read().split()):
                    found.extend([child] + descendants(child))
        except OSError:
            continue
    return found


def alive(pids):
    """The pids of these that are still live processes (a zombie is not)."""
    left = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as stat:
                if stat.read().rsplit(")", 1)[1].split()[0] != "Z":
                    left.append(pid)
        except OSError:
            continue
    return left


def wait_running(served, seconds=120):
    """Waits until the server reports a trace in gdb; the descendants then."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        _, progress = served.request("GET", "/progress")
        if progress.get("running") and progress.get("phase") == "tracing":
            return served.descendants()
        time.sleep(0.1)
    expect(False, f"no trace was reported running within {seconds} s")
    return []


def tool_json(program, lib):
    done = subprocess.run([str(TRACE), program, "--lib", lib, "--json"], cwd=ROOT, capture_output=True, check=False)
    expect(done.returncode == 0, f"tools/trace {program} --lib {lib} --json failed: {done.stderr.decode()[-400:]}")
    return done.stdout.decode("ascii")


def origins_json(program, lib):
    """tools/line_origins PROGRAM --lib LIB --json: each output line with the statement of main that
    produced it and the function that wrote it, as the trace records them."""
    done = subprocess.run([str(ROOT / "tools" / "line_origins"), program, "--lib", lib, "--json"], cwd=ROOT,
                          capture_output=True, check=False)
    expect(done.returncode == 0,
           f"tools/line_origins {program} --lib {lib} --json failed: {done.stderr.decode()[-400:]}")
    return [json.loads(line) for line in done.stdout.decode("utf-8").splitlines()]


def produced_as_recorded(line, recorded, label):
    """A line of the comparison names the statement and the writer its program's line origins give it."""
    row = recorded[line["n"] - 1] if 0 < line["n"] <= len(recorded) else {}
    statement = row.get("statement") and {"line": row["statement"]["line"], "source": row["statement"]["source"]}
    writer = row.get("writer")
    writer = writer and writer["function"] != "main" and {"function": writer["function"],
                                                          "file": writer["file"].rsplit("/", 1)[-1],
                                                          "line": writer["line"]}
    return expect(row.get("text") == line["text"] and line["statement"] == statement
                  and line.get("writer") == (writer or None),
                  f"{label}: line {line['n']} {line['text']!r} is said to come from {line['statement']} "
                  f"written by {line.get('writer')}; its line origins say {row.get('text')!r} from {statement}, "
                  f"written by {writer or None}")


# What-ifs a learner makes: the program, the text replaced and its replacement, how many more steps
# main runs (one statement more or fewer, run once), and the lines before the edit and now where the
# output differs (None where the library decides them: only their count is checked then).
WHAT_IFS = [
    ("a loop bound that stops halfway", "vector_capacity", "it != v.end();", "it != v.begin() + 50;", 0,
     (["23", "23", "300"], ["0", "0", "100"])),
    ("a push_back taken out", "vector_objects", "    first.push_back(three);\n", "", -1,
     (["vector size is: 3", "2  5  3  "] * 2, ["vector size is: 2", "2  5  "] * 2)),
    ("reserve(3) where the vector has room already", "vector_capacity", "    std::vector<int> first(100);\n",
     "    std::vector<int> first(100);\n    first.reserve(3);\n", 1, ([], [])),
    ("reserve(3) before three push_backs", "lifetime_copy", "    std::vector<X> v;\n",
     "    std::vector<X> v;\n    v.reserve(3);\n", 1, None),
]


def check_what_ifs(served, validators):
    """Each what-if of WHAT_IFS, under both libraries, named as edited from its program: the lines
    that differ, each named with the statement its own program's line origins say produced it (the
    unedited program's for lines before the edit, the edited text's for lines now), and the steps
    of both as their traces have them."""
    for name, program, replaced, replacement, more_steps, lines in WHAT_IFS:
        source = (ROOT / programs()[program] / f"{program}.cpp").read_text(encoding="utf-8")
        if not expect(source.count(replaced) == 1, f"{name}: {program} no longer holds {replaced!r} once"):
            continue
        status, answer = served.trace(source.replace(replaced, replacement), "both", **{"from": program})
        if not expect(status == 200 and "compared" in answer, f"{name}: {status} {answer!r:.300}"):
            continue
        valid(validators, "serve_answer", answer, name)
        expect([one["lib"] for one in answer["compared"]["libs"]] == list(LIBRARIES),
               f"{name}: compared under {[one['lib'] for one in answer['compared']['libs']]}")
        for one, trace in zip(answer["compared"]["libs"], answer["traces"]):
            lib, label = one["lib"], f"{name} under {one['lib']}"
            before = [json.loads(line) for line in tool_json(program, lib).splitlines()]
            expect(one["steps_was"] == len(before)
                   and one["steps_now"] == len(trace["steps"]) == len(before) + more_steps,
                   f"{label}: steps {one['steps_was']} before the edit and {one['steps_now']} now; the traces ran "
                   f"{len(before)} and {len(trace['steps'])}, and the edit adds {more_steps}")
            # The edited text's lines as its own trace has them: each output line in the step of
            # the statement that produced it. tools/line_origins builds a file alone, so it tells
            # the writers too unless the text needs the ten's shared x.cpp.
            printed = {event["line"]: step["statement"] and {key: step["statement"][key] for key in ("line", "source")}
                       for step in trace["steps"] for event in step["events"] if event["event"] == "output"}
            shared = '#include "' in replacement or '#include "' in source
            was_origins = origins_json(program, lib)
            now_origins = None if shared else origins_json(answer["program"], lib)
            expect(one["lines_was"] == len(was_origins) and one["lines_now"] == len(printed)
                   and (now_origins is None or len(now_origins) == len(printed)),
                   f"{label}: {one['lines_was']} and {one['lines_now']} lines, not {len(was_origins)} and "
                   f"{len(printed)}")
            was = [line for run in one["differ"] for line in run["was"]]
            now = [line for run in one["differ"] for line in run["now"]]
            for line in was:
                produced_as_recorded(line, was_origins, f"{label}, before the edit")
            for line in now:
                expect(line["statement"] == printed.get(line["n"], "none"),
                       f"{label}: line {line['n']} now is said to come from {line['statement']}; the trace prints "
                       f"it in the step of {printed.get(line['n'], 'none')}")
                if now_origins is not None:
                    produced_as_recorded(line, now_origins, f"{label}, now")
            if lines is not None:
                expect(([line["text"] for line in was], [line["text"] for line in now]) == lines,
                       f"{label}: the lines that differ are {[line['text'] for line in was]} before the edit and "
                       f"{[line['text'] for line in now]} now, not {lines}")
            else:  # the copies destroyed inside push_back are gone, how many the library's growth decides
                expect(not now and len(was) == one["lines_was"] - 6 == len(was_origins) - len(printed),
                       f"{label}: {len(was)} lines gone and {len(now)} new, of {one['lines_was']}")


def answer_validator():
    import jsonschema  # pylint: disable=import-outside-toplevel
    schema = json.loads(SCHEMA.read_text(encoding="utf-8"))
    resolver = jsonschema.RefResolver.from_schema(schema)
    return {name: jsonschema.Draft202012Validator(schema["$defs"][name], resolver=resolver)
            for name in ("serve_request", "serve_answer", "serve_error")}


def valid(validators, name, value, label):
    errors = sorted(validators[name].iter_errors(value), key=lambda e: list(e.absolute_path))
    for error in errors[:3]:
        expect(False, f"{label}: not a valid {name}: at {'/'.join(map(str, error.absolute_path)) or 'top'}: "
                      f"{error.message[:300]}")


# ---- refusals --------------------------------------------------------------------------------------

def listening(pid):
    """The addresses a process listens on by TCP, as (address, port): its sockets' inodes found in
    the kernel's tables (an address of IPv6 as its hexadecimal, of IPv4 as dotted numbers)."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    found = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            rows = Path(table).read_text(encoding="ascii").splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            if fields[3] == "0A" and fields[9] in inodes:  # LISTEN
                address, port = fields[1].split(":")
                if len(address) == 8:
                    address = ".".join(str(int(address[i:i + 2], 16)) for i in (6, 4, 2, 0))
                found.append((address, int(port, 16)))
    return found


def check_refusals():
    served = Served()
    try:
        # It listens on 127.0.0.1 alone: no other address of this machine reaches it.
        where = listening(served.process.pid)
        expect(where == [("127.0.0.1", served.port)], f"tools/serve listens on {where}, not on 127.0.0.1 alone")
        tiny = {"source": "int main()\n{\n}\n", "lib": "libstdc++"}
        big_source = "int main()\n{\n}\n" + "//" + "x" * (64 << 10) + "\n"
        # name, method, path, body, headers, with the token, expected status, expected error
        rows = [
            ("no token", "POST", "/trace", tiny, {}, False, 403, "token"),
            ("a wrong token", "POST", "/trace", tiny, {"X-Serve-Token": served.token[:-1] + "x"}, False, 403,
             "token"),
            ("the token in the query of a POST", "POST", f"/trace?token={served.token}", tiny, {}, False, 403,
             "token"),
            ("no token on a GET", "GET", "/", None, {}, False, 403, "token"),
            ("a wrong token on a GET", "GET", "/?token=nope", None, {}, False, 403, "token"),
            ("a rebound name in Host", "POST", "/trace", tiny, {"Host": f"evil.example:{served.port}"}, True, 403,
             "host"),
            ("localhost in Host", "GET", "/progress", None, {"Host": f"localhost:{served.port}"}, True, 403, "host"),
            ("another port in Host", "GET", "/progress", None, {"Host": f"127.0.0.1:{served.port + 1}"}, True, 403,
             "host"),
            ("no Host", "GET", "/progress", None, {"Host": None}, True, 403, "host"),
            ("a foreign Origin", "POST", "/trace", tiny, {"Origin": "http://evil.example"}, True, 403, "origin"),
            ("a null Origin", "POST", "/trace", tiny, {"Origin": "null"}, True, 403, "origin"),
            ("the server's address on another port as Origin", "POST", "/cancel", {},
             {"Origin": f"http://127.0.0.1:{served.port + 1}"}, True, 403, "origin"),
            ("a body larger than the bound", "POST", "/trace", b"{" + b" " * (300 << 10) + b"}", {}, True, 413,
             "too_large"),
            ("a source larger than 64 KiB", "POST", "/trace", {"source": big_source}, {}, True, 413, "too_large"),
            ("a body that is not JSON", "POST", "/trace", b"source=int main", {}, True, 400, "bad_request"),
            ("a JSON list", "POST", "/trace", b"[]", {}, True, 400, "bad_request"),
            ("a path instead of source", "POST", "/trace", {"path": "/etc/passwd"}, {}, True, 400, "bad_request"),
            ("a file field beside the source", "POST", "/trace", {**tiny, "file": "/etc/passwd"}, {}, True, 400,
             "bad_request"),
            ("an unknown library", "POST", "/trace", {**tiny, "lib": "msvc"}, {}, True, 400, "bad_request"),
            ("a path as the program edited from", "POST", "/trace", {**tiny, "from": "vector_demos/vector_capacity.cpp"},
             {}, True, 400, "bad_request"),
            ("another program as the one edited from", "POST", "/trace", {**tiny, "from": "../main"}, {}, True, 400,
             "bad_request"),
            ("no source", "POST", "/trace", {"lib": "both"}, {}, True, 400, "bad_request"),
            ("a chunked body", "POST", "/trace", b"", {"Transfer-Encoding": "chunked", "Content-Length": None},
             True, 411, "length"),
            ("an address not served", "GET", "/etc/passwd", None, {}, True, 404, "not_found"),
            ("a climb out of the static files", "GET", "/static/../../README.md", None, {}, True, 404, "not_found"),
            ("the static folder", "GET", "/static/", None, {}, True, 404, "not_found"),
            ("the editor library's folder", "GET", "/codemirror/", None, {}, True, 404, "not_found"),
            ("a file of the editor library not asked for", "GET", "/codemirror/mode/clike/test.js", None, {}, True,
             404, "not_found"),
            ("a page never made", "GET", "/page/999", None, {}, True, 404, "not_found"),
            ("a POST elsewhere", "POST", "/programs", {}, {}, True, 404, "not_found"),
            ("PUT", "PUT", "/trace", tiny, {}, True, 405, "method"),
            ("OPTIONS, a preflight", "OPTIONS", "/trace", None, {"Origin": f"http://{served.host}"}, True, 405,
             "method"),
        ]
        for name, method, path, body, headers, token, status, error in rows:
            got, answer = served.request(method, path, body, headers, token)
            ok = expect(got == status, f"{name}: status {got}, not {status}: {answer!r:.300}")
            if ok and expect(isinstance(answer, dict), f"{name}: the answer is not JSON: {answer!r:.200}"):
                expect(answer.get("error") == error and answer.get("message"),
                       f"{name}: answered {answer}, not the error {error!r} with a message")
        # What is served, with the token in the query or the header and the page's own Origin.
        for path, kind in (("/", "text/html"), ("/static/serve.js", "text/javascript"),
                           ("/static/serve.css", "text/css")):
            got, body = served.request("GET", f"{path}?token={served.token}", token=False)
            expect(got == 200 and isinstance(body, bytes), f"GET {path} with the token: status {got}")
        got, answer = served.request("GET", "/progress", headers={"Origin": f"http://{served.host}"})
        expect(got == 200 and answer == {"running": False}, f"GET /progress from the page's own Origin: {got} {answer}")
        got, body = served.request("GET", f"/?token={served.token}", token=False)
        expect(served.token.encode() in body and b"http" not in body.replace(b"http-equiv", b""),
               "the editor page does not carry the token, or links to a site")
        got, answer = served.request("GET", "/programs")
        expect(got == 200 and [p["name"] for p in answer["programs"]] == list(programs()),
               f"GET /programs does not list the ten in order: {answer!r:.300}")
        for entry in answer.get("programs", []):
            folder = programs()[entry["name"]]
            expect(entry["source"] == (ROOT / folder / f"{entry['name']}.cpp").read_text(encoding="utf-8"),
                   f"GET /programs: {entry['name']}'s source is not its file's")
    finally:
        status, err = served.stop()
    expect("Traceback" not in err, f"tools/serve wrote a traceback: {err[-2000:]}")


# ---- the ten, and files of one's own ----------------------------------------------------------------

def pictures_in(page, lib):
    """How many pictures of memory a page holds under lib: its packed pictures (base64 of
    deflated JSON, each an <svg> as a tree) unpacked and counted; 0 if there are none."""
    found = re.search(rb'<script type="application/octet-stream" class="pictures"[^>]*>([^<]*)</script>', page)
    if not found:
        return 0
    data = json.loads(zlib.decompress(base64.b64decode(found.group(1))))
    return len([tree for tree in data["steps"].get(lib, []) if tree[0] == "svg"])


def check_ten():
    validators = answer_validator()
    served = Served()
    try:
        for name, folder in programs().items():
            source = (ROOT / folder / f"{name}.cpp").read_text(encoding="utf-8")
            for lib in LIBRARIES:
                valid(validators, "serve_request", {"source": source, "lib": lib}, f"{name} {lib}")
                status, answer = served.trace(source, lib)
                if not expect(status == 200, f"{name} under {lib}: status {status}: {answer!r:.500}"):
                    continue
                valid(validators, "serve_answer", answer, f"{name} under {lib}")
                expect([t["lib"] for t in answer["traces"]] == [lib], f"{name}: traces of {answer['traces']}")
                printed = "".join(json.dumps(step) + "\n" for step in answer["traces"][0]["steps"])
                expect(printed == tool_json(name, lib), f"{name} under {lib}: the steps differ from tools/trace "
                                                        f"{name} --lib {lib} --json")
                got, page = served.request("GET", answer["page"])
                drawn = pictures_in(page, lib)
                expect(got == 200 and f'id="{name}"'.encode() in page and drawn == len(answer["traces"][0]["steps"]),
                       f"{name} under {lib}: {answer['page']} is no page of the program with a picture of each step "
                       f"({got}, {drawn} pictures)")
                # Saved, it is one file: it loads nothing from anywhere.
                outside = re.findall(rb'(?:src|href|action)="(?:[a-z]+:)?//[^"]*"|<link\b|<script [^>]*src=', page)
                expect(not outside, f"{name}: the page loads from outside itself: {outside[:3]}")
        status, answer = served.trace((ROOT / "lifetime_demos" / "lifetime_copy.cpp").read_text(), "both")
        expect(status == 200 and [t["lib"] for t in answer["traces"]] == list(LIBRARIES),
               f"lifetime_copy under both: {status} {answer!r:.300}")
        if status == 200:
            valid(validators, "serve_answer", answer, "lifetime_copy under both")
            for trace in answer["traces"]:
                printed = "".join(json.dumps(step) + "\n" for step in trace["steps"])
                expect(printed == tool_json("lifetime_copy", trace["lib"]),
                       f"lifetime_copy under both: {trace['lib']}'s steps differ from tools/trace's")
    finally:
        served.stop()


def outputs(steps):
    return [e["text"] for s in steps for e in s["events"] if e["event"] == "output"]


def check_own():
    validators = answer_validator()
    served = Served("--max-steps", "40")
    try:
        for lib in LIBRARIES:
            status, answer = served.trace(OWN, lib)
            if expect(status == 200, f"the file of one's own under {lib}: {status} {answer!r:.500}"):
                valid(validators, "serve_answer", answer, f"own under {lib}")
                printed = "".join(json.dumps(step) + "\n" for step in answer["traces"][0]["steps"])
                expect(printed == tool_json(answer["program"], lib),
                       f"own under {lib}: the steps differ from tools/trace {answer['program']} --json")
                expect(outputs(answer["traces"][0]["steps"]) == ["3 items, 10 in all", "fig 2", "pear 1", "plum 7"],
                       f"own under {lib}: output {outputs(answer['traces'][0]['steps'])}")
        # An edited lifetime program is built with the shared x.hpp and x.cpp; reserve(3) first
        # leaves the vector one block, so no copy is destroyed inside push_back.
        copy = (ROOT / "lifetime_demos" / "lifetime_copy.cpp").read_text(encoding="utf-8")
        edited = copy.replace("    std::vector<X> v;\n", "    std::vector<X> v;\n    v.reserve(3);\n")
        expect(edited != copy, "lifetime_copy no longer declares `std::vector<X> v;` as this check expects")
        status, answer = served.trace(edited, "both")
        if expect(status == 200, f"lifetime_copy with reserve(3): {status} {answer!r:.500}"):
            valid(validators, "serve_answer", answer, "lifetime_copy with reserve(3)")
            for trace in answer["traces"]:
                blocks = [e for s in trace["steps"] for e in s["events"]
                          if e["event"] == "allocate" and e.get("owner") == "v"]
                expect(len(blocks) == 1, f"lifetime_copy with reserve(3) under {trace['lib']}: v has "
                                         f"{len(blocks)} blocks, not one")
                expect(len(outputs(trace["steps"])) == 6, f"lifetime_copy with reserve(3) under {trace['lib']}: "
                                                          f"{outputs(trace['steps'])}")
            got, page = served.request("GET", answer["page"])
            expect(got == 200 and b"x.hpp" in page and b"v.reserve(3);" in page,
                   "the page of the edited lifetime_copy lacks x.hpp or the edited line")
            # x.cpp, built with it, is the program's own: its destructor wrote the lines.
            expect(b"Written by <code>X::~X</code>" in page
                   and not re.search(rb"Written by main(&#x27;|')s own statement", page),
                   "the page of the edited lifetime_copy does not name X::~X as the writer of its lines")
        # Named as edited from lifetime_copy, the answer says what the edit changed in the output:
        # the destructor lines of the copies left behind as v grew are gone, and nothing else.
        status, answer = served.trace(edited, "both", **{"from": "lifetime_copy"})
        if expect(status == 200 and "compared" in answer, f"lifetime_copy with reserve(3), named as edited from it: "
                                                          f"{status} {answer!r:.300}"):
            valid(validators, "serve_answer", answer, "lifetime_copy with reserve(3), compared")
            for lib, one in zip(LIBRARIES, answer["compared"]["libs"]):
                before = outputs(json.loads(line) for line in tool_json("lifetime_copy", lib).splitlines())
                gone = [line["text"] for run in one["differ"] for line in run["was"]]
                expect(one["lib"] == lib and one["lines_was"] == len(before) and one["lines_now"] == 6
                       and not any(run["now"] for run in one["differ"])
                       and len(gone) == len(before) - 6 and all(t.startswith("Destructor invoked") for t in gone),
                       f"lifetime_copy with reserve(3) under {lib}, compared with lifetime_copy: {one}")
        check_what_ifs(served, validators)
        # A program written anew over lifetime_copy, though named as edited from it, is one's own: it is
        # shown as such, and not compared with lifetime_copy, which it shares almost nothing with.
        anew = "#include <iostream>\n#include <vector>\n\nint main()\n{\n    std::vector<int> v;\n    v.reserve(3);\n" \
               "    for (int i = 0; i < 3; ++i) v.push_back(i);\n    std::cout << v.capacity() << '\\n';\n}\n"
        status, answer = served.trace(anew, "libstdc++", **{"from": "lifetime_copy"})
        if expect(status == 200 and "compared" not in answer,
                  f"a program written anew over lifetime_copy is compared with it: {status} {answer!r:.300}"):
            got, page = served.request("GET", answer["page"])
            expect(got == 200 and b"your own program" in page and b"as you edited it" not in page,
                   "the page of a program written anew over lifetime_copy does not name it one's own")
        # The program as it stands, named as edited from itself, is traced as itself: nothing to compare.
        status, answer = served.trace(copy, "libstdc++", **{"from": "lifetime_copy"})
        expect(status == 200 and answer["program"] == "lifetime_copy" and "compared" not in answer,
               f"lifetime_copy as it stands, from lifetime_copy: {status} {answer!r:.300}")
        # Errors, each with its kind, status and where.
        broken = "#include <vector>\n\nint main()\n{\n    std::vector<int> v;\n    v.push_bak(1);\n}\n"
        for lib in LIBRARIES:
            status, answer = served.trace(broken, lib)
            expect(status == 422 and answer.get("error") == "compile" and answer.get("lib") == lib,
                   f"a compile error under {lib}: {status} {answer!r:.300}")
            expect([m["line"] for m in answer.get("lines", []) if m["severity"] == "error"] == [6],
                   f"a compile error under {lib}: lines {answer.get('lines')}, not line 6")
            # The message names the learner's file as the page does, never where the server keeps it.
            expect("main.cpp:6:" in answer.get("message", "") and "/serve/" not in answer.get("message", ""),
                   f"a compile error under {lib} names the file as {answer.get('message', '')[:300]!r}")
            valid(validators, "serve_error", answer, f"compile error under {lib}")
        # A header only libstdc++ has: its trace, with no page, which shows both libraries.
        gnu_only = "#include <bits/stdc++.h>\n\nint main()\n{\n    std::vector<int> v{1};\n}\n"
        status, answer = served.trace(gnu_only, "libstdc++")
        expect(status == 200 and answer.get("page") is None
               and "under libc++" in answer.get("page_message", "") and "does not compile" in answer["page_message"],
               f"a file only g++ builds, under libstdc++: {status} {answer!r:.300}")
        if status == 200:
            valid(validators, "serve_answer", answer, "a file only g++ builds")
        status, answer = served.trace(gnu_only, "libc++")
        expect(status == 422 and answer.get("error") == "compile" and answer.get("lib") == "libc++",
               f"a file only g++ builds, under libc++: {status} {answer!r:.300}")
        # An error inside a library's template: the line of the source it comes from is given.
        deleted = ("#include <vector>\n\nstruct Y {\n    Y(Y&&) = default;\n};\n\nint main()\n{\n"
                   "    std::vector<Y> v;\n    v.insert(v.begin(), Y{});\n}\n")
        status, answer = served.trace(deleted)
        expect(status == 422 and {"line": 10, "severity": "note", "text": "required from here"}.items()
               <= next((m for m in answer.get("lines", []) if m["line"] == 10), {}).items(),
               f"an error inside vector's insert does not name line 10 as where it is required from: "
               f"{answer.get('lines')}")
        looping = "int main()\n{\n    int n = 0;\n    for (int i = 0; i < 1000; ++i) {\n        n += i;\n    }\n" \
                  "    return n > 0 ? 0 : 1;\n}\n"
        status, answer = served.trace(looping)
        expect(status == 422 and answer.get("error") == "limit" and answer.get("limit") == "steps"
               and answer.get("line") in (4, 5), f"the step limit: {status} {answer!r:.300}")
        valid(validators, "serve_error", answer, "the step limit")
        # With the steps it took up to the limit: as many as the limit allows, the loop's lines the last.
        taken = (answer.get("traces") or [{}])[0].get("steps", [])
        expect(len(taken) == 40 and {s["statement"]["line"] for s in taken[-4:]} <= {4, 5},
               f"the step limit's steps: {len(taken)}, the last at lines "
               f"{[s['statement'] and s['statement']['line'] for s in taken[-4:]]}")
        # The other limits: name, source, the limit, what the message says of it. No process is left.
        limits = [
            ("more memory than it may have", "#include <vector>\n\nint main()\n{\n    std::vector<char> v(4000000000u);\n"
             "    v[0] = 1;\n}\n", "memory", "main.cpp ran out of memory: it asked for more than the 1024 MiB"),
            ("more lines than are traced", "#include <iostream>\n\nint main()\n{\n    for (int i = 0; i < 1000000; ++i) {\n"
             "        std::cout << i << '\\n';\n    }\n}\n", "output", "main.cpp writes 1000000 lines, more than the 2000"),
            ("more bytes than are read", "#include <iostream>\n#include <string>\n\nint main()\n{\n"
             "    std::cout << std::string(50000000, 'a') << '\\n';\n}\n", "output", "main.cpp writes more than 16 MiB"),
        ]
        for name, source, limit, said in limits:
            status, answer = served.trace(source, "both")
            expect(status == 422 and answer.get("error") == "limit" and answer.get("limit") == limit
                   and answer.get("message", "").startswith(said), f"{name}: {status} {answer!r:.300}")
            valid(validators, "serve_error", answer, name)
            left = alive(served.descendants())
            expect(not left, f"{name}: processes left under the server once it answered: {left}")
        # Crashes: name, source, library, the step and line it crashed in, what the message says
        # of it. The message names the learner's file as the page does, never where the server keeps it.
        crashes = [
            ("a null pointer written through", "int main()\n{\n    int* p = nullptr;\n    *p = 1;\n}\n", "libc++", 2, 4,
             "SIGSEGV, a bad memory access, in main, at main.cpp:4 (*p = 1;)"),
            ("an exception nothing catches", "#include <vector>\n\nint main()\n{\n    std::vector<int> v{1, 2};\n"
             "    v.at(5) = 3;\n}\n", "libstdc++", 2, 6, "at main.cpp:6 (v.at(5) = 3;), where an exception was thrown "
             "that nothing caught"),
        ]
        for name, crashing, lib, step, line, said in crashes:
            status, answer = served.trace(crashing, lib)
            message = answer.get("message", "")
            expect(status == 422 and answer.get("error") == "crash" and answer.get("step") == step
                   and len(answer.get("traces", [{}])[0].get("steps", [])) == step and answer.get("line") == line
                   and message.startswith(f"main.cpp under {lib} crashed in step {step}: ") and said in message
                   and "/serve/" not in message, f"{name}: {status} {answer!r:.400}")
            valid(validators, "serve_error", answer, name)
        # A path as source is compiled as text; the file is never read.
        status, answer = served.trace("/etc/passwd")
        expect(status == 422 and answer.get("error") == "compile" and "root:" not in answer.get("message", ""),
               f"a path as source: {status} {answer!r:.300}")
        # word_count with an inFile of its own.
        source = (ROOT / "word_count" / "word_count.cpp").read_text(encoding="utf-8")
        status, answer = served.trace(source, "libstdc++", infile="b a b\n")
        expect(status == 200 and outputs(answer["traces"][0]["steps"]) == ["a\t1", "b\t2"],
               f"word_count with an inFile of its own: {status} {answer!r:.300}")
    finally:
        served.stop()


# ---- cancelling, and stopping the server ----------------------------------------------------------

def started_by(program, seconds):
    """A program that starts sleep(1) with an argument no other process has, in a child it leaves
    running; the program's lines before the fork come first (setsid(); to start a session)."""
    return ("#include <unistd.h>\n#include <iostream>\n\nint main()\n{\n    if (fork() == 0) {\n" + program +
            f'        execlp("sleep", "sleep", "{seconds}", static_cast<char*>(nullptr));\n        return 1;\n'
            '    }\n    std::cout << "started\\n";\n}\n')


def running_with(argument):
    """The live processes whose command line is sleep with this argument."""
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                if cmdline.read().split(b"\0")[1:2] == [argument.encode()]:
                    found.append(int(entry))
        except OSError:
            continue
    return alive(found)


def check_children(served):
    """A program that leaves a child running, in its own session or in one the child starts (as a
    daemon does), leaves no process once its trace has answered."""
    for name, program in (("a child left running", ""), ("a child in a session of its own", "        setsid();\n")):
        seconds = f"90.{time.time_ns() % 10**9:09d}"  # no other process sleeps for this long
        status, answer = served.trace(started_by(program, seconds), "both")
        expect(status == 200, f"{name}: {status} {answer!r:.300}")
        left = running_with(seconds)
        expect(not left, f"{name}: processes left once its trace answered: {left}")
        for pid in left:
            os.kill(pid, signal.SIGKILL)


def slow_to_compile(parts):
    """A source whose compiler takes seconds for each of its parts (g++ runs their loops as it
    compiles, up to its limit of operations, and goes on to the next), and some 30 MiB more memory
    each; new each time, so it is built anew."""
    totals = "".join(f"constexpr long total{k} = sum(20, {k});\n" for k in range(parts))
    return (f"// {time.time_ns()}\nconstexpr long sum(long rounds, long part)\n{{\n    long s = part;\n"
            "    for (long r = 0; r < rounds; ++r) {\n        for (long i = 0; i < 200000; ++i) {\n"
            "            s += i % 7;\n        }\n    }\n    return s;\n}\n\n" + totals +
            "\nint main()\n{\n    return total0 > 0 ? 0 : 1;\n}\n")


def wait_compiling(served, seconds=120):
    """Waits until a compiler runs under the server; the descendants then."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = served.descendants()
        for pid in found:
            try:
                if Path(f"/proc/{pid}/comm").read_text(encoding="ascii").strip() in ("cc1plus", "clang", "clang++"):
                    return found
            except OSError:
                continue
        time.sleep(0.05)
    return []


def check_compile_limit():
    """A source the compiler would take a minute on is stopped at the time limit, as a program is,
    and its compiler with it."""
    served = Served("--max-seconds", "3")
    try:
        status, answer = served.trace(slow_to_compile(8))
        expect(status == 422 and answer.get("error") == "limit" and answer.get("limit") == "time"
               and answer.get("message", "").startswith("main.cpp did not compile within 3 s (the time limit)"),
               f"a source slow to compile, under a time limit of 3 s: {status} {answer!r:.300}")
        left = alive(served.descendants())
        expect(not left, f"a source slow to compile: processes left once it answered: {left}")
    finally:
        served.stop()


def check_cancel():
    served = Served()
    try:
        answers = []
        first = threading.Thread(target=lambda: answers.append(served.trace(sleeper(), "both")))
        first.start()
        running = wait_running(served)
        expect(running, "no process was found under the server while a trace ran")
        status, answer = served.trace("int main()\n{\n}\n")
        expect(status == 409 and answer.get("error") == "busy", f"a second trace while one runs: {status} {answer}")
        status, answer = served.request("POST", "/cancel", {})
        expect(status == 200 and answer == {"cancelled": True}, f"POST /cancel: {status} {answer}")
        first.join(60)
        expect(answers and answers[0][0] == 409 and answers[0][1].get("error") == "cancelled",
               f"the cancelled trace answered {answers}")
        left = alive(running)
        expect(not left, f"processes left after the cancel: {left}")
        status, answer = served.trace("int main()\n{\n}\n")
        expect(status == 200, f"a trace after the cancel: {status} {answer!r:.300}")
        check_children(served)
        # A cancel while the compiler runs ends it: it would have run for minutes (the answer is
        # waited for one, and comes at once).
        compiling = threading.Thread(target=lambda: answers.append(served.trace(slow_to_compile(30))))
        compiling.start()
        building = wait_compiling(served)
        expect(building, "no compiler was found under the server while a slow source was built")
        served.request("POST", "/cancel", {})
        compiling.join(60)
        expect(answers[-1:] and answers[-1][0] == 409 and answers[-1][1].get("error") == "cancelled",
               f"a trace cancelled while it compiled answered {answers[-1:]}")
        expect(not alive(building), f"the compiler left after the cancel: {alive(building)}")
        # SIGTERM while a trace runs.
        second = threading.Thread(target=lambda: answers.append(served.trace(sleeper())), daemon=True)
        second.start()
        running = wait_running(served)
    finally:
        status, err = served.stop()
    expect(status == 128 + signal.SIGTERM, f"tools/serve ended with status {status} on SIGTERM")
    check_compile_limit()
    expect(err == "serve: stopped by SIGTERM\n", f"tools/serve said on SIGTERM: {err[-2000:]!r}")
    time.sleep(0.2)
    left = alive(running)
    expect(not left, f"processes left after SIGTERM: {left}")


def check_counts():
    """The counts GET /progress gives while the page is drawn, once both traces have ended, are
    the traces' own, in the libraries' order whichever ended first: a short trace ends before the recorder writes its progress file (twice a
    second at most), and a recording found in the store writes none, yet the status names them.
    The tracer runs here, in this process, so the moment the drawing begins is seen, not raced."""
    sys.path.insert(0, str(ROOT / "tools"))
    from tracelib import page, server, session  # pylint: disable=import-outside-toplevel
    os.chdir(ROOT)
    tracer = server.Tracer(session.Limits(), server.MAX_LINES)
    drawing = []
    real = page.html_page

    def drawn(*args, **kwargs):
        drawing.append(tracer.progress())
        return real(*args, **kwargs)
    page.html_page = drawn
    # name, source: a short program of one's own, new each time so that it is traced afresh; one
    # of the ten as it stands, traced once first so that its recordings are the store's
    short = (f"// {time.time_ns()}\n#include <iostream>\n\nint main()\n{{\n    int n = 2;\n"
             "    std::cout << n << '\\n';\n    std::cout << n * 3 << '\\n';\n}\n")
    copy = (ROOT / "lifetime_demos" / "lifetime_copy.cpp").read_text(encoding="utf-8")
    tracer.trace(copy, list(LIBRARIES), None)
    try:
        for name, source in (("a short trace", short), ("lifetime_copy, from the store", copy)):
            tracer.pages.clear()  # drawn again, not given from the pages kept
            drawing.clear()
            status, answer = tracer.trace(source, list(LIBRARIES), None)
            if not expect(status == 200 and len(drawing) == 1, f"{name}: {status} {answer!r:.300}, drawn {drawing}"):
                continue
            counts = {trace["lib"]: {"steps": len(trace["steps"]), "lines": len(outputs(trace["steps"]))}
                      for trace in answer["traces"]}
            said = drawing[0]
            expect(said.get("phase") == "drawing" and list(said.get("libs", {}).items()) == list(counts.items()),
                   f"{name}: while the page is drawn the progress says {said}, not the traces' counts {counts}")
    finally:
        page.html_page = real
    left = alive(descendants(os.getpid()))
    expect(not left, f"processes left after the traces ended: {left}")


# ---- in the browser ---------------------------------------------------------------------------------

# Holds back each answer to POST /trace until the check gives them, newest first: the order in
# which a slow answer for an earlier choice comes after a later one.
HOLD = """
if (!window.heldFetch) {
  var real = window.fetch;
  window.heldAnswers = [];
  window.unanswered = 0;
  window.sentTraces = 0;
  window.heldFetch = function (path, options) {
    var answer = real(path, options);
    if (path !== "/trace") { return answer; }
    window.unanswered += 1;
    window.sentTraces += 1;
    return new Promise(function (give, fail) {
      answer.then(function (response) {
        window.unanswered -= 1;
        window.heldAnswers.push(function () { give(response); });
      }, function (error) { window.unanswered -= 1; fail(error); });
    });
  };
  window.heldFetch.real = real;
  window.releaseNewestFirst = function () {
    window.heldAnswers.splice(0).reverse().forEach(function (give) { give(); });
  };
}
window.fetch = window.heldFetch;
"""
# In the editor page: the selected output line of the traced page, the viewer's statement and the
# first parts of its explanation, each inside the window (the frame's place added).
IN_SIGHT = """
var frame = document.getElementById('result'), page = frame.contentDocument, top = frame.getBoundingClientRect().top;
var section = page.querySelector('main > section');
var shown = function (p) { return p.getClientRects().length > 0; };
var parts = [Array.prototype.filter.call(section.querySelectorAll('.outputs [aria-selected=true]'), shown)[0],
             section.querySelector('.viewer [data-slot=now]')];
var explain = section.querySelector('.viewer [data-slot=explain]');
parts.push(explain && explain.children[0], explain && explain.children[1]);
return parts.filter(Boolean).map(function (p) {
  var r = p.getBoundingClientRect(), inFrame = r.top >= 0 && r.bottom <= frame.clientHeight + 0.5;
  return {what: p.className || p.tagName, top: r.top + top, bottom: r.bottom + top,
          inside: inFrame && r.top + top >= 0 && r.bottom + top <= window.innerHeight + 0.5};
});
"""

# A phone's browser, as it names itself: CodeMirror edits in a contenteditable element for it, not in
# its hidden textarea.
PHONE_AGENT = ("Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 "
               "Mobile Safari/537.36")


def open_browser(profile, width, height, agent=None):
    """Headless Chromium with a fresh profile, its window width by height; below 500 px a phone's
    screen, emulated, as the browser agent names itself if given."""
    from selenium import webdriver  # pylint: disable=import-outside-toplevel
    from selenium.webdriver.chrome.service import Service  # pylint: disable=import-outside-toplevel
    import shutil  # pylint: disable=import-outside-toplevel
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get("CHROMIUM") or shutil.which("chromium") or "chromium"
    for flag in ("--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}",
                 f"--window-size={width},{height}"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    if width < 500:  # narrower than a headless window gets: a phone's screen, emulated
        options.add_experimental_option("mobileEmulation", {"deviceMetrics": {"width": width, "height": height,
                                                                              "pixelRatio": 2},
                                                            **({"userAgent": agent} if agent else {})})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = Service(executable_path=os.environ.get("CHROMEDRIVER") or shutil.which("chromedriver"))
    return webdriver.Chrome(options=options, service=service)


def check_browser(shots):
    from selenium.webdriver.common.by import By  # pylint: disable=import-outside-toplevel
    from selenium.webdriver.common.keys import Keys  # pylint: disable=import-outside-toplevel
    from selenium.webdriver.support.ui import Select, WebDriverWait  # pylint: disable=import-outside-toplevel
    from selenium.webdriver.common.action_chains import ActionChains  # pylint: disable=import-outside-toplevel

    shots = Path(shots) if shots else None
    if shots:
        shots.mkdir(parents=True, exist_ok=True)
    served = Served()

    def status(driver):
        return driver.find_element(By.ID, "status").text

    def wait_status(driver, pattern, seconds=300):
        try:
            WebDriverWait(driver, seconds, 0.1).until(lambda d: re.search(pattern, status(d)))
            return True
        except Exception:  # pylint: disable=broad-except
            return expect(False, f"the status never matched {pattern!r}; it reads {status(driver)!r}")

    def cm(driver, script, *args):
        return driver.execute_script("var cm = document.querySelector('.CodeMirror').CodeMirror;" + script, *args)

    def frame_script(driver, script, *args):
        """Runs script with page the traced page's document, from the editor page."""
        return driver.execute_script("var page = document.getElementById('result').contentDocument;" + script, *args)

    def settle(driver):
        """Gives the page, newest first, every answer to POST /trace the wrapper of HOLD keeps back,
        until no request is left unanswered and the page traces no more."""
        for _ in range(600):
            state = driver.execute_script("return [window.heldAnswers.length, window.unanswered];")
            if state[1] == 0 and state[0] == 0 and not driver.find_element(By.ID, "cancel").is_displayed():
                return
            if state[1] == 0:
                driver.execute_script("window.releaseNewestFirst();")
            time.sleep(0.1)
        expect(False, "the page never stopped tracing after the menu settled")

    def check_follows_menu(driver, width):
        """A quick run of choices in the Program menu, the answers for earlier ones coming late:
        the editor and the trace are the last choice's."""
        driver.execute_script(HOLD)
        menu = driver.find_element(By.ID, "program")
        Select(menu).select_by_value("lifetime_copy")
        settle(driver)
        order = [o.get_attribute("value") for o in Select(menu).options]
        goal = order.index("vector_capacity")
        start = order.index("lifetime_copy")
        keys = Keys.ARROW_UP if goal < start else Keys.ARROW_DOWN
        driver.execute_script("arguments[0].focus();", menu)
        for _ in range(abs(goal - start)):
            # Each choice's trace is asked for, and answered by the server, before the next choice:
            # every answer but the last is one for an earlier choice, held back until after it.
            sent = driver.execute_script("return window.sentTraces;")
            ActionChains(driver).send_keys(keys).perform()
            WebDriverWait(driver, 120, 0.05).until(
                lambda d, sent=sent: d.execute_script("return window.sentTraces > arguments[0] && !window.unanswered;",
                                                      sent))
        expect(menu.get_attribute("value") == "vector_capacity",
               f"{width} px: the arrow keys chose {menu.get_attribute('value')}, not vector_capacity")
        settle(driver)
        source = (ROOT / "vector_demos" / "vector_capacity.cpp").read_text(encoding="utf-8")
        expect(menu.get_attribute("value") == "vector_capacity" and cm(driver, "return cm.getValue();") == source,
               f"{width} px: after choices in quick succession the menu reads {menu.get_attribute('value')} and the "
               f"editor holds {cm(driver, 'return cm.getValue();')[:80]!r}")
        expect(re.search(r"^Traced vector_capacity ", status(driver)),
               f"{width} px: after choosing vector_capacity the status reads {status(driver)!r}")
        shown = frame_script(driver, "var h = page && page.querySelector('main > section h2');"
                                     "return h ? h.textContent : null;")
        expect(driver.find_element(By.ID, "result").is_displayed() and shown == "vector_capacity",
               f"{width} px: the menu reads vector_capacity and the trace below is of {shown!r}")
        driver.execute_script("window.fetch = window.heldFetch.real;")

    def check_edited_page(driver, width):
        """vector_capacity with first.reserve(3) added: the traced page is titled by the program,
        names its file as the learner knows it, never by the server's copy, and keeps a selected
        line, its statement and its explanation in sight together."""
        source = (ROOT / "vector_demos" / "vector_capacity.cpp").read_text(encoding="utf-8")
        edited = source.replace("    std::vector<int> first(100);\n",
                                "    std::vector<int> first(100);\n    first.reserve(3);\n", 1)
        cm(driver, "cm.setValue(arguments[0]);", edited)
        # The trace below is still the unedited program's: the status says the text has changed since.
        expect(status(driver).startswith("The text has changed since the trace below, of vector_capacity (libstdc++: "),
               f"{width} px: with the edit not yet traced the status reads {status(driver)!r}")
        driver.find_element(By.ID, "trace").click()
        wait_status(driver, "^Traced")
        expect(status(driver).startswith("Traced vector_capacity as you edited it (libstdc++: "),
               f"{width} px: the edited vector_capacity traced, the status reads {status(driver)!r}")
        WebDriverWait(driver, 60, 0.05).until(lambda d: frame_script(
            d, "return !!(page && page.querySelector('.viewer:not([hidden]) [data-slot=picture] svg'));"))
        compared = driver.find_element(By.ID, "compared")
        recorded = tool_json("vector_capacity", "libstdc++")
        lines, steps = len(recorded.split('"event": "output"')) - 1, len(recorded.splitlines())
        expect(compared.is_displayed() and compared.text.endswith(
            f"Under libstdc++: the same {lines} lines: the edit changed nothing in what the program prints. "
            f"The unedited program ran {steps} steps, this one {steps + 1}."),
            f"{width} px: the comparison of the edited vector_capacity with the program as it stands reads "
            f"{compared.text!r}")
        title, heading, text = frame_script(driver, "return [page.title, page.querySelector('h1').textContent,"
                                                    "page.body.innerText];")
        expect(title.startswith("vector_capacity, as you edited it: ") and
               heading.startswith("vector_capacity, as you edited it: "),
               f"{width} px: the edited vector_capacity's page is titled {title!r}, headed {heading!r}")
        expect("build/serve" not in text and "main.cpp" not in text and "vector_capacity.cpp" in text,
               f"{width} px: the edited page names its file by a server path, or not as vector_capacity.cpp")
        box = frame_script(driver, "var h = page.querySelector('h1'); return [h.scrollWidth, h.clientWidth];")
        expect(box[0] <= box[1], f"{width} px: the edited page's heading is cut ({box[0]} px in {box[1]})")
        # Output lines, selected with the keyboard while the editor page shows the top half of the
        # trace only: each line, its statement in the viewer and its explanation come in sight.
        driver.execute_script("var f = document.getElementById('result');"
                              "window.scrollTo(0, f.getBoundingClientRect().top + scrollY - innerHeight / 2);")
        frame = driver.find_element(By.ID, "result")
        driver.switch_to.frame(frame)
        listbox = [o for o in driver.find_elements(By.CSS_SELECTOR, ".outputs [role=listbox]") if o.is_displayed()][0]
        driver.execute_script("arguments[0].focus({preventScroll: true});", listbox)
        ActionChains(driver).send_keys(Keys.ARROW_DOWN, Keys.ARROW_DOWN, Keys.ARROW_DOWN).perform()
        driver.switch_to.default_content()
        got = driver.execute_script(IN_SIGHT)
        bad = [p for p in got if not p["inside"]]
        expect(len(got) >= 3 and not bad,
               f"{width} px: in the traced page the selected line, its statement or its explanation is out of sight: "
               f"{bad or got}")
        if shots:
            driver.save_screenshot(str(shots / f"serve-edited-{width}.png"))
        # The added line: its explanation says it changed nothing, and why, from the trace's state.
        driver.switch_to.frame(frame)
        added = edited.split("\n").index("    first.reserve(3);") + 1
        target = driver.find_element(By.CSS_SELECTOR, f".sources .src[data-line='{added}'][data-ran]")
        driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", target)
        target.click()
        said = driver.find_element(By.CSS_SELECTOR, ".viewer [data-slot=explain]").text
        driver.switch_to.default_content()
        expect("It changed nothing here: the capacity of first was 100 already, more than the 3 it asks room for, "
               "so it allocated nothing and the capacity stayed 100." in said,
               f"{width} px: the added first.reserve(3) is explained as {said!r}")
        if shots:
            driver.save_screenshot(str(shots / f"serve-edited-reserve-{width}.png"))

    def check_folded(driver, width):
        """vector_objects with print_items' first line taken out, under both libraries: many places
        differ, and past the first three they fold; the answer both libraries give alike is said
        once; the box is no wider than the window."""
        Select(driver.find_element(By.ID, "program")).select_by_value("vector_objects")
        wait_status(driver, "^Traced vector_objects ")
        source = cm(driver, "return cm.getValue();")
        line = '    std::cout << "\\nvector size is: " << items.size() << std::endl;\n'
        expect(line in source, "vector_objects' print_items no longer begins with the line this check takes out")
        cm(driver, "cm.setValue(arguments[0]);", source.replace(line, ""))
        Select(driver.find_element(By.ID, "lib")).select_by_value("both")
        driver.find_element(By.ID, "trace").click()
        wait_status(driver, "^Traced vector_objects as you edited it ")
        _, answer = served.trace(source.replace(line, ""), "both", **{"from": "vector_objects"})
        libs = answer["compared"]["libs"]
        alike = all({**one, "lib": None} == {**libs[0], "lib": None} for one in libs)
        places = len(libs[0]["differ"])
        box = driver.find_element(By.ID, "compared")
        said = box.text
        heads = [head for head in ("Under both libraries: ", "libstdc++: ", "libc++: ") if head in said]
        expect(heads == (["Under both libraries: "] if alike else ["libstdc++: ", "libc++: "])
               and said.count("Under both libraries: ") <= 1,
               f"{width} px: the two libraries' comparisons are {'alike' if alike else 'not alike'}; the box says "
               f"{heads}: {said!r}")
        folds = box.find_elements(By.CSS_SELECTOR, "details[data-folds=places]")
        shown = box.find_elements(By.CSS_SELECTOR, ":scope > div > ul > li:not(:has(> details[data-folds=places]))")
        expect(places > 4 and len(folds) == (1 if alike else 2) and len(shown) == 3 * len(folds)
               and all(f.find_element(By.TAG_NAME, "summary").text == f"and {places - 3} more places" and
                       not f.get_attribute("open") for f in folds),
               f"{width} px: {places} places differ; the box shows {len(shown)} and folds "
               f"{[f.text for f in folds]}")
        wider = driver.execute_script("return document.documentElement.scrollWidth - innerWidth;")
        expect(wider <= 0, f"{width} px: with the comparison shown the editor page is {wider} px wider than the window")
        if shots:
            driver.execute_script("arguments[0].scrollIntoView({block: 'start'});", box)
            driver.save_screenshot(str(shots / f"serve-compared-folded-{width}.png"))
        Select(driver.find_element(By.ID, "lib")).select_by_value("libstdc++")

    try:
        for width, height in ((1280, 900), (768, 1000), (360, 740)):
            with tempfile.TemporaryDirectory() as profile:
                driver = open_browser(profile, width, height)
                try:
                    driver.get(served.first)
                    wait_status(driver, "^Ready", 30)
                    expect(driver.find_elements(By.CSS_SELECTOR, ".CodeMirror"), "the editor is not CodeMirror")
                    intro = driver.execute_script(INTRO)
                    expect(width < 500 or intro["open"] and not intro["summary"] and intro["words"] > 200,
                           f"{width} px: the words on how the page works are not open above the editor: {intro}")
                    if shots:
                        driver.save_screenshot(str(shots / f"serve-ready-{width}.png"))
                    Select(driver.find_element(By.ID, "program")).select_by_value("lifetime_copy")
                    source = (ROOT / "lifetime_demos" / "lifetime_copy.cpp").read_text(encoding="utf-8")
                    expect(cm(driver, "return cm.getValue();") == source, "choosing lifetime_copy shows another text")
                    line = source.split("\n").index("    std::vector<X> v;")
                    cm(driver, "cm.focus(); cm.setCursor({line: arguments[0], ch: 1000});", line)
                    driver.switch_to.active_element.send_keys(Keys.ENTER, "v.reserve(3);")
                    expect("    v.reserve(3);" in cm(driver, "return cm.getValue();").split("\n"),
                           "typing into the editor did not add the line, indented")
                    started = time.monotonic()
                    driver.switch_to.active_element.send_keys(Keys.CONTROL, Keys.ENTER)
                    wait_status(driver, "^Traced")
                    frame = driver.find_element(By.ID, "result")
                    driver.switch_to.frame(frame)
                    WebDriverWait(driver, 60, 0.05).until(
                        lambda d: d.find_elements(By.CSS_SELECTOR, ".viewer:not([hidden]) [data-slot=picture] svg"))
                    print(f"{width} px: from Ctrl+Enter to the first picture {time.monotonic() - started:.2f} s")
                    text = driver.find_element(By.CSS_SELECTOR, ".outputs").text
                    expect(text.count("Destructor invoked for X object with p = ") >= 6,
                           f"the page does not show the six destructor lines: {text[:300]!r}")
                    expect("v.reserve(3);" in driver.find_element(By.CSS_SELECTOR, ".sources").text,
                           "the page's source is not the edited one")
                    shown = driver.find_element(By.TAG_NAME, "body").get_attribute("innerText")
                    expect("build/serve" not in shown and "lifetime_copy.cpp" in shown and "x.cpp" in shown,
                           f"{width} px: the edited lifetime_copy's page names a file by a server path, or not by "
                           "the names the learner knows")
                    driver.switch_to.default_content()
                    # The page came in below without taking the editor's cursor out of the window.
                    place = driver.execute_script("var r = document.activeElement.getBoundingClientRect();"
                                                  "return [r.top, r.bottom, window.innerHeight];")
                    expect(place[0] >= 0 and place[1] <= place[2],
                           f"{width} px: after Ctrl+Enter the trace scrolled the editor's cursor out of the window: "
                           f"{place}")
                    said = driver.find_element(By.ID, "compared").text
                    expect(said.startswith("The output, compared with lifetime_copy as it stands\nUnder libstdc++: ")
                           and "Gone: " in said and "Destructor invoked for X object with p = " in said,
                           f"{width} px: lifetime_copy with v.reserve(3): the comparison reads {said!r}")
                    # Each line gone is said to come from the statement the unedited program's line
                    # origins name, and the steps of both are said.
                    _, answer = served.trace(cm(driver, "return cm.getValue();"), **{"from": "lifetime_copy"})
                    steps_before = len(tool_json("lifetime_copy", "libstdc++").splitlines())
                    recorded = origins_json("lifetime_copy", "libstdc++")
                    gone = [line for run in answer["compared"]["libs"][0]["differ"] for line in run["was"]]
                    named = [recorded[line["n"] - 1]["statement"] for line in gone]
                    unsaid = [line["n"] for line, statement in zip(gone, named)
                              if f"from {statement['source']} (line {statement['line']} before the edit), "
                                 "written by X::~X" not in said]
                    expect(gone and not unsaid and f"The unedited program ran {steps_before} steps, this one "
                                                   f"{len(answer['traces'][0]['steps'])}." in said,
                           f"{width} px: lifetime_copy with v.reserve(3): the comparison does not name the "
                           f"statements of lines {unsaid} of {len(gone)} gone, or the steps: {said!r}")
                    if shots:
                        driver.save_screenshot(str(shots / f"serve-compared-{width}.png"))
                    driver.switch_to.frame(frame)
                    picture = driver.find_element(By.CSS_SELECTOR, "[data-slot=picture] svg title")
                    expect(picture.get_attribute("textContent").startswith("Memory after step 1"),
                           f"the first picture is titled {picture.get_attribute('textContent')!r}")
                    viewer = driver.find_element(By.CSS_SELECTOR, ".viewer")
                    now = viewer.find_element(By.CSS_SELECTOR, "[data-step-now]")
                    viewer.find_element(By.CSS_SELECTOR, "[data-move=first]").click()
                    driver.switch_to.active_element.send_keys(Keys.ARROW_RIGHT)
                    expect(now.text == "2", f"the Right arrow took the viewer to step {now.text}, not 2")
                    libcxx = viewer.find_element(By.CSS_SELECTOR, 'input[value="libc++"]')
                    driver.execute_script("arguments[0].click();", libcxx)
                    shown_lib = viewer.find_element(By.CSS_SELECTOR, "[data-slot=lib]").text
                    expect(shown_lib == "libc++", f"switching the library shows {shown_lib!r}")
                    driver.switch_to.default_content()
                    save = driver.find_element(By.ID, "save")
                    expect(save.is_displayed() and save.get_attribute("download") == "trace.html"
                           and save.get_attribute("href") == frame.get_attribute("src"),
                           "no link saves the traced page as a file")
                    if shots:
                        driver.save_screenshot(str(shots / f"serve-traced-{width}.png"))
                    overflow = driver.execute_script("return document.documentElement.scrollWidth - innerWidth;")
                    expect(overflow <= 0, f"at {width} px the editor page is {overflow} px wider than the window")
                    check_follows_menu(driver, width)
                    check_edited_page(driver, width)
                    if width < 500:
                        check_folded(driver, width)
                    # The keyboard alone leaves the editor: Tab moves on, and the text stays as it was.
                    before = cm(driver, "cm.focus(); return cm.getValue();")
                    driver.switch_to.active_element.send_keys(Keys.TAB)
                    expect(not cm(driver, "return cm.hasFocus();") and cm(driver, "return cm.getValue();") == before,
                           "Tab in the editor did not move on, or it changed the text")
                    # One's own text survives choosing one of the ten, and "(your own)" brings it back.
                    cm(driver, "cm.setValue(arguments[0]);", "int main()\n{\n    return 7;\n}\n")
                    Select(driver.find_element(By.ID, "program")).select_by_value("queue_demo")
                    Select(driver.find_element(By.ID, "program")).select_by_value("")
                    expect(cm(driver, "return cm.getValue();") == "int main()\n{\n    return 7;\n}\n",
                           "choosing (your own) after queue_demo did not give the own text back")
                    # A file that does not compile: its line is marked.
                    cm(driver, "cm.setValue(arguments[0]);", "int main()\n{\n    int x = ;\n}\n")
                    driver.find_element(By.ID, "trace").click()
                    wait_status(driver, "does not compile", 120)
                    marked = driver.execute_script(
                        "return Array.from(document.querySelectorAll('.CodeMirror-code > div')).map("
                        "function (d, i) { return d.querySelector('.error-line') ? i + 1 : 0; }).filter(Boolean);")
                    expect(marked == [3], f"the compile error marks lines {marked}, not line 3")
                    if shots:
                        driver.save_screenshot(str(shots / f"serve-compile-error-{width}.png"))
                    # A long trace, cancelled.
                    cm(driver, "cm.setValue(arguments[0]);", sleeper())
                    driver.find_element(By.ID, "trace").click()
                    running = wait_running(served)
                    driver.find_element(By.ID, "cancel").click()
                    wait_status(driver, "^Cancelled", 60)
                    expect(not alive(running), "the cancel in the page left processes")
                    # A trace the page does not wait for (sent before a reload, or from elsewhere) is
                    # cancelled by tracing again.
                    others = []
                    other = threading.Thread(target=lambda: others.append(served.trace(sleeper())))
                    other.start()
                    running = wait_running(served)
                    cm(driver, "cm.setValue(arguments[0]);", "int main()\n{\n}\n")
                    driver.find_element(By.ID, "trace").click()
                    wait_status(driver, "^Traced", 120)
                    other.join(60)
                    expect(others and others[0][1].get("error") == "cancelled",
                           f"tracing in the page while another trace ran: that one answered {others}")
                    expect(not alive(running), "tracing again left the other trace's processes")
                    # A text edited from none of the ten is named as one's own, never by the server's
                    # copy of it; the empty main, as chosen, by the menu's name for it.
                    Select(driver.find_element(By.ID, "program")).select_by_value("empty")
                    wait_status(driver, r"^Traced an empty main \(libstdc\+\+: ", 120)
                    cm(driver, "cm.setValue(arguments[0]);", "int main()\n{\n    return 0;\n}\n")
                    expect(status(driver).startswith("The text has changed since the trace below, of an empty main ("),
                           f"{width} px: the empty main edited, the status reads {status(driver)!r}")
                    driver.find_element(By.ID, "trace").click()
                    wait_status(driver, "^Traced", 120)
                    expect(status(driver).startswith("Traced your own program (libstdc++: "),
                           f"{width} px: one's own text traced, the status reads {status(driver)!r}")
                    # The text survives a reload.
                    cm(driver, "cm.setValue(arguments[0]);", OWN)
                    driver.refresh()
                    wait_status(driver, "^Ready", 30)
                    expect(cm(driver, "return cm.getValue();") == OWN, "the text did not survive a reload")
                    # An answer of 409 or 422 to POST /trace is what the page expects; Chromium logs each.
                    errors = [entry["message"] for entry in driver.get_log("browser") if entry["level"] == "SEVERE"
                              and not re.search(r"/trace - Failed to load resource: .* status of (409|422) ",
                                                entry["message"])]
                    expect(not errors, f"the browser's console says: {errors}")
                finally:
                    driver.quit()
    finally:
        served.stop()
    # Without CodeMirror: said once, and the page edits in a text box with line numbers.
    with tempfile.TemporaryDirectory() as nothing:
        served = Served(env={"CODEMIRROR": nothing})
        try:
            with tempfile.TemporaryDirectory() as profile:
                driver = open_browser(profile, 1280, 900)
                try:
                    driver.get(served.first)
                    wait_status(driver, "^Ready", 30)
                    expect(not driver.find_elements(By.CSS_SELECTOR, ".CodeMirror"), "CodeMirror without its files")
                    area = driver.find_element(By.CSS_SELECTOR, ".plain textarea")
                    area.clear()
                    area.send_keys("int main()\n{\n    int x = ;\n}\n")
                    numbers = driver.find_element(By.CSS_SELECTOR, ".plain .numbers").text.split()
                    expect(numbers == ["1", "2", "3", "4", "5"], f"the plain editor numbers its lines {numbers}")
                    area.send_keys(Keys.CONTROL, Keys.ENTER)
                    wait_status(driver, "does not compile", 120)
                    marked = [n.text for n in driver.find_elements(By.CSS_SELECTOR, ".plain .numbers .error-line")]
                    expect(marked == ["3"], f"the plain editor marks lines {marked}, not 3")
                    if shots:
                        driver.save_screenshot(str(shots / "serve-plain-editor-1280.png"))
                finally:
                    driver.quit()
        finally:
            _, err = served.stop()
        expect(err.count("CodeMirror is not installed") == 1 and err.endswith("serve: stopped by SIGTERM\n"),
               f"without CodeMirror tools/serve said: {err!r}")


# Whether the traced page below has loaded (a crash's too); and an element of the editor page by
# its id: its text, and whether it stands inside the window.
LOADED = """
var frame = document.getElementById('result'), page = frame.contentDocument;
return !frame.hidden && !!(page && page.querySelector('main > section'));
"""
IN_WINDOW = """
var e = document.getElementById(arguments[0]), r = e.getBoundingClientRect();
return {text: e.textContent, top: r.top, bottom: r.bottom, inside: r.top >= 0 && r.bottom <= innerHeight};
"""


def check_learner(shots):
    """What a learner meets beyond the edits, in headless Chromium: a loop that never ends is
    stopped at the step limit, named as such; a program that reads std::cin is told that its
    standard input is empty; a trace cancelled by one asked for in another tab says so there,
    not that this page cancelled it. After each, no process is left under the server."""
    from selenium.webdriver.common.by import By  # pylint: disable=import-outside-toplevel
    from selenium.webdriver.support.ui import WebDriverWait  # pylint: disable=import-outside-toplevel

    shots = Path(shots) if shots else None
    if shots:
        shots.mkdir(parents=True, exist_ok=True)
    served = Served("--max-seconds", "100", "--max-steps", "5000")

    def status(driver):
        return driver.find_element(By.ID, "status").text

    def traced(driver, source, pattern, seconds=300):
        driver.execute_script("document.querySelector('.CodeMirror').CodeMirror.setValue(arguments[0]);", source)
        driver.find_element(By.ID, "trace").click()
        try:
            WebDriverWait(driver, seconds, 0.1).until(lambda d: re.search(pattern, status(d)))
        except Exception:  # pylint: disable=broad-except
            pass
        return status(driver)

    endless = "int main()\n{\n    int n = 0;\n    while (true) {\n        n++;\n    }\n}\n"
    reads = ("#include <iostream>\n#include <string>\n\nint main()\n{\n    std::string name = \"nobody\";\n"
             "    std::cout << \"Your name? \";\n    std::cin >> name;\n    std::cout << \"Hello, \" << name << \"\\n\";\n}\n")
    crashing = "#include <vector>\n\nint main()\n{\n    std::vector<int> v{1, 2};\n    v.at(5) = 3;\n}\n"
    # name, source, what the status says once it has answered, the messages' heading (None: no
    # messages), whether a traced page comes below them
    rows = [
        ("a loop that never ends", endless, "Stopped at the step limit under libstdc++, at line 5.",
         "A limit was reached: the 2 steps before it", False),
        ("an exception nothing catches", crashing, "It crashed under libstdc++ in step 2: the steps up to there are "
         "below.", "A crash", True),
        ("a program that reads std::cin", reads,
         "Traced your own program (libstdc++: 6 steps, 1 output line). The viewer below steps through it. It reads "
         "standard input, which is empty here: std::cin is at its end from the start, so every read from it "
         "fails.", None, True),
    ]
    try:
        with tempfile.TemporaryDirectory() as profile:
            driver = open_browser(profile, 1280, 900)
            try:
                driver.get(served.first)
                WebDriverWait(driver, 30, 0.1).until(lambda d: status(d).startswith("Ready"))
                for name, source, said, title, paged in rows:
                    got = traced(driver, source, "^(Traced|Stopped|It |Cancelled)")
                    expect(got == said, f"{name}: the status reads {got!r}, not {said!r}")
                    if paged:
                        WebDriverWait(driver, 60, 0.1).until(lambda d: d.execute_script(LOADED))
                        time.sleep(0.5)  # the page scrolls once the frame has loaded
                    if title is not None:
                        box = driver.execute_script(IN_WINDOW, "messages-title")
                        expect(box["text"] == title and box["inside"],
                               f"{name}: the messages are headed {box['text']!r}, not {title!r}, or out of the "
                               f"window once the page below has loaded: {box}")
                    left = alive(served.descendants())
                    expect(not left, f"{name}: processes left under the server once it answered: {left}")
                    if shots:
                        driver.save_screenshot(str(shots / f"serve-learner-{re.sub('[^a-z0-9]+', '-', name)}-1280.png"))
                # Two tabs: a trace runs in the first, the second traces, which cancels it.
                first = driver.current_window_handle
                driver.execute_script("document.querySelector('.CodeMirror').CodeMirror.setValue(arguments[0]);",
                                      sleeper())
                driver.find_element(By.ID, "trace").click()
                running = wait_running(served)
                # While it runs, the status says where it will be stopped.
                try:
                    WebDriverWait(driver, 10, 0.1).until(lambda d: status(d).startswith("Tracing"))
                except Exception:  # pylint: disable=broad-except
                    pass
                expect(re.match(r"Tracing \(\d+(\.\d)? s; it is stopped at 100 s or 5,000 steps\): libstdc\+\+: ",
                                status(driver)),
                       f"while a trace runs, the status reads {status(driver)!r}")
                driver.switch_to.new_window("tab")
                driver.get(served.first)
                WebDriverWait(driver, 30, 0.1).until(lambda d: status(d).startswith("Ready"))
                time.sleep(1)  # the page asks whether a trace runs once it is ready
                said = ("Ready: edit the program and press Trace (or Ctrl+Enter). A trace asked for elsewhere (before a "
                        "reload, or in another tab) is still running: tracing here cancels it.")
                expect(status(driver) == said, f"a second tab opened while a trace runs: the status reads "
                                               f"{status(driver)!r}, not {said!r}")
                got = traced(driver, "int main()\n{\n}\n", "^Traced", 120)
                expect(got.startswith("Traced "), f"the second tab, tracing while the first did: {got!r}")
                driver.switch_to.window(first)
                said = ("Cancelled: a trace was asked for in another tab or window while this one ran, and one trace "
                        "runs at a time. Press Trace to trace it again.")
                try:
                    WebDriverWait(driver, 60, 0.1).until(lambda d: status(d).startswith("Cancelled"))
                except Exception:  # pylint: disable=broad-except
                    pass
                expect(status(driver) == said, f"the first tab, its trace cancelled by the second's: the status reads "
                                               f"{status(driver)!r}, not {said!r}")
                expect(not alive(running), f"the trace cancelled by the second tab left processes: {alive(running)}")
                if shots:
                    driver.save_screenshot(str(shots / "serve-learner-cancelled-by-another-tab-1280.png"))
            finally:
                driver.quit()
    finally:
        served.stop()


# ---- at a phone's width ----------------------------------------------------------------------------

# The editor's box: its top and bottom in the window, and how many rows of its text it shows there.
ROOM = """
var box = document.getElementById('editor-box').getBoundingClientRect();
var text = document.querySelector('.CodeMirror') || document.querySelector('.plain textarea');
var row = parseFloat(getComputedStyle(text).lineHeight);
var seen = Math.min(box.bottom, innerHeight) - Math.max(box.top, 0);
return {top: box.top, bottom: box.bottom, window: innerHeight, rows: seen / row};
"""
# The words on how the page works: whether they are open, whether their summary shows, and how many
# characters of them are seen.
INTRO = """
var intro = document.getElementById('intro'), summary = intro.querySelector('summary');
var words = intro.querySelector('p');
return {open: intro.open, summary: summary.getBoundingClientRect().height > 0,
        words: words.getBoundingClientRect().height > 0 ? words.innerText.length : 0};
"""

# A source whose third line runs far past the edge of a phone's screen.
LONG_LINE = ("int main()\n{\n    int total = 0;  // a comment long enough to run past the edge of a phone's screen, "
             "and on past it again\n    return total;\n}\n")
# Where the editor page and the editor have scrolled sideways: the page (its scroll and the visual
# viewport's), and every box of the editor that is large enough to show something; the caret's
# place in the text; the editor's text.
SIDEWAYS = """
var s = document.scrollingElement, box = document.getElementById('editor-box'), v = window.visualViewport;
var page = {scrollLeft: s.scrollLeft, scrollX: window.scrollX, viewport: v ? v.offsetLeft : 0,
            wider: s.scrollWidth - window.innerWidth, right: box.getBoundingClientRect().right - window.innerWidth};
var scrolled = [];
[box].concat(Array.prototype.slice.call(box.querySelectorAll('*'))).forEach(function (e) {
  var r = e.getBoundingClientRect();
  if (e.scrollLeft > 0 && r.width >= 10 && r.height >= 10) { scrolled.push(e.className || e.tagName); }
});
var cm = box.querySelector('.CodeMirror'), area = box.querySelector('textarea');
var text = cm ? cm.CodeMirror.getValue() : area.value;
var caret = cm ? cm.CodeMirror.indexFromPos(cm.CodeMirror.getCursor()) : area.selectionStart;
return {page: page, scrolled: scrolled, text: text, caret: caret};
"""
# In the plain text box: each line number's top, and the top of its line in the text box as the
# text box itself lays it out (a copy of it, of no height, holding the lines before it).
NUMBERED = """
var area = document.querySelector('.plain textarea'), rows = document.querySelectorAll('.plain .numbers > *');
var copy = area.cloneNode(false);
copy.style.height = '0px';
copy.style.minHeight = '0px';
copy.setAttribute('aria-hidden', 'true');
area.parentNode.appendChild(copy);
var lines = area.value.split('\\n'), base = rows[0].getBoundingClientRect().top, found = [];
var style = getComputedStyle(copy), padding = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom);
for (var i = 0; i < lines.length; i += 1) {
  copy.value = lines.slice(0, i).join('\\n');  // the lines above line i + 1: their height is its top
  found.push({line: i + 1, number: rows[i] ? rows[i].innerText.trim() : null,
              at: rows[i] ? rows[i].getBoundingClientRect().top - base : null,
              top: i ? copy.scrollHeight - padding : 0});
}
copy.remove();
return found;
"""


def check_narrow(shots):
    """At 360 px, for CodeMirror and for the plain text box: a click near the right end of a long
    line, typing, End and typing again leave the page and the editor unscrolled sideways (the line
    wraps in the editor), and the text as typed; the plain text box's numbers stand at their lines."""
    from selenium.webdriver.common.keys import Keys  # pylint: disable=import-outside-toplevel
    from selenium.webdriver.common.action_chains import ActionChains  # pylint: disable=import-outside-toplevel
    from selenium.webdriver.support.ui import WebDriverWait  # pylint: disable=import-outside-toplevel
    from selenium.webdriver.common.by import By  # pylint: disable=import-outside-toplevel
    from selenium.webdriver.common.actions import action_builder  # pylint: disable=import-outside-toplevel

    shots = Path(shots) if shots else None
    if shots:
        shots.mkdir(parents=True, exist_ok=True)
    long_line = LONG_LINE.split("\n")[2]
    end_of_long = LONG_LINE.index(long_line) + len(long_line)
    with tempfile.TemporaryDirectory() as nothing:
        for kind, env, agent in (("CodeMirror", None, None), ("CodeMirror in a phone's browser", None, PHONE_AGENT),
                                 ("the plain text box", {"CODEMIRROR": nothing}, None)):
            served = Served(env=env)
            try:
                with tempfile.TemporaryDirectory() as profile:
                    driver = open_browser(profile, 360, 740, agent)
                    try:
                        driver.get(served.first)
                        WebDriverWait(driver, 30, 0.1).until(
                            lambda d: d.find_element(By.ID, "status").text.startswith("Ready"))
                        plain = not driver.find_elements(By.CSS_SELECTOR, ".CodeMirror")
                        expect(plain == (env is not None), f"{kind}: the page shows the other editor")
                        # The editor gets the room: the words on how the page works fold under
                        # their summary, which opens them, and the editor stands whole in the window.
                        room = driver.execute_script(ROOM)
                        expect(room["top"] <= 0.4 * room["window"] and room["bottom"] <= room["window"]
                               and room["rows"] >= 18,
                               f"{kind} at 360 px: the editor starts at {room['top']:.0f} px of {room['window']} and "
                               f"shows {room['rows']:.1f} rows of text")
                        intro = driver.execute_script(INTRO)
                        expect(not intro["open"] and intro["summary"], f"{kind} at 360 px: the intro is not folded: "
                                                                        f"{intro}")
                        driver.find_element(By.CSS_SELECTOR, "#intro > summary").click()
                        intro = driver.execute_script(INTRO)
                        expect(intro["open"] and intro["words"] > 200,
                               f"{kind} at 360 px: its summary does not open the intro: {intro}")
                        driver.find_element(By.CSS_SELECTOR, "#intro > summary").click()
                        style = None if plain else driver.execute_script(
                            "return document.querySelector('.CodeMirror').CodeMirror.getOption('inputStyle');")
                        expect(plain or style == ("contenteditable" if agent else "textarea"),
                               f"{kind}: CodeMirror takes its input through {style}")
                        if plain:
                            driver.execute_script("var a = document.querySelector('.plain textarea');"
                                                  "a.value = arguments[0]; a.dispatchEvent(new Event('input'));",
                                                  LONG_LINE)
                        else:
                            driver.execute_script("document.querySelector('.CodeMirror').CodeMirror.setValue("
                                                  "arguments[0]);", LONG_LINE)
                        driver.execute_script("document.getElementById('editor-box').scrollIntoView({block: 'start'});")
                        # The first row of line 3, near the right edge of the editor.
                        where = driver.execute_script(
                            "var box = document.getElementById('editor-box').getBoundingClientRect();"
                            "var cm = document.querySelector('.CodeMirror-code');"
                            "if (cm) {"
                            "  var row = cm.children[2].getBoundingClientRect(); return [box.right - 24, row.top + 8];"
                            "}"
                            "var a = document.querySelector('.plain textarea'), st = getComputedStyle(a);"
                            "var r = a.getBoundingClientRect();"
                            "return [box.right - 40,"
                            "        r.top + parseFloat(st.paddingTop) + 2.5 * parseFloat(st.lineHeight)];")
                        before = driver.execute_script(SIDEWAYS)
                        expect(before["page"]["wider"] <= 0 and before["page"]["right"] <= 0.5,
                               f"{kind} at 360 px: the editor page is wider than the window before any click: "
                               f"{before['page']}")
                        actions = action_builder.ActionBuilder(driver)
                        actions.pointer_action.move_to_location(int(where[0]), int(where[1]))
                        actions.pointer_action.click()
                        actions.perform()
                        states = [("a click near the right end of line 3", driver.execute_script(SIDEWAYS))]
                        ActionChains(driver).send_keys("xy").perform()
                        states.append(("typing there", driver.execute_script(SIDEWAYS)))
                        ActionChains(driver).send_keys(Keys.END).perform()
                        states.append(("End", driver.execute_script(SIDEWAYS)))
                        ActionChains(driver).send_keys(" z").perform()
                        states.append(("typing at the end of the line", driver.execute_script(SIDEWAYS)))
                        for what, state in states:
                            moved = {k: v for k, v in state["page"].items() if v > (0.5 if k == "right" else 0)}
                            expect(not moved and not state["scrolled"],
                                   f"{kind} at 360 px, after {what}: the page has scrolled sideways {moved}, "
                                   f"the editor's {state['scrolled']}")
                        text = states[-1][1]["text"]
                        lines = text.split("\n")
                        # Both typings went into line 3, the second after the first; in CodeMirror End
                        # goes to the end of the line, in the text box to the end of its row on screen.
                        third = lines[2] if len(lines) > 2 else ""
                        expect(third.replace("xy", "", 1).replace(" z", "", 1) == long_line
                               and 0 < third.find("xy") < third.find(" z")
                               and (plain or (third.endswith(" z") and states[-1][1]["caret"] == end_of_long + 4))
                               and lines[:2] + lines[3:] == LONG_LINE.split("\n")[:2] + LONG_LINE.split("\n")[3:],
                               f"{kind} at 360 px: the click, the typing and End did not land on line 3: {text!r}")
                        if plain:
                            placed = driver.execute_script(NUMBERED)
                            off = [p for p in placed if p["number"] != str(p["line"]) or abs(p["at"] - p["top"]) > 1.5]
                            expect(len(placed) == len(lines) and not off,
                                   f"the plain text box at 360 px: line numbers away from their lines: {off or placed}")
                        if shots:
                            named = "plain" if plain else "codemirror-phone" if agent else "codemirror"
                            driver.save_screenshot(str(shots / f"serve-narrow-{named}-360.png"))
                    finally:
                        driver.quit()
            finally:
                served.stop()


if __name__ == "__main__":
    CHECKS = {"refusals": check_refusals, "ten": check_ten, "own": check_own, "cancel": check_cancel,
              "counts": check_counts, "learner": lambda: check_learner(sys.argv[2] if len(sys.argv) > 2 else None),
              "narrow": lambda: check_narrow(sys.argv[2] if len(sys.argv) > 2 else None),
              "browser": lambda: check_browser(sys.argv[2] if len(sys.argv) > 2 else None)}
    if len(sys.argv) < 2 or sys.argv[1] not in CHECKS:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    CHECKS[sys.argv[1]]()
    for failure in failures:
        print(f"FAIL: {failure}")
    sys.exit(1 if failures else 0)
