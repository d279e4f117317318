#!/usr/bin/env bash
# Times the headword sort (sortWorkingFile, through bench/sortfile) against
# GNU sort on the same generated working file, in the C state, in French
# (Windows-1252 bytes) and in Russian (Windows-1251 bytes), and prints the
# ratio. GNU sort runs as the dictionary author would call it, with its own
# threads, and once more with one thread, since the compiler uses one.
#
#   bench/sort_vs_gnu.sh [BUILD_DIR] [LINES]      defaults: build 1000000
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
lines=${2:-1000000}
sortfile=$build/bench/sortfile
[ -x "$sortfile" ] || { echo "build $sortfile first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# GNU sort must read the bytes in the list's own code page, so the two
# locales are made privately here; nothing is installed.
locales=$work/locales
mkdir -p "$locales"
localedef -i fr_FR -f CP1252 "$locales/fr_FR.CP1252" >/dev/null 2>&1 || true
localedef -i ru_RU -f CP1251 "$locales/ru_RU.CP1251" >/dev/null 2>&1 || true

tab=$(printf '\t')
now() { date +%s.%N; }

run() {
  local title=$1 script=$2 language=$3 gnulocale=$4
  if [ "$gnulocale" != C ] && [ "$(LOCPATH=$locales LC_ALL=$gnulocale locale charmap 2>/dev/null)" != "${gnulocale#*.}" ]; then
    echo "$title: locale $gnulocale could not be made, skipped"
    return
  fi
  "$sortfile" generate "$lines" "$script" 1 >"$work/in.txt"
  cp "$work/in.txt" "$work/ours.txt"
  local t0 t1 t2 t3 t4
  t0=$(now)
  "$sortfile" sort "$work/ours.txt" "$language" 2>"$work/ours.err"
  t1=$(now)
  LOCPATH=$locales LC_ALL=$gnulocale sort -f -t "$tab" -k1,1 "$work/in.txt" >"$work/gnu.txt"
  t2=$(now)
  LOCPATH=$locales LC_ALL=$gnulocale sort --parallel=1 -f -t "$tab" -k1,1 "$work/in.txt" >"$work/gnu1.txt"
  t3=$(now)
  cmp -s <(sort "$work/in.txt") <(sort "$work/ours.txt") || { echo "$title: lines lost" >&2; exit 1; }
  awk -v title="$title" -v lines="$lines" -v a="$t0" -v b="$t1" -v c="$t2" -v d="$t3" \
      -v inner="$(sed -n 's/sort_seconds=//p' "$work/ours.err")" 'BEGIN {
    ours = b - a; gnu = c - b; gnu1 = d - c;
    printf "%-28s %d lines: sortWorkingFile %.3f s (in-process %.3f s), GNU sort %.3f s (ratio %.2f), GNU sort --parallel=1 %.3f s (ratio %.2f)\n",
      title, lines, ours, inner, gnu, gnu / ours, gnu1, gnu1 / ours
  }'
}

run "C state" latin "" C
run "French, Windows-1252" french French fr_FR.CP1252
run "Russian, Windows-1251" russian Russian ru_RU.CP1251
