# Runs inside gdb for tools/line_origins: runs the program once, stops at every write() to
# standard output without pausing it, and records the bytes and the whole call stack.
#
# The record, a JSON file named by LINE_ORIGINS_RECORD, holds:
#   writes:    [{"data": latin-1 text of the bytes, "frames": [frame, ...] newest first,
#                "main_entered": whether main had started by then}, ...]
#              where a frame is {"name", "file", "line"}: file is the full path of the frame's
#              source, or null where the debugger has none (a library built without it)
#   exit_code: the program's exit status, or null when it did not exit normally
#   error:     what the debugger reported when it could not run or trace the program, or null
# The program runs with its standard output and error redirected to ../stdout and ../stderr,
# relative to the working directory that gdb was started in.
import json
import os

import gdb  # pylint: disable=import-error

RECORD = os.environ["LINE_ORIGINS_RECORD"]
STDOUT = 1

record = {"writes": [], "exit_code": None, "error": None}
main_entered = False


def frame_info(frame):
    sal = frame.find_sal()
    path = None
    if sal.symtab is not None:
        path = sal.symtab.fullname()
    return {"name": frame.name() or "??", "file": path, "line": sal.line}


class MainEntry(gdb.Breakpoint):
    """Notes that main has started, so that a write with no main on the stack can be placed."""

    def stop(self):
        global main_entered  # pylint: disable=global-statement
        main_entered = True
        return False


class WriteBreakpoint(gdb.Breakpoint):
    """Records every write() to standard output; the program never pauses for the user."""

    def stop(self):
        frame = gdb.newest_frame()
        # x86-64 System V: write(fd, buffer, count) arrives in rdi, rsi, rdx.
        fd = int(frame.read_register("rdi"))
        if fd != STDOUT:
            return False
        buffer = int(frame.read_register("rsi"))
        count = int(frame.read_register("rdx"))
        data = bytes(gdb.selected_inferior().read_memory(buffer, count)) if count else b""
        frames = []
        while frame is not None:
            frames.append(frame_info(frame))
            frame = frame.older()
        record["writes"].append({"data": data.decode("latin-1"), "frames": frames,
                                 "main_entered": main_entered})
        return False


def on_exit(event):
    if hasattr(event, "exit_code"):
        record["exit_code"] = int(event.exit_code)


def main():
    gdb.execute("set pagination off")
    gdb.execute("set confirm off")
    gdb.execute("set breakpoint pending on")
    gdb.execute("unset environment LINE_ORIGINS_RECORD")
    gdb.events.exited.connect(on_exit)
    MainEntry("main", internal=True)
    WriteBreakpoint("write", internal=True)
    try:
        gdb.execute("run > ../stdout 2> ../stderr < /dev/null")
    except gdb.error as error:
        record["error"] = str(error)
    if record["exit_code"] is None and record["error"] is None:
        record["error"] = "the program did not exit normally under the debugger"
    with open(RECORD, "w", encoding="utf-8") as out:
        json.dump(record, out)


main()
