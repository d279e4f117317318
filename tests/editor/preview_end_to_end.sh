#!/usr/bin/env bash
# The real program under a real X server: a list with an over-long headword
# is opened, the Problems and Handheld preview panels are shown from the
# View menu, the headword's problem line is clicked (its row becomes the
# current one), a prefix is typed into the lookup box, which lists the
# headwords from there, and a picture of the window is saved.
# Usage: preview_end_to_end.sh GLOSSWORK FOLDER
set -euo pipefail
glosswork=$1 folder=$2
for tool in xvfb-run; do
  if ! command -v "$tool" > /dev/null; then
    echo "skipped: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done
rm -rf "$folder"
mkdir -p "$folder/temp"
printf 'apple,a fruit\r\nabcdefghijklmnopqrstuvwxyz12345,a headword of 31 bytes\r\nbanana,another\\nfruit\r\ncherry,red\r\nchestnut,brown\r\n' \
  > "$folder/fruit.csv"
status=0
TEMP="$folder/temp" timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$glosswork" --drive-preview=ch --picture="$folder/window.png" "$folder/fruit.csv" \
  2> "$folder/stderr.txt" || status=$?
cat "$folder/stderr.txt"
[ "$status" -eq 0 ] || { echo "FAILED: the driver ended with $status"; exit 1; }
grep -q 'clicked "Row 2: headword 31 bytes' "$folder/stderr.txt" ||
  { echo "FAILED: the over-long headword's line was not the one clicked"; exit 1; }
grep -q 'listed from "ch": cherry' "$folder/stderr.txt" || { echo "FAILED: the lookup box"; exit 1; }
[ -s "$folder/window.png" ] || { echo "FAILED: no picture"; exit 1; }
echo "picture: $folder/window.png"
