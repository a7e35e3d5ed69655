#!/usr/bin/env bash
# How long tools/trace takes per program and library: each figure is the median of RUNS runs
# (default 3) of `tools/trace PROGRAM --lib LIB --json`, built beforehand, on the sample inFile.
# Prints a Markdown table; the README quotes the latest one.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
programs=$(sed -n 's/^add_demo_program(\([a-z_]*\).*/\1/p' ./*/CMakeLists.txt)
for lib in libstdc++ libc++; do tools/trace lifetime_copy --lib "$lib" --json > /dev/null; done
echo "tools/trace, $(date -u +%F), $(nproc) cores, median of $runs runs, seconds"
echo
echo "| program | steps | libstdc++ | libc++ |"
echo "|---|---|---|---|"
for program in $programs; do
  row="| \`$program\` | $(tools/trace "$program" --json | wc -l)"
  for lib in libstdc++ libc++; do
    times=()
    for _ in $(seq "$runs"); do
      start=$(date +%s.%N)
      tools/trace "$program" --lib "$lib" --json > /dev/null
      times+=("$(echo "$(date +%s.%N) - $start" | bc)")
    done
    row+=" | $(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p" | xargs printf '%.2f')"
  done
  echo "$row |"
done
