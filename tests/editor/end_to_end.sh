#!/usr/bin/env bash
# The real program under a real X server: it opens the word list named on its
# command line, builds the database through its window (the click on
# "Save as PDB", the path typed into the file dialog, Continue on the Pocket PC
# note) and saves a picture of the window; the database is then checked with
# the inspector.
# Usage: end_to_end.sh GLOSSWORK QVDUMP FOLDER
set -euo pipefail
glosswork=$1 qvdump=$2 folder=$3
rm -rf "$folder"
mkdir -p "$folder/temp"
printf '%s\r\n' '#@!Glossaview!@#-VERSION=[1.3.5]-ID=[Fruit]-TITLE=[Fruit]-UNICODE=[0]-LARGEFONT=[0]-DEBUG_MODE=[0]-ABOUT=[Fruit names]-ABBREVIATION=[]' \
  'cherry,red' 'apple,"a fruit, round"' 'Banana,yellow' > "$folder/fruit.csv"

# No desktop theme: the file dialog is Qt's own, which the driver types into.
TEMP="$folder/temp" QT_QPA_PLATFORMTHEME= timeout 120 \
  xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$glosswork" --drive-build="$folder/fruit.pdb" --picture="$folder/window.png" "$folder/fruit.csv" \
  > "$folder/stdout.txt" 2> "$folder/stderr.txt" || { cat "$folder/stderr.txt"; exit 1; }

test -s "$folder/window.png"
"$qvdump" verify "$folder/fruit.pdb"
"$qvdump" export "$folder/fruit.pdb" --format=tab --outfile="$folder/export.tab"
expected=$(printf 'apple\ta fruit, round\r\nBanana\tyellow\r\ncherry\tred\r')
actual=$(grep -v '^#' "$folder/export.tab" || true)
if [ "$actual" != "$expected" ]; then
  echo "entries differ:"; cat -A "$folder/export.tab"; exit 1
fi
# The settings header line's description became the about record.
grep -q 'Fruit names' "$folder/export_about.txt"
echo "end-to-end build through the window: ok"
