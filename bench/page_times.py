#!/usr/bin/env python3
"""How long each page in a folder (default docs/) takes to load from disk in headless Chromium,
and until its pictures are unpacked: the median of RUNS loads (default 5) of each, as a Markdown
table. Speed is never part of the
test suite; run this by hand, on a quiet machine:

  bench/page_times.py [FOLDER] [RUNS]

Needs what the browser cases need (Debian packages chromium, chromium-driver, python3-selenium);
run it with /usr/bin/python3."""
import os
import statistics
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
folder = (Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "docs").resolve()
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
os.environ["BROWSER_CHECK_PAGES"] = str(folder)
sys.path.insert(0, str(ROOT / "tests"))
import browser_check  # noqa: E402  pylint: disable=wrong-import-position

print(f"pages of {folder}, headless Chromium, median of {runs} loads from disk\n")
print("| page | bytes | load, ms | pictures in, ms |\n|---|---|---|---|")
with browser_check.Window() as driver:
    for path in sorted(folder.glob("*.html")):
        loads, unpacked = [], []
        for _ in range(runs):
            driver.get(path.as_uri())
            browser_check.unpacked(driver)
            # loadEventEnd: the page is shown; the mark "pictures": its pictures are unpacked too.
            load, pictures = driver.execute_script(
                "var p = performance.getEntriesByName('pictures');"
                "return [performance.getEntriesByType('navigation')[0].loadEventEnd, p.length ? p[0].startTime : null]")
            loads.append(load)
            if pictures is not None:
                unpacked.append(pictures)
        shown = f"{statistics.median(unpacked):.0f}" if unpacked else "none to unpack"
        print(f"| `{path.name}` | {path.stat().st_size:,} | {statistics.median(loads):.0f} | {shown} |")
