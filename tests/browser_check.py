"""Opens the pages from disk in headless Chromium and checks what a reader meets there: the
pages the code under test makes (the folder BROWSER_CHECK_PAGES, which `browser_check.py build
DIR` fills with tools/origins_page --html --out), or those in docs/ when that is not set. Each
program has a page of its own; index.html leads to them.

usage: browser_check.py CHECK [SCREENSHOT_DIR]
       browser_check.py build DIR
  build       writes the pages tools/origins_page --html makes now into DIR, for the checks to open
  console     the page loads, is worked and switched with no message in the browser's console
  texts       every source file reads through the DOM as the file does, byte for byte, and each
              explanation of a vector's growth has the trace's numbers: the room needed, the block
              it moved to and that block's room
  outputs     every program's section shows, under each library, the lines the program prints
  statements  every output line, under each library, marks the statement, the writer and the step
              the trace gives it, and the event that printed it
  pointer     moving the pointer across other lines after a selection changes nothing: not the
              selection, not the place of anything on the page
  stable      at 1280, 768 and 360 px, selecting a line moves no output or source line by a pixel
  viewport    at 1280, 768 and 360 px, after a selection (click or keys) the selected line, the
              viewer's copy of its statement and its explanation are inside the window, uncovered,
              and a jump to a section lands with its heading in sight
  tabs        in word_count's output every count starts a multiple of 8 columns from its line's start
  skips       at 1280, 768 and 360 px on every page, the first Tab and Enter put the focus on the
              output, the second Tab and Enter on the source, each in sight with its ring; Tab
              goes through the header in its reading order
  keyboard    skip links first; each output one Tab stop, an ARIA listbox: Enter, Down, Up, Home,
              End and Escape (the first Down selects the line the ring is on, the next moves on); each source one Tab stop, its lines reached
              with the arrows and worked with Enter, Escape keeping the focus; the library switch
              a few Tabs after each output, and at the top, with arrows
  switch      switching the library keeps the selected line and its step, and every line that differs
              shows what the other library prints, right there
  names       every destructor line of the lifetime programs is explained naming its object as the
              trace does, with its value
  reverse     selecting a statement in the source marks the output lines it produced and takes the
              viewer to its steps; a line of another function says what it wrote and in which steps
  steps       at 1280, 768 and 360 px the viewer reaches every step with its buttons and keys, showing
              the trace's statement, events, states and a titled picture, and where the libraries differ
  key         every colour that marks something is in the colour key, and a statement that also
              wrote the line has the one colour the key gives that
  wrap        at 360 px a wrapped source line continues under its own indentation, and nothing is
              wider than the window
  contained   the page links nothing outside itself and shows word_count/inFile as it is
  contrast    every visible text, marked lines included, has a contrast of at least 4.5:1
  nojs        with JavaScript off, every source, output and steps list shows, a statement is
              highlighted through :target, and no empty element is visible
  pictures    the viewer's pictures hold what the traces of both libraries say: blocks freed and
              new with their slots, a by-value copy's frame, each library's block sizes, a map's nodes
  words       glossary links lead to their entries, the library's internal names stay folded, a
              printed capacity names the step that changed it, word_count's lines their input words
  weight      each page is light (under 700 kB, word_count's too), loads, fetches nothing and
              unpacks its pictures
  readable    at 1280, 768 and 360 px the pictures of three steps show what changed in their box,
              their words at 11 px or more, scaled to fit when that keeps them so, else scrolled in
              their own box; the buttons show the whole picture and the picture at 100%
  ownfirst    at 768 and 360 px a selected source line's statement, explanation and own picture are
              in the window together, the other library's box after the step's own events
  compared    at 1280, 768 and 360 px, after Show what differs (clicked or Enter), the step's statement,
              this library's lines that differ and the other library's box in the window together
  alone       where the libraries differ in a step, the lines said to be one library's alone are marked
              in what the step did, seen and in words; no fold hides fewer than three lines
  inputwords  a word_count count line, clicked or reached with Down and Enter, brings the first input
              word it counts into sight in inFile's box and the source's, each scrolled on its own, and
              in the window with inFile's box, the line and its explanation
  answer      at 1280, 768 and 360 px every output line, clicked or reached with Down, is in sight with
              its statement in the viewer, its explanation's title and first sentence, no paragraph
              of it cut at the window's bottom
  still       at 1280 px a source box holds its marked statement in sight, and nothing scrolls, when
              the window is resized, the focus comes in from the output, the pictures come in after a
              selection, or time passes
  sourcekeys  Enter on a source statement at 1280, 768 and 360 px: the focus ring and the first lines
              of the explanation in sight; where they cannot share the window the focus goes with the
              explanation, and Escape brings it back to the statement
  sourceanswer at 1280, 768 and 360 px every statement and function line of every program, clicked
              and worked with Enter: the focus in the window, the viewer's copy of the statement, the
              explanation's title and first sentence, and the step's picture, its top and what the step
              changed, in the window, with the line where they fit together (always beside the
              output); where they do not, the focus went with the explanation and Escape brings it back
  wordmarks   at 1280, 768 and 360 px every count line of word_count, clicked and reached with Down:
              every input word it counts in sight in the box that scrolls inFile where the box can
              hold them all; where not, as many as fit from the first, a note beside the box saying
              how many are in sight, and n, Shift+N and the note's buttons bring in each of the others
  glance      at 1280, 768 and 360 px: each picture within its box, what its step changed in sight;
              step links inside their sentences; a selected line's statement on screen; the focus
              kept on screen by Enter; every piece of a line named; the copies of a call counted
  arrows      at 1280 and 360 px, no arrow of any step's picture, under either library, passes through
              a word drawn
  picturekey  at 1280, 768 and 360 px, on every step of every program under both libraries, the key
              to the picture's marks stands under its box, outside what scrolls: the marks the
              picture draws, each sample drawn as the picture draws it, every sample and word in
              the window and its boxes, uncut and uncovered, in the window with the box
  scale       at 1280, 768 and 360 px, on every step, every word of the picture is 11 px on screen or
              more wherever the box is wide enough for that
  edges       at 1280, 768 and 360 px, on every step, the picture opens with all the step changed in
              sight, never wider than its box, no word cut by its box's left edge, nor by its
              right edge wherever another scale and scroll the page may take would avoid it
  steplinks   at 1280, 768 and 360 px an explanation names a step as one link, "step N"; the line's
              own step brings in its picture, the selection kept; after a link to another step, a
              way back to the output line, clicked, with Tab and Enter, or Escape
  kept        at 1280 px, 800 and 900 px high, the marked statement whole in sight in the source's box
              after Next from far down the page, a step link and each line selected
  marksread   the labels of the lines that differ are not bold, the picture's captions not in capitals
  screenshots takes pictures at 1280, 768 and 360 px into SCREENSHOT_DIR, the page's and eight
              learner tasks' (task-*.png), and says of each task what is out of sight
Needs Debian's python3-selenium, chromium and chromium-driver. Exit status 0 when the check
holds, 1 with a report when it does not.
"""
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

ROOT = Path(__file__).resolve().parent.parent
PAGES = Path(os.environ.get("BROWSER_CHECK_PAGES") or ROOT / "docs")
PAGE_FILE = PAGES / "index.html"
PAGE = PAGE_FILE.as_uri()
LIBRARIES = ("libstdc++", "libc++")
WIDTHS = ((1280, 900, False), (768, 1024, False), (360, 780, True))

sys.path.insert(0, str(ROOT / "tools"))
from tracelib import session, views  # noqa: E402  pylint: disable=wrong-import-position
from tracelib.page import page_file  # noqa: E402  pylint: disable=wrong-import-position

failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)
    return condition


def browser(profile, javascript=True, width=1280, height=900, phone=False):
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get("CHROMIUM") or shutil.which("chromium") or "chromium"
    for flag in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 f"--user-data-dir={profile}", f"--window-size={width},{height}"):
        options.add_argument(flag)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to start as root otherwise
    if not javascript:
        options.add_experimental_option("prefs", {"profile.managed_default_content_settings.javascript": 2})
    if phone:
        options.add_experimental_option("mobileEmulation", {"deviceMetrics": {"width": width, "height": height,
                                                                              "pixelRatio": 2}})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = Service(executable_path=os.environ.get("CHROMEDRIVER") or shutil.which("chromedriver"))
    driver = webdriver.Chrome(options=options, service=service)
    driver.get(PAGE)
    return driver


class Window:
    """A browser at one width, closed on leaving."""

    def __init__(self, width=1280, height=900, phone=False, javascript=True):
        self.args = dict(width=width, height=height, phone=phone, javascript=javascript)

    def __enter__(self):
        self.profile = tempfile.TemporaryDirectory()
        self.driver = browser(self.profile.name, **self.args)
        return self.driver

    def __exit__(self, *exc):
        self.driver.quit()
        self.profile.cleanup()


# ---- what the tools say ---------------------------------------------------------------------------

_cache = {}


def json_lines(tool, program, lib):
    key = (tool, program, lib)
    if key not in _cache:
        done = subprocess.run([str(ROOT / "tools" / tool), program, "--lib", lib, "--json"], cwd=ROOT,
                              capture_output=True, check=True)
        _cache[key] = [json.loads(line) for line in done.stdout.decode("ascii").splitlines()]
    return _cache[key]


def rows_of(program, lib):
    return json_lines("line_origins", program, lib)


def steps_of(program, lib):
    return json_lines("trace", program, lib)


def slug(path):
    return re.sub(r"[^A-Za-z0-9]+", "-", path)


def source_id(program, path, line):
    """The id the page gives a source line: program, file and line number."""
    return f"{program}--{slug(path)}--{line}"


def step_of_line(steps, n):
    for step in steps:
        for event in step["events"]:
            if event["event"] == "output" and event["line"] == n:
                return step
    return None


def program_output(program, lib):
    """The program's own output, from the build that tools/line_origins traces."""
    executable = session.build(program, lib)
    with tempfile.TemporaryDirectory() as directory:
        if program == "word_count":
            shutil.copyfile(ROOT / "word_count" / "inFile", Path(directory) / "inFile")
        return subprocess.run([str(executable)], cwd=directory, stdin=subprocess.DEVNULL, capture_output=True,
                              env=dict(os.environ, LC_ALL="C"), check=True).stdout


def as_lines(output):
    text = output.decode("latin-1")
    pieces = text.split("\n")
    lines = [[line, False] for line in pieces[:-1]]
    if pieces[-1]:
        lines.append([pieces[-1], True])
    return lines


# ---- working the page --------------------------------------------------------------------------

def page_of(program):
    return PAGES / page_file(program)


_chosen = {}  # a driver's session id -> the library its checks last chose


# The page's pictures are packed and unpacked just after it loads: it says when they are in.
UNPACKED = """
var root = document.documentElement;
return !root.classList.contains('js') || !document.querySelector('script.pictures') || root.hasAttribute('data-pictures');
"""


def unpacked(driver):
    """Waits until the page has its pictures unpacked (or runs no script); says whether it has them."""
    WebDriverWait(driver, 30, 0.02).until(lambda d: d.execute_script(UNPACKED))
    return driver.execute_script("return document.documentElement.getAttribute('data-pictures')") != "none"


def visit(driver, program, hash=""):
    """The page of program, opened unless it is the one shown, with the library chosen last."""
    want = page_of(program).as_uri()
    if driver.current_url.split("#")[0] != want or hash:
        driver.get(want + hash)
        expect(unpacked(driver), f"{program}: this browser could not unpack the page's pictures")
        lib = _chosen.get(driver.session_id, "libstdc++")
        if current_lib(driver) is not None and lib != current_lib(driver):  # None: no script runs
            driver.find_element(By.CSS_SELECTOR, f'input[name="library"][value="{lib}"]').click()


def choose(driver, lib):
    _chosen[driver.session_id] = lib
    if driver.find_elements(By.CSS_SELECTOR, 'input[name="library"]'):
        driver.find_element(By.CSS_SELECTOR, f'input[name="library"][value="{lib}"]').click()


def current_lib(driver):
    return driver.execute_script("return document.documentElement.getAttribute('data-lib')")


def option(driver, program, n, lib=None):
    visit(driver, program)
    lib = lib or current_lib(driver)
    return driver.find_element(By.CSS_SELECTOR, f'#{program} .output[data-lib="{lib}"] [role="option"][data-n="{n}"]')


def click(driver, element):
    """Clicks an element as a reader would: first scrolled to the middle of the window."""
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", element)
    element.click()


def selected(driver):
    """[(program, n)] of the options marked selected, visible or not."""
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('[role=option][aria-selected=true]')).map(function (o) {"
        "  return [o.closest('section').id, Number(o.getAttribute('data-n')), o.offsetParent !== null]; });")


def panel_text(driver, program=None):
    """The text of the explanation in a viewer: the one of program, else the one of the section
    holding the selected line or source line."""
    return driver.execute_script(
        "var s = arguments[0] ? document.getElementById(arguments[0]) : null;"
        "if (!s) { var o = document.querySelector('.opt.sel, .src.statement[tabindex]'); s = o && o.closest('section'); }"
        "if (!s) { return ''; }"
        "var e = s.querySelector('.viewer [data-slot=explain]'); return e ? e.textContent : '';", program)


def step_now(driver, program):
    visit(driver, program)
    return int(driver.find_element(By.CSS_SELECTOR, f"#{program} [data-step-now]").text)


# The text of an element as the trace wrote it: each folded library name put back in its place.
TRACE_TEXT = """
var copy = arguments[0].cloneNode(true);
copy.querySelectorAll('details.libname').forEach(function (d) {
  d.replaceWith(document.createTextNode(d.querySelector('code').textContent)); });
return copy.textContent;
"""


def marked(driver, program, mark):
    visit(driver, program)
    return driver.execute_script(
        "return Array.from(document.querySelectorAll(arguments[0])).filter(function (el) {"
        "  return el.offsetParent !== null; }).map(function (el) { return el.id || el.textContent; });",
        f"#{program} .{mark}")


POSITIONS = """
return Array.from(document.querySelectorAll(arguments[0])).filter(function (el) {
  return el.offsetParent !== null; }).map(function (el) {
  var r = el.getBoundingClientRect(), box = el.closest('.sources');
  if (box && getComputedStyle(box).position === 'sticky') {  // a box that scrolls on its own: place in the box
    var b = box.getBoundingClientRect();
    return [el.id, r.top - b.top + box.scrollTop, r.left - b.left + box.scrollLeft];
  }
  return [el.id, r.top + window.scrollY, r.left + window.scrollX]; });
"""


def positions(driver, program):
    """The place of every visible output line and source line of a section, in page coordinates."""
    visit(driver, program)
    return driver.execute_script(POSITIONS, f"#{program} [role=option], #{program} .src")


IN_VIEW = """
var el = arguments[0], section = el.closest('section');
var now = section.querySelector('.viewer [data-slot=now]');
var explain = section.querySelector('.viewer [data-slot=explain]');
var parts = [el, now, explain.children[0], explain.children[1]].concat(arguments[1] || []).filter(Boolean);
var height = window.innerHeight, out = [];
parts.forEach(function (p) {
  var r = p.getBoundingClientRect();
  var x = Math.min(Math.max(r.left + 4, 0), window.innerWidth - 1), y = (r.top + r.bottom) / 2;
  var hit = document.elementFromPoint(x, Math.min(Math.max(y, 0), height - 1));
  out.push({what: p.className || p.tagName, top: r.top, bottom: r.bottom,
            inside: r.top >= 0 && r.bottom <= height + 0.5, uncovered: !!hit && (p.contains(hit) || hit.contains(p)),
            clipped: p.scrollHeight > p.clientHeight + 1 && getComputedStyle(p).overflowY === 'hidden'});
});
return {parts: out, count: parts.length, text: explain.textContent.length};
"""


def in_view(driver, element, what, also=()):
    """element, the viewer's copy of its statement, its explanation's first parts and the elements
    also given are all inside the window and uncovered."""
    got = driver.execute_script(IN_VIEW, element, list(also))
    bad = [p for p in got["parts"] if not (p["inside"] and p["uncovered"]) or p["clipped"]]
    expect(got["count"] >= 3 and got["text"] > 20 and not bad,
           f"{what}: the selection, its statement in the viewer or its explanation is out of sight or covered: {bad or got}")


# ---- the checks ------------------------------------------------------------------------------------

def check_console():
    with Window() as driver:
        click(driver, option(driver, "lifetime_copy", 1))
        choose(driver, "libc++")
        visit(driver, "lifetime_copy")
        click(driver, driver.find_element(By.CSS_SELECTOR, "#lifetime_copy .src[data-ran]"))
        ActionChains(driver).send_keys(Keys.ESCAPE).perform()
        messages = driver.get_log("browser")
        expect(not messages, f"console messages: {messages}")


def shown_lines(driver, program):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll(arguments[0])).filter(function (o) {"
        "  return o.offsetParent !== null; }).map(function (o) {"
        "  var t = o.querySelector('.go .text'); return [t.textContent, t.classList.contains('unended')]; });",
        f"#{program} .output [role=option]")


def check_outputs():
    known = session.programs()
    with Window() as driver:
        expect(len(known) == 10, f"expected ten programs, found {list(known)}")
        listed = [a.text for a in driver.find_elements(By.CSS_SELECTOR, "#programs a")]
        expect(listed == list(known), f"the index lists {listed}, not the ten programs in order")
        for program in known:
            visit(driver, program)
            sections = [s.get_attribute("id") for s in driver.find_elements(By.CSS_SELECTOR,
                                                                            "main > section:not(#glossary)")]
            expect(sections == [program], f"the page of {program} holds the sections {sections}, not its own alone")
        for lib in LIBRARIES:
            choose(driver, lib)
            for program in known:
                visit(driver, program)
                expected = as_lines(program_output(program, lib))
                shown = shown_lines(driver, program)
                expect(shown == expected, f"{program} under {lib}: the page shows {shown[:3]}..., the program "
                                          f"prints {expected[:3]}...")


SELECT_ALL = """
return Array.from(document.querySelectorAll(arguments[0])).map(function (o) {
  o.click(); var s = o.closest('section');
  var pick = function (sel) { return Array.from(s.querySelectorAll(sel)).map(function (el) { return el.id; }); };
  return {n: Number(o.getAttribute('data-n')), statement: pick('.src.statement'), both: pick('.src.both'),
          writer: pick('.src.writer'), step: Number(s.querySelector('[data-step-now]').textContent),
          now: s.querySelector('.viewer [data-slot=now]').textContent,
          own: Array.from(s.querySelectorAll('.viewer .ev.own')).map(function (el) {
            var copy = el.cloneNode(true);
            copy.querySelectorAll('details.libname').forEach(function (d) {
              d.replaceWith(document.createTextNode(d.querySelector('code').textContent)); });
            var mark = copy.querySelector('.alone');  // a line of this library's alone: the alone check's
            if (mark) { mark.remove(); return copy.textContent.replace(/^ /, ''); }
            return copy.textContent; }),
          selected: o.getAttribute('aria-selected')};
});
"""


def check_statements():
    with Window() as driver:
        for lib in LIBRARIES:
            choose(driver, lib)
            for program in session.programs():
                visit(driver, program)
                rows, steps = rows_of(program, lib), steps_of(program, lib)
                got = driver.execute_script(SELECT_ALL, f'#{program} .output[data-lib="{lib}"] [role=option]')
                expect(len(got) == len(rows), f"{program} under {lib}: {len(got)} lines, not {len(rows)}")
                for row, page in zip(rows, got):
                    where = f"{program} line {row['n']} under {lib}"
                    s, w = row["statement"], row["writer"]
                    same = bool(s and w and (s["file"], s["line"]) == (w["file"], w["line"]))
                    want_s = [source_id(program, s["file"], s["line"])] if s else []
                    expect(page["selected"] == "true", f"{where}: not aria-selected after a click")
                    expect((page["both"] if same else page["statement"]) == want_s and
                           (page["statement"] if same else page["both"]) == [],
                           f"{where}: marks statement {page['statement']} / statement-and-writer {page['both']}, "
                           f"not {want_s} ({'it wrote the line itself' if same else 'another function wrote it'})")
                    want_w = [source_id(program, w["file"], w["line"])] if w and not same else []
                    expect(page["writer"] == want_w, f"{where}: marks writer {page['writer']}, not {want_w}")
                    step = step_of_line(steps, row["n"])
                    if step:  # the viewer goes to the step that printed the line, and shows its statement
                        expect(page["step"] == step["step"], f"{where}: the viewer shows step {page['step']}, "
                                                             f"not {step['step']}")
                        expect(not step["statement"] or step["statement"]["source"] in page["now"],
                               f"{where}: the viewer's statement reads {page['now']!r}")
                    printer = [e for e in (step or {"events": []})["events"] if e.get("output") == row["n"]]
                    want_own = [views.event_line(e, step["step"]) for e in step["events"]
                                if e.get("output") == row["n"] or (e["event"] == "output" and e["line"] == row["n"])]
                    expect(page["own"] == want_own, f"{where}: singles out events {page['own']}, not {want_own}")
                    if printer:
                        expect("destroy" in page["own"][0], f"{where}: its destructor's event is not singled out")


def check_pointer():
    with Window() as driver:
        first = option(driver, "lifetime_copy", 1)
        click(driver, first)
        before, scrolled = positions(driver, "lifetime_copy"), driver.execute_script("return window.scrollY")
        explanation = panel_text(driver)
        for program in ("lifetime_copy",):
            for other in driver.find_elements(By.CSS_SELECTOR, f'#{program} .output[data-lib="libstdc++"] [role=option]'):
                if not other.is_displayed():
                    continue
                rect = driver.execute_script("var r = arguments[0].getBoundingClientRect();"
                                             "return [r.top, r.bottom, window.innerHeight];", other)
                if rect[0] < 0 or rect[1] > rect[2]:
                    continue  # only what is in sight: pointing must not scroll either
                ActionChains(driver).move_to_element(other).perform()
                ActionChains(driver).move_by_offset(3, 1).perform()
        expect(selected(driver) == [["lifetime_copy", 1, True]], f"pointing changed the selection to {selected(driver)}")
        expect(panel_text(driver) == explanation, "pointing changed the explanation")
        expect(driver.execute_script("return window.scrollY") == scrolled, "pointing scrolled the page")
        expect(positions(driver, "lifetime_copy") == before, "pointing moved lines of lifetime_copy")


def moved(before, after):
    if len(before) != len(after):
        return ["(lines appeared or vanished)"]
    return [a[0] or f"#{i}" for i, (a, b) in enumerate(zip(before, after)) if a != b]


def check_stable():
    for width, height, phone in WIDTHS:
        with Window(width, height, phone) as driver:
            for program in ("lifetime_copy", "vector_edit", "word_count", "queue_demo"):
                visit(driver, program)
                rows = rows_of(program, "libstdc++")
                for n in sorted({1, (len(rows) + 1) // 2, len(rows)}):
                    target = option(driver, program, n)
                    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", target)
                    before = positions(driver, program)
                    target.click()
                    after = positions(driver, program)
                    shifted = moved(before, after)
                    expect(not shifted, f"{width} px: selecting {program} line {n} moved {shifted[:4]}")


def check_viewport():
    for width, height, phone in WIDTHS:
        with Window(width, height, phone) as driver:
            for program in session.programs():
                visit(driver, program)
                # A page opens with each source box at its top, its file's first line in sight.
                tops = driver.execute_script(
                    "return Array.from(document.querySelectorAll(arguments[0])).map(function (b) {"
                    "  return b.scrollTop; })", f"#{program} .sources")
                expect(all(top == 0 for top in tops), f"{width} px: {program} opens with its source scrolled by {tops}")
                rows = rows_of(program, "libstdc++")
                for n in sorted({1, (len(rows) + 1) // 2, len(rows)} | ({4} if program == "lifetime_copy" else set())):
                    target = option(driver, program, n)
                    click(driver, target)
                    # Where the source stands beside the output, its marked statement is in sight too.
                    beside = driver.find_elements(By.CSS_SELECTOR, f"#{program} .src.statement, #{program} .src.both") \
                        if width >= 1000 else []
                    in_view(driver, target, f"{width} px, {program} line {n} clicked", beside[:1])
                    s = rows[n - 1]["statement"]
                    now = driver.find_element(By.CSS_SELECTOR, f"#{program} .viewer [data-slot=now]").text
                    expect(not s or s["source"] in now,
                           f"{width} px: {program} line {n}: the viewer beside it shows {now!r}, not {s and s['source']!r}")
            # The keys: from the first line of word_count to its last, and back up one.
            click(driver, option(driver, "word_count", 1))
            ActionChains(driver).send_keys(Keys.END).perform()
            last = len(rows_of("word_count", "libstdc++"))
            in_view(driver, option(driver, "word_count", last), f"{width} px, word_count End")
            ActionChains(driver).send_keys(Keys.HOME).perform()
            in_view(driver, option(driver, "word_count", 1), f"{width} px, word_count Home")
            for _ in range(30):
                ActionChains(driver).send_keys(Keys.ARROW_DOWN).perform()
            in_view(driver, option(driver, "word_count", 31), f"{width} px, word_count Down to line 31")
            # A statement selected in the source: beside the viewer, it stays in sight with its
            # explanation; on a narrow window the viewer's copy of it does.
            for selector in ("#vector_capacity .src[data-ran]", "#lifetime_copy .src[data-fn]"):
                visit(driver, selector.split()[0][1:])
                statement = driver.find_element(By.CSS_SELECTOR, selector)
                click(driver, statement)
                shown = statement if width >= 1000 else driver.find_element(
                    By.CSS_SELECTOR, f"#{statement.get_attribute('id').split('--')[0]} .viewer [data-slot=now]")
                in_view(driver, shown, f"{width} px, {selector} selected")
            # A jump to a section lands with its heading in sight, under nothing.
            visit(driver, "deque_demo", "#deque_demo")
            top = driver.execute_script("var r = document.getElementById('deque_demo-title').getBoundingClientRect();"
                                        "var hit = document.elementFromPoint(r.left + 4, r.top + 4);"
                                        "return [r.top, hit && hit.closest('h2') ? 1 : 0];")
            expect(top[0] >= 0 and top[1], f"{width} px: after a jump to deque_demo its heading is at {top}")


TAB_COLUMNS = """
var out = [];
document.querySelectorAll(arguments[0]).forEach(function (o) {
  var text = o.querySelector('.go .text'), node = text.firstChild;
  if (!node || node.nodeType !== 3) { out.push([o.getAttribute('data-n'), 'no text', null]); return; }
  var s = node.textContent, tab = s.indexOf('\\t');
  function left(i) { var r = document.createRange(); r.setStart(node, i); r.setEnd(node, i + 1);
                     return r.getBoundingClientRect(); }
  var first = left(0), width = first.width;
  out.push([o.getAttribute('data-n'), s, tab < 0 ? null : (left(tab + 1).left - first.left) / width]);
});
return out;
"""


def check_tabs():
    with Window() as driver:
        for lib in LIBRARIES:
            visit(driver, "word_count")
            choose(driver, lib)
            got = driver.execute_script(TAB_COLUMNS, f'#word_count .output[data-lib="{lib}"] [role=option]')
            expect(len(got) == len(rows_of("word_count", lib)), f"{lib}: {len(got)} lines of word_count")
            for n, text, column in got:
                if not expect(column is not None, f"{lib}: word_count line {n} {text!r} has no tab"):
                    continue
                word = text.split("\t")[0]
                want = (len(word) // 8 + 1) * 8
                expect(abs(column - want) < 0.1, f"{lib}: word_count line {n} {text!r}: the count starts at column "
                                                 f"{column:.2f}, not {want}")


def active(driver):
    return driver.execute_script(
        "var a = document.activeElement; return [a.id, a.getAttribute('role'), a.className, a.textContent.slice(0, 40),"
        " a.closest('section') ? a.closest('section').id : null];")


def check_keyboard():
    with Window() as driver:
        # The index leads to every program's page.
        targets = [a.get_attribute("href") for a in driver.find_elements(By.CSS_SELECTOR, "#programs a")]
        expect(targets == [page_of(p).as_uri() for p in session.programs()], f"the index leads to {targets}")
        visit(driver, "lifetime_copy")
        for _ in range(3):
            ActionChains(driver).send_keys(Keys.TAB).perform()
        first = active(driver)
        expect(first[3].strip() == "Skip to the program", f"the third Tab reaches {first}, not the skip link to the program")
        ActionChains(driver).send_keys(Keys.ENTER).perform()
        expect(active(driver)[0] == "lifetime_copy-title",
               f"the skip link leads to {active(driver)}, not the program's heading")
        # Each program's page leads to the index, to every other program's page and to its glossary.
        targets = [a.get_attribute("href") for a in driver.find_elements(By.CSS_SELECTOR, "#programs a")]
        want = [PAGE] + [page_of(p).as_uri() + ("#lifetime_copy" if p == "lifetime_copy" else "")
                         for p in session.programs()] + [page_of("lifetime_copy").as_uri() + "#glossary"]
        expect(targets == want, f"the list of programs leads to {targets}, not {want}")
        live = driver.find_elements(By.CSS_SELECTOR, ".viewer [data-slot=explain]")
        expect(live and all(e.get_attribute("aria-live") == "polite" for e in live),
               "the viewers' explanations are not aria-live=polite")
        # The source of each section is one Tab stop: the arrow keys move between its lines.
        stops = driver.execute_script(
            "return Array.from(document.querySelectorAll('main > section')).filter(function (s) {"
            "  return s.querySelector('.src[data-ran]'); }).map(function (s) {"
            "  return s.querySelectorAll('.src[tabindex=\"0\"]').length; })")
        expect(stops and set(stops) == {1}, f"Tab stops in each section's source: {stops}, not one each")
        # Tab on to the first output: one listbox of options, one Tab stop.
        for _ in range(80):
            if active(driver)[1] == "listbox":
                break
            ActionChains(driver).send_keys(Keys.TAB).perform()
        box = active(driver)
        if not expect(box[1] == "listbox", f"Tab never reached an output listbox ({box})"):
            return
        program = box[4]
        listbox = driver.switch_to.active_element
        expect(bool(listbox.get_attribute("aria-label")), "the listbox has no aria-label")
        count = len(rows_of(program, "libstdc++"))
        opts = listbox.find_elements(By.CSS_SELECTOR, "[role=option]")
        expect(len(opts) == count, f"{program}'s listbox has {len(opts)} options, not {count}")
        outline = driver.execute_script("return getComputedStyle(arguments[0]).outlineStyle", listbox)
        expect(outline not in ("none", ""), f"the focused output shows no outline ({outline})")

        def state(step):
            sel = [s for s in selected(driver) if s[2] and s[0] == program]
            descendant = listbox.get_attribute("aria-activedescendant")
            return sel, descendant, step

        ActionChains(driver).send_keys(Keys.ENTER).perform()
        sel, descendant, _ = state("Enter")
        expect(sel == [[program, 1, True]] and descendant == opts[0].get_attribute("id"),
               f"Enter selects {sel} (active {descendant}), not line 1 of {program}")
        driver.execute_script("arguments[0].focus()", listbox)
        expect(panel_text(driver), "Enter showed no explanation")
        for key, want in ((Keys.ARROW_DOWN, 2), (Keys.ARROW_DOWN, 3), (Keys.ARROW_UP, 2), (Keys.END, count),
                          (Keys.HOME, 1)):
            ActionChains(driver).send_keys(key).perform()
            sel, descendant, _ = state(key)
            expect(sel == [[program, want, True]] and descendant == opts[want - 1].get_attribute("id"),
                   f"after {key!r} the selection is {sel} (active {descendant}), not line {want}")
        ActionChains(driver).send_keys(Keys.ESCAPE).perform()
        expect(not [s for s in selected(driver) if s[0] == program] and "Output line" not in panel_text(driver, program),
               f"Escape left {selected(driver)} selected")
        expect(active(driver)[1] == "listbox", f"Escape moved the focus to {active(driver)}")
        expect("Where to start" not in panel_text(driver, program),
               "Escape put the page's opening hint beside a step the viewer still shows")
        # Tab from the output reaches the library switch beside it within a few stops.
        for tabs in range(1, 9):
            ActionChains(driver).send_keys(Keys.TAB).perform()
            if driver.execute_script("return document.activeElement.name") == f"library-{program}":
                break
        expect(driver.execute_script("return document.activeElement.name") == f"library-{program}",
               f"8 Tabs from {program}'s output do not reach its library switch ({active(driver)})")
        ActionChains(driver).send_keys(Keys.ARROW_RIGHT).perform()
        expect(current_lib(driver) == "libc++", "the arrow key on the viewer's switch did not switch the library")
        ActionChains(driver).send_keys(Keys.ARROW_LEFT).perform()
        driver.execute_script("arguments[0].focus()", listbox)
        ActionChains(driver).send_keys(Keys.TAB).perform()
        after = active(driver)
        expect(after[1] != "option" and not (after[1] == "listbox" and after[4] == program and after[0] == box[0]),
               f"Tab from the output goes to {after}: it should leave the listbox at once")
        inside = driver.execute_script("return document.querySelectorAll('[role=option] a[href], [role=option][tabindex]')"
                                       ".length")
        expect(inside == 0, f"{inside} output lines are Tab stops of their own")
        # A statement of the source, by keyboard.
        visit(driver, "lifetime_copy")
        statement = driver.find_element(By.CSS_SELECTOR, "#lifetime_copy .src[data-ran]")
        driver.execute_script("arguments[0].focus()", statement)
        ActionChains(driver).send_keys(Keys.ENTER).perform()
        expect("statement" in statement.get_attribute("class") and "Line" in panel_text(driver, "lifetime_copy"),
               "Enter on a statement of lifetime_copy marks nothing")
        ActionChains(driver).send_keys(Keys.ESCAPE).perform()
        expect(driver.switch_to.active_element == statement, f"Escape on a statement moved the focus to {active(driver)}")
        ActionChains(driver).send_keys(Keys.ARROW_DOWN).perform()
        expect(driver.switch_to.active_element != statement and "src" in active(driver)[2]
               and active(driver)[4] == "lifetime_copy", f"Down on a statement moves the focus to {active(driver)}")
        radio = driver.find_element(By.CSS_SELECTOR, 'input[name="library"][value="libstdc++"]')
        driver.execute_script("arguments[0].focus()", radio)
        ActionChains(driver).send_keys(Keys.ARROW_RIGHT).perform()
        expect(current_lib(driver) == "libc++", "the arrow key did not switch the library")
        # In another output, fresh, the ring is on line 1, and the first Down selects that line, the
        # one the ring shows; the next Down moves on to line 2, ring and selection together.
        visit(driver, "vector_edit")
        visit(driver, "vector_edit")
        choose(driver, "libstdc++")
        fresh = driver.find_element(By.CSS_SELECTOR, '#vector_edit .output[data-lib="libstdc++"] .lines')
        driver.execute_script("arguments[0].focus()", fresh)
        ring = driver.execute_script("var a = arguments[0].querySelector('.opt.active'); return a && "
                                     "Number(a.getAttribute('data-n'))", fresh)
        for want in (1, 2):
            ActionChains(driver).send_keys(Keys.ARROW_DOWN).perform()
            got = [s for s in selected(driver) if s[0] == "vector_edit"]
            shown = driver.execute_script("return Array.from(arguments[0].querySelectorAll('.opt.active')).map("
                                          "function (o) { return Number(o.getAttribute('data-n')); })", fresh)
            expect(got == [["vector_edit", want, True]] and shown == [want] and (want > 1 or ring in (None, 1)),
                   f"Down {want} in a fresh output (its ring first on line {ring}) selects {got} with the ring on "
                   f"{shown}, not line {want} under the ring")
        # A step link of an explanation, the keyboard on it: an arrow key steps on, the link goes
        # with the explanation it was in, and the focus stays in the viewer.
        visit(driver, "vector_capacity")
        choose(driver, "libstdc++")
        click(driver, option(driver, "vector_capacity", 15))
        link = driver.find_element(By.CSS_SELECTOR, '#vector_capacity [data-slot="explain"] button.go')
        driver.execute_script("arguments[0].focus()", link)
        ActionChains(driver).send_keys(Keys.ARROW_RIGHT).perform()
        where = driver.execute_script("var a = document.activeElement; return [a === document.body, "
                                      "!!a.closest('#vector_capacity .viewer')]")
        expect(where == [False, True], f"Right on a step link left the focus {'on the page' if where[0] else 'elsewhere'}")


# Where the focus is after the keys a person presses from the top of a page: the focused element's
# text, its role, whether it is the output's listbox of the library shown or the source's Tab stop,
# and whether it is in the window, its focus ring drawn.
FOCUSED = """
var a = document.activeElement, r = a.getBoundingClientRect(), s = a.closest('section');
var lib = document.documentElement.getAttribute('data-lib'), style = getComputedStyle(a);
var hit = document.elementFromPoint(Math.min(Math.max(r.left + 4, 0), innerWidth - 1), Math.min(Math.max(r.top + 4, 0), innerHeight - 1));
return {text: (a.textContent || '').trim().slice(0, 40),
        output: !!s && a === s.querySelector('.lib.output[data-lib="' + lib + '"] .lines'),
        source: a.matches('.src[tabindex="0"]'),
        differs: a.matches('.libraries a.to-step'),
        seen: r.height > 0 && r.top >= 0 && r.top < innerHeight - 16 && r.left >= 0 && r.right <= innerWidth + 1
          && !!hit && (a.contains(hit) || hit.contains(a)),
        ring: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2};
"""
SKIPS = (("output", "Skip to the output", 1), ("source", "Skip to the source", 2),
         ("differs", "Skip to the steps that differ", 4))
MOST_PRESSES = {"output": 3, "source": 3, "differs": 5}  # Tabs and Enter, from the top of a page to each


def check_skips():
    """At 1280, 768 and 360 px, on every program's page, a keyboard learner reaches the output in
    two presses and the source in three: the first Tab shows a link "Skip to the output", in the
    window, and Enter puts the focus on the output of the library shown, one Tab stop, in sight
    with its ring; the second Tab, "Skip to the source", then Enter, on the source's Tab stop; where
    the libraries differ, the fourth Tab, "Skip to the steps that differ", then Enter, on the link
    at the top to the first of them. The header's Tab stops that follow the skip links come in the
    page's reading order."""
    for width, height, phone in WIDTHS:
        with Window(width, height, phone) as driver:
            for program in session.programs():
                for to, text, tabs in SKIPS:
                    driver.get(page_of(program).as_uri())
                    unpacked(driver)
                    differ = driver.find_elements(By.CSS_SELECTOR, ".libraries a.to-step")
                    for _ in range(tabs):
                        ActionChains(driver).send_keys(Keys.TAB).perform()
                    link = driver.execute_script(FOCUSED)
                    where = f"{width} px, {program}"
                    if to == "differs" and not differ:
                        expect(link["text"] != text, f"{where}: the libraries run it alike, yet Tab {tabs} reaches {text!r}")
                        continue
                    expect(link["text"] == text and link["seen"] and link["ring"],
                           f"{where}: Tab {tabs} from the top reaches {link}, not a link {text!r} in sight with its ring")
                    ActionChains(driver).send_keys(Keys.ENTER).perform()
                    got = driver.execute_script(FOCUSED)
                    expect(got[to] and got["seen"] and got["ring"] and tabs + 1 <= MOST_PRESSES[to],
                           f"{where}: {tabs} Tab and Enter on {text!r} put the focus on {got}, not the {to} in sight "
                           f"with its ring")
                    if to == "differs":
                        # One more Enter, and what differs in that step is open, the focus on it.
                        ActionChains(driver).send_keys(Keys.ENTER).perform()
                        opened = driver.execute_script("var a = document.activeElement; return !!a.matches("
                                                       "'[data-slot=differs].open') && !!a.querySelector('.mine')")
                        expect(opened, f"{where}: Enter on the link to the first step that differs opens nothing there")
            # Tab by Tab, no skip link taken: the order is the order the page reads in, top down.
            driver.get(page_of("lifetime_copy").as_uri())
            unpacked(driver)
            order = []
            for _ in range(40):
                ActionChains(driver).send_keys(Keys.TAB).perform()
                at = driver.execute_script("var a = document.activeElement, r = a.getBoundingClientRect();"
                                           "return [r.top + scrollY, a.getAttribute('role'), (a.textContent || '').trim().slice(0, 30)]")
                order.append(at)
                if at[1] == "listbox":
                    break
            expect(order[-1][1] == "listbox", f"{width} px: 40 Tabs do not reach lifetime_copy's output: {order}")
            # (Beside the output, the source's column is read before it, though it stands as high.)
            tops = [round(top) for top, _, _ in order[len(SKIPS) + 1:]]
            expect(width >= 1000 or tops == sorted(tops), f"{width} px: Tab goes against the reading order before the "
                                                          f"output: {order}")
            print(f"{width} px: {len(order)} Tabs from the top to lifetime_copy's output, 2 presses by its skip link")


def check_switch():
    with Window() as driver:
        for program in session.programs():
            visit(driver, program)
            first, second = rows_of(program, "libstdc++"), rows_of(program, "libc++")
            for lib, rows, others, other in (("libstdc++", first, second, "libc++"), ("libc++", second, first, "libstdc++")):
                notes = driver.execute_script(
                    "return Array.from(document.querySelectorAll(arguments[0])).map(function (o) {"
                    "  var t = o.querySelector('.other .text');"
                    "  return [Number(o.getAttribute('data-n')), o.querySelector('.other .who').textContent,"
                    "          t.textContent]; });", f'#{program} .output[data-lib="{lib}"] [role=option]:has(.other)')
                want = [[row["n"], f"{other}:", twin["text"]] for row, twin in zip(rows, others)
                        if (row["text"], row["newline"]) != (twin["text"], twin["newline"])]
                expect(notes == want, f"{program} under {lib}: notes of the other library {notes}, not {want}")
                if program.startswith("lifetime_"):
                    expect(want, f"{program}: the two libraries should differ")
        # The selection survives a switch, and so does the step it comes from.
        for n in (2, 3):
            choose(driver, "libstdc++")
            click(driver, option(driver, "lifetime_copy", n))
            choose(driver, "libc++")
            expect(selected(driver) == [["lifetime_copy", n, True]],
                   f"after the switch, {selected(driver)} is selected, not lifetime_copy line {n}")
            step = step_of_line(steps_of("lifetime_copy", "libc++"), n)
            expect(step_now(driver, "lifetime_copy") == step["step"],
                   f"after the switch the viewer shows step {step_now(driver, 'lifetime_copy')}, not {step['step']}")
            expect("libc++" in panel_text(driver, "lifetime_copy"), "after the switch the explanation is not libc++'s")
            a, b = rows_of("lifetime_copy", "libstdc++")[n - 1], rows_of("lifetime_copy", "libc++")[n - 1]
            if a["text"] != b["text"]:
                shown = option(driver, "lifetime_copy", n).get_attribute("textContent")
                expect(f"libstdc++: {a['text']}" in shown and b["text"] in shown,
                       f"line {n} under libc++ reads {shown!r}: it should show libstdc++'s {a['text']!r} right there")


def expected_names(obj):
    """What a destroyed object is called, read from the trace's own fields."""
    if obj["kind"] == "local":
        return [obj["name"]]
    if obj["kind"] == "element" and obj.get("storage") == "old":
        return [f"{obj['container']}'s old storage", f"block {obj['block']}", f"[{obj['index']}]"]
    if obj["kind"] == "element":
        return [f"{obj['container']}[{obj['index']}]"]
    return [obj["kind"]]


def check_names():
    with Window() as driver:
        for lib in LIBRARIES:
            choose(driver, lib)
            for program in ("lifetime_copy", "lifetime_modify"):
                visit(driver, program)
                destroyed = {e["output"]: e for step in steps_of(program, lib) for e in step["events"]
                             if e["event"] == "destroy" and "output" in e}
                expect(len(destroyed) == len(rows_of(program, lib)),
                       f"{program} under {lib}: the trace gives {len(destroyed)} destructor lines")
                for n, event in sorted(destroyed.items()):
                    click(driver, option(driver, program, n))
                    words = panel_text(driver, program)
                    for name in expected_names(event["object"]) + [event["value"]]:
                        expect(name in words, f"{program} line {n} under {lib}: the explanation does not say "
                                              f"{name!r}: {words!r}")
                    calls = bool(event.get("via")) or bool(rows_of(program, lib)[n - 1]["via"])
                    expect(("Library calls" in words) == calls,
                           f"{program} line {n}: library calls {'missing' if calls else 'where the trace has none'}")
                details = driver.find_element(By.CSS_SELECTOR, f"#{program} .viewer [data-slot=explain] details.calls")
                expect(not details.get_attribute("open"), "the library calls are not folded away")
                details.find_element(By.TAG_NAME, "summary").click()
                expect(details.get_attribute("open") is not None, "one click does not open the library calls")


def check_reverse():
    """A statement of main selected in the source marks the lines it produced and takes the viewer
    to its first step, whose number its explanation gives with the others; a line of another
    function (print_deque, X::~X) says what it wrote and in which steps, and marks those lines."""
    script = """
    var s = document.getElementById(arguments[0]), lib = arguments[1];
    return Array.from(s.querySelectorAll('.src[data-ran], .src[data-fn]')).map(function (line) {
      line.click();
      var explain = s.querySelector('.viewer [data-slot=explain]');
      return {id: line.id, main: line.hasAttribute('data-ran'),
              lines: Array.from(s.querySelectorAll('.output[data-lib="' + lib + '"] .opt.produced'))
                       .map(function (o) { return Number(o.getAttribute('data-n')); }),
              step: Number(s.querySelector('[data-step-now]').textContent),
              go: Array.from(explain.querySelectorAll('button.go, button.at')).map(function (b) { return Number(b.getAttribute('data-go')); }),
              panel: explain.textContent};
    });"""
    with Window() as driver:
        for lib in LIBRARIES:
            choose(driver, lib)
            for program in session.programs():
                visit(driver, program)
                steps, rows = steps_of(program, lib), rows_of(program, lib)
                ran, wrote = {}, {}
                for step in steps:
                    if step["statement"]:
                        s = step["statement"]
                        ran.setdefault(source_id(program, s["file"], s["line"]), []).append(step)
                for row in rows:
                    w = row["writer"]
                    if w and w["function"] != "main":
                        wrote.setdefault(source_id(program, w["file"], w["line"]), []).append(row["n"])
                got = driver.execute_script(script, program, lib)
                ids = {item["id"] for item in got}
                expect(ids >= set(ran) | set(wrote),
                       f"{program} under {lib}: lines {sorted((set(ran) | set(wrote)) - ids)[:3]} cannot be selected")
                for item in got:
                    where = f"{program} under {lib}, {item['id']}"
                    expect(item["panel"].strip() != "", f"{where}: no explanation")
                    if item["main"]:
                        its = ran.get(item["id"], [])
                        want_lines = [e["line"] for step in its for e in step["events"] if e["event"] == "output"]
                        numbers = [step["step"] for step in its]
                        expect(item["lines"] == sorted(want_lines), f"{where}: marks lines {item['lines']}, "
                                                                    f"not {want_lines}")
                        expect(item["step"] == numbers[0] and item["go"] == numbers[:len(item["go"])]
                               and len(item["go"]) == min(len(numbers), 12),
                               f"{where}: the viewer shows step {item['step']} and the explanation steps "
                               f"{item['go'][:5]}, not {numbers[:5]}")
                    elif item["id"] in wrote:
                        lines = wrote[item["id"]]
                        numbers = sorted({step_of_line(steps, n)["step"] for n in lines})
                        expect(item["lines"] == lines, f"{where}: a writer marks lines {item['lines']}, not {lines}")
                        expect(item["go"] == numbers[:len(item["go"])] and item["go"] and item["step"] == numbers[0],
                               f"{where}: it wrote in steps {numbers[:5]}; the explanation gives {item['go'][:5]} "
                               f"and the viewer shows step {item['step']}")
                        expect("wrote" in item["panel"], f"{where}: the explanation does not say what it wrote")
                expect(any(not item["main"] for item in got) or not wrote,
                       f"{program}: no line outside main can be selected")


STEP_SHOWN = """
var s = document.getElementById(arguments[0]), v = s.querySelector('.viewer');
function traced(el) {
  var copy = el.cloneNode(true);
  copy.querySelectorAll('details.libname').forEach(function (d) {
    d.replaceWith(document.createTextNode(d.querySelector('code').textContent)); });
  // A line of this library's alone carries a mark before its words: the alone check reads it.
  var mark = copy.querySelector('.alone');
  if (mark) { mark.remove(); return copy.textContent.replace(/^ /, ''); }
  return copy.textContent;
}
var svg = v.querySelector('[data-slot=picture] svg');
return {n: Number(v.querySelector('[data-step-now]').textContent),
        total: Number(v.querySelector('.total').textContent),
        now: v.querySelector('[data-slot=now]').textContent,
        events: Array.from(v.querySelectorAll('[data-slot=events] .ev')).map(traced),
        states: Array.from(v.querySelectorAll('[data-slot=events] .state')).map(traced),
        title: svg && svg.querySelector('title') ? svg.querySelector('title').textContent : null,
        unresolved: v.querySelectorAll('[data-slot=picture] [data-shared]').length,
        differs: !!v.querySelector('[data-slot=differs] .differs'),
        wide: [document.documentElement.scrollWidth, window.innerWidth]};
"""


def shown_step(driver, program):
    return driver.execute_script(STEP_SHOWN, program)


def same_step(got, step, lib, where, differs=None):
    """The viewer shows the trace's step: its number, statement, events, changed states and picture."""
    n = step["step"]
    expect(got["n"] == n, f"{where}: the viewer shows step {got['n']}, not {n}")
    if step["statement"]:
        expect(step["statement"]["source"] in got["now"], f"{where}: its statement reads {got['now']!r}")
    want = [views.event_line(e, n) for e in step["events"]]
    expect(got["events"] == want, f"{where}: events {got['events'][:2]}, the trace's {want[:2]}")
    changed = [entry for entry in step["state"] if entry.get("changed", True)]
    expect(len(got["states"]) == len(changed), f"{where}: {len(got['states'])} states, not {len(changed)}")
    expect(got["title"] and f"step {n}" in got["title"] and got["unresolved"] == 0,
           f"{where}: the picture's title is {got['title']!r} ({got['unresolved']} parts not put in)")
    if differs is not None:
        expect(got["differs"] == differs, f"{where}: the viewer {'does not say' if differs else 'says'} that the "
                                          f"libraries differ in this step")


def differing(program):
    """The steps that tools/trace --compare marks as done differently by the two libraries."""
    key = ("compare", program)
    if key not in _cache:
        done = subprocess.run([str(ROOT / "tools" / "trace"), program, "--compare"], cwd=ROOT, capture_output=True,
                              check=True)
        out, number = set(), None
        for line in done.stdout.decode("utf-8", "replace").splitlines():
            heading = re.match(r"step (\d+) ", line)
            if heading:
                number = int(heading.group(1))
            elif number is not None and re.match(r"  (libstdc\+\+|libc\+\+) *\|", line):
                out.add(number)
        _cache[key] = out
    return _cache[key]


def check_steps():
    """Without the script every step is listed under its output; with it, the viewer reaches every
    step of the trace with its buttons, and with the arrow keys, Home and End, at every width,
    showing the trace's events and a titled picture, and saying where the libraries differ; the
    page never scrolls sideways."""
    for width, height, phone in WIDTHS:
        with Window(width, height, phone) as driver:
            for lib in LIBRARIES:
                choose(driver, lib)
                for program in ("lifetime_copy", "deque_demo", "task_queue", "vector_objects", "queue_demo"):
                    visit(driver, program)
                    steps, differs = steps_of(program, lib), differing(program)
                    listed = driver.execute_script(
                        "return document.querySelectorAll(arguments[0]).length", f'#{program} .steps[data-lib="{lib}"] .step')
                    expect(listed == len(steps), f"{program} under {lib}: {listed} steps listed, the trace has {len(steps)}")
                    first = driver.find_element(By.CSS_SELECTOR, f'#{program} .move[data-move="first"]')
                    click(driver, first)
                    nxt = driver.find_element(By.CSS_SELECTOR, f'#{program} .move[data-move="next"]')
                    for step in steps:  # by the buttons
                        got = shown_step(driver, program)
                        where = f"{width} px, {program} under {lib}, Next to step {step['step']}"
                        same_step(got, step, lib, where, step["step"] in differs)
                        expect(got["total"] == len(steps), f"{where}: 'of {got['total']}', not {len(steps)}")
                        expect(got["wide"][0] <= got["wide"][1], f"{where}: the page is {got['wide'][0]} px wide")
                        nxt.click()
                    expect(shown_step(driver, program)["n"] == len(steps), f"{program}: Next went past the last step")
                    if width != 1280:
                        continue
                    # By the keys, with the focus on a button of the viewer.
                    driver.execute_script("arguments[0].focus()", nxt)
                    for key, want in ((Keys.HOME, 1), (Keys.ARROW_RIGHT, 2), (Keys.ARROW_RIGHT, 3), (Keys.ARROW_LEFT, 2),
                                      (Keys.END, len(steps)), (Keys.ARROW_LEFT, len(steps) - 1)):
                        ActionChains(driver).send_keys(key).perform()
                        same_step(shown_step(driver, program), steps[want - 1], lib, f"{program} under {lib}, key {key!r}")
                    ActionChains(driver).send_keys(Keys.HOME).perform()
                    for step in steps:
                        same_step(shown_step(driver, program), step, lib, f"{program} under {lib}, Right to {step['step']}")
                        ActionChains(driver).send_keys(Keys.ARROW_RIGHT).perform()
                    click(driver, driver.find_element(By.CSS_SELECTOR, f'#{program} .move[data-move="previous"]'))
                    expect(shown_step(driver, program)["n"] == len(steps) - 1, f"{program}: Previous does not go back")


def go_to(driver, program, number):
    """The viewer of program at step number: First, then Right from there."""
    visit(driver, program)
    click(driver, driver.find_element(By.CSS_SELECTOR, f'#{program} .move[data-move="first"]'))
    driver.execute_script("arguments[0].focus()", driver.find_element(By.CSS_SELECTOR, f'#{program} .move[data-move="next"]'))
    for _ in range(number - 1):
        ActionChains(driver).send_keys(Keys.ARROW_RIGHT).perform()
    expect(step_now(driver, program) == number, f"{program}: the viewer did not reach step {number}")


PICTURE = """
var svg = document.querySelector('#' + arguments[0] + ' .viewer [data-slot=picture] svg');
if (!svg) { return null; }
var frame = svg.parentElement;
return {blocks: Array.from(svg.querySelectorAll('[data-block]')).map(function (b) {
          return {block: Number(b.getAttribute('data-block')), bytes: Number(b.getAttribute('data-bytes')),
                  freed: b.getAttribute('data-freed') === 'true',
                  slots: b.querySelectorAll('[data-slot]').length,
                  empty: b.querySelectorAll('[data-slot][data-empty]').length}; }),
        frames: Array.from(svg.querySelectorAll('[data-frame]')).map(function (f) { return f.getAttribute('data-frame'); }),
        nodes: svg.querySelectorAll('[data-node]').length,
        title: svg.querySelector('title') ? svg.querySelector('title').textContent : '',
        box: [frame.scrollWidth, frame.clientWidth, svg.getBoundingClientRect().width],
        page: [document.documentElement.scrollWidth, window.innerWidth]};
"""


def live_blocks(steps, number):
    """{block: bytes} of the blocks live after step number or freed in it, from the trace's events."""
    live, freed = {}, {}
    for step in steps[:number]:
        freed = {}
        for event in step["events"]:
            if event["event"] == "allocate":
                live[event["block"]] = event["bytes"]
            elif event["event"] == "free":
                freed[event["block"]] = live.pop(event["block"], event["bytes"])
    return live, freed


def check_pictures():
    """The pictures, checked against the traces of both libraries: lifetime_copy's step where v
    moves to room for four draws the old block freed and the new one's four slots, three filled;
    deque_demo's print_deque step draws the copy's frame; queue_demo's blocks have each library's
    sizes, after the switch too; word_count's step before main's closing brace draws one node per
    distinct word; at 360 px a wide picture scrolls in its own box, and the page does not."""
    for width, height, phone in ((1280, 900, False), (360, 780, True)):
        with Window(width, height, phone) as driver:
            for lib in LIBRARIES:
                choose(driver, lib)
                steps = steps_of("lifetime_copy", lib)
                grow = [s for s in steps if any(e["event"] == "allocate" and e.get("owner") == "v" and e.get("holds") == 4
                                                for e in s["events"])]
                if expect(len(grow) == 1, f"lifetime_copy under {lib}: {len(grow)} steps give v room for four"):
                    step = grow[0]
                    new = next(e for e in step["events"] if e["event"] == "allocate" and e.get("owner") == "v")
                    old = [e["block"] for e in step["events"] if e["event"] == "free" and e.get("owner") == "v"]
                    size = next(e["size"] for e in step["state"] if e["name"] == "v")
                    go_to(driver, "lifetime_copy", step["step"])
                    got = driver.execute_script(PICTURE, "lifetime_copy")
                    blocks = {b["block"]: b for b in (got or {"blocks": []})["blocks"]}
                    mine = blocks.get(new["block"], {})
                    where = f"{width} px, lifetime_copy step {step['step']} under {lib}"
                    expect(mine.get("slots") == new["holds"] and mine.get("slots", 0) - mine.get("empty", 0) == size,
                           f"{where}: block {new['block']} is drawn as {mine or 'nothing'}, not {new['holds']} slots "
                           f"with {size} filled")
                    expect(old and all(blocks.get(b, {}).get("freed") for b in old),
                           f"{where}: the old block {old} is not drawn freed: {[blocks.get(b) for b in old]}")
                steps = steps_of("deque_demo", lib)
                rows = rows_of("deque_demo", lib)
                printer = next(s for s in steps if any(e["event"] == "output" for e in s["events"]))
                function = next(r["writer"]["function"] for r in rows if r["writer"] and r["writer"]["function"] != "main")
                go_to(driver, "deque_demo", printer["step"])
                got = driver.execute_script(PICTURE, "deque_demo") or {"frames": []}
                expect(function in got["frames"] and "main" in got["frames"],
                       f"{width} px, deque_demo step {printer['step']} under {lib}: frames {got['frames']}, not main's "
                       f"and {function}'s")
                if width == 360:
                    expect(got.get("box", [0, 1])[0] > got.get("box", [0, 1])[1] and got["page"][0] <= got["page"][1],
                           f"360 px, deque_demo: the picture ({got.get('box')}) should scroll in its box, the page "
                           f"({got.get('page')}) not at all")
            # queue_demo: each library's block sizes, and after the switch the other's.
            choose(driver, "libstdc++")
            sizes = {}
            for lib in LIBRARIES:
                steps = steps_of("queue_demo", lib)
                sizes[lib] = [live_blocks(steps, s["step"]) for s in steps]
            number = next(i + 1 for i, (a, b) in enumerate(zip(sizes["libstdc++"], sizes["libc++"]))
                          if a != b and a[0] and b[0])
            go_to(driver, "queue_demo", number)
            for lib in ("libstdc++", "libc++", "libstdc++"):
                choose(driver, lib)
                got = driver.execute_script(PICTURE, "queue_demo") or {"blocks": []}
                live, freed = sizes[lib][number - 1]
                want = dict(live, **freed)
                drawn = {b["block"]: b["bytes"] for b in got["blocks"]}
                expect(drawn and all(want.get(b) == size for b, size in drawn.items()) and set(want) <= set(drawn),
                       f"{width} px, queue_demo step {number} under {lib}: blocks drawn {drawn}, the trace's {want}")
                expect(step_now(driver, "queue_demo") == number, f"the switch moved the viewer off step {number}")
            # word_count: the step before main's closing brace, one node per word of the table.
            choose(driver, "libc++")
            steps = steps_of("word_count", "libc++")
            closing = max(s["step"] for s in steps if not s["after_main"])
            table = None
            for s in steps[:closing - 1]:
                for entry in s["state"]:
                    if entry["name"] == "table":
                        table = entry
            visit(driver, "word_count")
            click(driver, driver.find_element(By.CSS_SELECTOR, '#word_count .move[data-move="last"]'))
            ActionChains(driver).send_keys(Keys.ARROW_LEFT).send_keys(Keys.ARROW_LEFT).perform()
            expect(step_now(driver, "word_count") == closing - 1, f"word_count: Left from the last step reached "
                                                                 f"{step_now(driver, 'word_count')}")
            got = driver.execute_script(PICTURE, "word_count") or {"nodes": 0}
            expect(table and table["size"] > 1 and got["nodes"] == table["size"],
                   f"{width} px, word_count step {closing - 1}: {got['nodes']} nodes drawn, the table holds "
                   f"{table and table['size']} words")


GLOSSARY_LINKS = """
var out = {terms: [], broken: [], internal: []};
document.querySelectorAll('a.term').forEach(function (a) {
  var id = a.getAttribute('href').slice(1), dt = document.getElementById(id);
  if (!dt || dt.tagName !== 'DT') { out.broken.push(id); } else { out.terms.push(id); }
});
document.querySelectorAll('.viewer, .notes').forEach(function (v) {
  var walker = document.createTreeWalker(v, NodeFilter.SHOW_TEXT), node;
  while ((node = walker.nextNode())) {
    var d = node.parentElement.closest('details');
    var hidden = d && !d.open && !node.parentElement.closest('summary');
    if (!hidden && /std::__|::_M_|std::_[A-Z]/.test(node.textContent)) { out.internal.push(node.textContent.slice(0, 60)); }
  }
});
return out;
"""


def check_words():
    """The words a learner meets: every glossary link leads to its entry, the library's internal
    names stay folded (and one click opens one); the line that prints a capacity names the step
    that last changed the capacity; each line of word_count names the steps that read its word
    and marks the word in the input."""
    with Window() as driver:
        for lib in LIBRARIES:
            choose(driver, lib)
            # A step whose events name an internal of the library, and an explanation that may.
            for program in ("word_count", "task_queue", "vector_objects"):
                visit(driver, program)
                steps = steps_of(program, lib)
                inner = [s for s in steps if any(re.search(r"std::__|::_M_|std::_[A-Z]", views.event_line(e, s["step"]))
                                                 for e in s["events"])]
                if not inner:
                    continue
                go_to(driver, program, inner[0]["step"])
                got = driver.execute_script(GLOSSARY_LINKS)
                expect(not got["internal"], f"{program} step {inner[0]['step']} under {lib}: internal names shown "
                                            f"unfolded: {got['internal'][:3]}")
                fold = driver.find_elements(By.CSS_SELECTOR, f"#{program} .viewer [data-slot=events] details.libname")
                if expect(fold, f"{program} step {inner[0]['step']} under {lib}: no fold holds the library's names"):
                    fold[0].find_element(By.TAG_NAME, "summary").click()
                    shown = driver.execute_script("return arguments[0].innerText", fold[0])
                    expect(re.search(r"std::__|_M_|std::_[A-Z]", shown), f"opening the fold shows {shown!r}")
            got = driver.execute_script(GLOSSARY_LINKS)
            expect(not got["broken"] and len(set(got["terms"])) >= 8,
                   f"glossary links: {len(set(got['terms']))} terms linked, broken {got['broken'][:3]}")
            for term in ("rvalue", "moved", "temporary", "block", "allocate", "flushed", "choice", "beyond", "after",
                         "dequemap", "heaporder", "redblack", "writer", "adaptor", "malloc", "file"):
                expect(driver.find_elements(By.ID, f"term-{term}"), f"the glossary has no entry term-{term}")
            # A glossary link on a numbered name ("temporary 2, a Task made inside tasks.pop()",
            # "block 3") holds the number too, so the name reads as one phrase, in every step and
            # explanation.
            numbered = "a.term[href='#term-temporary'], a.term[href='#term-block']"
            for program in ("task_queue", "deque_demo", "vector_objects"):
                visit(driver, program)
                apart = driver.execute_script(
                    "var sel = arguments[0]; return Array.from(document.querySelectorAll(sel)).concat(Array.from("
                    "  document.querySelectorAll('template')).reduce(function (all, t) {"
                    "    return all.concat(Array.from(t.content.querySelectorAll(sel))); }, [])).filter("
                    "  function (a) { var next = a.nextSibling;"
                    "    return next && next.nodeType === 3 && /^ \\d/.test(next.textContent); }).map(function (a) {"
                    "  return a.textContent + a.nextSibling.textContent.slice(0, 30); });", numbered)
                expect(not apart, f"{program}: glossary links that leave their number apart: {apart[:3]}")
            # A line that prints a capacity: the step that last changed it, from the trace.
            rows, steps = rows_of("vector_capacity", lib), steps_of("vector_capacity", lib)
            for row in rows:
                s = row["statement"]
                found = s and re.search(r"(\w+)\.capacity\(\)", s["source"])
                if not found:
                    continue
                name, at = found.group(1), step_of_line(steps, row["n"])["step"]
                last, before = None, None
                for step in steps[:at]:
                    for entry in step["state"]:
                        if entry["name"] == name:
                            if entry.get("capacity") != before:
                                last = step["step"]
                            before = entry.get("capacity")
                click(driver, option(driver, "vector_capacity", row["n"]))
                words = panel_text(driver, "vector_capacity")
                said = re.search(r"its capacity last changed in step (\d+)", words)
                if last == at:
                    expect(not said, f"vector_capacity line {row['n']}: the capacity changed in its own step, the "
                                     f"explanation says {said and said.group(0)!r}")
                else:
                    expect(said and int(said.group(1)) == last, f"vector_capacity line {row['n']} under {lib}: the "
                           f"capacity last changed in step {last}, the explanation says {said and said.group(0)!r}")
            # word_count: each line's word, read by the steps that the trace says read it.
            steps, rows = steps_of("word_count", lib), rows_of("word_count", lib)
            read = {}
            for step in steps:
                for entry in step["state"]:
                    if entry["kind"] == "object" and entry.get("changed", True) and step["statement"] and \
                            ">>" in step["statement"]["source"]:
                        read.setdefault(entry["value"].strip('"'), []).append(step["step"])
            for n in (1, len(rows) // 2, len(rows)):
                row = rows[n - 1]
                word, count = row["text"].split("\t")
                click(driver, option(driver, "word_count", n))
                got = driver.execute_script(
                    "var s = document.getElementById('word_count');"
                    "return [Array.from(s.querySelectorAll('.viewer [data-slot=explain] button.go')).map(function (b) {"
                    "  return Number(b.getAttribute('data-go')); }), Array.from(s.querySelectorAll('.input .word.word')).map("
                    "  function (w) { return w.textContent; })];")
                expect(got[0] == read.get(word) and len(got[0]) == int(count),
                       f"word_count line {n} ({word!r} {count}) under {lib}: steps {got[0]}, the trace read it in "
                       f"{read.get(word)}")
                expect(got[1] == [word] * int(count), f"word_count line {n}: marks {got[1]} in the input")
                # One of those steps, and the word it read is marked there.
                visit(driver, "word_count")
                driver.find_element(By.CSS_SELECTOR, "#word_count .viewer [data-slot=explain] button.go").click()
                expect(step_now(driver, "word_count") == read[word][0], f"word_count: the step button did not go to "
                                                                        f"step {read[word][0]}")


PAGE_BYTES = 700_000  # word_count's, the heaviest, weighs some 640 kB


def check_weight():
    """Each page stays light: the index and every program's page, word_count's with its 246
    steps of a growing tree under both libraries included, under PAGE_BYTES; each loads, fetching
    nothing, and unpacks its pictures (how long it takes is printed here and measured by
    bench/page_times.py)."""
    with Window() as driver:
        for path in [PAGE_FILE] + [page_of(program) for program in session.programs()]:
            size = path.stat().st_size
            expect(size < PAGE_BYTES, f"{path.name} weighs {size:,} bytes, more than {PAGE_BYTES:,}")
            driver.get(path.as_uri())
            expect(unpacked(driver), f"{path.name}: the pictures were not unpacked")
            timing = driver.execute_script("var n = performance.getEntriesByType('navigation')[0];"
                                           "var p = performance.getEntriesByName('pictures');"
                                           "return [n.loadEventEnd, performance.getEntriesByType('resource').length,"
                                           " p.length ? p[0].startTime : null]")
            expect(timing[0] > 0 and timing[1] == 0, f"{path.name}: loaded {timing}, fetching {timing[1]} resources")
            print(f"{path.name}: {size:,} bytes, loaded in {timing[0]:.0f} ms" +
                  (f", pictures unpacked at {timing[2]:.0f} ms" if timing[2] is not None else ""))


COLOURS = """
var key = {}, used = [];
document.querySelectorAll('.key [data-colour]').forEach(function (el) {
  key[getComputedStyle(el).backgroundColor] = el.getAttribute('data-colour'); });
var paper = getComputedStyle(document.body).backgroundColor;
document.querySelectorAll('body *').forEach(function (el) {
  if (el.closest('.key') || el.offsetParent === null && getComputedStyle(el).position !== 'fixed') { return; }
  var c = getComputedStyle(el).backgroundColor;
  if (c === paper || /rgba\\(.*, 0\\)$/.test(c) || c === 'transparent') { return; }
  used.push([c, el.className || el.tagName]);
});
return [key, used];
"""


def check_key():
    with Window() as driver:
        visit(driver, "lifetime_copy")
        key, _ = driver.execute_script(COLOURS)
        expect(len(key) == len(driver.find_elements(By.CSS_SELECTOR, ".key [data-colour]")),
               f"two entries of the colour key share a colour: {key}")
        # A line another function wrote, a line main wrote itself, and a statement selected.
        for program, pick in (("lifetime_copy", lambda r: r["writer"] and r["writer"]["function"] != "main"),
                              ("vector_capacity", lambda r: r["writer"] and r["writer"]["function"] == "main")):
            rows = rows_of(program, "libstdc++")
            row = next(r for r in rows if pick(r))
            click(driver, option(driver, program, row["n"]))
            ActionChains(driver).move_to_element(driver.find_element(By.TAG_NAME, "h1")).perform()
            key, used = driver.execute_script(COLOURS)
            strays = [item for item in used if item[0] not in key]
            expect(not strays, f"{program} line {row['n']} selected: colours not in the key: {strays[:5]}")
            s = row["statement"]
            line = driver.find_element(By.ID, source_id(program, s["file"], s["line"]))
            colour = driver.execute_script("return getComputedStyle(arguments[0]).backgroundColor", line)
            want = "both" if row["writer"]["function"] == "main" else "statement"
            expect(key.get(colour) == want, f"{program} line {row['n']}: its statement has colour {colour}, "
                                            f"the key's {key.get(colour)}, not the key's {want}")
        visit(driver, "vector_edit")
        click(driver, driver.find_element(By.CSS_SELECTOR, "#vector_edit .src[data-ran]"))
        ActionChains(driver).move_to_element(driver.find_element(By.TAG_NAME, "h1")).perform()
        key, used = driver.execute_script(COLOURS)
        strays = [item for item in used if item[0] not in key]
        expect(not strays, f"a statement selected: colours not in the key: {strays[:5]}")


WRAPPED = """
var out = [];
document.querySelectorAll('.source .code').forEach(function (code) {
  var node = code.firstChild; if (!node || node.nodeType !== 3 || code.offsetParent === null) { return; }
  var s = node.textContent, lead = s.length - s.replace(/^ +/, '').length;
  if (lead === s.length) { return; }
  var r = document.createRange(); r.setStart(node, lead); r.setEnd(node, s.length);
  var boxes = Array.from(r.getClientRects()).filter(function (b) { return b.width > 0; });
  var rows = {};
  boxes.forEach(function (b) { var t = Math.round(b.top); rows[t] = Math.min(rows[t] === undefined ? 1e9 : rows[t], b.left); });
  var lefts = Object.keys(rows).sort(function (a, b) { return a - b; }).map(function (t) { return rows[t]; });
  // Where the text would start on an unwrapped line: the line's start, plus its indentation.
  var c = document.createRange(); c.setStart(node, 0); c.setEnd(node, 1);
  var one = c.getBoundingClientRect(), box = code.getBoundingClientRect();
  var start = box.left + parseFloat(getComputedStyle(code).paddingLeft) + parseFloat(getComputedStyle(code).textIndent);
  if (lefts.length > 1) { out.push([code.parentElement.id, s.trim().slice(0, 40), lefts, start + lead * one.width]); }
});
return out;
"""


def check_wrap():
    with Window(360, 780, True) as driver:
        wrapped = []
        for program in [None] + list(session.programs()):
            if program:
                visit(driver, program)
            wrapped += driver.execute_script(WRAPPED)
            wide = driver.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
            expect(wide[0] <= wide[1], f"the page of {program or 'the index'} is {wide[0]} px wide in a {wide[1]} px "
                                       f"window")
        expect(wrapped, "no source line wraps at 360 px: the check cannot tell anything")
        for ident, text, lefts, indented in wrapped:
            expect(all(abs(left - indented) < 1 for left in lefts),
                   f"{ident} {text!r}: its rows start at {lefts}, not all at its indentation ({indented:.1f})")


class Links(html.parser.HTMLParser):
    """What a page refers to outside itself; another page of the same folder, by its name, is not
    outside (the pages link each other)."""

    def __init__(self):
        super().__init__()
        self.outside = []
        self.pages = {path.name for path in PAGES.glob("*.html")}

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("href", "src", "action", "poster", "data") and value and not value.startswith("#"):
                if tag == "a" and name == "href" and value.split("#")[0] in self.pages:
                    continue
                self.outside.append((tag, name, value))
        if tag == "link":
            self.outside.append((tag, "link", dict(attrs)))


def check_contained():
    pages = [PAGE_FILE] + [page_of(program) for program in session.programs()]
    for path in pages:
        links = Links()
        links.feed(path.read_text(encoding="utf-8"))
        expect(not links.outside, f"{path.name} refers outside its folder's pages: {links.outside[:5]}")
        expect("url(" not in path.read_text(encoding="utf-8"), f"{path.name}'s style fetches a url()")
    with Window() as driver:
        visit(driver, "word_count")
        shown = driver.execute_script(
            "return Array.from(document.querySelectorAll('#word_count .input .code')).map(function (c) {"
            "  return c.textContent; });")
        want = (ROOT / "word_count" / "inFile").read_text(encoding="utf-8").splitlines()
        expect(shown == want, f"word_count's section shows inFile as {shown[:2]}..., not {want[:2]}...")
        visit(driver, "word_count")
        expect(driver.find_element(By.CSS_SELECTOR, "#word_count .input").is_displayed(), "inFile is not shown")


CONTRAST = """
function channel(c) { c /= 255; return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4); }
function luminance(rgb) { return 0.2126 * channel(rgb[0]) + 0.7152 * channel(rgb[1]) + 0.0722 * channel(rgb[2]); }
function parse(color) { var m = color.match(/[\\d.]+/g).map(Number); return [m[0], m[1], m[2], m.length > 3 ? m[3] : 1]; }
function background(el) {
  for (; el; el = el.parentElement) {
    var c = parse(getComputedStyle(el).backgroundColor);
    if (c[3] > 0) { return c; }
  }
  return [255, 255, 255, 1];
}
var worst = [];
function check(el, pseudo, text) {
  if (!text.trim()) { return; }
  var ratio = (function (a, b) { return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05); })(
    luminance(parse(getComputedStyle(el, pseudo).color)), luminance(background(el)));
  if (ratio < 4.5) { worst.push([el.className || el.tagName, pseudo || "", text.slice(0, 30), ratio.toFixed(2)]); }
}
document.querySelectorAll("body *").forEach(function (el) {
  if (el.offsetParent === null && getComputedStyle(el).position !== "fixed") { return; }
  var own = Array.from(el.childNodes).filter(function (n) { return n.nodeType === 3; })
    .map(function (n) { return n.textContent; }).join("");
  check(el, null, own);
  ["::before", "::after"].forEach(function (pseudo) {
    var content = getComputedStyle(el, pseudo).content;
    if (content && content !== "none" && content !== "normal") { check(el, pseudo, content.replace(/"/g, "")); }
  });
});
return worst;
"""


def check_contrast():
    with Window() as driver:
        for lib in LIBRARIES:
            choose(driver, lib)
            # Marked lines too: the marks must keep the text readable.
            for program, n in (("vector_edit", 1), ("vector_capacity", 1), ("lifetime_copy", 2)):
                click(driver, option(driver, program, n))
                driver.execute_script("document.querySelectorAll('details.key').forEach(function (d) { d.open = true; })")
                low = driver.execute_script(CONTRAST)
                expect(not low, f"{lib}, {program} line {n} selected: text below 4.5:1 contrast: {low[:5]}")
            visit(driver, "word_count")
            click(driver, driver.find_element(By.CSS_SELECTOR, "#word_count .src[data-ran]"))
            low = driver.execute_script(CONTRAST)
            expect(not low, f"{lib}, a statement selected: text below 4.5:1 contrast: {low[:5]}")


EMPTY = """
function hasPseudo(el) {
  return ['::before', '::after'].some(function (p) { var c = getComputedStyle(el, p).content;
    return c && c !== 'none' && c !== 'normal' && c !== '""'; });
}
var empty = [];
document.querySelectorAll('body *').forEach(function (el) {
  var r = el.getBoundingClientRect();
  if (r.width === 0 || r.height === 0 || getComputedStyle(el).visibility === 'hidden') { return; }
  if (['INPUT', 'BR', 'HR', 'IMG', 'SCRIPT'].indexOf(el.tagName) >= 0) { return; }
  if (el.closest('details:not([open]) > :not(summary)')) { return; }  // folded: not shown until opened
  if (el.innerText !== '') { return; }
  if (hasPseudo(el) || Array.from(el.querySelectorAll('*')).some(hasPseudo)) { return; }
  empty.push([el.tagName, el.className, el.id, Math.round(r.width), Math.round(r.height)]);
});
return empty;
"""


def check_nojs():
    with Window(javascript=False) as driver:
        for program in session.programs():
            visit(driver, program)
            for kind in ("output", "steps"):
                blocks = driver.find_elements(By.CSS_SELECTOR, f"#{program} .{kind}")
                expect(len(blocks) == 2 and all(b.is_displayed() for b in blocks),
                       f"{program}: without JavaScript both libraries' {kind} should show")
            sources = driver.find_elements(By.CSS_SELECTOR, f"#{program} .source")
            expect(sources and all(s.is_displayed() for s in sources), f"{program}: no source shown")
            states = driver.find_elements(By.CSS_SELECTOR, f"#{program} .state")
            expect(states and states[0].is_displayed(), f"{program}: no state shown")
        expect(not driver.find_element(By.ID, "switch").is_displayed(), "the library switch shows without JavaScript")
        empty = driver.execute_script(EMPTY)
        expect(not empty, f"empty elements are visible without JavaScript: {empty[:5]}")
        # A line's link leads to its statement, which :target highlights in the key's statement colour.
        row = rows_of("lifetime_copy", "libstdc++")[0]
        visit(driver, "lifetime_copy")
        link = driver.find_element(By.CSS_SELECTOR, '#lifetime_copy .output[data-lib="libstdc++"] [data-n="1"] a')
        click(driver, link)
        s = row["statement"]
        target = driver.find_element(By.ID, source_id("lifetime_copy", s["file"], s["line"]))
        colour = driver.execute_script("return getComputedStyle(arguments[0]).backgroundColor", target)
        key = driver.execute_script("return getComputedStyle(document.querySelector('.key .statement')).backgroundColor")
        expect(colour == key, f"the statement the link leads to has colour {colour}, not the key's {key}")
        others = driver.execute_script(
            "var k = getComputedStyle(document.querySelector('.key .statement')).backgroundColor;"
            "return Array.from(document.querySelectorAll('.src')).filter(function (el) {"
            "  return getComputedStyle(el).backgroundColor === k; }).length")
        expect(others == 1, f"{others} source lines are highlighted, not just the target")


# The picture of the viewer's step against its box: how much it is scaled, and where each part
# the step changed (the legend's samples aside) lies, in the frame's own coordinates.
PICTURE_BOX = """
var frame = document.querySelector('#' + arguments[0] + ' .viewer [data-slot=picture]');
var svg = frame.querySelector('svg'), f = frame.getBoundingClientRect();
var changed = Array.from(svg.querySelectorAll(arguments[1])).filter(function (el) {
  return !el.closest('[data-legend]'); }).map(function (el) {
  var r = el.getBoundingClientRect(); return [r.left - f.left - frame.clientLeft, r.right - f.left - frame.clientLeft,
                                              el.getAttribute('class')]; });
return {width: svg.getBoundingClientRect().width, drawn: Number(svg.getAttribute('width')),
        box: frame.clientWidth, room: frame.clientWidth - 2 * parseFloat(getComputedStyle(frame).paddingLeft),
        changed: changed};
"""
CHANGED = ".md-construct, .md-assign, .md-change, .md-bit, .md-destroy, .md-new, .md-freed, .md-move, .md-copy, .md-swap"


READABLE_PX = 11  # the least size on screen of a picture's names and values, drawn at 12 px
NEARLY_PX = 10.75  # a picture that fits with its words this big is shrunk to fit, not scrolled
WORDS_PX = 12
SNAP_MOST = 0.3  # how much larger than READABLE_PX needs a scrolled picture may be drawn, its box's edges off words


def too_wide(got):
    """A picture wider than its box though it should not be: it would fit with its words at
    NEARLY_PX or more, or it is drawn larger than READABLE_PX words need, beyond SNAP_MOST."""
    if got["width"] <= got["room"] + 1:
        return False
    return (got["drawn"] * NEARLY_PX / WORDS_PX <= got["room"] + 1
            or got["width"] > got["drawn"] * READABLE_PX / WORDS_PX * (1 + SNAP_MOST) + 1)


def picture_faults(got, where):
    """What is wrong with a picture in its box: wider than the box though it could be scaled
    further, or the step's changes out of the box's sight."""
    faults = []
    if too_wide(got):
        faults.append(f"{where}: the picture is {got['width']:.0f} px in a {got['box']} px box")
    if got["changed"]:
        left = min(c[0] for c in got["changed"])
        right = max(c[1] for c in got["changed"])
        if right - left <= got["box"]:
            out = [c for c in got["changed"] if c[0] < -1 or c[1] > got["box"] + 1]
            if out:
                faults.append(f"{where}: changed parts outside the box's sight: {out[:3]} (box {got['box']} px)")
        elif not -1 <= left <= got["box"]:
            faults.append(f"{where}: the changes are wider than the box and the first of them is at {left:.0f} px")
    return faults



# The viewer's picture as a reader meets it: its scale, its box and the part of it in the box's
# sight, the size on screen of its names and values, whether the page itself became wider than
# the window, and the buttons beside it.
READABLE = """
var s = document.getElementById(arguments[0]), frame = s.querySelector('.viewer [data-slot=picture]');
var svg = frame.querySelector('svg'), f = frame.getBoundingClientRect();
var scale = svg.getBoundingClientRect().width / Number(svg.getAttribute('width'));
var sizes = Array.from(svg.querySelectorAll('text.md-value, text.md-name')).filter(function (t) {
  return !t.closest('[data-legend]') && t.textContent.trim(); }).map(function (t) {
  return Number(t.getAttribute('font-size')) * scale; });
function button(cls) { var b = s.querySelector('.viewer .picture button.' + cls); return b && !b.hidden ? b : null; }
var room = frame.clientWidth - 2 * parseFloat(getComputedStyle(frame).paddingLeft);
return {scale: scale, drawn: Number(svg.getAttribute('width')), room: room, scrolled: frame.scrollLeft,
        overflow: frame.scrollWidth - frame.clientWidth, smallest: sizes.length ? Math.min.apply(null, sizes) : null,
        page: document.documentElement.scrollWidth - window.innerWidth,
        whole: !!button('whole'), zoom: !!button('zoom')};
"""


def check_readable():
    """At 1280, 768 and 360 px the pictures learners got lost in (task_queue's step 10, deque_demo's
    step 20, lifetime_copy's step 7, under both libraries) show what the step changed inside their
    box, with their names and values at 11 px on screen or more (10.75 for one shrunk that far to fit); one that fits so is
    not scrolled; one that does not scrolls in its own box, never the page; and the two buttons
    show the whole picture within the box and then the picture at 100%, each going back when
    pressed again."""
    for width, height, phone in WIDTHS:
        with Window(width, height, phone) as driver:
            for lib in LIBRARIES:
                choose(driver, lib)
                for program, number in (("task_queue", 10), ("task_queue", 7), ("deque_demo", 20),
                                        ("lifetime_copy", 7)):
                    go_to(driver, program, number)
                    where = f"{width} px, {program} under {lib}, step {number}"
                    got = driver.execute_script(READABLE, program)
                    expect(got["smallest"] is not None and got["smallest"] >= NEARLY_PX - 0.05,
                           f"{where}: the picture's names and values are {got['smallest']} px on screen "
                           f"(scale {got['scale']:.2f}), under {READABLE_PX}")
                    for fault in picture_faults(driver.execute_script(PICTURE_BOX, program, CHANGED), where):
                        expect(False, fault)
                    fits = got["room"] / got["drawn"] >= NEARLY_PX / WORDS_PX
                    expect(not fits or got["overflow"] <= 1,
                           f"{where}: the picture would fit at {got['room'] / got['drawn']:.0%}, readable, yet "
                           f"it is scrolled ({got['overflow']:.0f} px beyond its box)")
                    expect(got["page"] <= 0, f"{where}: the page is {got['page']} px wider than the window")
                    expect(fits or (got["whole"] and got["zoom"]),
                           f"{where}: a picture wider than its box lacks a button to see it whole or at 100%: {got}")
                    if not got["whole"]:
                        continue
                    for cls, want in (("whole", "whole"), ("zoom", "full"), ("zoom", "back")):
                        driver.execute_script("arguments[0].click()", driver.find_element(
                            By.CSS_SELECTOR, f"#{program} .viewer .picture button.{cls}"))
                        now = driver.execute_script(READABLE, program)
                        shown = now["scale"] * now["drawn"]
                        ok = {"whole": shown <= now["room"] + 1, "full": abs(now["scale"] - 1) < 0.01,
                              "back": abs(now["scale"] - got["scale"]) < 0.01}[want]
                        expect(ok, f"{where}: after its {cls} button the picture is {shown:.0f} px in a "
                                   f"{now['room']:.0f} px box (scale {now['scale']:.2f}), not {want}")


# Every step of a section, from one to another, with the viewer's own Next button, and for each
# the picture as a reader meets it: its box scrolled to the top of the window (where a reader
# looks at it), then the key to its marks (each entry shown: its sample and its words, where they
# lie, what lies over their middles, the boxes that clip them), the marks the picture draws (the
# tones of its slots, blocks, nodes and arrows), and the picture's scale against its box (the
# smallest of its words on screen, the box's width inside its border, the overflow).
PICTURE_WALK = """
var s = document.getElementById(arguments[0]), from = arguments[1], to = arguments[2], out = [];
var tones = Array.from(s.querySelectorAll('.viewer [data-slot=picture-key] li[data-tone]')).map(function (li) {
  return li.getAttribute('data-tone'); });
function rect(el) { var r = el.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; }
function clips(el) {  // each box round el that cuts what overflows it, and the window
  var out = [[0, 0, document.documentElement.clientWidth, innerHeight]];
  for (var p = el.parentElement; p && p !== document.body; p = p.parentElement) {
    var st = getComputedStyle(p);
    if (st.overflowX !== 'visible' || st.overflowY !== 'visible') { out.push(rect(p)); }
  }
  return out;
}
function seen(el) {  // el's rect, inside every clip, and whether what lies over its middle is el
  var r = rect(el), inside = clips(el).every(function (c) {
    return r[0] >= c[0] - 0.5 && r[1] >= c[1] - 0.5 && r[2] <= c[2] + 0.5 && r[3] <= c[3] + 0.5; });
  var hit = document.elementFromPoint((r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
  return {rect: r, inside: inside, uncovered: !!hit && (el.contains(hit) || hit === el),
          whole: el.scrollWidth <= el.clientWidth + 1 || el.tagName.toLowerCase() === 'svg'};
}
function stroke(el) { return el ? (el.getAttribute('stroke') || el.getAttribute('fill')) : null; }
// What the picture draws in a tone: its class is md-<role> md-<tone> (as written: a move's is
// md-move md-move). A by-value call's frame, dashed as gone by the step's end, says so in its heading.
function marked(svg, tone, tag) {
  return Array.from(svg.querySelectorAll(tag || 'rect, path, g')).filter(function (el) {
    var cls = (el.getAttribute('class') || '').split(' ');
    return cls[1] === 'md-' + tone && cls[0] !== 'md-key' && cls[0] !== 'md-frame'; });
}
for (var k = from; k <= to; k++) {
  s.querySelector('.move[data-move="' + (k === 1 ? 'first' : 'next') + '"]').click();
  var frame = s.querySelector('.viewer [data-slot=picture]'), svg = frame.querySelector('svg');
  var key = s.querySelector('.viewer [data-slot=picture-key]');
  if (!svg) { out.push({k: k, none: true}); continue; }
  (key && key.getClientRects().length ? key : frame).scrollIntoView({block: 'start'});
  var marks = tones.filter(function (t) { return marked(svg, t).length; });
  var entries = Array.from(key ? key.querySelectorAll('li[data-tone]') : []).filter(function (li) {
    return li.getClientRects().length; }).map(function (li) {
    var tone = li.getAttribute('data-tone'), sample = li.querySelector('svg'), words = li.querySelector('span');
    var drawn = li.querySelector('svg rect, svg path'), like = marked(svg, tone, drawn ? drawn.tagName : 'rect')[0];
    return {tone: tone, words: words.textContent, sample: seen(sample), text: seen(words),
            same: !like || stroke(drawn) === stroke(like)};
  });
  var scale = svg.getBoundingClientRect().width / Number(svg.getAttribute('width'));
  var sizes = Array.from(svg.querySelectorAll('text')).filter(function (t) {
    return t.textContent.trim(); }).map(function (t) { return Number(t.getAttribute('font-size')) * scale; });
  out.push({k: k, listed: (svg.getAttribute('data-key') || '').split(' ').filter(Boolean), marks: marks,
            entries: entries, keyShown: !!key && !!key.getClientRects().length, inside: !!svg.querySelector('[data-legend]'),
            box: rect(frame), key: key && rect(key), window: innerHeight,
            drawn: Number(svg.getAttribute('width')), box_width: frame.clientWidth, scale: scale,
            smallest: sizes.length ? Math.min.apply(null, sizes) : null, overflow: frame.scrollWidth - frame.clientWidth,
            page: document.documentElement.scrollWidth - innerWidth});
}
return out;
"""


def walk_pictures(driver, program):
    """PICTURE_WALK over every step of program under the library chosen, 40 steps a call."""
    visit(driver, program)
    count = len(steps_of(program, current_lib(driver)))
    got = []
    for first in range(1, count + 1, 40):
        got += driver.execute_script(PICTURE_WALK, program, first, min(count, first + 39))
    return got


def key_faults(got, where):
    """What is wrong with a step's key: not the marks its picture draws, drawn inside the picture,
    or an entry out of the window, cut by a box, covered, or unlike the mark it stands for; or the
    key away from the box it explains, when both fit in the window together."""
    faults = []
    shown = [e["tone"] for e in got["entries"]]
    if got["inside"]:
        faults.append(f"{where}: the key is drawn inside the picture, where its box scrolls it away")
    if shown != got["listed"] or set(shown) != set(got["marks"]):
        faults.append(f"{where}: the key shows {shown}, the picture names {got['listed']} and draws {got['marks']}")
    for entry in got["entries"]:
        for part in ("sample", "text"):
            seen = entry[part]
            if not (seen["inside"] and seen["uncovered"] and seen["whole"]):
                faults.append(f"{where}: the {part} of {entry['words']!r} is out of sight, cut or covered: {seen}")
        if not entry["same"]:
            faults.append(f"{where}: the sample of {entry['words']!r} is not drawn as the picture draws its mark")
    if shown:
        # Right above the box (or right under it), where whoever looks at the picture sees it.
        gap = min(abs(got["key"][1] - got["box"][3]) if got["key"][1] >= got["box"][3] else 1e9,
                  abs(got["box"][1] - got["key"][3]) if got["box"][1] >= got["key"][3] else 1e9)
        if got["key"][3] - got["box"][1] <= got["window"] and not gap <= 16:
            faults.append(f"{where}: the key stands {gap:.0f} px from the picture's box")
    elif got["keyShown"]:
        faults.append(f"{where}: an empty key is shown")
    return faults


def check_picture_key():
    """At 1280, 768 and 360 px, on every step of every program under both libraries, the key to
    the picture's marks stands right above the picture's box, outside what scrolls: it lists the marks
    the picture draws, each with a sample drawn as the picture draws it, and every sample and
    every word of it is inside the window and every box round it, uncovered and uncut, however far
    the picture is scrolled in its box; with the box at the top of the window, the key is in the
    window with it."""
    for width, height, phone in WIDTHS:
        with Window(width, height, phone) as driver:
            driver.set_script_timeout(600)
            keyed = scrolled = 0
            for program in session.programs():
                for lib in LIBRARIES:
                    choose(driver, lib)
                    for got in walk_pictures(driver, program):
                        where = f"{width} px, {program} under {lib}, step {got['k']}"
                        if got.get("none"):
                            expect(False, f"{where}: no picture")
                            continue
                        keyed += bool(got["entries"])
                        scrolled += bool(got["entries"]) and got["overflow"] > 1
                        for fault in key_faults(got, where):
                            expect(False, fault)
            # The check proves something only where keys are drawn and pictures scroll beside them.
            expect(keyed > 100 and (width >= 1000 or scrolled > 20),
                   f"{width} px: only {keyed} steps have a key, {scrolled} of them with the picture scrolled")


def check_scale():
    """At 1280, 768 and 360 px, on every step of every program under both libraries, every word of
    the picture (a caption, a note, the list of moves, a slot's number in its block, as well as its
    names and values) is READABLE_PX or more on screen wherever its box, inside its border, is wide
    enough for the picture at that size; where it is not, they are READABLE_PX with the picture
    scrolled, or NEARLY_PX or more with it shrunk to fit; and the page is never wider than the
    window."""
    for width, height, phone in WIDTHS:
        with Window(width, height, phone) as driver:
            driver.set_script_timeout(600)
            scrolled, shrunk, least = 0, [], None
            for program in session.programs():
                for lib in LIBRARIES:
                    choose(driver, lib)
                    for got in walk_pictures(driver, program):
                        where = f"{width} px, {program} under {lib}, step {got['k']}"
                        if got.get("none") or got["smallest"] is None:
                            continue
                        least = got["smallest"] if least is None else min(least, got["smallest"])
                        need = got["drawn"] * READABLE_PX / WORDS_PX
                        if got["box_width"] + 0.5 >= need:
                            expect(got["smallest"] >= READABLE_PX - 0.01,
                                   f"{where}: the box is {got['box_width']} px wide, room for the picture at "
                                   f"{need:.0f} px, yet its smallest words are {got['smallest']:.2f} px on screen")
                        else:
                            scrolled += got["overflow"] > 1
                            if got["overflow"] <= 1:
                                shrunk.append(f"{program} under {lib}, step {got['k']} ({got['smallest']:.2f} px)")
                            expect(got["smallest"] >= (READABLE_PX if got["overflow"] > 1 else NEARLY_PX) - 0.01,
                                   f"{where}: its smallest words are {got['smallest']:.2f} px on screen, the picture "
                                   f"{'scrolled' if got['overflow'] > 1 else 'shrunk to fit'} in a "
                                   f"{got['box_width']} px box")
                        expect(got["page"] <= 0, f"{where}: the page is {got['page']} px wider than the window")
            print(f"{width} px: the least word on screen {least or 0:.2f} px; {scrolled} pictures scrolled in their box, "
                  f"{len(shrunk)} shrunk to fit a box too narrow for them at {READABLE_PX} px: {'; '.join(shrunk) or 'none'}")


# Each step's picture as it opens, stepped to with the viewer's Next button: where each of its
# words and each part the step changed (CHANGED: a slot, a node, a row, a temporary, a block new or
# freed, an arrow of a copy or a move) lies, from the left of what its box shows, the box's width,
# and the picture's width as drawn and its scale.
PICTURE_EDGES = """
var s = document.getElementById(arguments[0]), from = arguments[1], to = arguments[2], out = [];
for (var k = from; k <= to; k++) {
  s.querySelector('.move[data-move="' + (k === 1 ? 'first' : 'next') + '"]').click();
  var frame = s.querySelector('.viewer [data-slot=picture]'), svg = frame.querySelector('svg');
  if (!svg) { out.push({k: k, none: true}); continue; }
  var left = frame.getBoundingClientRect().left + frame.clientLeft;
  function span(el) { var r = el.getBoundingClientRect(); return [r.left - left, r.right - left]; }
  out.push({k: k, box: frame.clientWidth, overflow: frame.scrollWidth - frame.clientWidth, scrolled: frame.scrollLeft,
            drawn: Number(svg.getAttribute('width')), scale: svg.getBoundingClientRect().width / Number(svg.getAttribute('width')),
            words: Array.from(svg.querySelectorAll('text')).filter(function (t) { return t.textContent.trim(); })
              .map(function (t) { return span(t).concat([t.textContent]); }),
            changed: Array.from(svg.querySelectorAll(arguments[3])).map(function (el) {
              return span(el).concat([el.getAttribute('class')]); }).filter(function (c) { return c[1] > c[0]; })});
}
return out;
"""


def _first_clear(lo, hi, bad):
    """The least point of [lo, hi] inside none of the open intervals bad, or None."""
    at = lo
    for a, b in sorted(bad):
        if a >= at:
            break
        at = max(at, b)
    return at if at <= hi else None


def clear_opening(got):
    """Where else the picture could open, at a scale the page may draw it at (its words at
    READABLE_PX to SNAP_MOST larger), scrolled from its left end to half a box past its right end
    (over blank paper): what the step changed in sight as edge_faults wants it, and no word within
    half a pixel of either edge; where the changes fit the box together as the page draws them,
    only at a scale where they still do. (scale, scroll) of the first such opening, at the
    picture's own scale first, then from the least, or None."""
    box, scale, scrolled = got["box"], got["scale"], got["scrolled"]
    words = [((a + scrolled) / scale, (b + scrolled) / scale) for a, b, _ in got["words"]]
    changed = [((a + scrolled) / scale, (b + scrolled) / scale) for a, b, _ in got["changed"]]
    span = max(b for _, b in changed) - min(a for a, _ in changed) if changed else 0
    for k in [scale] + [READABLE_PX / WORDS_PX * (1 + step / 100) for step in range(round(SNAP_MOST * 100) + 1)]:
        lo, hi = 0, got["drawn"] * k - box + box / 2
        if span * scale <= box + 1 < span * k:
            continue
        if changed:
            start = min(a for a, _ in changed) * k
            if max(b for _, b in changed) * k - start <= box + 1:
                lo, hi = max(lo, max(b for _, b in changed) * k - box - 1), min(hi, start + 1)
            else:
                wanted = [b * k for a, b in changed if a * k <= start + 1 and (b - a) * k <= box]
                lo, hi = max([lo, start - box / 3] + [b - box - 1 for b in wanted]), min(hi, start + 1)
        bad = [(a * k + 0.5 - shift, b * k - 0.5 - shift) for a, b in words for shift in (0, box)]
        scroll = _first_clear(lo, hi, bad)
        if scroll is not None:
            return k, scroll
    return None


def edge_faults(got, where):
    """What is wrong where a picture opens: a word cut through by its box's left edge; when all
    the step changed fits in the box, a change not wholly in sight; when the changes do not fit,
    the first of them not in sight (its left end in the box's first third; whole, with any other
    starting there, when no wider than the box); and a word cut through by the box's right edge
    wherever another opening (clear_opening) would keep the changes so and cut no word at either
    edge. The right-edge cuts no opening avoids (rows of words spaced so that every scroll at
    every scale cuts one) are returned apart, to be counted."""
    faults, box = [], got["box"]
    changed = got["changed"]
    fit = not changed or max(c[1] for c in changed) - min(c[0] for c in changed) <= box + 1
    right_cuts = []
    for left, right, words in got["words"]:
        if left < -1 and right > 1:
            faults.append(f"{where}: the box's left edge cuts {words!r} ({left:.0f} to {right:.0f} px, box {box} px)")
        if left < box - 1 and right > box + 1:
            right_cuts.append(f"{where}: the box's right edge cuts {words!r} ({left:.0f} to {right:.0f} px, box {box} px)")
    clear = clear_opening(got) if right_cuts else None
    if clear is not None:
        faults += [f"{cut}, though at scale {clear[0]:.3f} (the page's is {got['scale']:.3f}) a scroll of "
                   f"{clear[1]:.0f} px keeps the changes in sight and cuts no word" for cut in right_cuts]
        right_cuts = []
    # When they do not fit: those that start where the first of them starts, the box's width or
    # narrower, whole; the first of them, at least, starting in the box's first third.
    start = min((c[0] for c in changed), default=0)
    wanted = changed if fit else [c for c in changed if c[0] <= start + 1 and c[1] - c[0] <= box]
    for left, right, name in wanted:
        if not (-1 <= left and right <= box + 1):
            faults.append(f"{where}: the changed {name} is not wholly in sight: {left:.0f} to {right:.0f} px in a "
                          f"{box} px box" + ("" if fit else ", the first of the changes"))
    if not fit and not -1 <= start <= box / 3:
        faults.append(f"{where}: the first of the changes starts at {start:.0f} px in a {box} px box")
    return faults, right_cuts


def check_edges():
    """At 1280, 768 and 360 px, on every step of every program under both libraries, the picture
    opens with no word cut through by its box's left edge; with all the step changed wholly in
    sight, which is never wider than the box (a step whose changes a wide picture spreads wider
    than a phone's box shows its narrow picture there); and with no word cut by the right edge
    either, wherever a scale and a scroll the page may take would keep that. Prints how many
    pictures open with a word cut at the right edge otherwise."""
    for width, height, phone in WIDTHS:
        with Window(width, height, phone) as driver:
            driver.set_script_timeout(600)
            scrolled, cut, wide = 0, [], []
            for program in session.programs():
                for lib in LIBRARIES:
                    choose(driver, lib)
                    visit(driver, program)
                    count = len(steps_of(program, lib))
                    for first in range(1, count + 1, 40):
                        for got in driver.execute_script(PICTURE_EDGES, program, first, min(count, first + 39),
                                                         CHANGED):
                            where = f"{width} px, {program} under {lib}, step {got['k']}"
                            if got.get("none"):
                                expect(False, f"{where}: no picture")
                                continue
                            scrolled += got["overflow"] > 1
                            if got["changed"]:
                                span = max(c[1] for c in got["changed"]) - min(c[0] for c in got["changed"])
                                if span > got["box"] + 1:
                                    wide.append(f"{where}: {span / got['scale']:.0f} units of changes, the box "
                                                f"{got['box'] / got['scale']:.0f} at scale {got['scale']:.3f}")
                                    expect(False, f"{wide[-1]}: what the step changed does not fit its box")
                            faults, right_cuts = edge_faults(got, where)
                            for fault in faults:
                                expect(False, fault)
                            cut += right_cuts[:1]
            # The check proves something only where pictures are wider than their box.
            expect(scrolled > (0 if width >= 1000 else 50), f"{width} px: only {scrolled} pictures wider than their box")
            print(f"{width} px: {scrolled} pictures wider than their box; {len(cut)} open with a word cut at the right "
                  f"edge that no opening avoids" + "".join(f"\n  {c}" for c in cut))
            print(f"{width} px: {len(wide)} pictures whose changes are wider than their box"
                  + "".join(f"\n  {w}" for w in wide))


# Where the parts of a viewer stand in the window after a selection: the statement it shows, its
# explanation's first parts, its picture, its events and the other library's box; and whether that
# box follows the step's own events on the page.
OWN_FIRST = """
var s = document.getElementById(arguments[0]), v = s.querySelector('.viewer');
function at(el) { if (!el) { return null; } var r = el.getBoundingClientRect(); return [Math.round(r.top), Math.round(r.bottom)]; }
var explain = v.querySelector('[data-slot=explain]'), differs = v.querySelector('[data-slot=differs] .differs');
var events = v.querySelector('[data-slot=events]');
return {now: at(v.querySelector('[data-slot=now]')), title: at(explain.children[0]), first: at(explain.children[1]),
        note: at(v.querySelector('[data-slot=differs-note]:not([hidden])')),
        picture: at(v.querySelector('[data-slot=picture]')), differs: at(differs), height: window.innerHeight,
        after: !differs || !!(events.compareDocumentPosition(differs) & Node.DOCUMENT_POSITION_FOLLOWING)};
"""


def check_own_first():
    """At 768 and 360 px, where the viewer stands under the source and the output, selecting a
    source line whose step the libraries do differently shows the viewer's statement, its
    explanation and the top of this library's own picture together in the window; the box of what
    the other library did comes after this step's own events, not between the explanation and the
    picture."""
    for width, height, phone in WIDTHS[1:]:
        with Window(width, height, phone) as driver:
            for lib in LIBRARIES:
                choose(driver, lib)
                for program, path, number in (("deque_demo", "deque_demo/deque_demo.cpp", 47),
                                              ("task_queue", "adaptor_demos/task_queue.cpp", 30)):
                    visit(driver, program)
                    click(driver, driver.find_element(By.ID, source_id(program, path, number)))
                    got = driver.execute_script(OWN_FIRST, program)
                    where = f"{width} px, {program} line {number} under {lib}"
                    expect(got["differs"] is not None, f"{where}: the step shows no box of the other library's lines")
                    expect(got["after"], f"{where}: the other library's box comes before this step's own events")
                    seen = [name for name in ("now", "title", "first", "note") if got[name]
                            and got[name][0] >= 0 and got[name][1] <= got["height"]]
                    picture = got["picture"] and got["picture"][0] >= 0 and got["picture"][0] <= got["height"] - 80
                    expect(len(seen) == 4 and picture,
                           f"{where}: not in the window together: the statement, its explanation, the line saying "
                           f"the libraries differ and the top of the picture ({got})")
                    # Its button brings the other library's box into the window.
                    driver.execute_script("arguments[0].click()", driver.find_element(
                        By.CSS_SELECTOR, f"#{program} .viewer [data-slot=differs-note] button"))
                    box = driver.execute_script(OWN_FIRST, program)["differs"]
                    expect(box and 0 <= box[0] < got["height"] - 40,
                           f"{where}: 'Show what differs' leaves the other library's box at {box}")


# After "Show what differs": where the viewer's statement, this library's lines that differ
# (the heading and the first) and the other library's box (its heading and its first line) stand,
# each [top, bottom, uncovered], and where the focus is.
COMPARED = """
var s = document.getElementById(arguments[0]), v = s.querySelector('.viewer'), height = window.innerHeight;
var box = v.querySelector('[data-slot=differs]'), mine = box.querySelector('.mine'), theirs = box.querySelector('.differs');
var events = v.querySelector('[data-slot=events]'), button = v.querySelector('[data-slot=differs-note] button');
function at(el) {
  if (!el || !el.getClientRects().length) { return null; }
  var r = el.getBoundingClientRect();
  var hit = document.elementFromPoint(Math.min(Math.max(r.left + 6, 0), innerWidth - 1),
                                      Math.min(Math.max(r.top + 4, 0), height - 1));
  return [Math.round(r.top), Math.round(r.bottom), !!hit && (el.contains(hit) || hit.contains(el))];
}
return {statement: at(v.querySelector('[data-slot=now]')),
        mine: at(mine && mine.firstElementChild), mine_first: at(mine && mine.querySelector('li')),
        theirs: at(theirs && theirs.querySelector('p.under')), theirs_first: at(theirs && theirs.querySelector('li')),
        marked: v.querySelectorAll('[data-slot=events] li.only').length,
        listed: mine ? mine.querySelectorAll('li').length : 0,
        after_events: !!(events.compareDocumentPosition(box) & Node.DOCUMENT_POSITION_FOLLOWING),
        focus: document.activeElement === box ? 'comparison' : document.activeElement === button ? 'button'
          : document.activeElement.className || document.activeElement.tagName,
        button: button ? [button.textContent, button.getAttribute('aria-expanded')] : null, button_at: at(button),
        height: height};
"""


def compared_faults(got, where):
    """What a learner who pressed Show what differs misses: the statement, this library's lines
    that differ or the other library's box out of the window or covered."""
    faults = []
    for part, said in (("statement", "the step's statement"), ("mine", "the heading of this library's lines"),
                       ("theirs", "the other library's box")):
        r = got[part]
        if not r or r[0] < 0 or r[1] > got["height"] or not r[2]:
            faults.append(f"{said} at {r}")
    for part, said in (("mine_first", "this library's first line that differs"),
                       ("theirs_first", "the other library's first line")):
        r = got[part]
        if got[part] is None and part == "mine_first" and not got["marked"]:
            continue
        if not r or r[0] < 0 or r[0] > got["height"] - 16 or not r[2]:
            faults.append(f"{said} at {r}")
    if faults:
        failures.append(f"{where}: after Show what differs, out of the window or covered: {'; '.join(faults)} "
                        f"(window {got['height']} px)")


def check_compared():
    """At 1280, 768 and 360 px, under each library, a learner who selects an output line whose step
    the libraries do differently and presses Show what differs (clicked, or Enter with the focus on
    it) has in the window together the step's statement, this library's lines that differ (those
    what the step did marks) and the other library's box, the focus on them; pressed again, the box
    goes back after the step's own events and the focus stays on the button; and Next, while it is
    open, keeps it open on the next step that differs."""
    def first_differing(program, lib):
        steps, differs = steps_of(program, lib), differing(program)
        return next(row["n"] for row in rows_of(program, lib)
                    if (step_of_line(steps, row["n"]) or {}).get("step") in differs)

    for width, height, phone in WIDTHS:
        with Window(width, height, phone) as driver:
            for lib in LIBRARIES:
                choose(driver, lib)
                for program, how in zip(("lifetime_copy", "deque_demo", "vector_objects"), ("click", "Enter", "click")):
                    n = first_differing(program, lib)
                    click(driver, option(driver, program, n))
                    where = f"{width} px, {program} line {n} under {lib}, the button by {how}"
                    buttons = driver.find_elements(By.CSS_SELECTOR, f"#{program} .viewer [data-slot=differs-note] button")
                    if not expect(buttons and buttons[0].is_displayed(), f"{where}: no Show what differs in sight"):
                        continue
                    if how == "click":
                        buttons[0].click()
                    else:
                        driver.execute_script("arguments[0].focus({preventScroll: true})", buttons[0])
                        ActionChains(driver).send_keys(Keys.ENTER).perform()
                    got = driver.execute_script(COMPARED, program)
                    compared_faults(got, where)
                    expect(got["focus"] == "comparison", f"{where}: the focus is on {got['focus']}, not the comparison")
                    expect(got["listed"] == got["marked"], f"{where}: {got['listed']} of this library's lines listed with "
                                                           f"the other's, {got['marked']} marked in what the step did")
                    expect(got["button"] == ["Hide what differs", "true"], f"{where}: the button reads {got['button']}")
                    button = driver.find_element(By.CSS_SELECTOR, f"#{program} .viewer [data-slot=differs-note] button")
                    driver.execute_script("arguments[0].focus({preventScroll: true})", button)
                    ActionChains(driver).send_keys(Keys.ENTER).perform()
                    shut = driver.execute_script(COMPARED, program)
                    seen = shut["button_at"] and 0 <= shut["button_at"][0] and shut["button_at"][1] <= shut["height"]
                    expect(shut["after_events"] and shut["mine"] is None and shut["focus"] == "button" and seen
                           and shut["button"] == ["Show what differs", "false"],
                           f"{where}: pressed again, the box is {'after' if shut['after_events'] else 'before'} the "
                           f"step's events, the focus on {shut['focus']}, the button {shut['button']} at "
                           f"{shut['button_at']}")
            # From the top of the page: the link to the first step that differs, then the comparison's
            # Next, each showing the comparison with the focus on it.
            visit(driver, "lifetime_copy")
            differs = sorted(differing("lifetime_copy"))
            driver.find_element(By.CSS_SELECTOR, "#lifetime_copy .libraries a.to-step").click()
            for k in differs:
                got = driver.execute_script(COMPARED, "lifetime_copy")
                where = f"{width} px, lifetime_copy, the page's link to the steps that differ, then Next, at step {k}"
                expect(step_now(driver, "lifetime_copy") == k, f"{where}: the viewer is at step "
                                                               f"{step_now(driver, 'lifetime_copy')}")
                compared_faults(got, where)
                expect(got["focus"] == "comparison", f"{where}: the focus is on {got['focus']}")
                nexts = driver.find_elements(By.CSS_SELECTOR, "#lifetime_copy [data-slot=differs] .moves button")
                if expect(len(nexts) == 2, f"{where}: {len(nexts)} buttons to the steps that differ"):
                    expect((nexts[1].get_attribute("aria-disabled") == "true") == (k == differs[-1]),
                           f"{where}: Next to a step that differs is {nexts[1].get_attribute('aria-disabled')}")
                    nexts[1].click()
            # Open, it stays open from step to step: the next step that differs shows it at once.
            choose(driver, "libstdc++")
            click(driver, option(driver, "lifetime_copy", first_differing("lifetime_copy", "libstdc++")))
            button = driver.find_element(By.CSS_SELECTOR, "#lifetime_copy .viewer [data-slot=differs-note] button")
            if button.get_attribute("aria-expanded") != "true":  # (left open by the page's link above)
                button.click()
            differs = sorted(differing("lifetime_copy"))
            now = step_now(driver, "lifetime_copy")
            later = [k for k in differs if k > now]
            if later:
                for _ in range(later[0] - now):
                    driver.find_element(By.CSS_SELECTOR, '#lifetime_copy .move[data-move="next"]').click()
                got = driver.execute_script(COMPARED, "lifetime_copy")
                expect(got["button"] == ["Hide what differs", "true"] and got["mine"] is not None,
                       f"{width} px: Next to lifetime_copy's step {later[0]} closed the comparison ({got['button']})")


# Each step of a section, stepped through with the viewer's own buttons: how many of its lines the
# other library's box says are this library's alone, and the lines "What the step did" marks so:
# the words they begin with, whether the mark is drawn, and how many lines each fold hides.
ALONE = """
var s = document.getElementById(arguments[0]), v = s.querySelector('.viewer'), out = [];
s.querySelector('.move[data-move="first"]').click();
var count = Number(v.querySelector('.count .total').textContent);
for (var k = 1; k <= count; k++) {
  if (k > 1) { s.querySelector('.move[data-move="next"]').click(); }
  var box = v.querySelector('[data-slot=differs] .differs');
  var said = box ? /(\\d+) of this step's lines differs? /.exec(box.textContent) : null;
  var marked = Array.from(v.querySelectorAll('[data-slot=events] li.only')).map(function (li) {
    var mark = li.querySelector('.alone'), style = getComputedStyle(li);
    return [mark ? mark.textContent : '', style.boxShadow !== 'none' && mark.getClientRects().length > 0]; });
  var folds = box ? Array.from(box.querySelectorAll('details.more')).map(function (d) {
    return d.querySelectorAll('li').length; }) : [];
  out.push({step: k, said: said ? Number(said[1]) : 0, marked: marked, folds: folds});
}
return out;
"""


def check_alone():
    """Where the libraries differ in a step, the lines its box says are this library's alone are
    the lines "What the step did" marks, each with its visible mark and the words "LIBRARY alone:"
    for a screen reader; and no fold of the other library's lines hides fewer than three."""
    with Window() as driver:
        for lib in LIBRARIES:
            choose(driver, lib)
            for program in ("lifetime_copy", "deque_demo", "task_queue"):
                visit(driver, program)
                steps = driver.execute_script(ALONE, program)
                expect(any(step["said"] for step in steps), f"{program} under {lib}: no step says it has lines alone")
                for step in steps:
                    where = f"{program} under {lib}, step {step['step']}"
                    expect(len(step["marked"]) == step["said"],
                           f"{where}: the box says {step['said']} lines are {lib}'s alone; {len(step['marked'])} "
                           f"are marked")
                    other = "libc++" if lib == "libstdc++" else "libstdc++"
                    # One whose partner differs only in numbers says which: another size, block number...
                    numbers = re.compile(rf"{re.escape(lib)}, and {re.escape(other)} with (?:another|other) "
                                         rf"(?:block numbers?|sizes?|line numbers?|temporary's numbers?)"
                                         rf"(?: and (?:another|other) [a-z' ]+)*:")
                    bad = [m for m in step["marked"]
                           if m[0] not in (f"{lib} alone:", f"{lib}; {other} has it in another order:",
                                           f"{lib}\u2019s way; {other} does it otherwise:")
                           and not numbers.fullmatch(m[0]) or not m[1]]
                    expect(not bad, f"{where}: marks without their words or their drawing: {bad}")
                    short = [n for n in step["folds"] if n < 3]
                    expect(not short, f"{where}: a fold hides only {short} lines of the other library")


# The first input word marked in word_count's inFile, against the part in sight of each box that
# scrolls round it (inFile's own, and the source's beside the output on a wide window) and of the
# window where that box is sticky.
FIRST_WORD = """
var s = document.getElementById('word_count'), word = s.querySelector('figure.input .word.word');
if (!word) { return null; }
var r = word.getBoundingClientRect(), out = {word: word.textContent, at: [Math.round(r.top), Math.round(r.bottom)], hidden: []};
for (var box = word.parentElement; box && box !== s; box = box.parentElement) {
  var style = getComputedStyle(box);
  if (!/auto|scroll/.test(style.overflowY) || box.scrollHeight <= box.clientHeight + 1) { continue; }
  var b = box.getBoundingClientRect(), top = b.top, bottom = b.bottom;
  if (style.position === 'sticky') { top = Math.max(top, 0); bottom = Math.min(bottom, window.innerHeight); }
  if (r.top < top - 1 || r.bottom > bottom + 1) { out.hidden.push([box.tagName + '.' + box.className, Math.round(top), Math.round(bottom)]); }
}
// The window: the word inside it and under nothing, and inFile's box there with it (its top at
// least where the box stands in the page, not in the sticky source's box).
if (r.top < 0 || r.bottom > window.innerHeight) { out.hidden.push(['the window', 0, window.innerHeight]); }
var hit = document.elementFromPoint(r.left + 2, (r.top + r.bottom) / 2);
if (!hit || !(word.contains(hit) || hit.contains(word))) { out.hidden.push(['covered by', hit && (hit.id || hit.className)]); }
var pre = word.closest('pre'), p = pre.getBoundingClientRect();
if (!word.closest('.sources').matches('.js .sources') || getComputedStyle(word.closest('.sources')).position !== 'sticky') {
  if (p.top < 0 || p.bottom > window.innerHeight) { out.hidden.push(["inFile's box cut by the window", Math.round(p.top), Math.round(p.bottom)]); }
}
return out;
"""


def check_input_words():
    """At 1280, 768 and 360 px, selecting a count line of word_count brings the first input word
    it counts into sight inside inFile's box, and inside the source's box beside the output, each
    scrolled on its own: for a word at the top of inFile, one in its middle and one at its end."""
    for width, height, phone in WIDTHS:
        with Window(width, height, phone) as driver:
            for lib in LIBRARIES:
                choose(driver, lib)
                count = len(rows_of("word_count", lib))
                for n in (1, 20, 40, 45, 2) + tuple(range(3, count + 1)):
                    element = option(driver, "word_count", n)
                    click(driver, element)
                    got = driver.execute_script(FIRST_WORD)
                    expect(got and not got["hidden"],
                           f"{width} px, word_count line {n} under {lib}: its first input word is out of sight: {got}")
                    # ...and with it the line and the first sentence of its explanation.
                    answer_faults(driver, element, f"{width} px, word_count line {n} under {lib}, with its word")
                # The keys: Down from the first line, Enter on one, each line's first word in sight.
                click(driver, option(driver, "word_count", 1))
                for i, key in enumerate([Keys.ARROW_DOWN] * 12 + [Keys.ENTER] + [Keys.ARROW_DOWN] * 24 + [Keys.ENTER]):
                    ActionChains(driver).send_keys(key).perform()
                    n = [shown for shown in selected(driver) if shown[2]][0][1]
                    got = driver.execute_script(FIRST_WORD)
                    expect(got and not got["hidden"],
                           f"{width} px, word_count line {n} under {lib}, key {i + 1} ({key!r}): its first input word "
                           f"is out of sight: {got}")
                    answer_faults(driver, option(driver, "word_count", n),
                                  f"{width} px, word_count line {n} under {lib}, key {i + 1}, with its word")


# What a selected output line shows: the line, inside the window and its box's part in sight; the
# viewer's copy of its statement; the explanation's title and the first sentence of the paragraph
# under it, which says where the line comes from: each of them whole inside the window and under
# nothing (the sentence as the text sets it, each of its line boxes); and no paragraph of the
# explanation cut across by the window's bottom edge.
ANSWER = """
var o = arguments[0], s = o.closest('section'), explain = s.querySelector('.viewer [data-slot=explain]');
var now = s.querySelector('.viewer [data-slot=now]'), title = explain.children[0], para = explain.children[1];
var height = window.innerHeight, out = [];
function seen(what, rects, box) {
  rects = Array.from(rects).filter(function (r) { return r.width > 0 && r.height > 0; });
  var b = box ? box.getBoundingClientRect() : null;
  var bad = rects.filter(function (r) {
    var top = b ? Math.max(0, b.top) : 0, bottom = b ? Math.min(height, b.bottom) : height;
    if (r.top < top - 0.5 || r.bottom > bottom + 0.5) { return true; }
    var hit = document.elementFromPoint(Math.min(Math.max(r.left + 2, 0), innerWidth - 1), (r.top + r.bottom) / 2);
    return !hit || !(s.contains(hit));
  });
  if (!rects.length || bad.length) {
    out.push([what, rects.length ? rects.map(function (r) { return [Math.round(r.top), Math.round(r.bottom)]; }) : 'not shown']);
  }
}
seen('the line', [o.getBoundingClientRect()], o.closest('.lines'));
seen('its statement in the viewer', [now.getBoundingClientRect()]);
if (title) { seen('the title', [title.getBoundingClientRect()]); }
var sentence = null;
if (para) {
  var walk = document.createTreeWalker(para, NodeFilter.SHOW_TEXT), node, range = document.createRange(), found = false;
  range.setStart(para, 0);
  while (!found && (node = walk.nextNode())) {
    var m = /[.:!?](\s|$)/.exec(node.textContent);
    if (m) { range.setEnd(node, m.index + 1); found = true; }
  }
  if (!found) { range.selectNodeContents(para); }
  sentence = range.toString();
  seen('the first sentence of its explanation', range.getClientRects());
}
// The paragraphs the page brings in after the line (its first four): none cut by the window's
// bottom edge, more than a sliver of it in sight and the rest below.
Array.from(explain.children).slice(1, 4).forEach(function (p, i) {
  var r = p.getBoundingClientRect();
  if (r.top < height - 6 && r.bottom > height + 0.5) {
    out.push(['paragraph ' + (i + 1) + ' of its explanation, cut', [Math.round(r.top), Math.round(r.bottom)]]);
  }
});
return {faults: out, sentence: sentence, window: height};
"""


def answer_faults(driver, element, where):
    got = driver.execute_script(ANSWER, element)
    expect(got["sentence"] and not got["faults"],
           f"{where}: out of sight or covered: {got['faults']} (the sentence {got['sentence']!r}, "
           f"a window {got['window']} px tall)")
    return not got["faults"]


def check_answer():
    """At 1280, 768 and 360 px, every output line of every program, selected with a click and with
    Down in its output, is in sight with the viewer's copy of its statement, the explanation's
    title and the first sentence under it, none cut by the window's edge or covered, and no
    paragraph of the explanation is left cut at the window's bottom. The three widths run at once,
    a browser each."""
    def at(width, height, phone):
        try:
            answer_at(width, height, phone)
        except Exception as error:  # pylint: disable=broad-except  # a thread's error is a failure, not a lost line
            expect(False, f"{width} px: the check stopped: {error!r}")

    threads = [threading.Thread(target=at, args=size) for size in WIDTHS]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


def answer_at(width, height, phone):
    with Window(width, height, phone) as driver:
        for lib in LIBRARIES:
            choose(driver, lib)
            for program in session.programs():
                visit(driver, program)
                count = len(driver.find_elements(By.CSS_SELECTOR, f'#{program} .output[data-lib="{lib}"] [role=option]'))
                expect(count > 0, f"{program} under {lib}: no output line to select")
                for n in range(1, count + 1):
                    element = option(driver, program, n)
                    click(driver, element)
                    answer_faults(driver, element, f"{width} px, {program} line {n} under {lib}, clicked")
                # The keys, from the first line down to the last, the page where the click left it.
                listbox = driver.find_element(By.CSS_SELECTOR, f'#{program} .output[data-lib="{lib}"] .lines')
                click(driver, option(driver, program, 1))
                for n in range(2, count + 1):
                    ActionChains(driver).send_keys(Keys.ARROW_DOWN).perform()
                    answer_faults(driver, option(driver, program, n), f"{width} px, {program} line {n} under {lib}, Down")
                expect(driver.execute_script("return document.activeElement") == listbox,
                       f"{width} px, {program}: the focus left the output")


# What a selected source line shows, as the reader sees it: where the focus is; the line, in the
# window and in its box's part in sight; the viewer's copy of its statement, the explanation's
# title and first sentence; and, when the viewer went to one of the line's steps and it has a
# picture, the part of the picture a reader needs: from the key above it through its first
# PICTURE_TOP px, and down to the lowest mark of what the step changed.
PICTURE_TOP = 96
SOURCE_ANSWER = """
var line = arguments[0], top_px = arguments[1], changedSel = arguments[2];
var s = line.closest('section'), v = s.querySelector('.viewer'), height = window.innerHeight;
var explain = v.querySelector('[data-slot=explain]'), now = v.querySelector('[data-slot=now]');
function span(r) { return r ? [Math.round(r.top), Math.round(r.bottom)] : null; }
function uncovered(r) {
  var hit = document.elementFromPoint(Math.min(Math.max(r.left + 2, 0), innerWidth - 1),
                                      Math.min(Math.max((r.top + r.bottom) / 2, 0), height - 1));
  return !!hit && s.contains(hit);
}
function inside(r, top, bottom) { return r.top >= top - 0.5 && r.bottom <= bottom + 0.5; }
var src = line.closest('.sources'), sticky = getComputedStyle(src).position === 'sticky', b = src.getBoundingClientRect();
var lr = line.getBoundingClientRect();
var lineSeen = inside(lr, sticky ? Math.max(0, b.top) : 0, sticky ? Math.min(height, b.bottom) : height) && uncovered(lr);
var a = document.activeElement;
var focus = a === line ? 'line' : a === explain && explain.getAttribute('data-back') === line.id ? 'explanation'
  : (a.id || a.className || a.tagName);
var parts = {'its statement in the viewer': now.getBoundingClientRect()};
var title = explain.children[0], para = explain.children[1];
if (title) { parts['the title'] = title.getBoundingClientRect(); }
if (para) {
  var walk = document.createTreeWalker(para, NodeFilter.SHOW_TEXT), node, range = document.createRange(), found = false;
  range.setStart(para, 0);
  while (!found && (node = walk.nextNode())) {
    var m = /[.:!?](\s|$)/.exec(node.textContent);
    if (m) { range.setEnd(node, m.index + 1); found = true; }
  }
  if (!found) { range.selectNodeContents(para); }
  var rects = Array.from(range.getClientRects()).filter(function (r) { return r.width > 0 && r.height > 0; });
  parts['the first sentence of its explanation'] = {top: Math.min.apply(null, rects.map(function (r) { return r.top; })),
    bottom: Math.max.apply(null, rects.map(function (r) { return r.bottom; })), left: rects[0].left};
}
var faults = [];
Object.keys(parts).forEach(function (what) {
  var r = parts[what];
  if (!inside(r, 0, height) || !uncovered(r)) { faults.push([what, span(r)]); }
});
// The step the viewer shows, and whether it is one of the line's.
var lib = document.documentElement.getAttribute('data-lib'), step = Number(v.querySelector('[data-step-now]').textContent);
var item = s.querySelectorAll('.lib.steps[data-lib="' + lib + '"] .step')[step - 1];
var own = line.hasAttribute('data-ran') ? item.getAttribute('data-statement') === line.id
  : (line.getAttribute('data-steps-' + lib.replace(/\+/g, 'x')) || '').split(' ').indexOf(String(step)) >= 0;
var frame = v.querySelector('[data-slot=picture]'), svg = frame.querySelector('svg'), picture = null;
if (own && svg) {
  var f = frame.getBoundingClientRect(), key = v.querySelector('[data-slot=picture-key]');
  var first = key && key.getClientRects().length ? Math.min(f.top, key.getBoundingClientRect().top) : f.top;
  var topEnd = Math.min(f.bottom, f.top + top_px), lowest = topEnd;
  Array.from(svg.querySelectorAll(changedSel)).forEach(function (el) {
    var r = el.getBoundingClientRect();
    if (r.width || r.height) { lowest = Math.max(lowest, Math.min(r.bottom, f.bottom)); }
  });
  picture = {top: [Math.round(first), Math.round(topEnd)], changed: [Math.round(first), Math.round(lowest)],
             seen_top: inside({top: first, bottom: topEnd}, 0, height) && uncovered({left: f.left, top: first, bottom: topEnd}),
             seen_changed: inside({top: first, bottom: lowest}, 0, height)};
}
var sentence = parts['the first sentence of its explanation'];
return {faults: faults, focus: focus, line: span(lr), line_seen: lineSeen, sticky: sticky, own: own, step: step,
        picture: picture, now: span(parts['its statement in the viewer']), height: height,
        answered: sentence ? Math.round(sentence.bottom) : null};
"""


def source_answer_faults(driver, line, where):
    """What SOURCE_ANSWER finds wrong with a selected source line: its statement in the viewer and
    the explanation's first sentence out of sight; the focus off screen; the picture's top, or what
    the step changed, out of the window where they fit in it with the statement; the line apart
    from them where they fit together, or beside the output at all."""
    got = driver.execute_script(SOURCE_ANSWER, line, PICTURE_TOP, CHANGED)
    room = got["height"] - 16
    faults = list(got["faults"])
    if got["focus"] == "line":
        if not got["line_seen"]:
            faults.append(["the focus, on the line, off screen or out of its box's sight", got["line"]])
    elif got["focus"] != "explanation":
        faults.append(["the focus went to", got["focus"]])
    picture = got["picture"]
    if picture:
        if picture["changed"][1] - got["now"][0] <= room and not picture["seen_changed"]:
            faults.append(["the picture down to what the step changed", picture["changed"]])
        elif picture["top"][1] - got["now"][0] <= room and not picture["seen_top"]:
            faults.append(["the top of the picture", picture["top"]])
    if got["sticky"] and got["focus"] != "line":
        faults.append(["beside the output the focus left the line for", got["focus"]])
    if not got["sticky"] and got["focus"] == "explanation" and got["answered"] is not None:
        # The focus may leave the line only for an answer too far from it to share the window.
        bottom = max([got["answered"]] + ([picture["changed"][1]] if picture else []))
        if bottom - got["line"][0] <= room:
            faults.append(["the focus left the line, though the line and its answer fit together",
                           [got["line"][0], bottom]])
    expect(not faults, f"{where}: {faults} (window {got['height']} px, step {got['step']}, the line's own: {got['own']})")
    return got


def check_source_answer():
    """At 1280, 768 and 360 px, every statement and function line of every program, under both
    libraries, clicked and worked with Enter, shows its answer: the viewer's copy of the statement,
    the explanation's title and first sentence, and where the step the viewer went to has a
    picture, its top and what the step changed, all in the window; beside the output with the line
    in its box, else with the line where they fit together, and where they do not the focus goes
    with the explanation (never left on a line scrolled away), and Escape brings it back to the line
    in the window. The three widths run at once, a browser each."""
    def at(width, height, phone):
        try:
            source_answer_at(width, height, phone)
        except Exception as error:  # pylint: disable=broad-except  # a thread's error is a failure, not a lost line
            expect(False, f"{width} px: the check stopped: {error!r}")

    threads = [threading.Thread(target=at, args=size) for size in WIDTHS]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


def source_answer_at(width, height, phone):
    with Window(width, height, phone) as driver:
        for lib in LIBRARIES:
            choose(driver, lib)
            for program in session.programs():
                visit(driver, program)
                lines = driver.find_elements(By.CSS_SELECTOR, f"#{program} .src[data-ran], #{program} .src[data-fn]")
                expect(lines, f"{program}: no source line to select")
                pictured = 0
                for line in lines:
                    number = line.get_attribute("data-line")
                    click(driver, line)
                    got = source_answer_faults(driver, line, f"{width} px, {program} line {number} under {lib}, clicked")
                    pictured += bool(got["picture"])
                    driver.execute_script("arguments[0].scrollIntoView({block: 'center'}); arguments[0].focus()", line)
                    ActionChains(driver).send_keys(Keys.ENTER).perform()
                    where = f"{width} px, {program} line {number} under {lib}, Enter"
                    got = source_answer_faults(driver, line, where)
                    if got["focus"] == "explanation":
                        ActionChains(driver).send_keys(Keys.ESCAPE).perform()
                        back = driver.execute_script(SOURCE_ANSWER, line, PICTURE_TOP, CHANGED)
                        expect(back["focus"] == "line" and back["line_seen"],
                               f"{where}, then Escape: the focus is on {back['focus']}, the line at {back['line']}")
                expect(pictured, f"{width} px, {program} under {lib}: no selected line showed a picture; "
                                 f"the check proves nothing of them")


# The input words a word_count line counts, as the reader sees them: each in sight or not, in the
# box that scrolls inFile (its own under a narrow window, the source's beside the output), inside
# the window and under nothing; how tall a stretch that box can show; and the note beside it.
WORD_MARKS = """
var s = document.getElementById('word_count'), words = Array.from(s.querySelectorAll('figure.input .word.word'));
var pre = s.querySelector('figure.input pre'), own = getComputedStyle(pre).overflowY !== 'visible';
var box = own ? pre : s.querySelector('.sources'), b = box.getBoundingClientRect(), height = window.innerHeight;
var top = Math.max(b.top, 0), bottom = Math.min(b.bottom, height);
var shown = words.map(function (w, i) {
  var r = w.getBoundingClientRect();
  if (r.top < top - 1 || r.bottom > bottom + 1 || !r.height) { return -1; }
  var hit = document.elementFromPoint(r.left + 2, (r.top + r.bottom) / 2);
  return hit && (w.contains(hit) || hit.contains(w)) ? i : -1;
}).filter(function (i) { return i >= 0; });
var note = s.querySelector('figure.input .marks'), n = note && note.getClientRects().length ? note.getBoundingClientRect() : null;
var noteSeen = !!n && n.top >= 0 && n.bottom <= height && (function () {
  var hit = document.elementFromPoint(n.left + 4, (n.top + n.bottom) / 2); return !!hit && note.contains(hit); })();
var rects = words.map(function (w) { return w.getBoundingClientRect(); });
return {count: words.length, shown: shown, note: n ? note.textContent : null, note_seen: noteSeen,
        next: n ? note.querySelector('.next').getAttribute('aria-disabled') : null,
        // The room: the box's own height (the source's beside the output is as tall as the window).
        room: Math.min(box.clientHeight, height),
        spans: rects.map(function (r) { return [Math.round(r.top), Math.round(r.bottom)]; })};
"""


def word_marks_faults(driver, where):
    """The faults WORD_MARKS finds: words the box could show left out of its sight, the first word
    out of sight, a gap among those in sight, and, where not all fit, no note saying so in sight,
    or a note that miscounts them."""
    got = driver.execute_script(WORD_MARKS)
    count, shown, spans = got["count"], got["shown"], got["spans"]
    faults = []
    if not count:
        faults.append("no input word is marked")
    elif len(shown) == count:
        if got["note"] is not None:
            faults.append(f"a note is shown though all are in sight: {got['note']!r}")
    elif spans[-1][1] - spans[0][0] <= got["room"] - 24:
        faults.append(f"{count - len(shown)} of the {count} words are out of sight, though the box can show them "
                      f"all: in sight {shown}, at {spans}")
    else:
        if shown != list(range(shown[0] if shown else 0, (shown[-1] + 1) if shown else 0)) or not shown:
            faults.append(f"the words in sight are {shown}, not a run of them")
        if not got["note_seen"]:
            faults.append(f"only {len(shown)} of {count} words are in sight and no note beside the box says so in "
                          f"sight ({got['note']!r})")
        elif not got["note"].startswith(f"{count} words marked, {len(shown)} in sight"):
            faults.append(f"the note says {got['note']!r}, with {len(shown)} of {count} in sight")
    expect(not faults, f"{where}: " + "; ".join(faults))
    return got


def check_word_marks():
    """At 1280, 768 and 360 px, under both libraries, every count line of word_count, clicked and
    reached with Down: every input word it counts is in sight in the box that scrolls inFile where
    that box can show them all, with the line and its explanation in the window; where not, as many
    as fit from the first, a note beside the box says how many of how many are in sight, and n (or
    the note's Next) brings in the next ones, none skipped, until the last, Shift+N (or Previous)
    back to the first."""
    for width, height, phone in WIDTHS:
        with Window(width, height, phone) as driver:
            for lib in LIBRARIES:
                choose(driver, lib)
                count = len(rows_of("word_count", lib))
                stepped = 0
                for n in range(1, count + 1):
                    element = option(driver, "word_count", n)
                    click(driver, element)
                    where = f"{width} px, word_count line {n} under {lib}"
                    got = word_marks_faults(driver, f"{where}, clicked")
                    answer_faults(driver, element, f"{where}, clicked, with its words")
                    if len(got["shown"]) == got["count"] or not got["note_seen"] or got["shown"][0] != 0:
                        if got["shown"] and got["shown"][0] != 0:
                            expect(False, f"{where}: the first word it counts is out of sight: {got['shown']}")
                        continue
                    # The rest, by keys and by the note's buttons: each press brings in the word after
                    # the last in sight; at the end Next is off; back again to the first.
                    stepped += 1
                    for how in ("keys", "buttons"):
                        seen, last = set(got["shown"]), got["shown"][-1]
                        for _ in range(got["count"]):
                            if how == "keys":
                                ActionChains(driver).send_keys("n").perform()
                            else:
                                driver.find_element(By.CSS_SELECTOR, "#word_count figure.input .marks .next").click()
                            now = word_marks_faults(driver, f"{where}, {how}: next")
                            expect(now["shown"] and now["shown"][0] <= last + 1,
                                   f"{where}, {how}: next skipped a word: after word {last + 1}, {now['shown']} in sight")
                            seen.update(now["shown"])
                            last = now["shown"][-1] if now["shown"] else last
                            if last == got["count"] - 1:
                                break
                        expect(len(seen) == got["count"] and now["next"] == "true",
                               f"{where}, {how}: Next brought in only the words {sorted(seen)} of {got['count']}, "
                               f"Next off: {now['next']}")
                        for _ in range(got["count"]):
                            if how == "keys":
                                ActionChains(driver).key_down(Keys.SHIFT).send_keys("N").key_up(Keys.SHIFT).perform()
                            else:
                                driver.find_element(By.CSS_SELECTOR, "#word_count figure.input .marks .previous").click()
                            now = word_marks_faults(driver, f"{where}, {how}: previous")
                            if now["shown"] and now["shown"][0] == 0:
                                break
                        expect(now["shown"] and now["shown"][0] == 0,
                               f"{where}, {how}: Previous did not bring the first word back: {now['shown']}")
                        if how == "keys":
                            expect(driver.execute_script("return document.activeElement.getAttribute('role')") == "listbox",
                                   f"{where}: n and Shift+N took the focus from the output")
                if width < 400:
                    expect(stepped, f"{width} px under {lib}: no line counts more words than inFile's box shows; "
                                    f"the next and previous are not checked")
                # The keys: from the first line down to the last.
                click(driver, option(driver, "word_count", 1))
                for n in range(2, count + 1):
                    ActionChains(driver).send_keys(Keys.ARROW_DOWN).perform()
                    word_marks_faults(driver, f"{width} px, word_count line {n} under {lib}, Down")


# Where the reader left things: the window's scroll, each source box's, and the statement marked in
# a section's source against the part of its box in sight and the window.
HELD = """
var s = document.getElementById(arguments[0]), st = s.querySelector('.sources .src.statement, .sources .src.both');
var box = s.querySelector('.sources'), b = box.getBoundingClientRect(), r = st ? st.getBoundingClientRect() : null;
return {scroll: [window.scrollY].concat(Array.from(document.querySelectorAll('.sources, .lines')).map(function (e) {
          return e.scrollTop; })),
        line: st ? Number(st.getAttribute('data-line')) : null,
        seen: !!r && r.top >= Math.max(b.top, 0) - 1 && r.bottom <= Math.min(b.bottom, window.innerHeight) + 1,
        where: r ? [Math.round(r.top), Math.round(r.bottom), Math.round(b.top), Math.round(b.bottom), window.innerHeight] : null};
"""

# The pictures, unpacked as the page loads, held back a while: a reader on a slow machine selects
# before they are in.
# Holds the unpacked pictures back until the test lets them in (window.letPicturesIn()), so that
# a selection is made before they are in however slow the machine is.
LATE_PICTURES = """
(function () {
  var json = Response.prototype.json, held = [];
  window.letPicturesIn = function () { held.splice(0).forEach(function (go) { go(); }); };
  Response.prototype.json = function () {
    var got = json.call(this);
    return new Promise(function (done, failed) {
      got.then(function (value) { held.push(function () { done(value); }); }, failed); });
  };
})();
"""


def check_still():
    """At 1280 px, task_queue's source box beside the output keeps the statement the viewer marks
    in sight, and nothing scrolls that the reader did not ask for: a selection left alone stays
    put; after the window is made shorter, taller or narrower the marked statement is back in the
    box's part in sight; Shift+Tab from an output lands on the marked statement, the box kept on
    it; a line selected before the pictures are unpacked stays where it is, its statement in
    sight, when they come in."""
    program = "task_queue"
    with Window(1280, 900) as driver:
        for lib in LIBRARIES:
            choose(driver, lib)
            for how, n in (("line", 1), ("line", 3), ("step", 7), ("step", 13)):
                driver.set_window_size(1280, 900)
                if how == "line":
                    click(driver, option(driver, program, n))
                else:
                    go_to(driver, program, n)
                before = driver.execute_script(HELD, program)
                where = f"{program} under {lib}, {how} {n}"
                expect(before["seen"], f"{where}: the marked statement, line {before['line']}, is out of sight: {before}")
                driver.execute_script("return new Promise(function (done) { setTimeout(done, 500); })")
                after = driver.execute_script(HELD, program)
                expect(after["scroll"] == before["scroll"], f"{where}: left alone, the page scrolled: {before} then {after}")
                for size in ((1280, 640), (1280, 1000), (1100, 700), (1280, 900)):
                    driver.set_window_size(*size)
                    driver.execute_script("return new Promise(function (done) { setTimeout(done, 400); })")
                    got = driver.execute_script(HELD, program)
                    expect(got["seen"] and got["line"] == before["line"],
                           f"{where}: after the window became {size[0]} x {size[1]}, the marked statement, line "
                           f"{before['line']}, is out of its box's sight: {got}")
    # Shift+Tab from an output into its source: the focus lands on the statement the line marks,
    # and the box stays on it (it went back to the source's first line, out of sight of it).
    with Window(1280, 900) as driver:
        for name, n in (("vector_objects", 30), ("word_count", 40), ("lifetime_copy", 9)):
            click(driver, option(driver, name, n))
            ActionChains(driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
            got = driver.execute_script(HELD, name)
            focus = driver.execute_script("var a = document.activeElement;"
                                          "return [a.classList.contains('src'), Number(a.getAttribute('data-line'))]")
            expect(got["seen"] and focus == [True, got["line"]],
                   f"{name} line {n}, then Shift+Tab into the source: the focus is on line {focus[1]}, the marked "
                   f"statement, line {got['line']}, in sight: {got['seen']} {got['where']}")
    for delay in (0, 600):
        with Window(1280, 900) as driver:
            driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": LATE_PICTURES})
            for n in (1, 2, 3):
                driver.get(page_of(program).as_uri())
                element = driver.find_element(By.CSS_SELECTOR, f'#{program} .output[data-lib="libstdc++"] [data-n="{n}"]')
                driver.execute_script("arguments[0].scrollIntoView({block: 'center'}); arguments[0].click()", element)
                early = driver.execute_script("return document.documentElement.getAttribute('data-pictures')")
                before = driver.execute_script(HELD, program)
                driver.execute_async_script("var wait = arguments[0], done = arguments[arguments.length - 1];"
                                            "setTimeout(function () { window.letPicturesIn(); done(); }, wait)", delay)
                expect(unpacked(driver), f"{program}: the pictures were not unpacked")
                driver.execute_script("return new Promise(function (done) { setTimeout(done, 300); })")
                after = driver.execute_script(HELD, program)
                where = f"{program} line {n}, selected before the pictures came in ({early}, {delay} ms)"
                expect(early is None, f"{where}: the pictures were in before the selection; the case proves nothing")
                expect(after["scroll"] == before["scroll"] and after["seen"],
                       f"{where}: when they came in, the page scrolled or the statement went out of sight: "
                       f"{before} then {after}")


# Each step link of an explanation, with the characters just before and after it: on the line of
# the link, as a sentence reads, unless the text wraps there.
LINK_LINES = """
var out = [];
document.querySelectorAll(arguments[0]).forEach(function (b) {
  var r = b.getBoundingClientRect(), mid = (r.top + r.bottom) / 2;
  function side(node, end) {
    while (node && node.nodeType === 3 && !node.textContent.trim()) { node = end ? node.previousSibling : node.nextSibling; }
    if (!node) { return null; }
    var range = document.createRange();
    if (node.nodeType === 3) { var t = node.textContent, i = end ? t.replace(/\s+$/, '').length - 1 : t.search(/\S/);
      range.setStart(node, i); range.setEnd(node, i + 1); }
    else { range.selectNodeContents(node); }
    var q = Array.from(range.getClientRects()); if (!q.length) { return null; }
    q = end ? q[q.length - 1] : q[0];
    return q.top <= mid && mid <= q.bottom;
  }
  out.push({text: b.textContent, go: Number(b.getAttribute('data-go')), display: getComputedStyle(b).display,
            height: r.height,
            before: side(b.previousSibling, true), after: side(b.nextSibling, false)});
});
return out;
"""


# After a step link: the step shown, the explanation's title and text, whether the focus is in it
# and where its title is.
FOLLOWED = """
var s = document.getElementById(arguments[0]), explain = s.querySelector('.viewer [data-slot=explain]');
var title = explain.querySelector('.title'), r = (title || explain).getBoundingClientRect();
return {step: Number(s.querySelector('[data-step-now]').textContent), title: title ? title.textContent : '',
        text: explain.textContent, focus: explain.contains(document.activeElement), top: r.top,
        height: window.innerHeight};
"""


# Where the keyboard is: the focused element, or for a listbox its ring (the active option); the
# selected option; whether that place is inside the window and inside the part of its scrolling
# box in sight.
FOCUSED_LINE = """
var a = document.activeElement, ring = null;
if (a && a.getAttribute('role') === 'listbox') { ring = document.getElementById(a.getAttribute('aria-activedescendant')); }
var place = ring || a, r = place.getBoundingClientRect(), box = place.closest('.lines, .sources');
var b = box ? box.getBoundingClientRect() : {top: 0, bottom: window.innerHeight};
var sel = a && a.closest('section') ? a.closest('section').querySelector('.opt.sel') : null;
return {ring: ring ? ring.id : null, selected: sel ? sel.id : null, focused: a ? (a.id || a.className) : null,
        focused_src: !!a && a.classList.contains('src'), focused_marked: !!a && a.classList.contains('statement'),
        // The explanation the focus went to from a statement too far from it to share the window.
        explains_marked: !!a && !!a.getAttribute('data-back')
          && document.getElementById(a.getAttribute('data-back')).classList.contains('statement'),
        seen: r.height > 0 && r.top >= Math.max(0, b.top) - 1 && r.bottom <= Math.min(window.innerHeight, b.bottom) + 1,
        where: [Math.round(r.top), Math.round(r.bottom), Math.round(b.top), Math.round(b.bottom), window.innerHeight]};
"""


def check_glance():
    """What a reader should see at a glance, at 1280, 768 and 360 px: the picture within its box
    and what the step changed inside the box's sight; each step link inside its sentence; the
    statement of a selected line on screen beside it; a source line worked by Enter still on
    screen; and, in words, every piece of a line put in the buffer by steps of their own, the other
    library's lines in full, and the copies a by-value call makes, counted."""
    for width, height, phone in WIDTHS:
        with Window(width, height, phone) as driver:
            for program in ("deque_demo", "task_queue", "lifetime_copy", "vector_objects", "word_count"):
                visit(driver, program)
                for lib in LIBRARIES:
                    choose(driver, lib)
                    steps = steps_of(program, lib)
                    click(driver, driver.find_element(By.CSS_SELECTOR, f'#{program} .move[data-move="first"]'))
                    for step in steps[:80]:
                        if step["step"] > 1:
                            driver.execute_script("document.querySelector(arguments[0]).click()",
                                                  f'#{program} .move[data-move="next"]')
                        got = driver.execute_script(PICTURE_BOX, program, CHANGED)
                        for fault in picture_faults(got, f"{width} px, {program} under {lib}, step {step['step']}"):
                            expect(False, fault)
            choose(driver, "libstdc++")
            # Step links: in vector_capacity's capacities, word_count's counts, the copies for a call.
            for program, n in (("vector_capacity", 15), ("vector_capacity", 17), ("word_count", 1), ("queue_demo", 1)):
                click(driver, option(driver, program, n))
                links = driver.execute_script(LINK_LINES, f"#{program} .viewer [data-slot=explain] button.go")
                for link in links:
                    expect(link["display"].startswith("inline") and link["before"] is not False
                           and link["after"] is not False,
                           f"{width} px, {program} line {n}: the step link {link['text']!r} breaks its sentence: {link}")
                # The statement it marks, on screen beside it where the source stands beside the output.
                if width >= 1000:
                    marked_line = driver.execute_script(
                        "var s = document.querySelector('#' + arguments[0] + ' .src.statement, #' + arguments[0] +"
                        " ' .src.both'); if (!s) { return null; } var r = s.getBoundingClientRect();"
                        "var hit = document.elementFromPoint(r.left + 30, (r.top + r.bottom) / 2);"
                        "return [r.top, r.bottom, window.innerHeight, !!hit && s.contains(hit)];", program)
                    expect(marked_line and marked_line[0] >= 0 and marked_line[1] <= marked_line[2] and marked_line[3],
                           f"{width} px, {program} line {n}: its statement in the source is out of sight: {marked_line}")
                # Following a link: the viewer at its step, the explanation that step's (the line it
                # printed, else its statement's), the focus on it and its words on screen.
                for k in sorted({links[0]["go"], links[-1]["go"]} if links else ()):
                    click(driver, option(driver, program, n))
                    before = panel_text(driver, program)
                    driver.execute_script("document.querySelector(arguments[0]).click()",
                                          f'#{program} .viewer [data-slot=explain] button.go[data-go="{k}"]')
                    step = steps_of(program, "libstdc++")[k - 1]
                    printed = [e["line"] for e in step["events"] if e["event"] == "output"]
                    title = (f"Output line {printed[0]}, under libstdc++" if printed else "(no statement)" if not step["statement"] else
                             f"Line {step['statement']['line']} of {step['statement']['file']}")
                    got = driver.execute_script(FOLLOWED, program)
                    where = f"{width} px, {program} line {n}, the link to step {k}"
                    expect(got["step"] == k, f"{where}: the viewer shows step {got['step']}")
                    expect(got["title"].startswith(title) and got["text"] != before,
                           f"{where}: the explanation is {got['title']!r}, not that of step {k} ({title!r})")
                    expect(got["focus"] and got["top"] >= 0 and got["top"] < got["height"],
                           f"{where}: the focus is not on the new explanation, on screen: {got}")
            # The keys in an output and in a source: after each Down and Enter the focus (the
            # listbox's ring, or the source line) is on the selected line, on screen and inside
            # its box's part in sight.
            for program, keys in (("word_count", [Keys.ARROW_DOWN] * 3 + [Keys.ENTER] + [Keys.ARROW_DOWN] * 30
                                   + [Keys.ENTER]), ("lifetime_copy", [Keys.ARROW_DOWN] * 6 + [Keys.ENTER])):
                visit(driver, program)
                listbox = driver.find_element(By.CSS_SELECTOR, f'#{program} .output[data-lib="libstdc++"] .lines')
                driver.execute_script("arguments[0].scrollIntoView({block: 'center'}); arguments[0].focus()", listbox)
                for i, key in enumerate(keys):
                    ActionChains(driver).send_keys(key).perform()
                    got = driver.execute_script(FOCUSED_LINE)
                    expect(got["ring"] and got["ring"] == got["selected"] and got["seen"],
                           f"{width} px, {program}'s output after key {i + 1} ({key!r}): the ring is on "
                           f"{got['ring']}, the selection {got['selected']}, in sight: {got['seen']} {got['where']}")
            for program in ("vector_capacity", "lifetime_copy"):
                visit(driver, program)
                first = driver.find_element(By.CSS_SELECTOR, f"#{program} .src[tabindex='0']")
                driver.execute_script("arguments[0].scrollIntoView({block: 'center'}); arguments[0].focus()", first)
                for i, key in enumerate([Keys.ARROW_DOWN] * 4 + [Keys.ENTER, Keys.ARROW_DOWN, Keys.ENTER]):
                    ActionChains(driver).send_keys(key).perform()
                    got = driver.execute_script(FOCUSED_LINE)
                    # Enter marks the statement; where its explanation is too far from it to share
                    # the window, the focus goes with the explanation.
                    marked = key != Keys.ENTER or got["focused_marked"] or got["explains_marked"]
                    expect((got["focused_src"] or key == Keys.ENTER and got["explains_marked"]) and got["seen"] and marked,
                           f"{width} px, {program}'s source after key {i + 1} ({key!r}): the focus is on "
                           f"{got['focused']}, in sight: {got['seen']} {got['where']}, marked as selected: {marked}")
            # A source line worked by Enter keeps the focus on screen.
            visit(driver, "lifetime_copy")
            line = driver.find_element(By.CSS_SELECTOR, "#lifetime_copy .src[data-ran]")
            driver.execute_script("arguments[0].scrollIntoView({block: 'center'}); arguments[0].focus()", line)
            ActionChains(driver).send_keys(Keys.ENTER).perform()
            place = driver.execute_script("var a = document.activeElement, r = a.getBoundingClientRect();"
                                          "return [a === arguments[0] || a.getAttribute('data-back') === arguments[0].id,"
                                          " r.top, r.bottom, window.innerHeight]", line)
            expect(place[0] and place[1] >= 0 and place[2] <= place[3],
                   f"{width} px: Enter on a source line of lifetime_copy leaves the focus out of sight: {place}")
    with Window() as driver:
        for lib in LIBRARIES:
            choose(driver, lib)
            # Every piece of a line, each step that put one into the buffer named.
            for program in session.programs():
                visit(driver, program)
                pieces = {}
                for step in steps_of(program, lib):
                    for event in step["events"]:
                        if event["event"] == "partial":
                            pieces.setdefault(event["line"], []).append((step["step"], event["text"]))
                for n, found in pieces.items():
                    click(driver, option(driver, program, n))
                    text = panel_text(driver, program)
                    for number, piece in found:
                        expect(f'"{piece}" in step {number}' in text,
                               f"{program} line {n} under {lib}: the piece {piece!r} of step {number} is not named: "
                               f"{text[:300]!r}")
            # The other library's lines in full: nothing cut at "and N more", the rest opened on demand.
            for program in ("task_queue", "lifetime_copy", "deque_demo", "word_count"):
                visit(driver, program)
                cut = driver.execute_script(
                    "return Array.from(document.querySelectorAll(arguments[0])).filter(function (li) {"
                    "  return /^and \\d+ more line/.test(li.textContent); }).length", f"#{program} .differs li")
                expect(cut == 0, f"{program} under {lib}: {cut} lists of the other library stop at 'and N more lines'")
            # The copies print_items gets, counted over its calls as the trace has them.
            steps = steps_of("vector_objects", lib)
            calls = [s["step"] for s in steps if s["statement"] and re.search(r"\bprint_items\s*\(", s["statement"]["source"])]
            copies = sum(1 for s in steps for e in s["events"] if e["event"] == "construct"
                         and e["object"].get("copy_for") == "print_items" and e.get("how") in ("copy", "bytes"))
            path = "vector_demos/vector_objects.cpp"
            number = next(i for i, text in enumerate((ROOT / path).read_text().split("\n"), 1)
                          if text.startswith("void print_items("))
            visit(driver, "vector_objects")
            head = driver.find_element(By.ID, source_id("vector_objects", path, number))
            click(driver, head)
            text = panel_text(driver, "vector_objects")
            expect(f"Over its {len(calls)} calls" in text and f"{copies} Item copies in all" in text,
                   f"vector_objects under {lib}: print_items's {len(calls)} calls and {copies} Item copies are not "
                   f"counted: {text[:300]!r}")


# Every picture of a section under the library chosen, stepped through with the viewer's own
# button, each arrow's path (tree edges too) against the box of every word drawn: the points along
# the path, every PATH_STEP px, that fall inside a box (its edges, where anti-aliasing meets a
# line's ink, aside). The legend's samples are not arrows.
PATH_STEP = 2
ARROWS_THROUGH_WORDS = """
var s = document.getElementById(arguments[0]), from = arguments[1], to = arguments[2], step = arguments[3];
var inset = 1, out = [];
function box(el) {  // el's box in the picture's own units, through the moves of the groups round it
  var b = el.getBBox(), m = el.getCTM(), svg = el.ownerSVGElement, base = svg.getCTM().inverse();
  m = base.multiply(m);
  var a = new DOMPoint(b.x, b.y).matrixTransform(m), c = new DOMPoint(b.x + b.width, b.y + b.height).matrixTransform(m);
  return [Math.min(a.x, c.x), Math.min(a.y, c.y), Math.max(a.x, c.x), Math.max(a.y, c.y)];
}
for (var k = from; k <= to; k++) {
  if (k === 1) { s.querySelector('.move[data-move="first"]').click(); }
  else { s.querySelector('.move[data-move="next"]').click(); }
  var svg = s.querySelector('.viewer [data-slot=picture] svg');
  if (!svg) { out.push([k, 'no picture', '']); continue; }
  var base = svg.getCTM().inverse();
  var words = Array.from(svg.querySelectorAll('text')).filter(function (t) {
    return t.textContent.trim() && !t.closest('[data-legend]'); }).map(function (t) {
    var b = box(t); return [b[0] + inset, b[1] + inset, b[2] - inset, b[3] - inset, t.textContent]; });
  Array.from(svg.querySelectorAll('path')).forEach(function (p) {
    if (p.closest('[data-legend]')) { return; }
    var around = box(p), m = base.multiply(p.getCTM()), length = p.getTotalLength(), hit = null;
    var near = words.filter(function (b) {
      return b[0] < around[2] + 1 && around[0] - 1 < b[2] && b[1] < around[3] + 1 && around[1] - 1 < b[3]; });
    for (var at = 0; near.length && at <= length && !hit; at += step) {
      var q = p.getPointAtLength(at).matrixTransform(m);
      hit = near.find(function (b) { return b[0] < q.x && q.x < b[2] && b[1] < q.y && q.y < b[3]; });
    }
    if (hit) { out.push([k, (p.getAttribute('class') || '') + ' ' + (p.getAttribute('data-from') || '') + ' to ' +
                         (p.getAttribute('data-to') || ''), hit[4]]); }
  });
}
return out;
"""


def check_arrows():
    """No arrow of any picture passes through words: a slot's value or index, a block's caption,
    a frame's names, for every step of every program under both libraries, in the pictures the
    page draws, measured in the picture's own units as the browser sets its words: at 1280 px and
    at 360 px, where the steps whose changes a wide picture spreads too far show their narrow one."""
    for width, height, phone in (WIDTHS[0], WIDTHS[2]):
        with Window(width, height, phone) as driver:
            driver.set_script_timeout(600)
            for program in session.programs():
                for lib in LIBRARIES:
                    choose(driver, lib)
                    visit(driver, program)
                    count = len(steps_of(program, lib))
                    crossed = []
                    for first in range(1, count + 1, 40):
                        crossed += driver.execute_script(ARROWS_THROUGH_WORDS, program, first,
                                                         min(count, first + 39), PATH_STEP)
                    expect(not crossed, f"{width} px, {program} under {lib}: {len(crossed)} arrows pass through "
                                        "words, such as " + "; ".join(f"step {k}: {what} through {words!r}"
                                                                      for k, what, words in crossed[:4]))


# What each of eight learner tasks needs in sight at once, as a person does it: the program, how
# the task is done, and the elements (CSS selectors) that answer it. At a narrow width the source
# stands above the output, so its lines are left out there: the viewer's copy of the statement
# ('.now') stands for them.
TASKS = (
    ("destructor", "lifetime_copy", ("line", 2), ".opt.sel", ".viewer .now", ".viewer [data-slot=explain] p:nth-of-type(2)",
     "wide:.src.statement, .src.both"),
    ("capacity", "vector_capacity", ("line", 15), ".opt.sel", ".viewer .now", ".viewer [data-slot=explain] button.go",
     "wide:.src.both, .src.statement"),
    ("roses", "queue_demo", ("line", 1), ".opt.sel", ".viewer .now", ".viewer [data-slot=explain] p:nth-of-type(2)"),
    ("pop", "task_queue", ("step", 7), ".viewer .now", ".viewer [data-slot=picture]"),
    ("erase", "deque_demo", ("step", 20), ".viewer .now", ".viewer [data-slot=picture]"),
    ("words", "word_count", ("line", 40), ".opt.sel", ".viewer .now", ".viewer [data-slot=explain] p:nth-of-type(3)"),
    ("differ", "lifetime_copy", ("line", 3), ".opt.sel", ".opt.sel .other", ".viewer .now", ".viewer .differs-note"),
    ("compared", "lifetime_copy", ("click", ".libraries a.to-step"), ".viewer .now", ".viewer [data-slot=differs] .mine",
     ".viewer [data-slot=differs] .differs .under"),
    ("copies", "vector_objects", ("source", "void print_items("), "wide:.src.statement",
     ".viewer [data-slot=explain] .title", ".viewer [data-slot=explain] p:nth-of-type(2)"),
)

SIGHT = """
return arguments[0].map(function (sel) {
  var el = document.querySelector(sel);
  if (!el) { return [sel, false, null]; }
  var r = el.getBoundingClientRect(), h = window.innerHeight;
  var hit = document.elementFromPoint(Math.min(Math.max(r.left + 6, 0), innerWidth - 1),
                                      Math.min(Math.max(r.top + 6, 0), h - 1));
  return [sel, r.top >= -1 && r.top < h - 10 && r.height > 0 && !!hit && (el.contains(hit) || hit.contains(el)),
          Math.round(r.top)];
});
"""


def do_task(driver, program, how):
    kind, what = how
    if kind == "line":
        click(driver, option(driver, program, what))
    elif kind == "click":
        visit(driver, program)
        click(driver, driver.find_element(By.CSS_SELECTOR, f"#{program} {what}"))
    elif kind == "step":
        go_to(driver, program, what)
        driver.execute_script("document.querySelector(arguments[0]).scrollIntoView({block: 'start'})",
                              f"#{program} .viewer .now")
    else:
        visit(driver, program)
        path = session.sources_of(program)[0]
        number = next(i for i, text in enumerate((ROOT / path).read_text().split("\n"), 1) if text.startswith(what))
        click(driver, driver.find_element(By.ID, source_id(program, path, number)))


def check_screenshots(shots):
    shots.mkdir(parents=True, exist_ok=True)
    for (width, height, phone), name in zip(WIDTHS, ("desktop", "tablet", "phone")):
        with Window(width, height, phone) as driver:
            # The reader has scrolled to lifetime_copy's heading and clicks its second line; then
            # looks at the viewer, scrolled to its buttons.
            visit(driver, "lifetime_copy")
            driver.execute_script("document.getElementById('lifetime_copy').scrollIntoView()")
            option(driver, "lifetime_copy", 2).click()
            in_view(driver, option(driver, "lifetime_copy", 2), f"{name} screenshot")
            wide = driver.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
            expect(wide[0] <= wide[1], f"{name}: the page is {wide[0]} px wide in a {wide[1]} px window")
            driver.save_screenshot(str(shots / f"page-{name}-line.png"))
            driver.execute_script("document.querySelector('#lifetime_copy .viewer .picture')"
                                  ".scrollIntoView({block: 'center'})")
            driver.save_screenshot(str(shots / f"page-{name}.png"))
            # The learner tasks, each with what answers it in sight or not, and a picture of each.
            for task, program, how, *needed in TASKS:
                do_task(driver, program, how)
                wanted = [f"#{program} {sel[5:] if sel.startswith('wide:') else sel}" for sel in needed
                          if width >= 1000 or not sel.startswith("wide:")]
                sight = driver.execute_script(SIGHT, wanted)
                missing = [sel for sel, shown, _ in sight if not shown]
                print(f"{width} px, {task} ({program}): " + ("all in sight" if not missing else
                                                            f"out of sight: {', '.join(missing)}"))
                driver.save_screenshot(str(shots / f"task-{task}-{width}.png"))


SOURCE_TEXTS = """
return Array.from(document.querySelectorAll(arguments[0])).map(function (f) {
  return [f.querySelector('figcaption').textContent,
          Array.from(f.querySelectorAll('.src .code')).map(function (c) { return c.textContent; })];
});
"""

EXPLAIN_ALL = """
return Array.from(document.querySelectorAll(arguments[0])).map(function (o) {
  o.click(); var s = o.closest('section');
  return {n: Number(o.getAttribute('data-n')), step: Number(s.querySelector('[data-step-now]').textContent),
          explain: s.querySelector('.viewer [data-slot=explain]').textContent};
});
"""


def full_states(steps):
    """{step number: {name: entry}} after each step, the JSON's changes carried forward (sizes and
    blocks; the elements are not needed here)."""
    current, out = {}, {}
    for step in steps:
        for entry in step["state"]:
            current[entry["name"]] = entry
        out[step["step"]] = dict(current)
    return out


def check_texts():
    """What the page says, read back through the DOM, is what it stands for: every source file
    line for line and byte for byte (its <, > and & included), and the numbers of each explanation
    of a vector's growth (the room it needed, the block it moved to and that block's room) as the
    trace of the step has them."""
    marks = set()
    with Window() as driver:
        for program in session.programs():
            visit(driver, program)
            shown = dict(driver.execute_script(SOURCE_TEXTS, f"#{program} figure.source"))
            for path in session.sources_of(program):
                want = (ROOT / path).read_text(encoding="utf-8").split("\n")
                if want and want[-1] == "":
                    want.pop()
                got = shown.get(path)
                expect(got == want, f"{program}: the page shows {path} as "
                                    f"{next((g for g, w in zip(got or [], want) if g != w), got)!r}..., "
                                    f"not as the file reads")
                marks.update(c for c in "<>&" if any(c in line for line in want))
        expect(marks == set("<>&"), f"the sources hold only {sorted(marks)} of <, > and &: the check proves less")
        explained = 0
        for lib in LIBRARIES:
            choose(driver, lib)
            for program in ("lifetime_copy", "lifetime_modify"):
                visit(driver, program)
                steps = steps_of(program, lib)
                after = full_states(steps)
                got = driver.execute_script(EXPLAIN_ALL, f'#{program} .output[data-lib="{lib}"] [role=option]')
                for row in got:
                    found = re.search(r"needed room for (\d+) elements, so it put (\w+)'s elements in block (\d+), room for "
                                      r"(\d+) ", row["explain"])
                    if not found:
                        continue
                    explained += 1
                    need, name, block, room = found.group(1), found.group(2), int(found.group(3)), found.group(4)
                    step = steps[row["step"] - 1]
                    before = after.get(row["step"] - 1, {}).get(name, {})
                    new = [e for e in step["events"] if e["event"] == "allocate" and e["block"] == block]
                    expect(int(need) == before.get("size", -1) + 1 and new and str(new[0].get("holds")) == room,
                           f"{program} line {row['n']} under {lib}: says it needed room for {need} and moved to "
                           f"block {block} with room for {room}; the trace has size {before.get('size')} before "
                           f"step {row['step']} and block {block} {new[:1]}")
        expect(explained >= 4, f"only {explained} explanations of a vector's growth found to check")


# Where the focus and a selected statement's explanation are, and the statement itself.
SOURCE_KEYS = """
var s = document.getElementById(arguments[0]), line = document.getElementById(arguments[1]);
var explain = s.querySelector('[data-slot=explain]'), first = explain.children[1] || explain.firstElementChild;
function at(el) { if (!el) { return null; } var r = el.getBoundingClientRect(); return [r.top, r.bottom]; }
return {focus: at(document.activeElement), focused: document.activeElement === line ? 'statement'
        : document.activeElement === explain ? 'explanation' : document.activeElement.tagName,
        line: at(line), title: at(explain.firstElementChild), first: at(first), height: window.innerHeight};
"""


def check_source_keys():
    """Enter on a statement of the source, by keyboard, at every width: the focus ring is in the
    window, and so is the first paragraph of the statement's explanation; where the two cannot
    share the window, the focus goes with the explanation, and Escape brings it back to the
    statement, in the window again."""
    for width, height, phone in WIDTHS:
        with Window(width, height, phone) as driver:
            for program, path, number in (("vector_objects", "vector_demos/vector_objects.cpp", 30),
                                          ("vector_capacity", "vector_demos/vector_capacity.cpp", 40),
                                          ("lifetime_copy", "lifetime_demos/lifetime_copy.cpp", 18)):
                visit(driver, program)
                ident = source_id(program, path, number)
                driver.execute_script("arguments[0].focus()", driver.find_element(By.ID, ident))
                ActionChains(driver).send_keys(Keys.ENTER).perform()
                got = driver.execute_script(SOURCE_KEYS, program, ident)
                where = f"{width} px, Enter on {program} line {number}"

                def inside(box):
                    return box is not None and box[0] >= 0 and box[1] <= got["height"]
                expect(inside(got["focus"]) and inside(got["title"]) and inside(got["first"]),
                       f"{where}: the focus ring, the explanation's title and its first paragraph are not all in "
                       f"the window ({got})")
                if got["focused"] == "explanation":
                    ActionChains(driver).send_keys(Keys.ESCAPE).perform()
                    back = driver.execute_script(SOURCE_KEYS, program, ident)
                    expect(back["focused"] == "statement" and inside(back["line"]),
                           f"{where}: Escape from the explanation leaves the focus on {back['focused']} at "
                           f"{back['focus']}, not on the statement in the window")
                else:
                    expect(got["focused"] == "statement", f"{where}: the focus went to {got['focused']}")


# Every explanation the page holds (each in a template), and each where "step" is a glossary link
# split from the step's number: the word linked, the number plain text or a button of its own.
SPLIT_STEPS = """
var out = [];
document.querySelectorAll('template').forEach(function (t) {
  t.content.querySelectorAll('a.term[href="#term-step"]').forEach(function (a) {
    var next = a.nextSibling;
    if (next && (next.nodeType === 3 && /^\\s*\\d/.test(next.textContent) || next.nodeType === 1 && next.matches('button.go'))) {
      out.push(t.id + ': ' + a.parentNode.textContent.slice(0, 80));
    }
  });
});
return out;
"""

# After a link of an explanation: the step shown, the selected output line, where the focus is, and
# whether the picture's top and the selected line are in sight.
AFTER_LINK = """
var s = document.getElementById(arguments[0]), a = document.activeElement;
var sel = s.querySelector('.opt.sel'), h = window.innerHeight;
function seen(el) { if (!el) { return null; } var r = el.getBoundingClientRect(); return r.height > 0 && r.top >= -1 && r.bottom <= h + 1; }
var frame = s.querySelector('.viewer [data-slot=picture]'), f = frame.getBoundingClientRect();
return {step: Number(s.querySelector('[data-step-now]').textContent), selected: sel ? Number(sel.getAttribute('data-n')) : null,
        focus: a === s.querySelector('.viewer [data-slot=picture]') ? 'picture' : a.getAttribute('role') === 'listbox' ? 'output'
          : a.matches('button.back') ? 'back' : a.matches('[data-slot=explain]') ? 'explain' : (a.className || a.tagName),
        ring: a.getAttribute('aria-activedescendant'),
        picture: f.height > 0 && f.top >= -1 && f.top + 40 <= h,
        line: sel ? seen(sel) && (function () { var b = sel.closest('.lines').getBoundingClientRect(), r = sel.getBoundingClientRect();
          return r.top >= b.top - 1 && r.bottom <= b.bottom + 1; })() : null,
        back: Array.from(s.querySelectorAll('.viewer [data-slot=explain] button.back')).map(function (b) { return b.textContent; })};
"""


def check_step_links():
    """At 1280, 768 and 360 px, the links of an explanation to a step: "step N" is one link, never
    the glossary's "step" beside a plain number or a button of its own; for the step the viewer
    already shows (the line's own, "Produced in step N"), it brings in what that step did (its
    picture, the focus on it, and its events) and keeps the selection; for another step, the explanation that takes
    its place offers a way back to the output line it was followed from, by the pointer (a click)
    and by the keyboard (Tab and Enter, or Escape), which selects that line again, the focus on
    the output with its ring on the line, in sight; and back to the line of the source it was
    followed from, X::~X's."""
    with Window() as driver:
        for program in session.programs():
            visit(driver, program)
            split = driver.execute_script(SPLIT_STEPS)
            expect(not split, f"{program}: explanations that name a step by the word and its number apart: {split[:3]}")
    for width, height, phone in WIDTHS:
        with Window(width, height, phone) as driver:
            choose(driver, "libstdc++")
            for program, n in (("deque_demo", 4), ("lifetime_copy", 2), ("vector_capacity", 15)):
                where = f"{width} px, {program} line {n}"
                click(driver, option(driver, program, n))
                k = step_now(driver, program)
                here = driver.find_elements(By.CSS_SELECTOR, f"#{program} .viewer [data-slot=explain] button.at")
                if not expect(here and here[0].text == f"step {k}",
                              f"{where}: its own step {k} is not one link 'step {k}': {[h.text for h in here]}"):
                    continue
                click(driver, here[0])
                got = driver.execute_script(AFTER_LINK, program)
                expect(got["step"] == k and got["selected"] == n and got["focus"] == "picture" and got["picture"],
                       f"{where}: the link to its own step {k} leaves {got}, not the focus on the step's picture, in "
                       f"sight, with line {n} still selected")
            # A link to another step, and back: by a click, by Tab and Enter, by Escape.
            program, n = "vector_capacity", 15
            for how in ("click", "keys", "escape"):
                where = f"{width} px, {program} line {n}, back by {how}"
                click(driver, option(driver, program, n))
                link = driver.find_element(By.CSS_SELECTOR, f"#{program} .viewer [data-slot=explain] button.go")
                k = int(link.get_attribute("data-go"))
                if how == "click":
                    click(driver, link)
                else:
                    driver.execute_script("arguments[0].focus()", link)
                    ActionChains(driver).send_keys(Keys.ENTER).perform()
                got = driver.execute_script(AFTER_LINK, program)
                expect(got["step"] == k and got["back"] == [f"\u2039 Back to output line {n}"],
                       f"{where}: after the link to step {k} the explanation offers {got['back']}, not a way back to "
                       f"line {n}: {got}")
                back = driver.find_elements(By.CSS_SELECTOR, f"#{program} .viewer [data-slot=explain] button.back")
                if not back:
                    continue
                if how == "click":
                    click(driver, back[0])
                elif how == "keys":
                    ActionChains(driver).send_keys(Keys.TAB).perform()
                    expect(driver.execute_script(AFTER_LINK, program)["focus"] == "back",
                           f"{where}: Tab from the explanation does not reach the way back")
                    ActionChains(driver).send_keys(Keys.ENTER).perform()
                else:
                    ActionChains(driver).send_keys(Keys.ESCAPE).perform()
                got = driver.execute_script(AFTER_LINK, program)
                expect(got["selected"] == n and got["focus"] == "output" and got["ring"] and got["ring"].endswith(f"-line-{n}")
                       and got["line"], f"{where}: the way back leaves {got}, not line {n} selected, in sight, the focus "
                                        f"on the output with its ring on the line")
            # From a line of the source outside main, X::~X's that wrote lines in several steps: a
            # link to the last of them, and back to that line, marked again, the focus with it.
            program, path = "lifetime_copy", "lifetime_demos/x.cpp"
            number = next(i for i, text in enumerate((ROOT / path).read_text().split("\n"), 1) if "std::cout" in text)
            visit(driver, program)
            line = driver.find_element(By.ID, source_id(program, path, number))
            click(driver, line)
            links = driver.find_elements(By.CSS_SELECTOR, f"#{program} .viewer [data-slot=explain] button.go")
            where = f"{width} px, line {number} of {path}"
            if expect(links, f"{where}: its explanation has no link to another step"):
                k = links[-1].get_attribute("data-go")
                click(driver, links[-1])
                back = driver.find_elements(By.CSS_SELECTOR, f"#{program} .viewer [data-slot=explain] button.back")
                if expect([b.text for b in back] == [f"\u2039 Back to line {number} of the source"],
                          f"{where}: after its link to step {k} the way back is "
                          f"{[b.text for b in back]}"):
                    click(driver, back[0])
                    got = driver.execute_script("var a = document.activeElement, l = arguments[0];"
                                                "return [l.classList.contains('statement'), a === l || a.getAttribute('data-back') === l.id]",
                                                line)
                    expect(got == [True, True], f"{where}: the way back leaves the line marked {got[0]}, the focus with "
                                                f"it {got[1]}")


# Whether the statement marked in the source's box beside the output is whole in the part of the box
# in the window: none marked gives null.
STATEMENT_SEEN = """
var m = document.getElementById(arguments[0]).querySelector('.sources .src.statement, .sources .src.both');
if (!m) { return null; }
var b = m.closest('.sources').getBoundingClientRect(), r = m.getBoundingClientRect();
return [r.top >= Math.max(b.top, 0) - 1 && r.bottom <= Math.min(b.bottom, innerHeight) + 1, m.id,
        Math.round(r.top), Math.round(r.bottom), Math.round(b.top), Math.round(b.bottom)];
"""


def check_statement_kept():
    """At 1280 px (windows 800 and 900 px high), the statement the viewer's step marks stays whole in
    sight in the source's box beside the output: after each step reached with Next, from the last of
    the steps that differ walked to with what differs shown (the page scrolled far down, where a
    shorter explanation ends the section higher and pushes the box up); after a step link of an
    explanation followed; after each output line selected."""
    for height in (800, 900):
        with Window(1280, height + 143) as driver:
            for program in session.programs():
                visit(driver, program)
                bad = []
                if driver.find_elements(By.CSS_SELECTOR, f"#{program} .libraries a.to-step"):
                    driver.find_element(By.CSS_SELECTOR, f"#{program} .libraries a.to-step").click()
                    for _ in range(40):
                        more = driver.find_elements(By.CSS_SELECTOR, f"#{program} .compared .moves "
                                                    "button[aria-label='Next step that differs']:not([aria-disabled=true])")
                        if not more:
                            break
                        driver.execute_script("arguments[0].click()", more[0])
                    driver.find_element(By.CSS_SELECTOR, f"#{program} .to-differs").click()
                driver.execute_script("document.querySelector(arguments[0]).click()", f'#{program} .move[data-move="first"]')
                for k in range(2, min(len(steps_of(program, "libstdc++")), 60) + 1):
                    driver.execute_script("document.querySelector(arguments[0]).click()", f'#{program} .move[data-move="next"]')
                    got = driver.execute_script(STATEMENT_SEEN, program)
                    if got and not got[0]:
                        bad.append((f"Next to step {k}", got))
                for n in range(1, min(len(rows_of(program, "libstdc++")), 12) + 1):
                    click(driver, option(driver, program, n))
                    got = driver.execute_script(STATEMENT_SEEN, program)
                    if got and not got[0] and not driver.find_elements(By.CSS_SELECTOR, f"#{program} .word.word"):
                        bad.append((f"line {n} selected", got))
                    links = driver.find_elements(By.CSS_SELECTOR, f"#{program} .viewer [data-slot=explain] button.go")
                    if links:
                        driver.execute_script("arguments[0].click()", links[0])
                        got = driver.execute_script(STATEMENT_SEEN, program)
                        if got and not got[0]:
                            bad.append((f"line {n}'s link to step {links[0].get_attribute('data-go')}", got))
                expect(not bad, f"1280 x {height} px, {program}: the marked statement is not whole in the source's box "
                                f"after {bad[:3]}")


# The words of the marks: a mark's label in what a step did, and in the other library's list,
# reads as a plain label, not in bold; the picture's captions say new and freed in plain words,
# no word in capitals but a name from the code (FILE).
MARK_WEIGHTS = """
var out = [];
document.querySelectorAll(arguments[0]).forEach(function (el) {
  var w = getComputedStyle(el).fontWeight;
  if (el.getClientRects().length && Number(w) > 400) { out.push(el.textContent.slice(0, 40) + ' ' + w); }
});
var shouted = [];
document.querySelectorAll('.viewer [data-slot=picture] svg text').forEach(function (t) {
  (t.textContent.match(/\\b[A-Z]{3,}\\b/g) || []).forEach(function (w) { if (w !== 'FILE') { shouted.push(t.textContent); } });
});
return [out, shouted];
"""


def check_marks_read():
    """The marks of what differs and of what a step did read lightly: no label of a line that
    differs drawn in bold, in what the step did or in the other library's list, and no caption of
    the picture shouting a word in capitals (NEW, FREED), on every step of lifetime_copy and the
    first steps that differ of deque_demo, under both libraries."""
    with Window() as driver:
        for lib in LIBRARIES:
            choose(driver, lib)
            for program, count in (("lifetime_copy", None), ("deque_demo", 12)):
                visit(driver, program)
                steps = steps_of(program, lib)[:count]
                driver.execute_script("document.querySelector(arguments[0]).click()", f'#{program} .move[data-move="first"]')
                for step in steps:
                    if step["step"] > 1:
                        driver.execute_script("document.querySelector(arguments[0]).click()", f'#{program} .move[data-move="next"]')
                    note = driver.find_elements(By.CSS_SELECTOR, f"#{program} .viewer .to-differs")
                    if note and note[0].get_attribute("aria-expanded") == "false":
                        driver.execute_script("arguments[0].click()", note[0])
                    heavy, shouted = driver.execute_script(MARK_WEIGHTS, f"#{program} .viewer .events .alone, "
                                                                         f"#{program} .viewer .differs .order")
                    where = f"{program} step {step['step']} under {lib}"
                    expect(not heavy, f"{where}: marks in bold: {heavy[:3]}")
                    expect(not shouted, f"{where}: the picture shouts in capitals: {shouted[:3]}")


CHECKS = {"console": check_console, "texts": check_texts, "outputs": check_outputs, "statements": check_statements,
          "pointer": check_pointer, "stable": check_stable, "viewport": check_viewport, "tabs": check_tabs,
          "keyboard": check_keyboard, "skips": check_skips, "switch": check_switch, "names": check_names, "reverse": check_reverse,
          "steps": check_steps, "key": check_key, "wrap": check_wrap, "contained": check_contained,
          "contrast": check_contrast, "nojs": check_nojs, "pictures": check_pictures, "words": check_words,
          "glance": check_glance, "arrows": check_arrows, "readable": check_readable, "picturekey": check_picture_key,
          "scale": check_scale, "edges": check_edges, "ownfirst": check_own_first, "compared": check_compared, "alone": check_alone, "inputwords": check_input_words,
          "answer": check_answer, "still": check_still, "sourcekeys": check_source_keys,
          "sourceanswer": check_source_answer, "wordmarks": check_word_marks,
          "weight": check_weight, "steplinks": check_step_links, "kept": check_statement_kept,
          "marksread": check_marks_read}


def build_pages(folder):
    """The pages as the tools make them now, written into folder by tools/origins_page --out."""
    done = subprocess.run([sys.executable, str(ROOT / "tools" / "origins_page"), "--html", "--out", str(folder)],
                          cwd=ROOT, stdin=subprocess.DEVNULL, capture_output=True)
    if done.returncode != 0:
        print(f"FAIL: tools/origins_page --html --out: status {done.returncode}\n"
              f"{done.stderr.decode(errors='replace')}")
        return 1
    for path in sorted(folder.glob("*.html")):
        print(f"{path}: {path.stat().st_size:,} bytes")
    return 0


def main(argv):
    usable = (len(argv) == 1 and argv[0] in CHECKS) or (len(argv) == 2 and argv[0] in ("screenshots", "build"))
    if not usable:
        print(__doc__, file=sys.stderr)
        return 2
    if argv[0] == "build":
        return build_pages(Path(argv[1]))
    if argv[0] == "screenshots":
        check_screenshots(Path(argv[1]))
    else:
        CHECKS[argv[0]]()
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
