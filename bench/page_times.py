#!/usr/bin/env python3
"""How long each page in a folder (default docs/) takes to load from disk in headless Chromium:
the median of RUNS loads (default 5) of each, as a Markdown table. Speed is never part of the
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
print("| page | bytes | load, ms |\n|---|---|---|")
with browser_check.Window() as driver:
    for path in sorted(folder.glob("*.html")):
        times = []
        for _ in range(runs):
            driver.get(path.as_uri())
            times.append(driver.execute_script("return performance.getEntriesByType('navigation')[0].loadEventEnd"))
        print(f"| `{path.name}` | {path.stat().st_size:,} | {statistics.median(times):.0f} |")
