#!/usr/bin/env bash
# The figures of the editor's problems panel and handheld preview, and of
# qvdump's lookups, on GCIDE (bench/fetch_dictd.sh gcide bench/data/gcide.tab):
#   qvdump   1000 lookups of headwords (every 126th of the list) in one
#            process and in 1000 processes one after another, beside what
#            starting the program (qvdump --help) and starting any program
#            (/bin/true) cost in the same loop; 1000 lists of 40 headwords;
#            verify. Goals: 1000 lookups in at most 2 s either way; verify at
#            most 0.5 s.
#   editor   (preview_bench, offscreen) the Open, the panels filled (the
#            check's lines, then the preview's database and its lookup
#            check), one edit to the panel updated, 15 single edits of
#            five kinds (min/median/max to the changed rows' lines, to the
#            full check's lines, to both panels), the in-memory build,
#            1000 lookups and lists in the preview's database, and the
#            memory with both panels against the editor without them
#            (resident once filled, a second later when idle, and the peak;
#            runs alternating, min / median / max).
#            Goals: filled within 1 s, an edit's rows within 0.2 s and the
#            rest within 1 s, memory within 1.5 times.
# Usage: bench/preview_speed.sh [BUILD_DIR] [--runs=N]
# The load is printed first and last: on a shared machine the figures are noisy.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-release
runs=5
for a in "$@"; do
  case $a in
    --runs=*) runs=${a#--runs=} ;;
    *) build=$a ;;
  esac
done
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF > /dev/null
cmake --build "$build" --target qvmakerc qvdump preview_bench > /dev/null
qvdump=$build/tools/qvdump/qvdump
list=$root/bench/data/gcide.tab
[ -s "$list" ] || bash "$root/bench/fetch_dictd.sh" gcide "$list"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "load: $(uptime)"
env TEMP="$work" "$build/qvmakerc" --source_format=tab --infile="$list" --outfile="$work/gcide.pdb" \
  > /dev/null 2>&1
awk -F '\t' 'NR % 126 == 1 && n < 1000 { sub(/^ +/, "", $1); sub(/ +$/, "", $1); print $1; n++ }' \
  "$list" > "$work/words"
mapfile -t words < "$work/words"
prefixes=()
for w in "${words[@]}"; do prefixes+=("${w:0:3}"); done

now() { date +%s.%N; }
# Seconds of a command run $runs times: the median.
median() {
  local times=() t s
  for ((i = 0; i < runs; i++)); do
    s=$(now)
    "$@" > /dev/null 2>&1 || true
    times+=("$(echo "$(now) - $s" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}
loop() {
  local s
  s=$(now)
  for w in "${words[@]}"; do "$@" "$w" > /dev/null 2>&1 || true; done
  echo "$(now) - $s" | bc
}
one=$(median "$qvdump" lookup "$work/gcide.pdb" "${words[@]}")
lists=$(median "$qvdump" lookup --list=40 "$work/gcide.pdb" "${prefixes[@]}")
verify=$(median "$qvdump" verify "$work/gcide.pdb")
each=$(loop "$qvdump" lookup "$work/gcide.pdb")
help=$(loop "$qvdump" --help)
true_=$(loop /bin/true)
echo
echo "qvdump on gcide ($runs runs, median):"
printf '  1000 lookups in one process      %7.3f s   (goal: at most 2 s)\n' "$one"
printf '  1000 lookups, 1000 processes     %7.3f s   (goal: at most 2 s)\n' "$each"
printf '    of which starting qvdump       %7.3f s   (qvdump --help 1000 times)\n' "$help"
printf '    of which starting a program    %7.3f s   (/bin/true 1000 times)\n' "$true_"
printf '  1000 lists of 40 (--list=40)     %7.3f s\n' "$lists"
printf '  verify                           %7.3f s   (goal: at most 0.5 s)\n' "$verify"

echo
echo "editor on gcide (offscreen):"
with=$(env TEMP="$work" "$build/bench/preview_bench" "$list" 2> /dev/null)
value() { awk -v k="$2" '$1 == k { print $2 }' <<< "$1"; }
checked=$(awk '$1 == "checked" { print $3 + 0; exit }' <<< "$with")
edit_checked=$(awk '$1 == "checked" { n++; if (n == 2) print $3 + 0 }' <<< "$with")
printf '  open                             %7.3f s\n' "$(value "$with" open_s)"
printf '  panel lines after showing it     %7.3f s   (goal: within 1 s)\n' "$checked"
printf '  both panels filled               %7.3f s   (with the preview'"'"'s database and its lookup check)\n' \
  "$(value "$with" fill_s)"
printf '  in-memory preview build          %7.3f s\n' "$(value "$with" build_s)"
printf '  one edit to the full check       %7.3f s\n' "$edit_checked"
triple() { awk -v k="$2" '$1 == k { printf "min %5.0f  median %5.0f  max %5.0f ms", $2, $3, $4 }' <<< "$1"; }
echo "  $(value "$with" edits) single edits (a letter, an equal headword, a long definition, a row in, a row out):"
printf '    changed rows in the panel      %s   (goal: within 200 ms)\n' "$(triple "$with" edit_rows_ms)"
printf '    full check in the panel        %s   (goal: within 1000 ms)\n' "$(triple "$with" edit_check_ms)"
printf '    both panels up to date         %s\n' "$(triple "$with" edit_settled_ms)"
printf '  10 edits 400 ms apart, the jobs of the one before still running:\n'
printf '    changed rows in the panel      %s   (goal: within 200 ms)\n' "$(triple "$with" edit_busy_rows_ms)"
printf '  one edit to both panels          %7.3f s\n' "$(value "$with" edit_s)"
printf '  1000 lookups in the preview      %7.3f s\n' "$(value "$with" lookups_1000_s)"
printf '  1000 lists of 40 in the preview  %7.3f s\n' "$(value "$with" list_1000_s)"
printf '  problems listed                  %7d\n' "$(value "$with" problems)"
printf '  held: the preview'"'"'s database %.1f MB, the panel'"'"'s lines %.1f MB, the kept check %.1f MB\n' \
  "$(value "$with" database_mb)" "$(value "$with" lines_mb)" "$(value "$with" kept_check_mb)"
echo
# The memory side by side: each run of the editor with the panels next to
# one without them, on the same build, $runs times.
rows=()
for ((i = 0; i < runs; i++)); do
  a=$(env TEMP="$work" "$build/bench/preview_bench" "$list" 2> /dev/null)
  b=$(env TEMP="$work" "$build/bench/preview_bench" "$list" --no-panels 2> /dev/null)
  rows+=("$(value "$a" rss_mb) $(value "$a" steady_mb) $(value "$a" peak_mb) $(value "$b" rss_mb) $(value "$b" steady_mb) $(value "$b" peak_mb)")
done
echo "editor memory on gcide, resident MB ($runs runs each, alternating; min / median / max):"
printf '%s\n' "${rows[@]}" | awk -v n="$runs" '
  function sorted(col,   i, j, t) {
    for (i = 1; i <= n; i++) v[i] = cell[i, col]
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
  }
  function line(what, c1, c2,   a1, a2, a3, b1, b2, b3) {
    sorted(c1); a1 = v[1]; a2 = v[int((n + 1) / 2)]; a3 = v[n]
    sorted(c2); b1 = v[1]; b2 = v[int((n + 1) / 2)]; b3 = v[n]
    printf "  %-26s with panels %6.1f / %6.1f / %6.1f   without %6.1f / %6.1f / %6.1f   median ratio %.2fx\n", what, a1, a2, a3, b1, b2, b3, a2 / b2
  }
  { for (c = 1; c <= 6; c++) cell[NR, c] = $c }
  END {
    line("filled after the edit", 1, 4)
    line("steady (a second idle)", 2, 5)
    line("peak", 3, 6)
    print "  goal: steady within 1.5x"
  }'
echo
echo "load: $(uptime)"
