#!/usr/bin/env bash
# The two compression levels side by side on the real dictionaries.
#
#   bench/compression_levels.sh [BUILD_DIR] [--runs=N] [--reference=QVMAKERC]
#
# Lists (made at run time in bench/data/ by fetch_dictd.sh, which is not
# committed; a list whose package cannot be downloaded is left out):
#   gcide    GCIDE (dict-gcide), English, built as English
#   wordnet  WordNet (dict-wn), English, built as English
#   mueller  Mueller's English-Russian (mueller7-dict) in Windows-1251,
#            built as Russian
#   dictionary  wordgen --shape=dictionary, 126236 generated entries
# For each list: the database at --compression=standard and =best, how much
# smaller the best one is (goals: at least 9% for gcide and wordnet, 8% for
# mueller), the median of N runs (default 3) of each build on every core and
# their ratio (goal: best within 2.5 times standard), the ratio of their
# processor times (user and system, of the median run; on a shared machine
# it says more than the wall times), and whether the best
# level gives the same bytes at --jobs=1, 2, 4 and every core. With
# --reference, the standard database is also compared byte for byte with
# the one the reference compiler builds (the default level must not change).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-release
runs=3
reference=""
for a in "$@"; do
  case $a in
    --runs=*) runs=${a#--runs=} ;;
    --reference=*) reference=${a#--reference=} ;;
    *) build=$a ;;
  esac
done
if [ ! -x "$build/qvmakerc" ] || [ ! -x "$build/bench/wordgen" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF >/dev/null
  cmake --build "$build" --target qvmakerc wordgen >/dev/null
fi
[ -x /usr/bin/time ] || { echo "compression_levels.sh needs /usr/bin/time (Debian package time)" >&2; exit 2; }
qv=$build/qvmakerc
data=$root/bench/data
mkdir -p "$data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The same date in every database, so that equal builds are equal files.
export SOURCE_DATE_EPOCH=1700000000
echo "load: $(uptime)"
echo "processors usable: $(nproc)"

median() {  # "wall cpu" seconds of the run with the median wall time
  local out=()
  for ((i = 0; i < runs; i++)); do
    s=$(/usr/bin/time -f "times %e %U %S" "$@" 2>&1 >/dev/null | grep '^times' | tail -n 1) ||
      { echo "failed: $*" >&2; exit 1; }
    out+=("$(echo "$s" | awk '{printf "%s %.2f", $2, $3 + $4}')")
  done
  printf '%s\n' "${out[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

names=() languages=() goals=()
for l in gcide wordnet mueller; do
  [ -s "$data/$l.tab" ] || "$root/bench/fetch_dictd.sh" "$l" "$data/$l.tab" ||
    { echo "$l could not be downloaded: left out"; continue; }
  names+=("$l")
  case $l in
    mueller) languages+=(Russian) goals+=(8) ;;
    *) languages+=(English) goals+=(9) ;;
  esac
done
[ -s "$data/dictionary.tab" ] ||
  "$build/bench/wordgen" 126236 --format=tab --shape=dictionary --seed=1 > "$data/dictionary.tab"
names+=(dictionary) languages+=(English) goals+=(-)

build_db() {  # compiler list language level outfile [more options]
  local compiler=$1 list=$2 language=$3 level=$4 out=$5
  shift 5
  env TEMP="$work" "$compiler" --source_format=tab --infile="$list" --outfile="$out" \
    --source_language="$language" ${level:+--compression=$level} "$@" >/dev/null 2>&1
}

printf '\n%-10s %8s %11s %11s %8s %6s %7s %7s %6s %5s %8s %9s %9s\n' list entries standard_B best_B smaller goal std_s best_s ratio goal cpu_ratio jobs_same vs_ref
for k in "${!names[@]}"; do
  name=${names[$k]} language=${languages[$k]} goal=${goals[$k]}
  list=$data/$name.tab
  entries=$(wc -l < "$list")
  build_db "$qv" "$list" "$language" standard "$work/standard.pdb"
  build_db "$qv" "$list" "$language" best "$work/best.pdb"
  sb=$(stat -c %s "$work/standard.pdb") bb=$(stat -c %s "$work/best.pdb")
  read -r st sc < <(median env TEMP="$work" "$qv" --source_format=tab --infile="$list" --outfile="$work/t.pdb" \
    --source_language="$language" --compression=standard)
  read -r bt bc < <(median env TEMP="$work" "$qv" --source_format=tab --infile="$list" --outfile="$work/t.pdb" \
    --source_language="$language" --compression=best)
  same=yes
  for j in 1 2 4 "$(nproc)"; do
    [ "$j" -gt 32 ] && j=32
    build_db "$qv" "$list" "$language" best "$work/j.pdb" --jobs="$j"
    cmp -s "$work/j.pdb" "$work/best.pdb" || same="no(--jobs=$j)"
  done
  ref=-
  if [ -n "$reference" ]; then
    build_db "$reference" "$list" "$language" "" "$work/ref.pdb"
    cmp -s "$work/ref.pdb" "$work/standard.pdb" && ref=identical || ref=DIFFERENT
  fi
  awk -v n="$name" -v e="$entries" -v sb="$sb" -v bb="$bb" -v g="$goal" -v st="$st" -v bt="$bt" \
      -v sc="$sc" -v bc="$bc" -v same="$same" -v ref="$ref" 'BEGIN{
    printf "%-10s %8d %11d %11d %7.2f%% %6s %7.2f %7.2f %6.2f %5s %8.2f %9s %9s\n",
      n, e, sb, bb, 100 * (sb - bb) / sb, (g == "-" ? "-" : g "%"), st, bt, bt / st, "2.5",
      bc / sc, same, ref }'
done
echo "load: $(uptime)"
