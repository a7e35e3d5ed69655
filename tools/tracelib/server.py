"""tools/serve: a web server on 127.0.0.1 with an editor page; POST /trace traces the source it is
sent under one library or both and answers with the steps tools/trace --json gives, and the page
of the program as tools/origins_page --html draws it.

What a request must carry, and what is refused: the token printed at start (in the header
X-Serve-Token; a GET may carry it as ?token=), a Host of the server's own address and port, no
Origin but the server's own, a JSON body of bounded size. One trace runs at a time. The source is
written into a folder of build/serve/ named by its contents, never to or from a path the client
names, and runs in a fresh directory under the limits of tools/trace."""
import collections
import difflib
import hashlib
import hmac
import http.server
import json
import os
import re
import secrets
import sys
import threading
import time
import urllib.parse
from pathlib import Path

from . import page, recordings, session
from .model import Model
from .session import ROOT
from .views import crash_line

PAGE_DIR = ROOT / "tools" / "serve_page"
# Where Debian's libjs-codemirror puts the editor; the environment variable CODEMIRROR names
# another folder (one without it shows the page's plain text box).
CODEMIRROR = Path(os.environ.get("CODEMIRROR") or "/usr/share/javascript/codemirror")
# The editor library's files the page loads, by the name the page asks for, from Debian's
# libjs-codemirror; nothing else of that folder is served.
CODEMIRROR_FILES = {"codemirror.js": "lib/codemirror.js", "codemirror.css": "lib/codemirror.css",
                    "clike.js": "mode/clike/clike.js", "matchbrackets.js": "addon/edit/matchbrackets.js"}
OWN_FILES = {"serve.js": "serve.js", "serve.css": "serve.css"}
TYPES = {".js": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8"}
SOURCES_AT = session.BUILD / "serve"
MAX_SOURCE = 64 << 10  # bytes of source text, as UTF-8
MAX_INFILE = 64 << 10  # bytes of inFile text
MAX_BODY = 256 << 10   # bytes of the request's body: room for both with JSON's escapes
MAX_LINES = 2000       # lines of output, as for tools/trace
KEPT_PAGES = 8         # the traced pages kept to be shown and saved, the latest
HEADER = "X-Serve-Token"
EMPTY_MAIN = "int main()\n{\n}\n"
STATUS = {"compile": 422, "limit": 422, "crash": 422, "trace": 500, "internal": 500, "cancelled": 409,
          "busy": 409, "too_large": 413, "bad_request": 400, "token": 403, "host": 403, "origin": 403,
          "not_found": 404, "method": 405, "length": 411}


class Refused(Exception):
    """A request answered with {"error": kind, "message": ...} and the kind's status."""

    def __init__(self, kind, message, **more):
        super().__init__(message)
        self.kind, self.more = kind, more

    def answer(self):
        return STATUS[self.kind], {"error": self.kind, "message": str(self), **self.more}


def have_codemirror():
    return all((CODEMIRROR / path).is_file() for path in CODEMIRROR_FILES.values())


# ---- the source: one of the ten as it is, or a file of its own ------------------------------------

def shared_sources():
    """The headers the ten share, by the name a source includes them: {"x.hpp": [x.hpp, x.cpp]}."""
    found = {}
    for name in session.programs():
        paths = [ROOT / path for path in session.sources_of(name)[1:]]
        for path in paths:
            if path.suffix == ".hpp":
                found[path.name] = [p for p in paths if p.stem == path.stem]
    return found


def write_once(path, data):
    """Writes data to path unless it holds it already; whole or not at all."""
    try:
        if path.read_bytes() == data:
            return
    except OSError:
        pass
    partial = path.with_name(f"{path.name}.{os.getpid()}.{threading.get_ident()}")
    partial.write_bytes(data)
    partial.replace(path)


def program_for(source, infile):
    """What to trace for this text: the name of one of the ten when it is that program's source as
    it stands (and word_count's inFile the sample, or none), so its trace is tools/trace NAME's;
    else the path of a copy in a folder of build/serve/ named by the contents, built with the
    ten's shared files it includes. Returns (program, the inFile's path or None)."""
    sample = session.SAMPLE.read_text(encoding="utf-8")
    for name in session.programs():
        if source == (ROOT / session.sources_of(name)[0]).read_text(encoding="utf-8"):
            if infile is None or (name == "word_count" and infile == sample):
                return name, None
    shared = shared_sources()
    extras = []
    for header in re.findall(r'^\s*#\s*include\s*"([^"]+)"', source, re.M):
        extras.extend(shared.get(header, []))
    digest = hashlib.sha256(source.encode("utf-8"))
    for path in extras:
        digest.update(b"\0" + path.read_bytes())
    folder = SOURCES_AT / digest.hexdigest()[:16]
    folder.mkdir(parents=True, exist_ok=True)
    path = folder / "main.cpp"
    write_once(path, source.encode("utf-8"))
    copies = []
    for extra in extras:
        copies.append(folder / extra.name)
        write_once(copies[-1], extra.read_bytes())
    if copies:
        session.build_with(path, copies)
    infile_path = None
    if infile is not None:
        data = infile.encode("utf-8")
        where = SOURCES_AT / f"in-{hashlib.sha256(data).hexdigest()[:16]}"
        where.mkdir(parents=True, exist_ok=True)
        infile_path = where / "inFile"
        write_once(infile_path, data)
    return path.relative_to(ROOT).as_posix(), infile_path


def parse_request(body):
    """The trace a body asks for: (source, [libraries], inFile text or None); else Refused."""
    try:
        request = json.loads(body.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as error:
        raise Refused("bad_request", f"the body is not JSON: {error}") from error
    if not isinstance(request, dict):
        raise Refused("bad_request", "the body must be a JSON object: {\"source\": ..., \"lib\": ...}")
    unknown = sorted(set(request) - {"source", "lib", "infile", "from"})
    if unknown:
        raise Refused("bad_request", f"unknown field {unknown[0]!r}: a request has source, lib, infile and from, "
                                     "and the source is the program's text (no file is ever read)")
    source, lib, infile = request.get("source"), request.get("lib", "libstdc++"), request.get("infile")
    edited_from = request.get("from")
    if edited_from is not None and edited_from not in session.programs():
        raise Refused("bad_request", "from must name one of the ten programs, the one the text was edited from")
    if not isinstance(source, str):
        raise Refused("bad_request", "source must be the program's text, a string")
    if lib not in (*session.LIBRARIES, "both"):
        raise Refused("bad_request", f"lib must be libstdc++, libc++ or both, not {json.dumps(lib)}")
    if infile is not None and not isinstance(infile, str):
        raise Refused("bad_request", "infile must be the text of inFile, a string")
    if len(source.encode("utf-8", "surrogatepass")) > MAX_SOURCE:
        raise Refused("too_large", f"the source is larger than {MAX_SOURCE >> 10} KiB")
    if infile is not None and len(infile.encode("utf-8", "surrogatepass")) > MAX_INFILE:
        raise Refused("too_large", f"the inFile is larger than {MAX_INFILE >> 10} KiB")
    if "\0" in source or not source.strip():
        raise Refused("bad_request", "source is empty" if not source.strip() else "source holds a NUL character")
    try:
        source.encode("utf-8")
        if infile is not None:
            infile.encode("utf-8")
    except UnicodeEncodeError as error:
        raise Refused("bad_request", "the text holds a lone surrogate, which is no character") from error
    if edited_from is not None and not still_from(edited_from, source):
        edited_from = None  # a text written anew over one of the ten is one's own, not an edit of it
    return source, list(session.LIBRARIES) if lib == "both" else [lib], infile, edited_from


def still_from(program, source):
    """Whether a text is still an edit of one of the ten: at least half of its lines and the
    program's match, as difflib pairs them. A learner who began from lifetime_copy and wrote a
    program of their own over it is shown their own program, not lifetime_copy compared."""
    original = (ROOT / session.sources_of(program)[0]).read_text(encoding="utf-8").splitlines()
    lines = source.splitlines()
    return difflib.SequenceMatcher(None, original, lines, autojunk=False).ratio() >= 0.5


# ---- a failure, told apart --------------------------------------------------------------------------

# A compiler's message about a line: "file:line:column: error: ...", or, in the chain that leads to
# an error inside a library's template, "file:line:column:   required from here", taken as a note.
COMPILER_LINE = re.compile(r"^(?P<file>[^:\n]+):(?P<line>\d+):(?:(?P<column>\d+):)?"
                           r"(?: (?P<severity>fatal error|error|warning|note): |\s+(?=required from))(?P<text>.*)$",
                           re.M)
LIMITS = (("steps", r"\(the step limit\)|--max-steps"), ("time", r"\(the time limit\)|--max-seconds"),
          ("memory", r"\(the memory limit\)|--max-memory"), ("output", r"\(the output limit\)|--max-lines"))


def refusal(failure, program, lib, shown=None):
    """A session.Failure as the answer says it: a compile error with its lines in the file, a
    limit with which one (and main's line when the message names it), or a trace that failed.
    A copy of the learner's text is named in the words as the page names it (shown), never by
    where the server keeps it."""
    message = str(failure)
    main = session.sources_of(program)[0]
    told = message.replace(main, shown[1]) if shown is not None else message
    if "does not compile with" in message:
        lines = [{"line": int(m["line"]), "column": int(m["column"] or 0), "severity": m["severity"] or "note",
                  "text": m["text"]} for m in COMPILER_LINE.finditer(message) if m["file"] == main]
        return Refused("compile", told, lib=lib, lines=lines)
    for limit, pattern in LIMITS:
        if re.search(pattern, message):
            more = {"lib": lib, "limit": limit}
            at = re.search(r"main was at line (\d+)", message) or re.search(rf"{re.escape(main)}:(\d+)", message)
            if at:
                more["line"] = int(at.group(1))
            if failure.recording is not None:  # the steps it took up to the limit
                model = Model(program, lib, failure.recording)
                if model.failure is None:
                    more.update(program=model.program, traces=[{"lib": lib, "steps": list(model.json_steps())}])
            return Refused("limit", told, **more)
    return Refused("trace", told, lib=lib)


# ---- one trace at a time ----------------------------------------------------------------------------

class Job:
    """The trace running: its libraries' threads, how far each has come, whether it is cancelled."""

    def __init__(self):
        self.cancelled = threading.Event()
        self.phase = "building"
        self.progress = {}
        self.started = time.monotonic()

    def progress_of(self, lib):
        job = self

        class Shown:  # what session.record tells of its progress, kept for GET /progress
            def __init__(self, _tool, _name):
                job.progress[lib] = {"steps": 0, "lines": 0}

            @staticmethod
            def show(path):
                job.phase = "tracing"
                try:
                    steps, lines = (int(n) for n in path.read_text(encoding="ascii").split())
                except (OSError, ValueError):
                    return
                job.progress[lib] = {"steps": steps, "lines": lines}

            @staticmethod
            def done():
                pass
        return Shown


class Tracer:
    """Runs the traces, one at a time, under the limits; keeps the latest pages."""

    def __init__(self, limits, max_lines):
        self.limits, self.max_lines = limits, max_lines
        self.lock = threading.Lock()
        self.job = None
        self.pages = collections.OrderedDict()
        self.count = 0

    def cancel(self):
        """Cancels the trace running, if any; True when there was one."""
        job = self.job
        if job is None:
            return False
        job.cancelled.set()
        return True

    def wait_idle(self, seconds):
        deadline = time.monotonic() + seconds
        while self.job is not None and time.monotonic() < deadline:
            time.sleep(0.02)

    def progress(self):
        job = self.job
        if job is None:
            return {"running": False}
        return {"running": True, "phase": job.phase, "seconds": round(time.monotonic() - job.started, 1),
                "libs": {lib: job.progress[lib] for lib in session.LIBRARIES if lib in job.progress},  # in one order
                "limits": {"seconds": self.limits.seconds, "steps": self.limits.steps}}

    def trace(self, source, libs, infile, edited_from=None):
        """(status, answer) for a trace of source under libs; busy when one runs."""
        with self.lock:
            if self.job is not None:
                raise Refused("busy", "a trace is running; cancel it (POST /cancel) or wait for its answer")
            job = self.job = Job()
        try:
            return self._trace(job, source, libs, infile, edited_from)
        finally:
            with self.lock:
                self.job = None

    def _trace(self, job, source, libs, infile, edited_from):
        program, infile_path = program_for(source, infile)
        # Both libraries, side by side: the page shows and compares both whichever is asked for.
        results = {}

        def one(lib):
            try:
                results[lib] = session.record(program, lib, infile_path, self.max_lines, "serve", limits=self.limits,
                                              progress=job.progress_of(lib))
            except session.Failure as failure:
                results[lib] = failure
            except Exception as error:  # pylint: disable=broad-except
                results[lib] = error
        threads = [threading.Thread(target=one, args=(lib,), daemon=True) for lib in session.LIBRARIES]
        for thread in threads:
            thread.start()
        while any(thread.is_alive() for thread in threads):
            if job.cancelled.is_set():
                session.end_all()  # ends what runs now, and what starts after, until both have ended
            time.sleep(0.02)
        session.end_marked()  # what a program started in a session of its own, which outlived its run
        if job.cancelled.is_set():
            session.end_all()
            raise Refused("cancelled", "the trace was cancelled")
        for lib in libs:
            outcome = results[lib]
            if isinstance(outcome, session.Failure):
                raise refusal(outcome, program, lib, shown_as(program, edited_from))
            if isinstance(outcome, Exception):
                raise Refused("internal", f"the trace failed (an error of the tool's own: "
                                          f"{type(outcome).__name__}: {outcome})", lib=lib)
        job.phase = "drawing"
        models = {lib: Model(program, lib, outcome) for lib, outcome in results.items() if isinstance(outcome, dict)}
        for lib, model in models.items():  # the progress file is written twice a second at most: the last counts
            job.progress[lib] = {"steps": len(model.steps), "lines": len(model.lines)}
        for lib in libs:
            if models[lib].failure is not None:
                raise Refused("trace", f"the trace of {models[lib].program} under {lib} failed at step "
                                       f"{models[lib].failure['step']} (an error of the tool's own: "
                                       f"{models[lib].failure['error']})", lib=lib)
        answer = {"program": models[libs[0]].program,
                  "traces": [{"lib": lib, "steps": list(models[lib].json_steps())} for lib in libs]}
        if edited_from is not None and program not in session.programs():
            answer["compared"] = compared(edited_from, models, libs)
        answer.update(self._page(program, models, results, shown_as(program, edited_from)))
        crashed = [lib for lib in libs if models[lib].crash is not None]
        if crashed:
            lib = crashed[0]
            where = {"line": models[lib].crash["line"]} if models[lib].crash.get("line") else {}
            said = f"{models[lib].program} under {lib} {crash_line(models[lib])}"
            raise Refused("crash", named_as(said, program, shown_as(program, edited_from)), lib=lib,
                          step=models[lib].crash["step"], **where, **answer)
        return 200, answer

    def _page(self, program, models, results, named):
        """The page of the program, both libraries, kept under a number; or why there is none."""
        missing = [lib for lib in session.LIBRARIES if lib not in models or models[lib].failure is not None]
        if missing:
            lib = missing[0]
            why = str(results[lib]).split("\n", 1)[0] if lib not in models else "its trace failed"
            return {"page": None, "page_message": f"the page shows both libraries, and under {lib} {why}"}
        # The same recordings make the same page: one drawn already is given again (a large one,
        # such as word_count's, takes seconds to draw).
        key = hashlib.sha256(json.dumps([program, named, [results[lib] for lib in session.LIBRARIES]],
                                        sort_keys=True).encode()).hexdigest()
        with self.lock:
            kept = next((number for number, (made_from, _) in self.pages.items() if made_from == key), None)
        if kept is not None:
            return {"page": f"/page/{kept}"}
        recordings.use({(program, lib): made for lib, made in models.items()})
        try:
            html = page.html_page([program], heading=named and named[0])
        finally:
            recordings.use({})
        # The copy's place under build/serve/ means nothing to the learner: the page names the
        # file by the name of the program it was edited from, and the shared files beside it
        # (x.hpp, x.cpp) by their own.
        html = named_as(html, program, named)
        with self.lock:
            self.count += 1
            self.pages[self.count] = (key, html)
            while len(self.pages) > KEPT_PAGES:
                self.pages.popitem(last=False)
        return {"page": f"/page/{self.count}"}


def output_texts(rows):
    """Output lines (a model's line_rows) as the page shows them: each line's text, and whether a
    newline ends it."""
    return [(row["text"], row["newline"]) for row in rows]


def compared_line(row):
    """An output line as the comparison gives it: its number, text and newline, and where it came
    from as the trace recorded it: the statement of main that produced it (its line and code; none
    after main returned) and, when a function of the program's own other than main wrote it, that
    function, by its file's name alone (a copy's folder under build/serve/ means nothing to the
    learner)."""
    line = {"n": row["n"], "text": row["text"], "newline": row["newline"],
            "statement": row["statement"] and {"line": row["statement"]["line"], "source": row["statement"]["source"]}}
    writer = row["writer"]
    if writer and writer["function"] != "main":
        line["writer"] = {"function": writer["function"], "file": writer["file"].rsplit("/", 1)[-1],
                          "line": writer["line"]}
    return line


def compared(edited_from, models, libs):
    """What the edit changed in the output, under each library asked for: the runs of lines of the
    program as it stands that differ from the edited text's, as difflib matches them, each with
    their numbers on both sides and the statement that produced it in its own program; and how many
    steps each ran. The unedited program's lines and steps are its recording's."""
    answer = {"from": edited_from, "libs": []}
    for lib in libs:
        before = recordings.model(edited_from, lib)
        was_rows, now_rows = before.line_rows(), models[lib].line_rows()
        was, now = output_texts(was_rows), output_texts(now_rows)
        runs = []
        matcher = difflib.SequenceMatcher(None, was, now, autojunk=False)
        for kind, i1, i2, j1, j2 in matcher.get_opcodes():
            if kind != "equal":
                runs.append({"was": [compared_line(row) for row in was_rows[i1:i2]],
                             "now": [compared_line(row) for row in now_rows[j1:j2]]})
        answer["libs"].append({"lib": lib, "lines_was": len(was), "lines_now": len(now),
                               "steps_was": len(before.steps), "steps_now": len(models[lib].steps), "differ": runs})
    return answer


def named_as(text, program, shown):
    """A text that names a copy of the learner's source as the page names it: the copy by its
    file's name (shown), the shared files beside it by their own, never by the folder under
    build/serve/ that holds them; one of the ten's as it is."""
    if shown is None:
        return text
    return text.replace(program, shown[1]).replace(program.rsplit("/", 1)[0] + "/", "")


def shown_as(program, edited_from):
    """How the page names a copy of a text: (its heading, its file's name), by the program the
    learner edited; None for one of the ten as it stands, which is named as itself."""
    if program in session.programs():
        return None
    if edited_from is None:
        return "your own program", "main.cpp"
    return f"{edited_from}, as you edited it", Path(session.sources_of(edited_from)[0]).name


# ---- HTTP ---------------------------------------------------------------------------------------------

def programs_answer():
    """The ten's sources for the page's menu (each program's own file; word_count with its sample)."""
    listed = []
    for name in session.programs():
        entry = {"name": name, "source": (ROOT / session.sources_of(name)[0]).read_text(encoding="utf-8")}
        if name == "word_count":
            entry["infile"] = session.SAMPLE.read_text(encoding="utf-8")
        listed.append(entry)
    return {"programs": listed, "empty": EMPTY_MAIN}


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "serve"
    sys_version = ""
    timeout = 60  # seconds a client may take to send its request, or to read a part of the answer

    def log_message(self, format, *args):  # pylint: disable=redefined-builtin
        pass  # the terminal keeps only what tools/serve says itself

    def send(self, status, body, kind="application/json", policy="default-src 'none'; frame-ancestors 'none'"):
        if isinstance(body, dict):
            body = (json.dumps(body) + "\n").encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Referrer-Policy", "no-referrer")
        self.send_header("Content-Security-Policy", policy)
        self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def checked(self, allow_query):
        """The path asked for, once Host, Origin and the token are the server's; else Refused."""
        own = f"127.0.0.1:{self.server.server_address[1]}"
        if self.headers.get("Host") != own:
            raise Refused("host", f"the Host header must be {own}")
        origin = self.headers.get("Origin")
        if origin is not None and origin != f"http://{own}":
            raise Refused("origin", f"requests from {origin} are refused: only the server's own page may ask")
        url = urllib.parse.urlsplit(self.path)
        given = self.headers.get(HEADER)
        if given is None and allow_query:
            given = (urllib.parse.parse_qs(url.query).get("token") or [None])[0]
        if given is None:
            raise Refused("token", "the token tools/serve printed is missing (header X-Serve-Token)")
        if not hmac.compare_digest(given.encode("utf-8", "replace"), self.server.token.encode()):
            raise Refused("token", "the token is wrong: use the address tools/serve printed")
        return url.path

    def refuse(self, refused):
        status, answer = refused.answer()
        self.send(status, answer)

    def do_GET(self):  # noqa: N802  (http.server's name)
        try:
            path = self.checked(allow_query=True)
            self.get(path)
        except Refused as refused:
            self.refuse(refused)

    do_HEAD = do_GET

    def get(self, path):
        token = self.server.token
        if path == "/":
            self.send(200, self.server.index.replace("@TOKEN@", token).encode("utf-8"), "text/html; charset=utf-8",
                      "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
                      "frame-src 'self'; frame-ancestors 'none'; form-action 'none'")
        elif path.startswith("/static/") and path[8:] in OWN_FILES:
            name = path[8:]
            self.send(200, (PAGE_DIR / OWN_FILES[name]).read_bytes(), TYPES[Path(name).suffix])
        elif path.startswith("/codemirror/") and path[12:] in CODEMIRROR_FILES and self.server.codemirror:
            name = path[12:]
            self.send(200, (CODEMIRROR / CODEMIRROR_FILES[name]).read_bytes(), TYPES[Path(name).suffix])
        elif path == "/programs":
            self.send(200, programs_answer())
        elif path == "/progress":
            self.send(200, self.server.tracer.progress())
        elif re.fullmatch(r"/page/\d{1,9}", path):
            _, html = self.server.tracer.pages.get(int(path[6:]), (None, None))
            if html is None:
                raise Refused("not_found", "no such page: the server keeps the latest few, until it stops")
            self.send(200, html.encode("utf-8"), "text/html; charset=utf-8",
                      "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:; "
                      "frame-ancestors 'self'")
        else:
            raise Refused("not_found", f"nothing is served at {path}")

    def do_POST(self):  # noqa: N802
        try:
            path = self.checked(allow_query=False)
            if path == "/trace":
                status, answer = self.server.tracer.trace(*parse_request(self.body()))
                self.send(status, answer)
            elif path == "/cancel":
                self.body()
                self.send(200, {"cancelled": self.server.tracer.cancel()})
            else:
                raise Refused("not_found", f"nothing is served at {path}")
        except Refused as refused:
            self.refuse(refused)
        except Exception as error:  # pylint: disable=broad-except
            self.send(500, {"error": "internal", "message": f"an error of the tool's own: {type(error).__name__}: "
                                                            f"{error}"})

    def body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            raise Refused("length", "a body of unknown length is refused: send Content-Length")
        try:
            length = int(self.headers.get("Content-Length", "0"))
        except ValueError as error:
            raise Refused("bad_request", "Content-Length is not a number") from error
        if length > MAX_BODY:
            raise Refused("too_large", f"the body is larger than {MAX_BODY >> 10} KiB")
        if length < 0:
            raise Refused("bad_request", "Content-Length is negative")
        return self.rfile.read(length)

    def _method(self):
        self.refuse(Refused("method", f"{self.command} is not served: GET a page, POST /trace or /cancel"))

    do_PUT = do_DELETE = do_PATCH = do_OPTIONS = _method


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port, limits, max_lines):
        # The copies of the sources are named relative to the project, as the pages and the steps
        # name the ten's files, so the server works from there.
        os.chdir(ROOT)
        super().__init__(("127.0.0.1", port), Handler)
        self.token = secrets.token_urlsafe(24)
        self.tracer = Tracer(limits, max_lines)
        self.codemirror = have_codemirror()
        self.index = index_page(self.codemirror)

    def handle_error(self, request, client_address):
        """A request that failed outside the handler's own answers, such as a page closed before its
        answer came: one line on standard error, never a traceback."""
        error = sys.exc_info()[1]
        if not isinstance(error, ConnectionError):
            print(f"serve: a request failed (an error of the tool's own: {type(error).__name__}: {error})",
                  file=sys.stderr)

    def url(self):
        return f"http://127.0.0.1:{self.server_address[1]}/?token={self.token}"


def index_page(codemirror):
    """The editor page; @TOKEN@ stands where each answer puts the token."""
    html = (PAGE_DIR / "index.html").read_text(encoding="utf-8")
    editor = ""
    if codemirror:
        editor = ('<link rel="stylesheet" href="/codemirror/codemirror.css?token=@TOKEN@">\n'
                  '<script src="/codemirror/codemirror.js?token=@TOKEN@"></script>\n'
                  '<script src="/codemirror/clike.js?token=@TOKEN@"></script>\n'
                  '<script src="/codemirror/matchbrackets.js?token=@TOKEN@"></script>')
    return html.replace("<!-- @EDITOR@ -->", editor)
