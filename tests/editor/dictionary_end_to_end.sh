#!/usr/bin/env bash
# The real program under a real X server opens a StarDict dictionary and a
# dictd database named on its command line (each exported by qvdump from a
# database the compiler built) and builds a database from each through its
# window; the inspector then finds the first database's entries in both.
# Usage: dictionary_end_to_end.sh GLOSSWORK QVMAKERC QVDUMP FOLDER
set -euo pipefail
glosswork=$1 qvmakerc=$2 qvdump=$3 folder=$4
rm -rf "$folder"
mkdir -p "$folder/temp"
# Cyrillic, an accent, a line break.
printf '%s\r\n' $'\xd1\x91\xd0\xbb\xd0\xba\xd0\xb0\t\xd0\xb4\xd0\xb5\xd1\x80\xd0\xb5\xd0\xb2\xd0\xbe\\n\xd0\xb7\xd0\xb8\xd0\xbc\xd0\xbe\xd0\xb9' \
  $'\xc3\xa9lan\tvigour' $'oak\ta tree' > "$folder/trees.tab"
printf 'Trees of the north\r\n' > "$folder/about.txt"
TEMP="$folder/temp" "$qvmakerc" --source_format=tab --infile="$folder/trees.tab" --unicode=1 \
  --id=Trees --aboutfile="$folder/about.txt" --outfile="$folder/trees.pdb" > /dev/null
"$qvdump" export "$folder/trees.pdb" --format=tab --outfile="$folder/expected.tab" 2> /dev/null
"$qvdump" export "$folder/trees.pdb" --format=stardict --outfile="$folder/trees-s.ifo" 2> /dev/null
"$qvdump" export "$folder/trees.pdb" --format=dictd --outfile="$folder/trees-d.index" 2> /dev/null

for source in trees-s.ifo trees-d.index; do
  built="$folder/${source%.*}.pdb"
  # No desktop theme: the file dialog is Qt's own, which the driver types into.
  TEMP="$folder/temp" QT_QPA_PLATFORMTHEME= timeout 120 \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$glosswork" --drive-build="$built" --picture="$folder/${source%.*}.png" "$folder/$source" \
    > "$folder/stdout.txt" 2> "$folder/stderr.txt" || {
    echo "$source: the build through the window failed"
    cat "$folder/stderr.txt"
    exit 1
  }
  "$qvdump" verify "$built" > /dev/null
  "$qvdump" export "$built" --format=tab --outfile="$folder/back.tab" 2> /dev/null
  # The window's build sorts by its source language, the first by none.
  if [ "$(wc -l < "$folder/back.tab")" -ne 3 ] ||
    ! cmp -s <(LC_ALL=C sort "$folder/expected.tab") <(LC_ALL=C sort "$folder/back.tab"); then
    echo "$source: the entries differ:"
    diff <(LC_ALL=C sort "$folder/expected.tab" | cat -A) <(LC_ALL=C sort "$folder/back.tab" | cat -A) || true
    exit 1
  fi
  # The dictionary's description became the document's, and the about record.
  grep -q 'Trees of the north' "$folder/back_about.txt" || {
    echo "$source: the description did not come through"
    exit 1
  }
done
echo "dictionaries opened and built through the window: ok"
