"""What the executables in tools/ share: the program to trace and the limits it runs under, tracing
it into a model, and writing a result."""
import argparse
import atexit
import os
import signal
import sys
from pathlib import Path

from . import session
from .model import Model
from .session import Failure, Limits, record
from .views import crash_line

PROGRAM_HELP = ("one of the ten programs by name, or a C++17 source file of one's own (.cpp, .cc or .cxx); "
                "one whose name begins with a dash goes after --")


def model_of(program, lib, infile, max_lines, tool, output_only=False, limits=Limits()):
    return Model(program, lib, record(program, lib, infile, max_lines, tool, output_only, limits))


def add_program(parser):
    parser.add_argument("program", metavar="PROGRAM", help=PROGRAM_HELP)
    parser.add_argument("more", nargs="*", help=argparse.SUPPRESS, default=argparse.SUPPRESS)  # to refuse clearly


def program_of(parser, options):
    """The one program the positional arguments name; misuse ends with the usage and status 2."""
    if getattr(options, "more", None):
        parser.error(f"tracing more than one file is not supported: give one program, not {1 + len(options.more)}")
    return checked_program(parser, options.program)


def checked_program(parser, program):
    """A name of the ten, or a path to a readable C++ source file; else the usage and status 2."""
    known = session.programs()
    if program in known:
        return program
    if "/" not in program and "." not in program:
        choices = ", ".join(repr(name) for name in known)
        parser.error(f"argument PROGRAM: invalid choice: {program!r} (choose from {choices}, or give a .cpp file)")
    path = Path(program)
    if not path.exists():
        parser.error(f"{program}: no such file")
    if not path.is_file():
        parser.error(f"{program} is not a file")
    if path.suffix not in session.SUFFIXES:
        parser.error(f"{program} is not a C++ source file: give one ending in {', '.join(session.SUFFIXES)}")
    if not os.access(path, os.R_OK):
        parser.error(f"{program} cannot be read")
    return program


def check_infile(parser, program, infile):
    """--infile goes with word_count or a file of one's own."""
    if infile is not None and program != "word_count" and session.own_file(program) is None:
        parser.error(f"--infile is for word_count only; {program} reads no file")


def positive(kind):
    def parse(text):
        try:
            value = kind(text)
        except ValueError:
            value = 0
        if not value > 0:
            raise ValueError(text)
        return value
    parse.__name__ = f"positive {kind.__name__}"
    return parse


def add_limits(parser, max_lines):
    """The options that raise the limits a program runs under; the message of a program stopped at
    one names it."""
    defaults = Limits()
    group = parser.add_argument_group("limits", "a program that goes beyond one is stopped, with a message "
                                                "that names the limit, and no listing is made")
    group.add_argument("--max-steps", type=positive(int), default=defaults.steps, metavar="N",
                       help=f"steps of main (default {defaults.steps:,})")
    group.add_argument("--max-seconds", type=positive(float), default=defaults.seconds, metavar="S",
                       help=f"seconds of each run, on its own and under gdb (default {defaults.seconds:g})")
    group.add_argument("--max-memory", type=positive(int), default=defaults.memory, metavar="MIB",
                       help=f"MiB of address space for the program, set before it starts (default {defaults.memory})")
    group.add_argument("--max-lines", type=positive(int), default=max_lines, metavar="N",
                       help=f"lines of output (default {max_lines:,})")


def limits_of(options):
    return Limits(options.max_steps, options.max_seconds, options.max_memory)


def emit(tool, output):
    """Writes the bytes to standard output; 0, or 1 with a message when they cannot be written."""
    if sys.stdout is None:  # standard output was closed before the tool started
        print(f"{tool}: could not write the output: standard output is closed", file=sys.stderr)
        return 1
    try:
        sys.stdout.buffer.write(output)
        sys.stdout.flush()
    except OSError as error:
        print(f"{tool}: could not write the output: {error.strerror}", file=sys.stderr)
        return 1
    return 0


def crashed(tool, models):
    """1, with where, for a program that crashed (its steps up to there are listed); else 0."""
    status = 0
    for model in models:
        if model.crash is not None:
            print(f"{tool}: {model.program} under {model.library.NAME} {crash_line(model)}", file=sys.stderr)
            status = 1
    return status


def fail(tool, failure):
    print(f"{tool}: {failure}", file=sys.stderr)
    return failure.status


def failed_model(tool, models):
    """3, with the step, for a model that could not be built to the end (the steps before it are
    listed); else 0."""
    status = 0
    for model in models:
        if model.failure is not None:
            print(f"{tool}: the trace of {model.program} under {model.library.NAME} failed at step "
                  f"{model.failure['step']} (an error of the tool's own: {model.failure['error']}); the steps "
                  f"before it are listed", file=sys.stderr)
            status = 3
    return status


class Stopped(BaseException):
    """The tool was told to stop (SIGTERM, SIGHUP). Like KeyboardInterrupt it is no Exception, so
    no handler of errors (the HTTP server's, a model's) takes it for one and goes on."""

    def __init__(self, number):
        super().__init__(signal.Signals(number).name)
        self.number = number


def _stop(number, _frame):
    raise Stopped(number)


def guarded(tool, main, argv):
    """Runs a tool's main: the program and gdb end with it however it ends (they run in sessions
    of their own, which it ends); stopping it says so in one line; an error of the tool's own is
    one line and status 3, never a traceback."""
    atexit.register(session.end_all)
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, _stop)
    signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        return main(argv)
    except KeyboardInterrupt:
        print(f"{tool}: interrupted; no listing was made", file=sys.stderr)
        return 128 + signal.SIGINT
    except Stopped as stopped:
        print(f"{tool}: stopped by {stopped}; no listing was made", file=sys.stderr)
        return 128 + stopped.number
    except Exception as error:  # pylint: disable=broad-except
        print(f"{tool}: the trace failed (an error of the tool's own: {type(error).__name__}: {error}); "
              f"no listing was made", file=sys.stderr)
        return 3
    finally:
        session.end_all()


__all__ = ["Failure", "Limits", "model_of", "emit", "fail"]
