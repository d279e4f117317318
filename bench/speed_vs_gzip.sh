#!/usr/bin/env bash
# The compiler's speed, measured side by side with gzip -9 on the same lists.
#
#   bench/speed_vs_gzip.sh [BUILD_DIR] [--runs=N] [--quick]
#
# Lists (made at run time in bench/data/, which is not committed):
#   dictionary  wordgen --shape=dictionary: 126236 entries of 50 to 3000 bytes
#               with uneven first letters, about 42 MB
#   gcide       the real GCIDE from Debian's dict-gcide (apt-get download),
#               unpacked into a TAB list by dictd_to_tab.py (fetch_dictd.sh);
#               left out when the package cannot be downloaded
#   wordnet     WordNet from dict-wn, the same way
#   mueller     Mueller's English-Russian from mueller7-dict, in Windows-1251
#   limits      wordgen --shape=limits: 999999 entries, the most a database
#               holds, first letters spread so no prefix node passes 65535
# Every build is timed two ways, N times each (default 10):
#   cold  gzip -9 of the same list runs just before it (its times are gzip's
#         figures), so the build meets memory the system has not just freed
#         for it, as a build run once after a pause does;
#   warm  back to back, after one build that is not counted.
# For each list, with every core and with --jobs=1 (and for gcide on two
# cores, taskset -c 0,1): the minimum, median and maximum wall time, the
# median's ratio to gzip -9's median, the slowest against the median, and the
# largest system time of one build. Goals: every core, cold and warm, at
# most 0.05 of gzip -9 on gcide and 0.06 on limits, the slowest at most 1.5
# times the median, system time under 0.1 s; --jobs=1 at most 0.2 on gcide;
# two cores at most 0.12 on gcide; peak memory under 2.5 times the list plus
# 64 MB. Then qvdump: 1000 lookups of gcide headwords one after another, and
# verify. Then the time per entry from 100000 entries up on the limits shape,
# and the deviation of each time from the straight line through them (goal:
# within 15%), the thread scaling, and the stages of one build (times of its
# progress lines). The machine's load is printed first and last: on a shared
# machine the figures are noisy.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-release
runs=10
quick=0
for a in "$@"; do
  case $a in
    --runs=*) runs=${a#--runs=} ;;
    --quick) quick=1 ;;
    *) build=$a ;;
  esac
done
if [ ! -x "$build/qvmakerc" ] || [ ! -x "$build/bench/wordgen" ] || [ ! -x "$build/bench/measure" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF >/dev/null
  cmake --build "$build" --target qvmakerc qvdump wordgen measure >/dev/null
fi
qv=$build/qvmakerc
qvdump=$build/tools/qvdump/qvdump
# A compiler from before --jobs= runs on one thread whatever it is told.
jobs_option() { if env TEMP=/tmp "$qv" --jobs=1 --version | grep -q unrecognized; then :; else echo "--jobs=$1"; fi; }
data=$root/bench/data
mkdir -p "$data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "load: $(uptime)"
echo "processors usable: $(nproc)"

# Median of five runs: prints "seconds peak_kib" (peak of the median run).
median() {
  local out=() n=5
  for ((i = 0; i < n; i++)); do
    s=$("$build/bench/measure" "$@" 2>&1 >/dev/null | tail -n 1) ||
      { echo "failed: $*" >&2; exit 1; }
    sec=${s#seconds=}; sec=${sec%% *}
    out+=("$sec ${s##*peak_kib=}")
  done
  printf '%s\n' "${out[@]}" | sort -n | sed -n "$(((n + 1) / 2))p"
}

lists=()
[ -s "$data/dictionary.tab" ] ||
  "$build/bench/wordgen" 126236 --format=tab --shape=dictionary --seed=1 > "$data/dictionary.tab"
lists+=(dictionary)
for l in gcide wordnet mueller; do
  [ -s "$data/$l.tab" ] || "$root/bench/fetch_dictd.sh" "$l" "$data/$l.tab" || true
  [ -s "$data/$l.tab" ] && lists+=("$l") || echo "$l could not be downloaded: left out"
done
if [ $quick = 0 ]; then
  [ -s "$data/limits.tab" ] ||
    "$build/bench/wordgen" 999999 --format=tab --shape=limits --seed=1 > "$data/limits.tab"
  lists+=(limits)
fi

# One timed run: prints "wall user sys peak_kib". A command that fails ends
# the script, unless ANY_EXIT=1.
once() {
  local s
  s=$("$build/bench/measure" "$@" 2>&1 >/dev/null | tail -n 1) ||
    [ "${ANY_EXIT:-0}" = 1 ] || { echo "failed: $*" >&2; exit 1; }
  echo "$s" | sed 's/seconds=//; s/user=//; s/sys=//; s/peak_kib=//'
}

# Figures of the runs in a file of "wall user sys peak_kib" lines: "min
# median max max_sys max_peak_kib".
figures() {
  sort -n "$1" | awk '{ w[NR] = $1; if ($3 > sys) sys = $3; if ($4 > peak) peak = $4 }
    END { m = (NR % 2) ? w[(NR + 1) / 2] : (w[NR / 2] + w[NR / 2 + 1]) / 2
          printf "%.3f %.3f %.3f %.3f %d\n", w[1], m, w[NR], sys, peak }'
}

# The builds of one list: cold ones each after gzip -9, warm ones back to
# back. Arguments: list name, then a label and a command prefix per setting.
row() {
  local name=$1 list=$data/$1.tab
  shift
  local bytes
  bytes=$(stat -c %s "$list")
  local -a labels=() prefixes=()
  while [ $# -gt 0 ]; do labels+=("$1"); prefixes+=("$2"); shift 2; done
  : > "$work/gzip"
  for ((k = 0; k < ${#labels[@]}; k++)); do : > "$work/cold$k"; : > "$work/warm$k"; done
  for ((i = 0; i < runs; i++)); do
    for ((k = 0; k < ${#labels[@]}; k++)); do
      once sh -c "gzip -9 -c '$list' > '$work/list.gz'" >> "$work/gzip"
      # shellcheck disable=SC2086
      once ${prefixes[k]} --infile="$list" --outfile="$work/out.pdb" >> "$work/cold$k"
    done
  done
  for ((k = 0; k < ${#labels[@]}; k++)); do
    # shellcheck disable=SC2086
    once ${prefixes[k]} --infile="$list" --outfile="$work/out.pdb" > /dev/null
    for ((i = 0; i < runs; i++)); do
      # shellcheck disable=SC2086
      once ${prefixes[k]} --infile="$list" --outfile="$work/out.pdb" >> "$work/warm$k"
    done
  done
  read -r _ gs _ _ _ < <(figures "$work/gzip")
  for ((k = 0; k < ${#labels[@]}; k++)); do
    for mode in cold warm; do
      read -r mn md mx sy pk < <(figures "$work/$mode$k")
      awk -v n="$name" -v l="${labels[k]}" -v m="$mode" -v b="$bytes" -v gs="$gs" -v mn="$mn" \
          -v md="$md" -v mx="$mx" -v sy="$sy" -v pk="$pk" 'BEGIN{
        printf "%-11s %-7s %-5s %7.1f %8.3f %7.3f %7.3f %7.3f %7.3f %6.2f %7.3f %8.1f %8.1f\n",
          n, l, m, b/1e6, gs, mn, md, mx, md/gs, mx/md, sy, pk/1024, 2.5*b/1048576+64 }'
    done
  done
}

echo
echo "wall seconds of $runs builds each: min, median, max; ratio = median / gzip -9 median;"
echo "slow = max / median; sys = the largest system time of one build; peak of any build"
printf '%-11s %-7s %-5s %7s %8s %7s %7s %7s %7s %6s %7s %8s %8s\n' list setting mode list_MB gzip9_s \
  min_s med_s max_s ratio slow sys_s peak_MB goal_MB
for name in "${lists[@]}"; do
  base="env TEMP=$work $qv --source_format=tab"
  settings=(all "$base" jobs1 "$base $(jobs_option 1)")
  [ "$name" = gcide ] && settings+=(2cores "taskset -c 0,1 $base")
  row "$name" "${settings[@]}"
done

if [[ " ${lists[*]} " == *" gcide "* ]]; then
  echo
  env TEMP="$work" "$qv" --source_format=tab --infile="$data/gcide.tab" --outfile="$work/gcide.pdb" > /dev/null 2>&1
  # Every 126th headword: 1000 words from all over the list.
  # (as stored: without the spaces around them)
  awk -F '\t' 'NR % 126 == 1 && n < 1000 { sub(/^ +/, "", $1); sub(/ +$/, "", $1); print $1; n++ }' \
    "$data/gcide.tab" > "$work/words"
  mapfile -t words < "$work/words"
  read -r pw _ ps _ < <(ANY_EXIT=1 once "$qvdump" lookup "$work/gcide.pdb" "${words[@]}")
  start=$(date +%s.%N)
  for w in "${words[@]}"; do "$qvdump" lookup "$work/gcide.pdb" "$w" > /dev/null 2>&1 || true; done
  end=$(date +%s.%N)
  read -r hw _ _ _ < <(ANY_EXIT=1 once "$qvdump" --help)
  read -r vw _ vs _ < <(ANY_EXIT=1 once "$qvdump" verify "$work/gcide.pdb")
  awk -v n="${#words[@]}" -v pw="$pw" -v ps="$ps" -v a="$start" -v b="$end" -v hw="$hw" -v vw="$vw" -v vs="$vs" 'BEGIN{
    printf "qvdump on gcide: %d lookups in one process %.3f s (sys %.3f s); one after another %.3f s, %.2f ms each, of which starting the program (qvdump --help) takes %.2f ms (goal: 1000 in at most 2 s)\n",
      n, pw, ps, b - a, 1000 * (b - a) / n, 1000 * hw
    printf "qvdump verify on gcide: %.3f s, sys %.3f s (goal: at most 0.5 s)\n", vw, vs }'
fi
echo
# The limits shape: a list of the dictionary shape holds too much text of
# one kind for a database beyond about 145000 entries.
echo "linearity (limits shape, every core): seconds per 100000 entries"
base=""
points=""
for n in 100000 250000 500000 999999; do
  "$build/bench/wordgen" $n --format=tab --shape=limits --seed=2 > "$work/lin.tab"
  read -r s _ < <(median env TEMP="$work" "$qv" --source_format=tab --infile="$work/lin.tab" --outfile="$work/out.pdb")
  per=$(awk -v s="$s" -v n="$n" 'BEGIN{printf "%.4f", s*100000/n}')
  [ -z "$base" ] && base=$per
  points="$points $n $s"
  awk -v n="$n" -v s="$s" -v p="$per" -v b="$base" 'BEGIN{
    printf "  %7d entries: %7.3f s, %.4f s per 100000 (%+.0f%% against 100000)\n", n, s, p, 100*(p-b)/b }'
done
rm -f "$work/lin.tab"
# A fixed part (start, threads, the durable write of the database) makes the
# time per entry fall with size; what must not happen is growth faster than
# the entries. So the times are also held against the straight line
# fitted through them.
echo "$points" | awk '{
  k = NF / 2
  for (i = 0; i < k; i++) { n[i] = $(2 * i + 1); t[i] = $(2 * i + 2); sn += n[i]; st += t[i] }
  mn = sn / k; mt = st / k
  for (i = 0; i < k; i++) { sxx += (n[i] - mn) ^ 2; sxy += (n[i] - mn) * (t[i] - mt) }
  b = sxy / sxx; a = mt - b * mn
  printf "  fitted line: %.3f s + %.4f s per 100000 entries; deviations:", a, b * 100000
  for (i = 0; i < k; i++) printf " %+.0f%%", 100 * (t[i] - (a + b * n[i])) / (a + b * n[i])
  printf " (goal: within 15%%)\n" }'

list=$data/${lists[1]:-dictionary}.tab
[ -s "$list" ] || list=$data/dictionary.tab
echo
echo "thread scaling on $(basename "$list") (gzip -9 side by side):"
read -r gs _ < <(median sh -c "gzip -9 -c '$list' > '$work/list.gz'")
for j in 1 2 4 8 $(nproc); do
  [ "$j" -gt 32 ] && continue
  read -r s _ < <(median env TEMP="$work" "$qv" --source_format=tab --infile="$list" --outfile="$work/out.pdb" $(jobs_option $j))
  awk -v j="$j" -v s="$s" -v g="$gs" 'BEGIN{printf "  --jobs=%-3d %7.3f s  %.3f of gzip -9\n", j, s, s/g}'
done

echo
echo "stages of one build of $(basename "$list"), every core (seconds at each progress line):"
python3 - "$qv" "$list" "$work" <<'PY'
import os, subprocess, sys, time
qv, listfile, work = sys.argv[1:4]
env = dict(os.environ, TEMP=work)
t0 = time.monotonic()
p = subprocess.Popen([qv, "--source_format=tab", "--infile=" + listfile, "--outfile=" + work + "/out.pdb"],
                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
last = t0
names = {"Analyzing...": "start", "Sorting...": "length pass", "Creating word table...": "sort, load, prefix tree",
         "Preparing data...": "word chunks", "Compressing data...": "definition chunks",
         "Writing file...": "records packed"}
for raw in p.stdout:
    line = raw.decode(errors="replace").strip()
    if line in names:
        t = time.monotonic()
        print("  %-26s %7.3f  (+%.3f)" % (names[line], t - t0, t - last))
        last = t
p.wait()
t = time.monotonic()
print("  %-26s %7.3f  (+%.3f)" % ("database written", t - t0, t - last))
PY
echo "load: $(uptime)"
