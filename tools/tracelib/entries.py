"""Breakpoints that gdb would place at several locations, kept at the one that matters: a C
library function's entry, not each place the dynamic linker expands an inline function of the same
name. Used inside gdb by the recorder and by the floor of bench/trace_times.sh (bench/floor.py),
which places its breakpoints as the recorder does."""
import gdb  # pylint: disable=import-error


def at_entry(make, name):
    """A breakpoint made by make on a C library function by its name, standing at the function's
    entry alone. gdb also places one at each place the dynamic linker expands its own inline
    function of that name (dozens for malloc and free, called from code that only runs as
    libraries are loaded), where the arguments are not yet where a call puts them; what the
    dynamic linker allocates or frees after that goes through the C library's function, whose
    entry is kept. Fewer locations make every breakpoint taken out and put back cheaper: gdb goes
    through all of them each time."""
    return narrowed(make, name, entry_locations)


def narrowed(make, name, kept):
    """The breakpoint make places on name, made again at the one location of its several that
    kept(breakpoint) keeps; as made, where kept keeps none or more than one, or it has one."""
    breakpoint = make(name)
    found = kept(breakpoint)
    if len(found) != 1 or len(getattr(breakpoint, "locations", [])) == 1:
        return breakpoint
    address = found[0].address
    breakpoint.delete()
    return make(f"*{address:#x}")


def entry_locations(breakpoint):
    """The locations of a breakpoint that stand at the entry of the function gdb names for them
    (not code of another function's where it is expanded inline)."""
    found = []
    for location in getattr(breakpoint, "locations", []):
        try:
            entry = int(gdb.parse_and_eval(f"(long) &'{location.function}'"))
        except (gdb.error, TypeError):
            continue
        if entry == location.address:
            found.append(location)
    return found
