#!/usr/bin/env bash
# End-to-end speed of the compiler against gzip -9 on the same word lists.
#
#   bench/e2e_speed.sh [BUILD_DIR]
#
# Generates English-like CSV word lists of 50000 and 500000 entries (about 60
# bytes of definition each), builds each with qvmakerc and compresses it with
# gzip -9, and prints the times, their ratio, the build's peak memory against
# its goal (three times the word list plus 64 MB) and how the build time grows
# from the small list to the large one (goal: linear, within 15%).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
if [ ! -x "$build/qvmakerc" ] || [ ! -x "$build/bench/wordgen" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF >/dev/null
  cmake --build "$build" --target qvmakerc wordgen measure >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

best() {  # best of three runs of a command: prints "seconds peak_kib"
  local s best_s="" best_k=0
  for _ in 1 2 3; do
    s=$("$build/bench/measure" "$@" 2>&1 >/dev/null | tail -n 1)
    local sec=${s#seconds=}; sec=${sec%% *}
    local kib=${s##*peak_kib=}
    if [ -z "$best_s" ] || awk "BEGIN{exit !($sec < $best_s)}"; then best_s=$sec; best_k=$kib; fi
  done
  echo "$best_s $best_k"
}

declare -A build_s
printf '%-9s %10s %9s %9s %7s %11s %11s\n' entries list_MB build_s gzip9_s ratio peak_MB goal_MB
for n in 50000 500000; do
  list="$work/list$n.csv"
  "$build/bench/wordgen" "$n" --seed=11 > "$list"
  bytes=$(stat -c %s "$list")
  mkdir -p "$work/t$n"
  read -r bs bk < <(best env TEMP="$work/t$n" "$build/qvmakerc" --infile="$list" --outfile="$work/out$n.pdb")
  read -r gs _ < <(best sh -c "gzip -9 -c '$list' > '$work/list$n.gz'")
  build_s[$n]=$bs
  awk -v n="$n" -v b="$bytes" -v bs="$bs" -v gs="$gs" -v bk="$bk" 'BEGIN{
    printf "%-9d %10.1f %9.3f %9.3f %7.2f %11.1f %11.1f\n", n, b/1e6, bs, gs, bs/gs, bk/1024, (3*b)/1048576+64 }'
done
awk -v a="${build_s[50000]}" -v b="${build_s[500000]}" 'BEGIN{
  printf "growth from 50000 to 500000 entries: %.2f times the time for 10 times the entries (%.0f%% of linear)\n", b/a, 100*b/(10*a) }'
