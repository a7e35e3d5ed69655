#!/usr/bin/env bash
# How long tools/trace takes, on two cores (the script pins itself with taskset): each figure is
# the median of RUNS runs (default 3) of `tools/trace PROGRAM --lib LIB --json`, built beforehand;
# word_count on the sample inFile, then on inFiles of 25, 100, 400 and 2,000 distinct words, each
# once, in a fixed shuffled order. Prints two Markdown tables; the README quotes the latest ones.
# Every run traces anew: the recording store is off (TRACE_STORE=off), or the runs after the first
# would only read it.
set -euo pipefail
export TRACE_STORE=off
cd "$(dirname "$0")/.."
if [ -z "${TRACE_TIMES_PINNED:-}" ]; then
  if [ "$(nproc --all)" -ge 2 ] && command -v taskset > /dev/null; then
    TRACE_TIMES_PINNED=1 exec taskset -c 0,1 "$0" "$@"
  fi
  echo "trace_times.sh: cannot pin to two cores (taskset missing or fewer cores); timing as it is" >&2
fi
runs=${1:-3}
programs=$(sed -n 's/^add_demo_program(\([a-z_]*\).*/\1/p' ./*/CMakeLists.txt)
for lib in libstdc++ libc++; do tools/trace lifetime_copy --lib "$lib" --json > /dev/null; done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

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

echo "tools/trace, $(date -u +%F), $(nproc) cores, median of $runs runs, seconds"
echo
echo "| program | steps | libstdc++ | libc++ |"
echo "|---|---|---|---|"
for program in $programs; do
  row="| \`$program\` | $(tools/trace "$program" --json | wc -l)"
  for lib in libstdc++ libc++; do
    row+=" | $(median tools/trace "$program" --lib "$lib" --json)"
  done
  echo "$row |"
done
echo
echo "| word_count, distinct words | steps | libstdc++ | libc++ |"
echo "|---|---|---|---|"
for words in 25 100 400 2000; do
  python3 - "$words" > "$scratch/words$words" <<'PYTHON'
import random, sys
words = [f"w{i:04d}" for i in range(int(sys.argv[1]))]
random.Random(1).shuffle(words)
print(" ".join(words))
PYTHON
  row="| $words | $(tools/trace word_count --infile "$scratch/words$words" --json | wc -l)"
  for lib in libstdc++ libc++; do
    row+=" | $(median tools/trace word_count --lib "$lib" --infile "$scratch/words$words" --json)"
  done
  echo "$row |"
done
