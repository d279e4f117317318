#!/usr/bin/env bash
# qvdump's lookups on GCIDE (bench/fetch_dictd.sh gcide bench/data/gcide.tab),
# 1000 headwords (every 126th of the list):
#   /bin/true        1000 processes one after another: what starting any
#                    program costs in the same loop
#   --version        1000 qvdump processes that only start and print a line
#   lookup, each     1000 qvdump processes one after another, one word each
#   lookup, one      one process given the 1000 words on its command line
#   lookup, --words  one process reading the 1000 words from standard input
#   verify           the whole check of the database
# Goals: 1000 lookups in at most 2 s either way; verify at most 0.5 s.
# Each figure is min / median / max over the runs; the rows are measured in
# turn within each run, so that a change in the machine's load reaches them
# alike. With a second qvdump (an older build, say) its rows follow, measured
# in the same runs, with the ratio of the medians.
#
#   bench/lookup_speed.sh [QVDUMP [OTHER_QVDUMP]] [--runs=N]
#
# QVDUMP defaults to this source's Release build in build-release (built
# here); the database is built by the qvmakerc of QVDUMP's build folder, or
# by $QVMAKERC. The load is printed first and last: on a shared machine the figures
# are noisy.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=5
programs=()
for a in "$@"; do
  case $a in
    --runs=*) runs=${a#--runs=} ;;
    *) programs+=("$a") ;;
  esac
done
if [ ${#programs[@]} -eq 0 ]; then
  build=$root/build-release
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_EDITOR=OFF \
    > /dev/null
  cmake --build "$build" --target qvmakerc qvdump > /dev/null
  programs=("$build/tools/qvdump/qvdump")
fi
qvmakerc=${QVMAKERC:-$(dirname "${programs[0]}")/../../qvmakerc}
list=$root/bench/data/gcide.tab
[ -s "$list" ] || bash "$root/bench/fetch_dictd.sh" gcide "$list"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "load: $(uptime)"
env TEMP="$work" "$qvmakerc" --source_format=tab --infile="$list" --outfile="$work/gcide.pdb" \
  > /dev/null 2>&1
awk -F '\t' 'NR % 126 == 1 && n < 1000 { sub(/^ +/, "", $1); sub(/ +$/, "", $1); print $1; n++ }' \
  "$list" > "$work/words"
mapfile -t words < "$work/words"
db=$work/gcide.pdb

now() { date +%s.%N; }
since() { echo "$(now) - $1" | bc; }
each() {
  local s
  s=$(now)
  for w in "${words[@]}"; do "$@" "$w" > /dev/null 2>&1 || true; done
  since "$s"
}
once() {
  local s
  s=$(now)
  "$@" > /dev/null 2>&1 < "$work/words" || true
  since "$s"
}

# One file of seconds for each row: ROW.K for program K.
for ((r = 0; r < runs; r++)); do
  each /bin/true >> "$work/true"
  for k in "${!programs[@]}"; do
    q=${programs[$k]}
    each "$q" --version >> "$work/version.$k"
    each "$q" lookup "$db" >> "$work/each.$k"
    once "$q" lookup "$db" "${words[@]}" >> "$work/one.$k"
    if "$q" --help | grep -q -- --words=; then
      once "$q" lookup "$db" --words=- >> "$work/stdin.$k"
    fi
    once "$q" verify "$db" >> "$work/verify.$k"
  done
done

stats() { sort -n "$1" | awk '{ a[NR] = $1 } END { printf "%s %s %s", a[1], a[int((NR + 1) / 2)], a[NR] }'; }
median() { stats "$1" | awk '{ print $2 }'; }
minimum() { stats "$1" | awk '{ print $1 }'; }
row() {  # label file goal
  read -r lo mid hi <<< "$(stats "$2")"
  printf '  %-38s %7.3f %7.3f %7.3f  %s\n' "$1" "$lo" "$mid" "$hi" "$3"
}
echo
echo "GCIDE ($(wc -l < "$work/words") words, $runs runs), seconds: min median max"
row "/bin/true, 1000 processes" "$work/true" ""
for k in "${!programs[@]}"; do
  echo "${programs[$k]}:"
  row "qvdump --version, 1000 processes" "$work/version.$k" ""
  row "1000 lookups, 1000 processes" "$work/each.$k" "(goal: at most 2 s)"
  row "1000 lookups, one process" "$work/one.$k" "(goal: at most 2 s)"
  [ -s "$work/stdin.$k" ] && row "1000 lookups, one process, --words=-" "$work/stdin.$k" ""
  row "verify" "$work/verify.$k" "(goal: at most 0.5 s)"
  # A loaded machine slows some runs a great deal and none of them down
  # less than it must: the minima are the steadier figures there.
  for pick in median minimum; do
    awk -v e="$($pick "$work/each.$k")" -v v="$($pick "$work/version.$k")" \
        -v t="$($pick "$work/true")" -v pick="$pick" 'BEGIN {
      printf "  per process (%s): a lookup %.2f ms beyond /bin/true, %.2f ms beyond qvdump --version\n",
             pick "s", (e - t), (e - v) }'
  done
done
if [ ${#programs[@]} -gt 1 ]; then
  echo "ratio of the medians, ${programs[0]} / ${programs[1]}:"
  for f in each one verify; do
    awk -v a="$(median "$work/$f.0")" -v b="$(median "$work/$f.1")" -v f="$f" \
      'BEGIN { printf "  %-8s %.2f\n", f, a / b }'
  done
fi
echo
echo "load: $(uptime)"
