#!/usr/bin/env bash
# The real program under a real X server, as an author uses it with a
# Russian word list in Windows-1251:
#  1. started in a Russian locale, it opens the list under Russian (the
#     user's language) and shows it; File > Save As writes it with
#     LANGUAGE=[Russian] in its settings header line;
#  2. started again in the C locale (English by default), it opens the saved
#     list under Russian, the list's own language, and builds the database
#     through its window;
#  3. that database is byte for byte what qvmakerc builds from the saved
#     list, which takes the language from the same line, and it is sound
#     under Russian.
# Usage: language_end_to_end.sh GLOSSWORK QVMAKERC QVDUMP FOLDER
set -euo pipefail

if [ "${1:-}" != "--inner" ]; then
  for tool in xvfb-run xdotool iconv; do
    if ! command -v "$tool" > /dev/null; then
      echo "skipped: $tool is not installed (scripts/setup.sh installs it)"
      exit 77
    fi
  done
  rm -rf "$4"
  mkdir -p "$4/temp"
  exec timeout 150 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --inner "$@"
fi
glosswork=$2 qvmakerc=$3 qvdump=$4 folder=$5
export TEMP="$folder/temp" QT_QPA_PLATFORMTHEME= SOURCE_DATE_EPOCH=1700000000
pid=

fail() {
  echo "FAILED: $*" >&2
  if [ -n "$pid" ] && kill -0 "$pid" 2> /dev/null; then kill "$pid"; fi
  cat "$folder/stderr.txt" >&2 2> /dev/null || true
  exit 1
}

# "kot", "dom", "arbuz", "Yabloko" in Windows-1251.
printf '\xEA\xEE\xF2,cat\r\n\xE4\xEE\xEC,"house, building"\r\n\xE0\xF0\xE1\xF3\xE7,melon\r\n\xDF\xE1\xEB\xEE\xEA\xEE,apple\r\n' \
  > "$folder/russian.csv"

# 1. Open under the Russian locale, File > Save As through the real dialog.
LANG=ru_RU.UTF-8 LC_ALL= "$glosswork" "$folder/russian.csv" 2> "$folder/stderr.txt" &
pid=$!
win=$(timeout 10 xdotool search --sync --onlyvisible --name "QV Glossaview" 2> /dev/null | head -1) ||
  true
[ -n "$win" ] || fail "the window did not open"
xdotool windowactivate --sync "$win" 2> /dev/null || true
xdotool windowfocus --sync "$win" 2> /dev/null || true
sleep 1
xdotool key alt+f
sleep 0.5
xdotool key a
dialog=$(timeout 10 xdotool search --sync --name "^Save As$" 2> /dev/null | head -1) || true
[ -n "$dialog" ] || fail "the Save As dialog did not open"
sleep 1
xdotool type --delay 10 "$folder/saved.csv"
xdotool key Return
for _ in $(seq 50); do [ -s "$folder/saved.csv" ] && break; sleep 0.1; done
[ -s "$folder/saved.csv" ] || fail "the list was not saved"
kill "$pid" 2> /dev/null || true
wait "$pid" 2> /dev/null || true
pid=
head -1 "$folder/saved.csv" | grep -q -- '-ABBREVIATION=\[\]-LANGUAGE=\[Russian\]' ||
  fail "no LANGUAGE=[Russian] in: $(head -1 "$folder/saved.csv")"
# The entries are the list's bytes, after the header line.
tail -n +2 "$folder/saved.csv" | cmp -s - "$folder/russian.csv" || fail "the entries changed"

# 2. Open the saved list in the C locale and build through the window.
LANG=C LC_ALL= "$glosswork" --drive-build="$folder/editor.pdb" --picture="$folder/window.png" \
  "$folder/saved.csv" > /dev/null 2>> "$folder/stderr.txt" || fail "the build through the window"

# 3. The same database as qvmakerc builds from the saved list.
(cd "$folder" && "$qvmakerc" --infile=saved.csv --outfile=qvmakerc.pdb > /dev/null 2> qvmakerc.err) ||
  fail "qvmakerc: $(cat "$folder/qvmakerc.err")"
grep -q 'source language Russian, from the settings header line' "$folder/qvmakerc.err" ||
  fail "qvmakerc did not take the language: $(cat "$folder/qvmakerc.err")"
cmp "$folder/editor.pdb" "$folder/qvmakerc.pdb" || fail "the databases differ"
"$qvdump" verify "$folder/editor.pdb" --source_language=Russian > /dev/null ||
  fail "the database is not sound under Russian"
echo "language end-to-end: ok"
