"""Checks the recorder's own unwinding against gdb's, on one standard library.

usage: unwind_check.py CHECK LIB
  walks   every walk of the stack up to main that the recorder makes, on the ten programs (word_count
          on its sample and on 100 distinct words, whose map's nodes end in a recursion)
          and on the corpus's programs that throw, crash and end early, is made by both unwinders
          (TRACE_CHECK_UNWIND=1: the trace then uses gdb's frames alone); each walk the own
          unwinding could make must name the frames gdb's names, in the same order, and the own
          unwinding must find each frame's pc and stack pointer as gdb did in every walk it learns
          from, and where the newest frame's caller resumes (where a return is waited for) as
          gdb's frame 1 says; the registers read of the stopped thread with ptrace must be gdb's
          newest frame's at every stop; what asked for each block operator new returns (the outermost object
          below main whose member function asked, the allocator's element type) must be what
          gdb's frames give. It must also have made walks of its own on word_count's 100 words, whose output
          loop stops at the same places on every pass, and found there by them what asked for the
          map's nodes: an unwinder never used would pass the comparison vacuously. (A program whose walks all start from different places of main,
          as most of the ten's do, gives it nothing to use what it learned on.) On the ten, no
          walk may be one it could not learn from or make (a rule it does not follow), as none
          of them throws or crashes; those of the corpus's programs are listed with why.
Exit status 0 when the property holds, 1 with a report when it does not.
"""
import concurrent.futures
import json
import os
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tools"))
from tracelib import session  # noqa: E402  pylint: disable=wrong-import-position
from tool_checks import ROOT, expect, run  # noqa: E402  pylint: disable=wrong-import-position

CORPUS = ("exceptions/at_out_of_range.cpp", "exceptions/own_throw.cpp", "exceptions/throw_in_copy.cpp",
          "exceptions/uncaught.cpp", "endings/null_pointer.cpp", "endings/exit_after_list.cpp",
          "containers/map_strings.cpp", "nested/map_of_vectors.cpp", "output/mixed.cpp")


def walks(lib):
    os.environ["TRACE_CHECK_UNWIND"] = "1"
    os.environ["TRACE_STORE"] = "off"  # a stored recording holds no comparison
    with tempfile.TemporaryDirectory(prefix="unwind_check.") as scratch:
        words = Path(scratch) / "words"
        words.write_text(" ".join(f"w{(i * 37) % 100:03d}" for i in range(100)) + "\n", encoding="ascii")
        runs = [(program, None) for program in session.programs()] + [("word_count", str(words))]
        runs += [(str(ROOT / "tests" / "corpus" / path), None) for path in CORPUS]

        def one(item):
            program, infile = item
            try:
                recording = session.record(program, lib, infile, 1 << 30, "unwind_check")
            except session.Failure as failure:
                return item, None, str(failure)
            return item, recording.get("unwind_check"), None

        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            results = list(pool.map(one, runs))
    for (program, infile), checked, error in results:
        name = Path(program).name + (" on 100 words" if infile else "")
        if not expect(error is None, f"{name} ({lib}): not traced: {error}"):
            continue
        if not expect(checked is not None, f"{name} ({lib}): the recording holds no comparison of unwinders"):
            continue
        for differ in checked["differ"]:
            expect(False, f"{name} ({lib}): the own unwinding differs from gdb's: {json.dumps(differ)[:2000]}")
        expect(infile is None or checked["compared"] > 0,
               f"{name} ({lib}): none of its {checked['walks']} walks was made by the own unwinding")
        expect(infile is None or checked["asked"] > 0,
               f"{name} ({lib}): what asked for no block was found by the own unwinding")
        # The ten neither throw nor crash: every place their walks start from is one the own
        # unwinding follows, so that none is left to gdb for a rule it could not learn.
        unlearned = checked["unlearned"]
        expect(program not in session.programs() or not unlearned,
               f"{name} ({lib}): walks the own unwinding could not learn or make: {json.dumps(unlearned)}")
        print(f"{name} ({lib}): {checked['compared']} of {checked['walks']} walks compared, "
              f"{checked['callers']} callers, {checked['asked']} askers" + "".join(f"; not learned {count}: {why}"
                                                        for why, count in unlearned.items()))


if __name__ == "__main__":
    sys.exit(run({"walks": walks}, __doc__, sys.argv[1:]))
