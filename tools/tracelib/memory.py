"""Reading the inferior's memory the way both libraries' modules need it."""

LIMIT = 1 << 20  # more elements than any program here holds: the members are not set yet


def checked(count):
    """A count read from a container's members, refused when it cannot be real yet."""
    if not 0 <= count <= LIMIT:
        raise ValueError(f"{count} elements: the container is not built yet")
    return count


def pointer(inferior, address):
    """The 8-byte pointer stored at an address."""
    return int.from_bytes(bytes(inferior.read_memory(address, 8)), "little")
