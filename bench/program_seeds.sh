#!/usr/bin/env bash
# Generated learner programs (tests/program_writer.py), each traced under both libraries and held
# against its plain run, the interposer's log and its printing class's own words, as the corpus
# cases do (tests/corpus_check.py): seeds FIRST to LAST (default 1 to 100). Prints what failed, then
# a line with how many programs ran under each library. Needs what the corpus cases need.
set -euo pipefail
cd "$(dirname "$0")/../tests"
first=${1:-1}
last=${2:-100}
status=0
for lib in libstdc++ libc++; do
  /usr/bin/python3 corpus_check.py generated $(seq "$first" "$last") "$lib" || status=1
done
exit $status
