#!/usr/bin/env bash
# How long tools/trace takes, on two cores (the script pins itself with taskset to cores 0 and 1,
# or to those TRACE_TIMES_CORES names, as 13,14), beside its floor:
# each figure is the median of RUNS runs (default 3) of `tools/trace PROGRAM --lib LIB --json`,
# built beforehand; word_count on the sample inFile, then on inFiles of 25, 100, 400 and 2,000
# distinct words, each once, in a fixed shuffled order. The floor is gdb running the same
# executable on the same inFile with a do-nothing Python breakpoint on every statement address of
# main and on operator new, operator delete, malloc and free (bench/floor.py), timed the same way
# in the same run; the ratio is the trace's time over the floor's. Prints two Markdown tables;
# the README quotes the latest ones.
# Every run traces anew: the recording store is off (TRACE_STORE=off), or the runs after the first
# would only read it.
set -euo pipefail
export TRACE_STORE=off
cd "$(dirname "$0")/.."
if [ -z "${TRACE_TIMES_PINNED:-}" ]; then
  if [ "$(nproc --all)" -ge 2 ] && command -v taskset > /dev/null; then
    TRACE_TIMES_PINNED=1 exec taskset -c "${TRACE_TIMES_CORES:-0,1}" "$0" "$@"
  fi
  echo "trace_times.sh: cannot pin to two cores (taskset missing or fewer cores); timing as it is" >&2
fi
runs=${1:-3}
programs=$(sed -n 's/^add_demo_program(\([a-z_]*\).*/\1/p' ./*/CMakeLists.txt)
for lib in libstdc++ libc++; do tools/trace lifetime_copy --lib "$lib" --json > /dev/null; done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
gdb=${GDB:-gdb}
declare -A preset=([libstdc++]=origins-gcc [libc++]=origins-clang)

# floor PROGRAM LIB [INFILE]: runs gdb with bench/floor.py on the program, as the trace runs it:
# in a fresh directory (holding the inFile), under the same memory-limit wrapper.
floor() {
  local folder work
  folder=$(grep -l "^add_demo_program($1\b" ./*/CMakeLists.txt | xargs dirname)
  work=$(mktemp -d "$scratch/floor.XXXX")
  mkdir "$work/run"
  if [ -n "${3:-}" ]; then cp "$3" "$work/run/inFile"; elif [ "$1" = word_count ]; then cp word_count/inFile "$work/run/"; fi
  (cd "$work/run" && "$gdb" -nx -batch -q -iex "set host-charset UTF-8" \
     -ex "set exec-wrapper $(command -v prlimit) --as=$((1024 << 20)) --" -x "$OLDPWD/bench/floor.py" \
     --args "$OLDPWD/build/${preset[$2]}/${folder#./}/$1" > "$work/gdb.log" 2>&1)
  if ! grep -q "exited normally" "$work/gdb.log" || [ ! -s "$work/run/stdout" ]; then
    echo "trace_times.sh: the floor of $1 under $2 did not run to the end:" >&2
    cat "$work/gdb.log" >&2
    exit 1
  fi
  rm -rf "$work"
}

# median RUNS COMMAND...: the median wall time of the command, in seconds with two decimals.
median() {
  local times=()
  for _ in $(seq "$runs"); do
    local start
    start=$(date +%s.%N)
    "$@" > /dev/null
    times+=("$(echo "$(date +%s.%N) - $start" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p" | xargs printf '%.2f'
}

# cell PROGRAM LIB [INFILE]: the trace's median, the floor's and their ratio, as three cells.
cell() {
  local infile=() trace base
  [ -n "${3:-}" ] && infile=(--infile "$3")
  trace=$(median tools/trace "$1" --lib "$2" "${infile[@]}" --json)
  base=$(median floor "$@")
  printf '%s | %s | %s' "$trace" "$base" "$(echo "scale=2; $trace / $base" | bc | sed 's/^\./0./')"
}

echo "tools/trace, $(date -u +%F), $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')), median of $runs runs, seconds"
echo
echo "| program | steps | libstdc++ | floor | ratio | libc++ | floor | ratio |"
echo "|---|---|---|---|---|---|---|---|"
for program in $programs; do
  row="| \`$program\` | $(tools/trace "$program" --json | wc -l)"
  for lib in libstdc++ libc++; do
    row+=" | $(cell "$program" "$lib")"
  done
  echo "$row |"
done
echo
echo "| word_count, distinct words | steps | libstdc++ | floor | ratio | libc++ | floor | ratio |"
echo "|---|---|---|---|---|---|---|---|"
for words in 25 100 400 2000; do
  python3 - "$words" > "$scratch/words$words" <<'PYTHON'
import random, sys
words = [f"w{i:04d}" for i in range(int(sys.argv[1]))]
random.Random(1).shuffle(words)
print(" ".join(words))
PYTHON
  row="| $words | $(tools/trace word_count --infile "$scratch/words$words" --json | wc -l)"
  for lib in libstdc++ libc++; do
    row+=" | $(cell word_count "$lib" "$scratch/words$words")"
  done
  echo "$row |"
done
