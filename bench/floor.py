# Runs inside gdb (gdb -x bench/floor.py --args PROGRAM), for bench/trace_times.sh: the floor of
# any trace made with gdb's breakpoints. The program runs to its end under gdb set as the recorder
# sets it, with a breakpoint whose Python does nothing on every statement address of main and on
# operator new, operator delete (both forms), malloc and free (at their entries, as the recorder
# places them): the stops no trace of a step and a block can do without. Standard output and error go to the files stdout and stderr.
import os
import sys

import gdb  # pylint: disable=import-error

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tools"))
from tracelib.entries import at_entry  # noqa: E402  pylint: disable=wrong-import-position


class Nothing(gdb.Breakpoint):
    def stop(self):
        return False


def floor():
    for setting in ("pagination off", "confirm off", "breakpoint pending on", "breakpoint always-inserted on"):
        gdb.execute(f"set {setting}")
    gdb.Breakpoint("main", internal=True, temporary=True)
    gdb.execute("run > stdout 2> stderr < /dev/null")
    frame = gdb.selected_frame()
    block = frame.block()
    while block.function is None:
        block = block.superblock
    here = frame.pc()
    for pc in sorted({e.pc for e in frame.find_sal().symtab.linetable() if block.start <= e.pc < block.end
                      and e.line > 0} - {here}):
        Nothing(f"*{pc:#x}", internal=True)
    for name in ("operator new(unsigned long)", "operator delete(void*)", "operator delete(void*, unsigned long)"):
        Nothing(name, internal=True)
    for name in ("malloc", "free"):
        at_entry(lambda where: Nothing(where, internal=True), name)
    gdb.execute("continue")


floor()
