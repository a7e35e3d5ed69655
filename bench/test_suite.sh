#!/usr/bin/env bash
# What the README's test command costs: `cmake --workflow --preset test` on a fresh clone of this
# checkout's HEAD, in a folder of its own, with the packages this machine has (every tool case runs
# where they are all installed, and those whose packages are missing show as skipped). Counts
# the runs of gdb (a wrapper first on the PATH notes each one) and the recordings kept, and prints
# one Markdown row: date, cores, wall time, CTest's own time, gdb runs, tests run and skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
git clone -q . "$scratch/clone"
[ -d ../shared ] && ln -s "$(cd ../shared && pwd)" "$scratch/shared"
gdb=$(command -v gdb || true)
mkdir "$scratch/bin"
if [ -n "$gdb" ]; then
  printf '#!/bin/sh\necho run >> "%s"\nexec "%s" "$@"\n' "$scratch/gdb_runs" "$gdb" > "$scratch/bin/gdb"
  chmod +x "$scratch/bin/gdb"
fi
: > "$scratch/gdb_runs"
start=$(date +%s.%N)
(cd "$scratch/clone" && PATH="$scratch/bin:$PATH" cmake --workflow --preset test) > "$scratch/log" 2>&1 \
  || { tail -40 "$scratch/log"; echo "test_suite.sh: the test workflow failed" >&2; exit 1; }
wall=$(echo "$(date +%s.%N) - $start" | bc)
ctest_time=$(sed -n 's/^Total Test time (real) = *\([0-9.]*\) sec$/\1/p' "$scratch/log")
summary=$(grep -E '^[0-9]+% tests passed' "$scratch/log")
skipped=$(grep -c 'Skipped' "$scratch/log" || true)
echo "| date | cores | test workflow, wall (s) | CTest (s) | gdb runs | result | skipped |"
echo "|---|---|---|---|---|---|---|"
printf '| %s | %s | %.0f | %.0f | %s | %s | %s |\n' "$(date -u +%F)" "$(nproc)" "$wall" "$ctest_time" \
  "$(wc -l < "$scratch/gdb_runs")" "$summary" "$skipped"
