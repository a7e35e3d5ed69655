"""Writes a random learner-style C++17 program from container operations, the same for the same seed.

usage: program_writer.py SEED [FILE]   (standard output when FILE is left out)

The program declares two or three containers of main (a vector, a deque, a list, a map, a set, an
unordered_map, or a stack, queue or priority_queue over a container it may be over; of ints, short
or long strings, or Noisy, a class that prints each construction, copy, move, assignment and
destruction on a line of its own) and runs a sequence of operations on them: push, emplace, insert,
erase, pop, reserve, resize, clear, swap, assign, sort, copy and move, printing sizes and elements
along the way. The writer keeps each container's size as it goes, so that every index, erase, pop
and front it writes is valid: the program has no undefined behaviour and returns 0.
"""
import random
import sys

NOISY = """struct Noisy {
    int value;
    explicit Noisy(int v) : value(v) { std::cout << "make " << value << std::endl; }
    Noisy(const Noisy& other) : value(other.value) { std::cout << "copy " << value << std::endl; }
    Noisy(Noisy&& other) noexcept : value(other.value) { std::cout << "move " << value << std::endl; }
    Noisy& operator=(const Noisy& other) {
        value = other.value;
        std::cout << "assign " << value << std::endl;
        return *this;
    }
    Noisy& operator=(Noisy&& other) noexcept {
        value = other.value;
        std::cout << "assign " << value << std::endl;
        return *this;
    }
    ~Noisy() { std::cout << "destroy " << value << std::endl; }
    bool operator<(const Noisy& other) const { return value < other.value; }
};
"""

WORDS = ["ash", "bay", "cove", "dune", "elm", "a string much too long to fit in its small buffer",
         "another long string that lives on the heap, not in place"]


class Element:
    """How values of one element type are written."""

    def __init__(self, name, rng):
        self.name, self.rng = name, rng

    def value(self):
        if self.name == "int":
            return str(self.rng.randint(-9, 99))
        if self.name == "std::string":
            return '"' + self.rng.choice(WORDS) + '"'
        return f"Noisy({self.rng.randint(1, 99)})"

    def argument(self):
        """What emplace takes to make one."""
        if self.name == "Noisy":
            return str(self.rng.randint(1, 99))
        return self.value()

    def printed(self, expression):
        return f"{expression}.value" if self.name == "Noisy" else expression


class Sequence:
    """A vector, deque or list: its operations, each valid for the size it has then."""

    def __init__(self, kind, element, name, rng):
        self.kind, self.element, self.name, self.rng, self.size = kind, element, name, rng, 0

    def declaration(self):
        return f"std::{self.kind}<{self.element.name}> {self.name};"

    def operations(self):
        e, n, size = self.element, self.name, self.size
        ops = [(f"{n}.push_back({e.value()});", 1), (f"{n}.emplace_back({e.argument()});", 1)]
        if self.kind != "vector":
            ops.append((f"{n}.push_front({e.value()});", 1))
        ops.append((f"{n}.insert({n}.begin(), {e.value()});", 1))
        if size:
            ops += [(f"{n}.erase({n}.begin());", -1), (f"{n}.pop_back();", -1),
                    (f"{n}.clear();", -size)]
            if self.kind != "list":
                at = self.rng.randrange(size)
                ops += [(f"{n}[{at}] = {e.value()};", 0), (f"{n}.insert({n}.begin() + {at}, {e.value()});", 1),
                        (f"{n}.erase({n}.begin() + {at});", -1)]
            ops.append((f"std::cout << \"front \" << {e.printed(n + '.front()')} << std::endl;", 0))
        if self.kind == "vector":
            ops += [(f"{n}.reserve({size + self.rng.randint(0, 6)});", 0), (f"{n}.shrink_to_fit();", 0)]
        count = self.rng.randint(0, 5)
        if e.name != "Noisy":
            ops.append((f"{n}.resize({count});", count - size))
            ops.append((f"{n}.assign({count}, {e.value()});", count - size))
        else:
            ops.append((f"{n}.resize({count}, {e.value()});", count - size))
        ops.append((f"{n}.sort();" if self.kind == "list" else f"std::sort({n}.begin(), {n}.end());", 0))
        return ops

    def show(self):
        loop = f"for (const auto& item : {self.name}) {{ std::cout << {self.element.printed('item')} << ' '; }}"
        return [f'std::cout << "{self.name}: " << {self.name}.size() << " elements: ";', loop, "std::cout << std::endl;"]


class Keyed:
    """A map, set or unordered_map, keyed by int or string."""

    def __init__(self, kind, key, name, rng):
        self.kind, self.key, self.name, self.rng, self.size = kind, key, name, rng, 0
        self.mapped = Element("int", rng)

    def declaration(self):
        args = self.key.name if self.kind == "set" else f"{self.key.name}, int"
        return f"std::{self.kind}<{args}> {self.name};"

    def operations(self):
        n, k = self.name, self.key
        if self.kind == "set":
            ops = [(f"{n}.insert({k.value()});", None), (f"{n}.emplace({k.argument()});", None),
                   (f"{n}.erase({k.value()});", None)]
        else:
            ops = [(f"{n}[{k.value()}] = {self.mapped.value()};", None),
                   (f"{n}.insert({{{k.value()}, {self.mapped.value()}}});", None),
                   (f"{n}.emplace({k.value()}, {self.mapped.value()});", None), (f"{n}.erase({k.value()});", None)]
        ops += [(f"std::cout << \"has: \" << {n}.count({k.value()}) << std::endl;", None), (f"{n}.clear();", None)]
        return ops

    def show(self):
        item = "item" if self.kind == "set" else "item.first << '=' << item.second"
        if self.kind == "unordered_map":  # no order to print in: only the size
            return [f'std::cout << "{self.name}: " << {self.name}.size() << " entries" << std::endl;']
        return [f'std::cout << "{self.name}: ";',
                f"for (const auto& item : {self.name}) {{ std::cout << {item} << ' '; }}", "std::cout << std::endl;"]


class Adaptor:
    """A stack, queue or priority_queue, over one of the containers it may be over."""

    OVER = {"stack": ["deque", "vector", "list"], "queue": ["deque", "list"], "priority_queue": ["vector", "deque"]}
    DEFAULT = {"stack": "deque", "queue": "deque", "priority_queue": "vector"}

    def __init__(self, element, name, rng):
        self.kind = rng.choice(sorted(self.OVER))
        self.over = rng.choice(self.OVER[self.kind])
        self.element, self.name, self.rng, self.size = element, name, rng, 0

    def declaration(self):
        e = self.element.name
        over = "" if self.over == self.DEFAULT[self.kind] and self.rng.random() < 0.5 else f", std::{self.over}<{e}>"
        return f"std::{self.kind}<{e}{over}> {self.name};"

    def next_out(self):
        return self.element.printed(f"{self.name}.{'front' if self.kind == 'queue' else 'top'}()")

    def operations(self):
        e, n = self.element, self.name
        ops = [(f"{n}.push({e.value()});", 1), (f"{n}.emplace({e.argument()});", 1)]
        if self.size:
            ops += [(f"{n}.pop();", -1), (f'std::cout << "next " << {self.next_out()} << std::endl;', 0)]
        return ops

    def show(self):
        shown = [f'std::cout << "{self.name}: " << {self.name}.size() << " elements" << std::endl;']
        if self.size:
            shown.append(f'std::cout << "next " << {self.next_out()} << std::endl;')
        return shown


def write(seed):
    rng = random.Random(seed)
    containers = []
    for index in range(rng.randint(2, 3)):
        name = "abc"[index]
        kind = rng.choice(["vector", "vector", "deque", "list", "map", "set", "unordered_map", "adaptor"])
        if kind == "adaptor":
            containers.append(Adaptor(Element(rng.choice(["int", "std::string", "Noisy"]), rng), name, rng))
        elif kind in ("map", "set", "unordered_map"):
            containers.append(Keyed(kind, Element(rng.choice(["int", "std::string"]), rng), name, rng))
        else:
            containers.append(Sequence(kind, Element(rng.choice(["int", "std::string", "Noisy", "Noisy"]), rng),
                                       name, rng))
    body = [c.declaration() for c in containers]
    for _ in range(rng.randint(8, 18)):
        roll = rng.random()
        same = [c for c in containers if isinstance(c, Sequence)]
        pairs = [(a, b) for a in same for b in same
                 if a is not b and (a.kind, a.element.name) == (b.kind, b.element.name)]
        if roll < 0.08 and pairs:
            a, b = rng.choice(pairs)
            body.append(f"{a.name}.swap({b.name});")
            a.size, b.size = b.size, a.size
        elif roll < 0.14 and pairs:
            a, b = rng.choice(pairs)
            if rng.random() < 0.5:
                body.append(f"{a.name} = {b.name};")
                a.size = b.size
            else:
                body.append(f"{a.name} = std::move({b.name});")
                body.append(f"{b.name}.clear();")  # a moved-from container is valid but unspecified
                a.size, b.size = b.size, 0
        elif roll < 0.22:
            c = rng.choice(containers)
            body.extend(c.show())
        else:
            c = rng.choice(containers)
            text, change = rng.choice(c.operations())
            body.append(text)
            if change is not None:
                c.size = max(0, c.size + change)
    for c in containers:
        body.extend(c.show())
    headers = ["algorithm", "deque", "iostream", "list", "map", "queue", "set", "stack", "string", "unordered_map",
               "utility", "vector"]
    noisy = any(isinstance(c, (Sequence, Adaptor)) and c.element.name == "Noisy" for c in containers)
    lines = [f"// Written by tests/program_writer.py from seed {seed}."]
    lines += [f"#include <{h}>" for h in headers] + [""]
    if noisy:
        lines += [NOISY]
    lines += ["int main() {"] + [f"    {line}" for line in body] + ["    return 0;", "}", ""]
    return "\n".join(lines)


def main(argv):
    if len(argv) not in (1, 2) or not argv[0].lstrip("-").isdigit():
        print(__doc__, file=sys.stderr)
        return 2
    text = write(int(argv[0]))
    if len(argv) == 2:
        with open(argv[1], "w", encoding="utf-8") as out:
            out.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
