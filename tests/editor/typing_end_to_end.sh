#!/usr/bin/env bash
# The real program under a real X server, typed into as an author types
# (xdotool), with the real message boxes:
#  1. a character the code page cannot hold, typed into a grid cell, brings
#     the refusal box; dismissing it leaves the program running, the cell in
#     edit with what was typed before, and typing goes on there, all of it
#     one edit for undo;
#  2. closing the window (the close box, and Ctrl+Q) while a cell editor is
#     open asks about the unsaved changes; Cancel keeps the window, Save
#     writes the text still in the editor;
#  3. a word list opened from the command line: Ctrl+F finds a word, typing
#     replaces the cell found, Ctrl+Z and Ctrl+Shift+Z undo and redo it,
#     Ctrl+S saves the list to its file, and the list opened again builds
#     through File > Save As into a database that holds the edit; a picture
#     of the window with the Find bar (window.png in FOLDER).
# Each case ends with the list saved through the real dialogs and checked.
# Usage: typing_end_to_end.sh GLOSSWORK X_CLOSE_REQUEST QVDUMP FOLDER
set -euo pipefail
glosswork=$1 close_request=$2 qvdump=$3 folder=$4

if [ "${1:-}" != "--inner" ]; then
  for tool in xvfb-run xdotool xmodmap; do
    if ! command -v "$tool" > /dev/null; then
      echo "skipped: $tool is not installed (scripts/setup.sh installs it)"
      exit 77
    fi
  done
  rm -rf "$folder"
  mkdir -p "$folder/temp"
  exec timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" \
    bash "$(readlink -f "$0")" --inner "$glosswork" "$close_request" "$qvdump" "$folder"
fi
glosswork=$2 close_request=$3 qvdump=$4 folder=$5
pid=
# "ł" on a key of its own before the program starts: xdotool would otherwise
# map it for the one key press and take it back, which a busy program can
# read after the mapping is gone.
xmodmap -e "keycode 93 = lstroke Lstroke"

fail() {
  echo "FAILED: $*" >&2
  if [ -n "$pid" ] && kill -0 "$pid" 2> /dev/null; then kill "$pid"; fi
  cat "$folder/stderr.txt" >&2 2> /dev/null || true
  exit 1
}

# The id of a visible window whose name matches, waiting at most 30 s.
window() {
  local id
  id=$(timeout 30 xdotool search --sync --onlyvisible --name "$1" 2> /dev/null | head -1) || true
  [ -n "$id" ] || fail "no window \"$1\" ($2)"
  echo "$id"
}

alive() { kill -0 "$pid" 2> /dev/null || fail "the program ended ($1)"; }

# A key for the box of that name, once it has the focus: without a window
# manager a box shown under load may be up before its keys reach it.
answer() {
  local box
  box=$(window "$1" "$2")
  xdotool windowfocus --sync "$box"
  sleep 0.3
  xdotool key "$3"
}

# Waits until no visible window matches (at most 30 s), then gives the main
# window the focus back, as a window manager does when a box closes.
gone() {
  for _ in $(seq 300); do
    if ! xdotool search --onlyvisible --name "$1" > /dev/null 2>&1; then
      alive "$2"
      xdotool windowfocus --sync "$main"
      sleep 0.2
      return 0
    fi
    sleep 0.1
  done
  fail "window \"$1\" still up ($2)"
}

# Starts the program, with a word list to open when one is named.
start() {
  # Started in the folder, where the save dialog opens: a bare name is typed,
  # and no completion of a longer path comes up over it.
  (cd "$folder" && TEMP="$folder/temp" QT_QPA_PLATFORMTHEME= exec "$glosswork" "$@" \
    > "$folder/stdout.txt" 2> "$folder/stderr.txt") &
  pid=$!
  # The title begins with the file's name once the document has one.
  main=$(window 'QV Glossaview Dictionary Maker$' "start")
  xdotool windowfocus --sync "$main"
  # The first paint done: the window takes keys from here on.
  sleep 0.3
}

# Answers the unsaved-changes question with Save and names the file (a name
# in the folder whose first letter no other entry there has) in the save
# dialog; the program then ends.
save_and_end() {
  answer '^QVmaker$' "the unsaved-changes question: $2" Return
  dialog=$(window '^Save as CSV$' "the save dialog: $2")
  xdotool windowfocus --sync "$dialog"
  sleep 0.2
  xdotool type --delay 5 "$(basename "$1")"
  xdotool key Return
  for _ in $(seq 300); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2> /dev/null && fail "the program did not end after Save ($2)"
  wait "$pid" || fail "exit code $? ($2)"
  pid=
  [ -f "$1" ] || fail "$1 was not written ($2)"
}

# The first entry of a saved list (after its settings header line).
first_entry() { sed -n '2p' "$1" | tr -d '\r'; }

# 1. The refused character: the box, then typing goes on in the same cell.
start
xdotool key F2
xdotool type --delay 20 'ab'
xdotool key lstroke
answer '^QVmaker$' "the refusal box" Return
gone '^QVmaker$' "refusal box dismissed"
alive "refusal box dismissed"
xdotool type --delay 20 'c'
xdotool key Return
sleep 0.2
# The typing around the box is one edit: one undo takes all of it back.
xdotool key ctrl+z
sleep 0.2
xdotool search --onlyvisible --name '^QV Glossaview Dictionary Maker$' > /dev/null ||
  fail "one undo left part of the edit made around the refusal box"
xdotool key ctrl+shift+z
sleep 0.2
xdotool key ctrl+q
save_and_end "$folder/alpha.csv" "after the refusal"
[ "$(first_entry "$folder/alpha.csv")" = "abc" ] ||
  fail "alpha.csv holds \"$(first_entry "$folder/alpha.csv")\", not \"abc\""

# 2a. The close box with the cell editor open: the question, then Save.
start
xdotool key F2
xdotool type --delay 20 'open'
"$close_request" "$main"
save_and_end "$folder/bravo.csv" "close box with the editor open"
[ "$(first_entry "$folder/bravo.csv")" = "open" ] ||
  fail "bravo.csv holds \"$(first_entry "$folder/bravo.csv")\", not \"open\""

# 2b. Ctrl+Q with the cell editor open: Cancel keeps the window and the text.
start
xdotool key F2
xdotool type --delay 20 'kept'
xdotool key ctrl+q
answer '^QVmaker$' "the question at Ctrl+Q" Escape
gone '^QVmaker$' "question cancelled"
alive "after Cancel"
xdotool search --onlyvisible --name '^QV Glossaview Dictionary Maker' > /dev/null ||
  fail "the window closed after Cancel"
xdotool key ctrl+q
save_and_end "$folder/xray.csv" "Ctrl+Q after Cancel"
[ "$(first_entry "$folder/xray.csv")" = "kept" ] ||
  fail "xray.csv holds \"$(first_entry "$folder/xray.csv")\", not \"kept\""

# Waits until the program has ended by itself (at most 30 s).
ended() {
  for _ in $(seq 300); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2> /dev/null && fail "the program did not end ($1)"
  wait "$pid" || fail "exit code $? ($1)"
  pid=
}

# 3. Find, edit, undo, redo, save, open again and build.
printf '%s\r\n' '"apple","a fruit"' '"pear","a fruit too"' '"cat","a pet"' > "$folder/list.csv"
start "$folder/list.csv"
xdotool key ctrl+f
sleep 0.3
xdotool type --delay 20 'pear'
xdotool key Return
sleep 0.2
# Escape leaves the bar for the grid, the cell found current: typing replaces it.
xdotool key Escape
sleep 0.2
xdotool type --delay 20 'plum'
xdotool key Return
sleep 0.2
xdotool search --onlyvisible --name '^list\.csv\* - ' > /dev/null ||
  fail "no changed mark in the title after the edit"
xdotool key ctrl+z
sleep 0.2
xdotool search --onlyvisible --name '^list\.csv - ' > /dev/null ||
  fail "the changed mark stayed after the edit was undone"
xdotool key ctrl+shift+z
sleep 0.2
xdotool key ctrl+s
sleep 0.5
alive "after Ctrl+S"
grep -q '^plum,a fruit too' "$folder/list.csv" ||
  fail "list.csv after Ctrl+S: $(tr '\r\n' '|' < "$folder/list.csv")"
xdotool search --onlyvisible --name '^list\.csv - ' > /dev/null ||
  fail "the changed mark stayed after Ctrl+S"
# The Find bar on the picture, with what it found.
xdotool key ctrl+f
sleep 0.2
xdotool type --delay 20 'plum'
xdotool key Return
sleep 0.5
# The picture needs ImageMagick's import (scripts/setup.sh installs it).
if command -v import > /dev/null; then
  import -window root "$folder/window.png" || fail "no picture of the window"
else
  echo "no picture of the window: import is not installed"
fi
xdotool key Escape
sleep 0.2
# Nothing unsaved: Ctrl+Q ends without a question.
xdotool key ctrl+q
ended "Ctrl+Q after Ctrl+S"

start "$folder/list.csv"
xdotool key alt+f
sleep 0.3
xdotool key a
dialog=$(window '^Save As$' "the Save As dialog")
xdotool windowfocus --sync "$dialog"
sleep 0.2
# "none.pdb": the name the dictionary's ID gives, so no Pocket PC note.
xdotool key ctrl+a
xdotool type --delay 5 'none.pdb'
xdotool key Return
for _ in $(seq 300); do
  [ -s "$folder/none.pdb" ] && break
  sleep 0.1
done
[ -s "$folder/none.pdb" ] || fail "none.pdb was not built"
sleep 0.5
alive "after the build"
# No window manager gives the focus back when the dialog closes.
xdotool windowfocus --sync "$main"
sleep 0.2
xdotool key ctrl+q
ended "Ctrl+Q after the build"
"$qvdump" verify "$folder/none.pdb" > /dev/null || fail "none.pdb does not verify"
"$qvdump" export "$folder/none.pdb" --format=tab --outfile="$folder/none.tab" > /dev/null ||
  fail "none.pdb cannot be exported"
[ "$(grep -v '^#' "$folder/none.tab" | tr -d '\r' | tr '\n' '|')" = \
  "apple	a fruit|cat	a pet|plum	a fruit too|" ] ||
  fail "none.pdb holds: $(tr '\r\n' '|' < "$folder/none.tab")"

echo "typing, refusing, closing, finding, undoing, saving and building through the real boxes: ok"
