#!/usr/bin/env python3
"""Checks tools/trace --json against the contract docs/trace.schema.json writes down, on one
standard library.

usage: trace_schema_check.py CHECK LIB
  schema   docs/trace.schema.json is a valid JSON Schema of draft 2020-12, every object it
           describes admits no key it does not name, and every key it names says what it means;
           then every line tools/trace PROGRAM --lib LIB --json prints, for every program, is
           valid against it. Each failure names the program, the step, the place in the line
           and the place in the schema.
Exit status 0 when the property holds, 1 with a report when it does not.
"""
import json
import re
import subprocess
import sys
from pathlib import Path

import jsonschema

from tool_checks import expect, run

ROOT = Path(__file__).resolve().parent.parent
TOOL = ROOT / "tools" / "trace"
SCHEMA = ROOT / "docs" / "trace.schema.json"
# Where a subschema only states a condition on an object described elsewhere, not an object itself.
CONDITIONS = ("if", "then", "else", "not", "dependentSchemas")


def programs():
    """Every demo program, from the folders the top CMakeLists.txt adds."""
    found = []
    top = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    for folder in re.findall(r"^add_subdirectory\((\w+)\)", top, re.M):
        listing = (ROOT / folder / "CMakeLists.txt").read_text(encoding="utf-8")
        found.extend(re.findall(r"^add_demo_program\((\w+)", listing, re.M))
    return found


def rule_breaks(schema, where="#"):
    """The places where the schema describes an object that admits any key, or names a key and
    does not say what it means."""
    found = []
    if isinstance(schema, list):
        for i, item in enumerate(schema):
            found.extend(rule_breaks(item, f"{where}/{i}"))
        return found
    if not isinstance(schema, dict):
        return found
    if schema.get("type") == "object" and schema.get("additionalProperties") is not False \
            and schema.get("unevaluatedProperties") is not False:
        found.append(f"{where}: an object that admits keys it does not name")
    for key, value in schema.get("properties", {}).items():
        if not isinstance(value, dict) or not value.get("description"):
            found.append(f"{where}/properties/{key}: no description")
    for keyword, value in schema.items():
        if keyword not in CONDITIONS and isinstance(value, (dict, list)):
            if keyword in ("properties", "$defs"):
                for name, sub in value.items():
                    found.extend(rule_breaks(sub, f"{where}/{keyword}/{name}"))
            else:
                found.extend(rule_breaks(value, f"{where}/{keyword}"))
    return found


def property_names(schema):
    """Every key the schema names, in any of its objects."""
    found = set()
    if isinstance(schema, dict):
        found.update(schema.get("properties", {}))
        for value in schema.values():
            found |= property_names(value)
    elif isinstance(schema, list):
        for item in schema:
            found |= property_names(item)
    return found


def line_errors(validator, step, named):
    """(place in the line, message, place in the schema) of each way the line breaks the schema.
    A key whose value is wrong makes each object around it fail too, and so leaves those objects'
    keys "unevaluated"; such an echo of an error found inside it is dropped, unless the object
    also has a key the schema names nowhere, which is then reported alone."""
    errors = list(validator.iter_errors(step))
    found = []
    for error in errors:
        path = list(error.absolute_path)
        message = error.message
        if error.validator == "unevaluatedProperties":
            inside = any(other is not error and list(other.absolute_path)[:len(path)] == path
                         and (len(other.absolute_path) > len(path) or other.validator != "unevaluatedProperties")
                         for other in errors)
            if inside:
                unknown = sorted(key for key in error.instance if key not in named)
                if not unknown:
                    continue
                message = f"keys the schema names nowhere: {', '.join(map(repr, unknown))}"
        found.append((path, message, schema_place(validator.schema, validator.schema,
                                                  list(error.absolute_schema_path))))
    return sorted(found, key=lambda found_error: list(map(str, found_error[0])))


def schema_place(root, schema, parts, where="#"):
    """The place in the schema that an error's path leads to, as the references one can look up
    in turn (#/$defs/element_object/properties/block > #/$defs/block_number/type): the path the
    validator gives leaves out the references it followed, so they are followed again here."""
    if not parts:
        return where
    part = parts[0]
    if isinstance(schema, list) and isinstance(part, int) and part < len(schema):
        return schema_place(root, schema[part], parts[1:], f"{where}/{part}")
    if not isinstance(schema, dict):
        return None
    if part in schema:
        found = schema_place(root, schema[part], parts[1:], f"{where}/{part}")
        if found is not None:
            return found
    reference = schema.get("$ref", "")
    if reference.startswith("#/"):
        target = root
        for name in reference[2:].split("/"):
            target = target[name]
        found = schema_place(root, target, parts, reference)
        return None if found is None else f"{where} > {found}"
    return None


def place(path):
    """A JSON path as one reads it: events[3].object.block."""
    out = ""
    for part in path:
        out += f"[{part}]" if isinstance(part, int) else ("." if out else "") + str(part)
    return out or "the step"


def trace_lines(program, lib):
    done = subprocess.run([str(TOOL), program, "--lib", lib, "--json"], cwd=ROOT, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=600, check=False)
    if not expect(done.returncode == 0, f"{program} --lib {lib} --json failed: "
                                        f"{done.stderr.decode(errors='replace').strip()}"):
        return None
    lines = done.stdout.decode("ascii").splitlines()
    expect(lines, f"{program} --lib {lib} --json printed no step")
    return lines


def check_schema(lib):
    schema = json.loads(SCHEMA.read_text(encoding="utf-8"))
    try:
        jsonschema.Draft202012Validator.check_schema(schema)
    except jsonschema.exceptions.SchemaError as error:
        expect(False, f"{SCHEMA.name} is no valid JSON Schema of draft 2020-12: {error.message} "
                      f"(at {'/'.join(map(str, error.absolute_path)) or 'its top'})")
        return
    expect(schema.get("$schema") == "https://json-schema.org/draft/2020-12/schema",
           f"{SCHEMA.name} does not declare draft 2020-12: {schema.get('$schema')}")
    for broken in rule_breaks(schema):
        expect(False, f"{SCHEMA.name} {broken}")
    validator = jsonschema.Draft202012Validator(schema)
    named = property_names(schema)
    known = programs()
    expect(known, "found no program in the CMakeLists.txt files")
    for program in known:
        for number, line in enumerate(trace_lines(program, lib) or [], 1):
            try:
                step = json.loads(line)
            except ValueError as error:
                expect(False, f"{program} line {number}: not JSON ({error}): {line[:200]}")
                continue
            label = step.get("step", f"on line {number}") if isinstance(step, dict) else f"on line {number}"
            for path, message, schema_path in line_errors(validator, step, named):
                expect(False, f"{program} step {label}: {place(path)}: {message} (schema: {schema_path})")


CHECKS = {"schema": check_schema}

if __name__ == "__main__":
    sys.exit(run(CHECKS, __doc__, sys.argv[1:]))
