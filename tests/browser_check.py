"""Opens docs/index.html from disk in headless Chromium and checks what a reader meets there.

usage: browser_check.py CHECK [SCREENSHOT_DIR]
  console     the page loads, is worked and switched with no message in the browser's console
  outputs     every program's section shows, under each library, the lines the program prints
  statements  every output line, under each library, marks the statement, the writer and the step
              the trace gives it, and the event that printed it
  pointer     moving the pointer across other lines after a selection changes nothing: not the
              selection, not the place of anything on the page
  stable      at 1280, 768 and 360 px, selecting a line moves no output or source line by a pixel
  viewport    at 1280, 768 and 360 px, after a selection (click or keys) the selected line and its
              explanation are both inside the window, uncovered; on a narrow window the
              explanation holds the statement's text
  tabs        in word_count's output every count starts a multiple of 8 columns from its line's start
  keyboard    a skip link first; each output one Tab stop, an ARIA listbox: Enter, Down, Up, Home,
              End and Escape; a statement in the source works with Enter; the library switch with arrows
  switch      switching the library keeps the selected line and its step, and every line that differs
              shows what the other library prints, right there
  names       every destructor line of the lifetime programs is explained naming its object as the
              trace does, with its value
  reverse     selecting a statement in the source marks the output lines and the steps it produced
  steps       each program's steps list holds every step of the trace, its events and changed states
  key         every colour that marks something is in the colour key, and a statement that also
              wrote the line has the one colour the key gives that
  wrap        at 360 px a wrapped source line continues under its own indentation, and nothing is
              wider than the window
  contained   the page links nothing outside itself and shows word_count/inFile as it is
  contrast    every visible text, marked lines included, has a contrast of at least 4.5:1
  nojs        with JavaScript off, every source, output and steps list shows, a statement is
              highlighted through :target, and no empty element is visible
  screenshots takes pictures at 1280, 768 and 360 px into SCREENSHOT_DIR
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
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

ROOT = Path(__file__).resolve().parent.parent
PAGE_FILE = Path(os.environ.get("BROWSER_CHECK_PAGE") or ROOT / "docs" / "index.html")
PAGE = PAGE_FILE.as_uri()
LIBRARIES = ("libstdc++", "libc++")
WIDTHS = ((1280, 900, False), (768, 1024, False), (360, 780, True))

sys.path.insert(0, str(ROOT / "tools"))
from tracelib import session, views  # noqa: E402  pylint: disable=wrong-import-position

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

def choose(driver, lib):
    driver.find_element(By.CSS_SELECTOR, f'input[name="library"][value="{lib}"]').click()


def current_lib(driver):
    return driver.execute_script("return document.documentElement.getAttribute('data-lib')")


def option(driver, program, n, lib=None):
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


def panel_text(driver):
    return driver.execute_script("var p = document.getElementById('explain');"
                                 "return p.classList.contains('empty') ? '' : p.textContent;")


def marked(driver, program, mark):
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
    return driver.execute_script(POSITIONS, f"#{program} [role=option], #{program} .src")


IN_VIEW = """
var el = arguments[0], panel = document.getElementById('explain');
var r = el.getBoundingClientRect(), p = panel.getBoundingClientRect();
var strip = document.getElementById('switch').getBoundingClientRect();
var covered = !panel.classList.contains('empty') && r.bottom > p.top;
return {line: [r.top, r.bottom], panel: [p.top, p.bottom, p.height], height: window.innerHeight,
        under_strip: r.top < strip.bottom, covered: covered,
        panel_shown: !panel.classList.contains('empty') && p.height > 20 && panel.textContent.length > 20};
"""


def in_view(driver, element, what):
    got = driver.execute_script(IN_VIEW, element)
    line_ok = got["line"][0] >= 0 and got["line"][1] <= got["height"] and not got["under_strip"] and not got["covered"]
    panel_ok = got["panel_shown"] and got["panel"][0] >= 0 and got["panel"][1] <= got["height"] + 0.5
    expect(line_ok and panel_ok, f"{what}: the selection or its explanation is out of sight: {got}")


# ---- the checks ------------------------------------------------------------------------------------

def check_console():
    with Window() as driver:
        click(driver, option(driver, "lifetime_copy", 1))
        choose(driver, "libc++")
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
        sections = [s.get_attribute("id") for s in driver.find_elements(By.CSS_SELECTOR, "main > section")]
        expect(sections == list(known), f"sections {sections} are not the ten programs in order")
        for lib in LIBRARIES:
            choose(driver, lib)
            for program in known:
                expected = as_lines(program_output(program, lib))
                shown = shown_lines(driver, program)
                expect(shown == expected, f"{program} under {lib}: the page shows {shown[:3]}..., the program "
                                          f"prints {expected[:3]}...")


SELECT_ALL = """
return Array.from(document.querySelectorAll(arguments[0])).map(function (o) {
  o.click(); var s = o.closest('section');
  var pick = function (sel) { return Array.from(s.querySelectorAll(sel)).map(function (el) { return el.id; }); };
  return {n: Number(o.getAttribute('data-n')), statement: pick('.src.statement'), both: pick('.src.both'),
          writer: pick('.src.writer'), step: pick('.step.in-step'),
          own: Array.from(s.querySelectorAll('.ev.own')).map(function (el) { return el.textContent; }),
          selected: o.getAttribute('aria-selected')};
});
"""


def check_statements():
    with Window() as driver:
        for lib in LIBRARIES:
            choose(driver, lib)
            for program in session.programs():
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
                    want_step = [f"{program}-{lib.replace('+', 'x')}-step-{step['step']}"] if step else []
                    expect(page["step"] == want_step, f"{where}: marks step {page['step']}, not {want_step}")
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
        for program in ("lifetime_copy", "vector_edit"):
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
                rows = rows_of(program, "libstdc++")
                for n in sorted({1, (len(rows) + 1) // 2, len(rows)}):
                    target = option(driver, program, n)
                    click(driver, target)
                    in_view(driver, target, f"{width} px, {program} line {n} clicked")
                    s = rows[n - 1]["statement"]
                    if s and width < 900:
                        expect(s["source"] in panel_text(driver),
                               f"{width} px: {program} line {n}'s explanation lacks its statement {s['source']!r}")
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
            # A statement selected in the source stays in sight with its explanation.
            statement = driver.find_element(By.CSS_SELECTOR, "#vector_capacity .src[data-ran]")
            click(driver, statement)
            in_view(driver, statement, f"{width} px, a statement of vector_capacity")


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
        ActionChains(driver).send_keys(Keys.TAB).perform()
        first = active(driver)
        expect(first[3].strip() == "Skip to programs", f"the first Tab reaches {first}, not the skip link")
        ActionChains(driver).send_keys(Keys.ENTER).perform()
        expect(active(driver)[0] == "programs", f"the skip link leads to {active(driver)}, not the list of programs")
        targets = [a.get_attribute("href").split("#")[1] for a in driver.find_elements(By.CSS_SELECTOR, "#programs a")]
        expect(targets == list(session.programs()), f"the list of programs leads to {targets}")
        live = driver.find_element(By.ID, "explain")
        expect(live.get_attribute("aria-live") == "polite", "the explanation is not aria-live=polite")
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
            sel = [s for s in selected(driver) if s[2]]
            descendant = listbox.get_attribute("aria-activedescendant")
            return sel, descendant, step

        ActionChains(driver).send_keys(Keys.ENTER).perform()
        sel, descendant, _ = state("Enter")
        expect(sel == [[program, 1, True]] and descendant == opts[0].get_attribute("id"),
               f"Enter selects {sel} (active {descendant}), not line 1 of {program}")
        expect(panel_text(driver), "Enter showed no explanation")
        for key, want in ((Keys.ARROW_DOWN, 2), (Keys.ARROW_DOWN, 3), (Keys.ARROW_UP, 2), (Keys.END, count),
                          (Keys.HOME, 1)):
            ActionChains(driver).send_keys(key).perform()
            sel, descendant, _ = state(key)
            expect(sel == [[program, want, True]] and descendant == opts[want - 1].get_attribute("id"),
                   f"after {key!r} the selection is {sel} (active {descendant}), not line {want}")
        ActionChains(driver).send_keys(Keys.ESCAPE).perform()
        expect(not selected(driver) and not panel_text(driver), f"Escape left {selected(driver)} selected")
        ActionChains(driver).send_keys(Keys.TAB).perform()
        after = active(driver)
        expect(after[1] != "option" and not (after[1] == "listbox" and after[4] == program and after[0] == box[0]),
               f"Tab from the output goes to {after}: it should leave the listbox at once")
        inside = driver.execute_script("return document.querySelectorAll('[role=option] a[href], [role=option][tabindex]')"
                                       ".length")
        expect(inside == 0, f"{inside} output lines are Tab stops of their own")
        # A statement of the source, by keyboard.
        statement = driver.find_element(By.CSS_SELECTOR, "#lifetime_copy .src[data-ran]")
        driver.execute_script("arguments[0].focus()", statement)
        ActionChains(driver).send_keys(Keys.ENTER).perform()
        expect("statement" in statement.get_attribute("class") and panel_text(driver),
               "Enter on a statement of lifetime_copy marks nothing")
        radio = driver.find_element(By.CSS_SELECTOR, 'input[name="library"][value="libstdc++"]')
        driver.execute_script("arguments[0].focus()", radio)
        ActionChains(driver).send_keys(Keys.ARROW_RIGHT).perform()
        expect(current_lib(driver) == "libc++", "the arrow key did not switch the library")


def check_switch():
    with Window() as driver:
        for program in session.programs():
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
            expect(marked(driver, "lifetime_copy", "step.in-step") == [f"lifetime_copy-libcxx-step-{step['step']}"],
                   f"after the switch the marked step is {marked(driver, 'lifetime_copy', 'step.in-step')}")
            expect("libc++" in panel_text(driver), "after the switch the explanation is not libc++'s")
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
                destroyed = {e["output"]: e for step in steps_of(program, lib) for e in step["events"]
                             if e["event"] == "destroy" and "output" in e}
                expect(len(destroyed) == len(rows_of(program, lib)),
                       f"{program} under {lib}: the trace gives {len(destroyed)} destructor lines")
                for n, event in sorted(destroyed.items()):
                    click(driver, option(driver, program, n))
                    words = panel_text(driver)
                    for name in expected_names(event["object"]) + [event["value"]]:
                        expect(name in words, f"{program} line {n} under {lib}: the explanation does not say "
                                              f"{name!r}: {words!r}")
                    calls = bool(event.get("via")) or bool(rows_of(program, lib)[n - 1]["via"])
                    expect(("Library calls" in words) == calls,
                           f"{program} line {n}: library calls {'missing' if calls else 'where the trace has none'}")
                details = driver.find_element(By.CSS_SELECTOR, "#explain details")
                expect(not details.get_attribute("open"), "the library calls are not folded away")
                details.find_element(By.TAG_NAME, "summary").click()
                expect(details.get_attribute("open") is not None, "one click does not open the library calls")


def check_reverse():
    script = """
    var s = document.getElementById(arguments[0]), lib = arguments[1];
    return Array.from(s.querySelectorAll('.src[data-ran]')).map(function (line) {
      line.click();
      return {id: line.id,
              lines: Array.from(s.querySelectorAll('.output[data-lib="' + lib + '"] .opt.produced'))
                       .map(function (o) { return Number(o.getAttribute('data-n')); }),
              steps: Array.from(s.querySelectorAll('.step.in-step')).map(function (el) { return el.id; }),
              panel: document.getElementById('explain').textContent};
    });"""
    with Window() as driver:
        for lib in LIBRARIES:
            choose(driver, lib)
            for program in session.programs():
                steps = steps_of(program, lib)
                ran = {}
                for step in steps:
                    if step["statement"]:
                        s = step["statement"]
                        ran.setdefault(source_id(program, s["file"], s["line"]), []).append(step)
                got = driver.execute_script(script, program, lib)
                ids = {item["id"] for item in got}
                expect(ids >= set(ran), f"{program} under {lib}: statements {sorted(set(ran) - ids)[:3]} cannot be selected")
                for item in got:
                    its = ran.get(item["id"], [])
                    want_lines = [e["line"] for step in its for e in step["events"] if e["event"] == "output"]
                    want_steps = [f"{program}-{lib.replace('+', 'x')}-step-{step['step']}" for step in its]
                    expect(item["lines"] == sorted(want_lines) and item["steps"] == want_steps,
                           f"{program} under {lib}, {item['id']}: marks lines {item['lines']} and steps "
                           f"{item['steps'][:5]}, not {want_lines} and {want_steps[:5]}")
                    expect(item["panel"].strip() != "", f"{program}, {item['id']}: no explanation")


def check_steps():
    script = """
    return Array.from(document.querySelectorAll(arguments[0])).map(function (step) {
      return {id: step.id, head: step.querySelector('.head').textContent,
              events: Array.from(step.querySelectorAll('.ev')).map(function (e) { return e.textContent; }),
              states: Array.from(step.querySelectorAll('.state')).map(function (e) { return e.textContent; })};
    });"""
    with Window() as driver:
        for lib in LIBRARIES:
            choose(driver, lib)
            for program in session.programs():
                steps = steps_of(program, lib)
                got = driver.execute_script(script, f'#{program} .steps[data-lib="{lib}"] .step')
                visible = driver.find_element(By.CSS_SELECTOR, f'#{program} .steps[data-lib="{lib}"]').is_displayed()
                expect(visible, f"{program} under {lib}: the steps list is not shown")
                expect(len(got) == len(steps), f"{program} under {lib}: {len(got)} steps listed, the trace has {len(steps)}")
                for step, page in zip(steps, got):
                    where = f"{program} step {step['step']} under {lib}"
                    if step["statement"]:
                        expect(step["statement"]["source"] in page["head"], f"{where}: heading {page['head']!r}")
                    expect(page["events"] == [views.event_line(e, step["step"]) for e in step["events"]],
                           f"{where}: events {page['events'][:2]} are not the trace's")
                    changed = [entry for entry in step["state"] if entry.get("changed")]
                    expect(len(page["states"]) == len(changed), f"{where}: {len(page['states'])} states, not {len(changed)}")
                    for entry, text in zip(changed, page["states"]):
                        want = [entry["name"]] + ([f"size {entry['size']}"] if "size" in entry else []) + (
                            [f"capacity {entry['capacity']}"] if "capacity" in entry else [])
                        expect("error" in entry or all(w in text for w in want),
                               f"{where}: the state {text!r} does not say {want}")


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
        click(driver, driver.find_element(By.CSS_SELECTOR, "#vector_edit .src[data-ran]"))
        ActionChains(driver).move_to_element(driver.find_element(By.TAG_NAME, "h1")).perform()
        key, used = driver.execute_script(COLOURS)
        strays = [item for item in used if item[0] not in key]
        expect(not strays, f"a statement selected: colours not in the key: {strays[:5]}")


WRAPPED = """
var out = [];
document.querySelectorAll('.source .code').forEach(function (code) {
  var node = code.firstChild; if (!node || code.offsetParent === null) { return; }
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
        wrapped = driver.execute_script(WRAPPED)
        expect(wrapped, "no source line wraps at 360 px: the check cannot tell anything")
        for ident, text, lefts, indented in wrapped:
            expect(all(abs(left - indented) < 1 for left in lefts),
                   f"{ident} {text!r}: its rows start at {lefts}, not all at its indentation ({indented:.1f})")
        wide = driver.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
        expect(wide[0] <= wide[1], f"the page is {wide[0]} px wide in a {wide[1]} px window")


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.outside = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("href", "src", "action", "poster", "data") and value and not value.startswith("#"):
                self.outside.append((tag, name, value))
        if tag == "link":
            self.outside.append((tag, "link", dict(attrs)))


def check_contained():
    links = Links()
    links.feed(PAGE_FILE.read_text(encoding="utf-8"))
    expect(not links.outside, f"the page refers outside itself: {links.outside[:5]}")
    expect("url(" not in PAGE_FILE.read_text(encoding="utf-8"), "the page's style fetches a url()")
    with Window() as driver:
        shown = driver.execute_script(
            "return Array.from(document.querySelectorAll('#word_count .input .code')).map(function (c) {"
            "  return c.textContent; });")
        want = (ROOT / "word_count" / "inFile").read_text(encoding="utf-8").splitlines()
        expect(shown == want, f"word_count's section shows inFile as {shown[:2]}..., not {want[:2]}...")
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
                low = driver.execute_script(CONTRAST)
                expect(not low, f"{lib}, {program} line {n} selected: text below 4.5:1 contrast: {low[:5]}")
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
  if (el.innerText !== '') { return; }
  if (hasPseudo(el) || Array.from(el.querySelectorAll('*')).some(hasPseudo)) { return; }
  empty.push([el.tagName, el.className, el.id, Math.round(r.width), Math.round(r.height)]);
});
return empty;
"""


def check_nojs():
    with Window(javascript=False) as driver:
        for program in session.programs():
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


def check_screenshots(shots):
    shots.mkdir(parents=True, exist_ok=True)
    for (width, height, phone), name in zip(WIDTHS, ("desktop", "tablet", "phone")):
        with Window(width, height, phone) as driver:
            # The reader has scrolled to lifetime_copy's heading and clicks its second line.
            driver.execute_script("document.getElementById('lifetime_copy').scrollIntoView()")
            option(driver, "lifetime_copy", 2).click()
            ActionChains(driver).move_to_element(driver.find_element(By.ID, "switch")).perform()
            in_view(driver, option(driver, "lifetime_copy", 2), f"{name} screenshot")
            wide = driver.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
            expect(wide[0] <= wide[1], f"{name}: the page is {wide[0]} px wide in a {wide[1]} px window")
            driver.save_screenshot(str(shots / f"page-{name}.png"))


CHECKS = {"console": check_console, "outputs": check_outputs, "statements": check_statements,
          "pointer": check_pointer, "stable": check_stable, "viewport": check_viewport, "tabs": check_tabs,
          "keyboard": check_keyboard, "switch": check_switch, "names": check_names, "reverse": check_reverse,
          "steps": check_steps, "key": check_key, "wrap": check_wrap, "contained": check_contained,
          "contrast": check_contrast, "nojs": check_nojs}


def main(argv):
    usable = (len(argv) == 1 and argv[0] in CHECKS) or (len(argv) == 2 and argv[0] == "screenshots")
    if not usable:
        print(__doc__, file=sys.stderr)
        return 2
    if argv[0] == "screenshots":
        check_screenshots(Path(argv[1]))
    else:
        CHECKS[argv[0]]()
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
