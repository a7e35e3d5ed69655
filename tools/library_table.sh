#!/usr/bin/env bash
# Prints, as a Markdown table, every output value that the standard leaves to the library,
# side by side for libstdc++ (g++, preset gcc) and libc++ (clang++, preset clang).
#
#   tools/library_table.sh                  build both presets and print the table
#   tools/library_table.sh --check FILE     also fail unless FILE holds exactly that table
#                                           between its library-table markers
set -euo pipefail
cd "$(dirname "$0")/.."

check_file=""
if [ $# -eq 2 ] && [ "$1" = "--check" ]; then
  check_file=$2
elif [ $# -ne 0 ]; then
  echo "usage: tools/library_table.sh [--check FILE]" >&2
  exit 2
fi

# Each program runs once per library; the rows below read its saved output.
outputs=$(mktemp -d)
trap 'rm -rf "$outputs"' EXIT
for preset in gcc clang; do
  if [ ! -f "build/$preset/CMakeCache.txt" ]; then
    cmake --preset "$preset" >/dev/null
  fi
  cmake --build --preset "$preset" >/dev/null
  mkdir -p "$outputs/$preset"
  for program in vector_demos/vector_capacity vector_demos/vector_objects \
                 lifetime_demos/lifetime_copy lifetime_demos/lifetime_modify; do
    "build/$preset/$program" > "$outputs/$preset/$(basename "$program")"
  done
done

# line PRESET PROGRAM N: line N of the program's output
line() {
  sed -n "$3p" "$outputs/$1/$2"
}

# trace PRESET PROGRAM WHICH: the values of a destructor trace, comma-separated;
# WHICH is "copies" (every line before the last six) or "elements" (the last three)
trace() {
  local values
  if [ "$3" = copies ]; then
    values=$(head -n -6 "$outputs/$1/$2")
  else
    values=$(tail -n 3 "$outputs/$1/$2")
  fi
  if [ -z "$values" ]; then
    echo "(none)"
  else
    printf '%s\n' "$values" | sed 's/^Destructor invoked for X object with p = //' | paste -sd, - | sed 's/,/, /g'
  fi
}

row() {  # row PROGRAM WHAT GUARANTEE LIBSTDCXX LIBCXX
  printf '| `%s` | %s | %s | %s | %s |\n' "$@"
}

table() {
  echo "| program | output | what the standard guarantees | libstdc++ | libc++ |"
  echo "|---|---|---|---|---|"
  row vector_capacity "line 5: capacity() after reserve(1000)" "at least 1000" \
    "$(line gcc vector_capacity 5)" "$(line clang vector_capacity 5)"
  row vector_capacity "line 15: capacity() after clear()" "nothing: clear() only destroys the elements" \
    "$(line gcc vector_capacity 15)" "$(line clang vector_capacity 15)"
  row vector_capacity "line 17: capacity() after resize(0)" "the same as line 15: resize(0) of an empty vector changes nothing" \
    "$(line gcc vector_capacity 17)" "$(line clang vector_capacity 17)"
  row vector_objects "line 17: capacity() after reserve(10)" "at least 10" \
    "$(line gcc vector_objects 17)" "$(line clang vector_objects 17)"
  row vector_objects "line 30: capacity() after clear()" "nothing: clear() only destroys the elements" \
    "$(line gcc vector_objects 30)" "$(line clang vector_objects 30)"
  for program in lifetime_copy lifetime_modify; do
    row $program "copies destroyed inside push_back (the lines before the last six)" \
      "that each is a copy of a value pushed before: 1, 2 or 3" \
      "$(trace gcc $program copies)" "$(trace clang $program copies)"
    row $program "the vector's elements destroyed (the last three lines)" "1, 2 and 3, once each, in any order" \
      "$(trace gcc $program elements)" "$(trace clang $program elements)"
  done
}

printed=$(table)
printf '%s\n' "$printed"

if [ -n "$check_file" ]; then
  documented=$(sed -n '/^<!-- library-table:begin -->$/,/^<!-- library-table:end -->$/p' "$check_file" | sed '1d;$d')
  if [ "$documented" != "$printed" ]; then
    echo "The table in $check_file differs from what the libraries print now:" >&2
    diff -u --label "$check_file" --label printed <(printf '%s\n' "$documented") <(printf '%s\n' "$printed") >&2 || true
    exit 1
  fi
  echo "The table in $check_file matches."
fi
