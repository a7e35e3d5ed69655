"""Opens docs/index.html from disk in headless Chromium and checks what a reader sees and does.

usage: browser_check.py CHECK [SCREENSHOT_DIR]
  console     the page loads with no message in the browser's console
  outputs     every program's section shows, under each library, the lines the program prints
  select      selecting the first output line of lifetime_copy highlights a push_back statement,
              under each library; a print routine's line highlights its caller and print itself
  statements  every output line of every program, under each library, selects the statement and
              the writer that tools/line_origins gives it
  switch      switching the library changes exactly the lines marked as differing
  keyboard    Tab alone reaches an output line, Enter selects it, and the focus is visible
  contrast    every visible text, highlighted lines included, has a contrast of at least 4.5:1
  nojs        with JavaScript off, every source and both outputs are still shown
  screenshots takes one picture at desktop width and one at phone width into SCREENSHOT_DIR,
              and checks that nothing is wider than the phone's screen
Needs Debian's python3-selenium, chromium and chromium-driver. Exit status 0 when the check
holds, 1 with a report when it does not.
"""
import importlib.machinery
import importlib.util
import json
import os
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
PAGE = (ROOT / "docs" / "index.html").as_uri()
LIBRARIES = ("libstdc++", "libc++")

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


def click(driver, element):
    """Clicks an element as a reader would: scrolled to the middle of the window, clear of the sticky switch."""
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", element)
    element.click()


def visible_lines(driver, program):
    return [a for a in driver.find_elements(By.CSS_SELECTOR, f"#{program} .lines a") if a.is_displayed()]


def choose(driver, lib):
    driver.find_element(By.CSS_SELECTOR, f'input[name="library"][value="{lib}"]').click()


def shown_lines(driver, program):
    """The texts of the output lines visible in a program's section."""
    return driver.execute_script(
        "return Array.from(document.querySelectorAll(arguments[0])).filter(function (a) {"
        "  return a.offsetParent !== null; }).map(function (a) {"
        "  var t = a.querySelector('.text'); return [t.textContent, t.classList.contains('unended')]; });",
        f"#{program} .output .lines a")


def load_line_origins():
    """tools/line_origins as a module: its list of programs, and the build it traces."""
    loader = importlib.machinery.SourceFileLoader("line_origins", str(ROOT / "tools" / "line_origins"))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("line_origins", loader))
    loader.exec_module(module)
    return module


LINE_ORIGINS = load_line_origins()


def program_output(program, lib):
    """The program's own output, from the build that tools/line_origins traces."""
    executable = LINE_ORIGINS.build(program, lib)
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


def check_console(driver):
    click(driver, visible_lines(driver, "lifetime_copy")[0])
    choose(driver, "libc++")
    messages = [entry for entry in driver.get_log("browser")]
    expect(not messages, f"console messages: {messages}")


def check_outputs(driver):
    known = LINE_ORIGINS.programs()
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


def highlighted(driver, program, kind):
    return [el.text for el in driver.find_elements(By.CSS_SELECTOR, f"#{program} .src.{kind}")]


def check_select(driver):
    for lib in LIBRARIES:
        choose(driver, lib)
        click(driver, visible_lines(driver, "lifetime_copy")[0])
        statements = highlighted(driver, "lifetime_copy", "statement")
        expect(len(statements) == 1 and "push_back" in statements[0],
               f"{lib}: the first line of lifetime_copy highlights {statements}, not a push_back")
        expect(any("std::cout" in line for line in highlighted(driver, "lifetime_copy", "writer")),
               f"{lib}: the writer X::~X is not highlighted")
        origin = driver.find_element(By.CSS_SELECTOR, "#lifetime_copy .origin").text
        expect("push_back" in origin and "X::~X" in origin, f"{lib}: the origin reads {origin!r}")
        click(driver, visible_lines(driver, "vector_edit")[0])
        expect(highlighted(driver, "vector_edit", "statement") == ["20    print(v);"]
               and "std::cout" in "".join(highlighted(driver, "vector_edit", "writer")),
               f"{lib}: vector_edit's first line highlights {highlighted(driver, 'vector_edit', 'statement')}")
        # Pointing at a line is enough, as clicking is.
        hovered = visible_lines(driver, "vector_edit")[2]
        driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", hovered)
        ActionChains(driver).move_to_element(hovered).perform()
        expect(highlighted(driver, "vector_edit", "statement") == ["26    print(v);"],
               f"{lib}: pointing at vector_edit's third line highlights {highlighted(driver, 'vector_edit', 'statement')}")
        click(driver, visible_lines(driver, "queue_demo")[0])
        origin = driver.find_element(By.CSS_SELECTOR, "#queue_demo .origin").text
        expect("after main returned" in origin and not highlighted(driver, "queue_demo", "statement"),
               f"{lib}: queue_demo's line reads {origin!r}")


def rows_of(program, lib):
    done = subprocess.run([str(ROOT / "tools" / "line_origins"), program, "--lib", lib, "--json"], cwd=ROOT,
                          capture_output=True, check=True)
    return [json.loads(line) for line in done.stdout.decode("ascii").splitlines()]


def source_line(path, n):
    """Line n of a project file, as the page shows it after its line number."""
    return (ROOT / path).read_text(encoding="utf-8").splitlines()[n - 1]


def check_statements(driver):
    """Every line of every program, under each library, selects the statement and writer it came from."""
    select_all = (
        "return Array.from(document.querySelectorAll(arguments[0])).filter(function (a) {"
        "  return a.offsetParent !== null; }).map(function (a) {"
        "  a.click(); var s = a.closest('section');"
        "  var pick = function (kind) { return Array.from(s.querySelectorAll('.src.' + kind)).map(function (el) {"
        "    return [el.id, el.textContent]; }); };"
        "  return [pick('statement'), pick('writer')]; });")
    for lib in LIBRARIES:
        choose(driver, lib)
        for program in LINE_ORIGINS.programs():
            rows = rows_of(program, lib)
            selected = driver.execute_script(select_all, f"#{program} .output .lines a")
            expect(len(selected) == len(rows), f"{program} under {lib}: {len(selected)} lines, not {len(rows)}")
            for row, (statements, writers) in zip(rows, selected):
                s = row["statement"]
                want = []
                if s:
                    want = [[f"{program}:{s['file']}:{s['line']}", f"{s['line']}{source_line(s['file'], s['line'])}"]]
                expect(statements == want, f"{program} line {row['n']} under {lib}: selects {statements}, not {want}")
                w = row["writer"]
                expect([item[0] for item in writers] == ([f"{program}:{w['file']}:{w['line']}"] if w else []),
                       f"{program} line {row['n']} under {lib}: writer {writers}, not {w}")


def check_switch(driver):
    for program in LINE_ORIGINS.programs():
        choose(driver, "libstdc++")
        before = shown_lines(driver, program)
        marked = {int(a.get_attribute("data-n")) for a in driver.find_elements(
            By.XPATH, f'//section[@id="{program}"]//div[@data-lib="libstdc++"]//li[span[contains(@class, "differs")]]/a')}
        choose(driver, "libc++")
        after = shown_lines(driver, program)
        changed = {n for n in range(1, max(len(before), len(after)) + 1)
                   if (before[n - 1] if n <= len(before) else None) != (after[n - 1] if n <= len(after) else None)}
        expect(changed == marked, f"{program}: switching changes lines {sorted(changed)}, marked {sorted(marked)}")
        if program.startswith("lifetime_"):
            expect(changed, f"{program}: the two libraries should differ")
    choose(driver, "libstdc++")


def check_keyboard(driver):
    body = driver.find_element(By.TAG_NAME, "body")
    body.send_keys(Keys.TAB)
    for _ in range(40):
        active = driver.switch_to.active_element
        if "line" in (active.get_attribute("class") or ""):
            break
        active.send_keys(Keys.TAB)
    active = driver.switch_to.active_element
    if not expect("line" in (active.get_attribute("class") or ""), "Tab never reached an output line"):
        return
    outline = driver.execute_script("return getComputedStyle(arguments[0]).outlineStyle", active)
    expect(outline not in ("none", ""), f"the focused line shows no outline ({outline})")
    active.send_keys(Keys.ENTER)
    program = driver.execute_script("return arguments[0].closest('section').id", active)
    expect("selected" in active.get_attribute("class") and highlighted(driver, program, "statement"),
           f"Enter on a line of {program} highlighted no statement")
    # The library switch is reachable and works with the keyboard too.
    radio = driver.find_element(By.CSS_SELECTOR, 'input[name="library"][value="libstdc++"]')
    radio.send_keys(Keys.ARROW_RIGHT)
    expect(driver.execute_script("return document.documentElement.getAttribute('data-lib')") == "libc++",
           "the arrow key did not switch the library")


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


def check_contrast(driver):
    # Selected lines and their statement and writer too: the highlights must keep the text readable.
    click(driver, visible_lines(driver, "vector_edit")[0])
    click(driver, visible_lines(driver, "lifetime_copy")[0])
    low = driver.execute_script(CONTRAST)
    expect(not low, f"text below 4.5:1 contrast: {low[:5]}")


def check_nojs(driver):
    for program in LINE_ORIGINS.programs():
        outputs = driver.find_elements(By.CSS_SELECTOR, f"#{program} .output")
        expect(len(outputs) == 2 and all(o.is_displayed() for o in outputs),
               f"{program}: without JavaScript both outputs should show")
        sources = driver.find_elements(By.CSS_SELECTOR, f"#{program} .source")
        expect(sources and all(s.is_displayed() for s in sources), f"{program}: no source shown")
        link = driver.find_element(By.CSS_SELECTOR, f"#{program} .lines a")
        expect(link.get_attribute("href").split("#")[1] != "", f"{program}: the line is no link")


def check_screenshots(shots):
    shots.mkdir(parents=True, exist_ok=True)
    for name, width, height in (("desktop", 1280, 900), ("phone", 360, 780)):
        with tempfile.TemporaryDirectory() as profile:
            driver = browser(profile, width=width, height=height, phone=name == "phone")
            try:
                click(driver, visible_lines(driver, "lifetime_copy")[1])
                if name == "phone":  # the output stands below the source there: show the line and its origin
                    driver.execute_script("document.querySelector('#lifetime_copy .lines a.selected')"
                                          ".scrollIntoView({block: 'start'}); window.scrollBy(0, -120)")
                wide = driver.execute_script("return document.documentElement.scrollWidth")
                inner = driver.execute_script("return window.innerWidth")
                expect(wide <= inner, f"{name}: the page is {wide} px wide in a {inner} px window")
                driver.save_screenshot(str(shots / f"page-{name}.png"))
            finally:
                driver.quit()


CHECKS = {"console": check_console, "outputs": check_outputs, "select": check_select,
          "statements": check_statements, "switch": check_switch,
          "keyboard": check_keyboard, "contrast": check_contrast, "nojs": check_nojs}


def main(argv):
    usable = (len(argv) == 1 and argv[0] in CHECKS) or (len(argv) == 2 and argv[0] == "screenshots")
    if not usable:
        print(__doc__, file=sys.stderr)
        return 2
    if argv[0] == "screenshots":
        check_screenshots(Path(argv[1]))
    else:
        with tempfile.TemporaryDirectory() as profile:
            driver = browser(profile, javascript=argv[0] != "nojs")
            try:
                CHECKS[argv[0]](driver)
            finally:
                driver.quit()
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
