"""What the executables in tools/ share: tracing a program into a model, and writing a result."""
import sys

from .model import Model
from .session import Failure, record


def model_of(program, lib, infile, max_lines, tool, output_only=False):
    return Model(program, lib, record(program, lib, infile, max_lines, tool, output_only))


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


def fail(tool, failure):
    print(f"{tool}: {failure}", file=sys.stderr)
    return failure.status


__all__ = ["Failure", "model_of", "emit", "fail"]
