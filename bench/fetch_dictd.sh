#!/usr/bin/env bash
# Makes a TAB word list from one of Debian's dictd dictionary packages.
#
#   bench/fetch_dictd.sh LIST OUT.tab
#
# LIST is one of
#   gcide    dict-gcide: GCIDE, English definitions, about 42 MB
#   wordnet  dict-wn: WordNet, English definitions, about 33 MB
#   mueller  mueller7-dict: Mueller's English-Russian dictionary, turned into
#            Windows-1251 (characters it cannot hold, the phonetic ones, are
#            dropped), about 7 MB
# The package is fetched with apt-get download (no installation, no root) and
# unpacked by dictd_to_tab.py. Exits 1, leaving no OUT, when it cannot be.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
list=$1
out=$2
case $list in
  gcide) package=dict-gcide name=gcide ;;
  wordnet) package=dict-wn name=wn ;;
  mueller) package=mueller7-dict name=mueller7 ;;
  *) echo "fetch_dictd.sh: unknown list $list" >&2; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! ( cd "$work" && apt-get download "$package" >/dev/null 2>&1 &&
       dpkg-deb -x "$package"_*.deb x &&
       python3 "$root/bench/dictd_to_tab.py" "x/usr/share/dictd/$name.index" \
         "x/usr/share/dictd/$name.dict.dz" > list.tab ); then
  rm -f "$out"
  exit 1
fi
if [ "$list" = mueller ]; then
  iconv -c -f UTF-8 -t CP1251 "$work/list.tab" > "$out" || true
else
  mv "$work/list.tab" "$out"
fi
[ -s "$out" ] || { rm -f "$out"; exit 1; }
