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
# For each list: the median of N runs (default 5) of gzip -9 and of the
# compiler with every core and with --jobs=1, their ratios (goals: at most
# 0.15 and 0.35 for the dictionary lists, 0.2 for limits), and the peak
# memory against 2.5 times the list plus 64 MB. Then the time per entry from
# 100000 entries up on the limits shape, and the deviation of each time
# from the straight line through them (goal: within 15%), the thread scaling, and the
# stages of one build (times of its progress lines). The machine's load is
# printed first and last: on a shared machine the figures are noisy.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-release
runs=5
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
  cmake --build "$build" --target qvmakerc wordgen measure >/dev/null
fi
qv=$build/qvmakerc
# A compiler from before --jobs= runs on one thread whatever it is told.
jobs_option() { if env TEMP=/tmp "$qv" --jobs=1 --version | grep -q unrecognized; then :; else echo "--jobs=$1"; fi; }
data=$root/bench/data
mkdir -p "$data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "load: $(uptime)"
echo "processors usable: $(nproc)"

# Median of the runs: prints "seconds peak_kib" (peak of the median run).
median() {
  local out=()
  for ((i = 0; i < runs; i++)); do
    s=$("$build/bench/measure" "$@" 2>&1 >/dev/null | tail -n 1) ||
      { echo "failed: $*" >&2; exit 1; }
    sec=${s#seconds=}; sec=${sec%% *}
    out+=("$sec ${s##*peak_kib=}")
  done
  printf '%s\n' "${out[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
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

printf '\n%-11s %8s %8s %9s %9s %9s %7s %7s %8s %8s\n' list entries list_MB gzip9_s all_s jobs1_s all/gz j1/gz peak_MB goal_MB
for name in "${lists[@]}"; do
  list=$data/$name.tab
  bytes=$(stat -c %s "$list")
  entries=$(wc -l < "$list")
  read -r gs _ < <(median sh -c "gzip -9 -c '$list' > '$work/list.gz'")
  read -r as ak < <(median env TEMP="$work" "$qv" --source_format=tab --infile="$list" --outfile="$work/out.pdb")
  read -r js _ < <(median env TEMP="$work" "$qv" --source_format=tab --infile="$list" --outfile="$work/out.pdb" $(jobs_option 1))
  awk -v n="$name" -v e="$entries" -v b="$bytes" -v gs="$gs" -v as="$as" -v js="$js" -v k="$ak" 'BEGIN{
    printf "%-11s %8d %8.1f %9.3f %9.3f %9.3f %7.3f %7.3f %8.1f %8.1f\n", n, e, b/1e6, gs, as, js, as/gs, js/gs, k/1024, 2.5*b/1048576+64 }'
done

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
