#!/usr/bin/env bash
# Measures word_count against what a user would type instead, on four corpora, and prints a
# Markdown table. Speed is never part of the test suite; run this by hand:
#
#   bench/run.sh [RUNS] [MEGABYTES]      defaults: 5 runs, 40 MB corpora
#
# word_count is built in Release (preset bench). The corpora are made in build/bench/corpora:
# "prose" and "code" by make_corpus with fixed seeds (the same bytes everywhere), "man" and
# "headers" from this machine's man pages and /usr/include. Each peer's output is first
# checked against word_count's; a peer that counts differently is reported and not timed.
# The commands run interleaved (A B C A B C ...); each figure is the median wall time, and the
# peak resident memory of the largest process of the command, and its CPU time (user + system,
# all processes: GNU sort, for one, sorts on several threads).
set -euo pipefail
for tool in /usr/bin/time python3 zcat; do
  command -v "$tool" >/dev/null || { echo "bench/run.sh needs $tool (Debian packages: time, python3, gzip)" >&2; exit 1; }
done
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
megabytes=${2:-40}
bytes=$((megabytes << 20))

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
word_count=$root/build/bench/word_count/word_count
make_corpus=$root/build/bench/bench/make_corpus
corpora=$root/build/bench/corpora
mkdir -p "$corpora"

# make_corpus_dir NAME COMMAND: corpora/NAME-MB/inFile holds the first MB megabytes COMMAND writes.
make_corpus_dir() {
  local dir=$corpora/$1-$megabytes
  if [ ! -s "$dir/inFile" ]; then
    mkdir -p "$dir"
    (set +o pipefail; eval "$2" | head -c "$bytes" > "$dir/inFile")
  fi
}
make_corpus_dir prose "'$make_corpus' prose $megabytes"
make_corpus_dir code "'$make_corpus' code $megabytes"
if [ -d /usr/share/man ]; then
  make_corpus_dir man "find /usr/share/man -name '*.gz' -type f | LC_ALL=C sort | xargs zcat 2>/dev/null"
fi
if [ -d /usr/include ]; then
  make_corpus_dir headers "find /usr/include -type f | LC_ALL=C sort | xargs cat 2>/dev/null"
fi

awk_name=$(basename "$(readlink -f "$(command -v awk)")")
names=(word_count "tr \| sort \| uniq -c" "python3 Counter" "$awk_name" "floor: cat" "floor: wc -w")
commands=(
  "'$word_count'"
  "LC_ALL=C tr -s ' \t\n\v\f\r' '\n' <inFile | LC_ALL=C sort | LC_ALL=C uniq -c"
  "python3 -c 'import collections, sys
c = collections.Counter(open(\"inFile\", \"rb\").read().split())
sys.stdout.buffer.write(b\"\".join(w + b\"\\t\" + str(n).encode() + b\"\\n\" for w, n in sorted(c.items())))'"
  "LC_ALL=C awk '{ for (i = 1; i <= NF; i++) c[\$i]++ } END { for (w in c) print w \"\t\" c[w] }' inFile | LC_ALL=C sort -t \"\$(printf '\\t')\" -k1,1"
  "cat inFile"
  "LC_ALL=C wc -w <inFile"
)
# How to turn each peer's output into word_count's lines; empty: nothing to compare (word_count
# itself, whose output is the reference, and the floors).
normalise=(
  ""
  "LC_ALL=C sed -E 's/^ *([0-9]+) (.*)\$/\\2\t\\1/'"
  "cat"
  "cat"
  ""
  ""
)

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "word_count benchmark, $(date -u +%Y-%m-%d), $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')), $runs runs, medians"
echo
echo "| corpus | command | wall time (s) | relative to word_count | CPU time (s) | peak memory (MB) |"
echo "|---|---|---|---|---|---|"
for dir in "$corpora"/*-"$megabytes"; do
  corpus=$(basename "$dir" "-$megabytes")
  cd "$dir"
  "$word_count" > expected
  words=$(LC_ALL=C wc -w < inFile)
  distinct=$(wc -l < expected)

  timed=()
  for i in "${!commands[@]}"; do
    if [ -n "${normalise[$i]}" ]; then
      sh -c "${commands[$i]}" | sh -c "${normalise[$i]}" > check
      if ! cmp -s check expected; then
        echo "| $corpus | ${names[$i]} | counts differ from word_count's: not timed | | | |"
        continue
      fi
    fi
    timed+=("$i")
    : > "times.$i"
  done

  for ((run = 0; run < runs; run++)); do
    for i in "${timed[@]}"; do
      start=$(date +%s%N)
      /usr/bin/time -f '%M %U %S' -o "usage.$i.$run" sh -c "${commands[$i]}" > out
      end=$(date +%s%N)
      echo "$(( (end - start) / 1000 ))" >> "times.$i"
    done
  done

  base=$(median < times.0)
  for i in "${timed[@]}"; do
    t=$(median < "times.$i")
    rss=$(cut -d' ' -f1 usage."$i".* | median)
    cpu=$(awk '{ print $2 + $3 }' usage."$i".* | median)
    awk -v c="$corpus ($megabytes MB, $words words, $distinct distinct)" -v n="${names[$i]}" \
        -v t="$t" -v b="$base" -v r="$rss" -v u="$cpu" \
        'BEGIN { printf "| %s | %s | %.2f | %.2f | %.2f | %.0f |\n", c, n, t / 1e6, t / b, u, r / 1024 }'
  done
done
