#!/usr/bin/env bash
# The time of a build from a dictd dictionary against a build from the same
# entries as a TAB word list.
#
#   bench/dictd_source_speed.sh [BUILD_DIR]
#
# Takes Debian's dict-wn and dict-gcide from /usr/share/dictd, or fetches the
# packages with apt-get download (no installation, no root) into
# bench/data/dictd. Builds WordNet as it is and GCIDE with --synonyms=refer,
# exports each database as a TAB list with qvdump (the same entries, as the
# build stored them), builds that list, and prints the median of RUNS (7)
# runs of each, the median of the ratios of the pairs with their least and
# greatest (goal: at most 1.3) and the peak memory of both. The runs of the
# two builds alternate, each pair's ratio taken from runs side by side, so
# that a change of load hits both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
if [ ! -x "$build/qvmakerc" ] || [ ! -x "$build/bench/measure" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF >/dev/null
  cmake --build "$build" --target qvmakerc qvdump measure >/dev/null
fi
qvdump=$build/tools/qvdump/qvdump
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The folder that holds NAME.index of the package.
dictd_folder() {
  local package=$1 name=$2 cache=$root/bench/data/dictd
  if [ -r "/usr/share/dictd/$name.index" ]; then echo /usr/share/dictd; return; fi
  if [ ! -r "$cache/usr/share/dictd/$name.index" ]; then
    mkdir -p "$cache"
    (cd "$work" && apt-get download "$package" >/dev/null 2>&1 &&
      dpkg-deb -x "$package"_*.deb "$cache") || { echo "cannot fetch $package" >&2; exit 1; }
  fi
  echo "$cache/usr/share/dictd"
}

run() {  # one run: prints "seconds peak_kib"
  local s
  s=$("$build/bench/measure" "$@" 2>&1 >/dev/null | tail -n 1)
  local sec=${s#seconds=}; sec=${sec%% *}
  echo "$sec ${s##*peak_kib=}"
}

runs=${RUNS:-7}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
echo "load: $(uptime | sed 's/.*load average/load average/')"
printf '%-8s %9s %9s %7s %15s %10s %10s\n' source dictd_s tab_s ratio "ratio_min-max" dictd_MB tab_MB
for spec in "dict-wn wn" "dict-gcide gcide --synonyms=refer"; do
  read -r package name options <<<"$spec"
  folder=$(dictd_folder "$package" "$name")
  mkdir -p "$work/t"
  dictd=(env TEMP="$work/t" "$build/qvmakerc" --source_format=dictd
         --infile="$folder/$name.index" --outfile="$work/$name.pdb" ${options:-})
  "${dictd[@]}" >/dev/null 2>&1
  "$qvdump" export "$work/$name.pdb" --format=tab --outfile="$work/$name.tab" >/dev/null 2>&1
  tab=(env TEMP="$work/t" "$build/qvmakerc" --source_format=tab --unicode=0
       --infile="$work/$name.tab" --outfile="$work/$name-tab.pdb")
  : >"$work/d" && : >"$work/t.s" && : >"$work/r" && dk=0 tk=0
  for _ in $(seq "$runs"); do
    read -r ds dk < <(run "${dictd[@]}")
    read -r ts tk < <(run "${tab[@]}")
    echo "$ds" >>"$work/d"; echo "$ts" >>"$work/t.s"
    awk "BEGIN{print $ds / $ts}" >>"$work/r"
  done
  printf '%-8s %9.3f %9.3f %7.2f %7.2f-%-7.2f %10.1f %10.1f\n' "$name" "$(median <"$work/d")" \
    "$(median <"$work/t.s")" "$(median <"$work/r")" "$(sort -g "$work/r" | head -n 1)" \
    "$(sort -g "$work/r" | tail -n 1)" "$(awk "BEGIN{print $dk / 1024}")" \
    "$(awk "BEGIN{print $tk / 1024}")"
done
echo "goal: ratio at most 1.30"
