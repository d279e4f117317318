#!/usr/bin/env bash
# The editor's scripted build beside the compiler's build of the same list.
#
#   bench/editor_vs_compiler.sh [BUILD_DIR] [RUNS]
#
# On GCIDE (bench/data/gcide.tab, fetched by bench/fetch_dictd.sh when it is
# not there) and a CSV form of it, runs RUNS times (default 5, at least 5)
#   Glosswork --drive-build=DB LIST   (offscreen: the list opened and built)
#   qvmakerc --infile=LIST --outfile=DB
# and prints the wall time (min, median, max) and the peak memory of each
# with the editor's ratios to the compiler (goals: time within 1.6 times,
# peak memory within 1.5 times). Then the editor's Open and Save of the list
# inside one window (bench/editor_ops) and the memory the opened list holds.
# The machine's load is printed beside the figures: they are noisy under load.
# The two databases of each list are compared byte for byte; the script
# ends with 1 when they differ.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
[ "$runs" -ge 5 ] || runs=5
for program in qvmakerc Glosswork bench/measure bench/editor_ops; do
  if [ ! -x "$build/$program" ]; then
    echo "editor_vs_compiler.sh: $build/$program is missing; build the project first" >&2
    exit 2
  fi
done
gcide=$root/bench/data/gcide.tab
if [ ! -s "$gcide" ]; then
  mkdir -p "$root/bench/data"
  bash "$root/bench/fetch_dictd.sh" gcide "$gcide"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/temp"
export TEMP=$work/temp
export QT_QPA_PLATFORM=offscreen
# Databases made at the same moment, for the byte comparison.
export SOURCE_DATE_EPOCH=1700000000

# The CSV form: a field with a double quote or a comma in double quotes.
python3 - "$gcide" "$work/gcide.csv" <<'EOF'
import sys
def field(f):
    return '"' + f.replace('"', '""') + '"' if ('"' in f or ',' in f) else f
with open(sys.argv[1], 'rb') as src, open(sys.argv[2], 'wb') as out:
    for raw in src:
        line = raw.rstrip(b'\r\n').decode('latin-1')
        if '\t' not in line:
            continue
        word, definition = line.split('\t', 1)
        out.write((field(word) + ',' + field(definition) + '\r\n').encode('latin-1'))
EOF

# Runs a command RUNS times; prints "min median max peak_kib" (seconds; the
# largest peak of the runs).
timed() {
  local times=() peak=0 line sec kib
  for ((i = 0; i < runs; ++i)); do
    rm -f "$work/out.pdb"
    line=$("$build/bench/measure" "$@" 2>&1 >/dev/null | grep '^seconds=' | tail -n 1 || true)
    sec=${line#seconds=}
    sec=${sec%% *}
    kib=${line##*peak_kib=}
    times+=("$sec")
    ((kib > peak)) && peak=$kib
  done
  printf '%s\n' "${times[@]}" | sort -g | awk -v peak="$peak" '
    { t[NR] = $1 } END { printf "%s %s %s %d\n", t[1], t[int((NR + 1) / 2)], t[NR], peak }'
}

echo "load: $(uptime | sed 's/.*load average/load average/')"
echo "runs: $runs"
differ=0
printf '%-5s %-9s %8s %8s %8s %9s\n' list program min_s median_s max_s peak_MB
for list in tab csv; do
  input=$work/gcide.$list
  [ "$list" = tab ] && input=$gcide
  # The options the editor builds a list it opens with: its default
  # source language and identifier.
  format=(--source_language=English --id=none)
  [ "$list" = tab ] && format+=(--source_format=tab)
  read -r cmin cmed cmax cpeak < <(timed "$build/qvmakerc" --infile="$input" \
    --outfile="$work/out.pdb" "${format[@]}")
  read -r emin emed emax epeak < <(timed "$build/Glosswork" --drive-build="$work/out.pdb" \
    "$input")
  # The two databases of the list, byte for byte.
  # A CSV list is compared with the compiler's build of the list as the
  # editor saves it (its settings header line carries the editor's options).
  rm -f "$work/compiler.pdb" "$work/out.pdb"
  saved=$input
  if [ "$list" = csv ]; then
    saved=$work/saved.csv
    "$build/bench/editor_ops" "$input" "$saved" >/dev/null 2>&1 || true
  fi
  "$build/qvmakerc" --infile="$saved" --outfile="$work/compiler.pdb" "${format[@]}" \
    >/dev/null 2>&1 || true
  "$build/Glosswork" --drive-build="$work/out.pdb" "$input" >/dev/null 2>&1 || true
  if cmp -s "$work/compiler.pdb" "$work/out.pdb"; then
    same="databases identical ($(stat -c %s "$work/out.pdb") bytes)"
  else
    same="DATABASES DIFFER"
    differ=1
  fi
  awk -v l="$list" -v a="$cmin" -v b="$cmed" -v c="$cmax" -v p="$cpeak" \
    'BEGIN { printf "%-5s %-9s %8.3f %8.3f %8.3f %9.1f\n", l, "qvmakerc", a, b, c, p / 1024 }'
  awk -v l="$list" -v a="$emin" -v b="$emed" -v c="$emax" -v p="$epeak" \
    'BEGIN { printf "%-5s %-9s %8.3f %8.3f %8.3f %9.1f\n", l, "editor", a, b, c, p / 1024 }'
  awk -v l="$list" -v cm="$cmed" -v em="$emed" -v cn="$cmin" -v en="$emin" -v cp="$cpeak" \
    -v ep="$epeak" 'BEGIN {
      printf "%-5s ratio     time %.2fx (median; min %.2fx, goal 1.6x)  peak memory %.2fx (goal 1.5x)\n",
        l, em / cm, en / cn, ep / cp }'
  echo "$list   $same; load: $(uptime | sed 's/.*load average: //')"
done

echo
echo "editor Open and Save inside one window (ms; memory in MB):"
printf '%-5s %8s %8s %8s %8s %8s %8s %10s %10s\n' list open_min open_med open_max save_min \
  save_med save_max list_held open_peak
for list in tab csv; do
  input=$work/gcide.$list
  [ "$list" = tab ] && input=$gcide
  rows=()
  for ((i = 0; i < runs; ++i)); do
    rows+=("$("$build/bench/editor_ops" "$input" "$work/saved.$list" 2>/dev/null)")
  done
  printf '%s\n' "${rows[@]}" | awk -v l="$list" '
    function field(line, key,   m) { match(line, key "=[0-9]+"); return substr(line, RSTART + length(key) + 1, RLENGTH - length(key) - 1) + 0 }
    function med(a, n,   i, j, t) { for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t } return a[int((n + 1) / 2)] }
    { n++; o[n] = field($0, "open_ms"); s[n] = field($0, "save_ms");
      held[n] = field($0, "rss_open_kib") - field($0, "rss_before_kib"); peak[n] = field($0, "hwm_open_kib") }
    END {
      om = med(o, n); sm = med(s, n); hm = med(held, n); pm = med(peak, n)
      printf "%-5s %8d %8d %8d %8d %8d %8d %10.1f %10.1f\n", l, o[1], om, o[n], s[1], sm, s[n], hm / 1024, pm / 1024 }'
done
echo "list_held: resident memory with the list open less before it; open_peak: the process's peak"
echo "while opening. The word list is $(($(stat -c %s "$gcide") / 1048576)) MB."
[ "$differ" -eq 0 ]
