#!/usr/bin/env bash
# The real program under a real X server, typed into as an author types
# (xdotool), with the real message boxes:
#  1. a character the code page cannot hold, typed into a grid cell, brings
#     the refusal box; dismissing it leaves the program running, the cell in
#     edit with what was typed before, and typing goes on there;
#  2. closing the window (the close box, and Ctrl+Q) while a cell editor is
#     open asks about the unsaved changes; Cancel keeps the window, Save
#     writes the text still in the editor.
# Each case ends with the list saved through the real dialogs and checked.
# Usage: typing_end_to_end.sh GLOSSWORK X_CLOSE_REQUEST FOLDER
set -euo pipefail
glosswork=$1 close_request=$2 folder=$3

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
    bash "$(readlink -f "$0")" --inner "$glosswork" "$close_request" "$folder"
fi
glosswork=$2 close_request=$3 folder=$4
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

start() {
  # Started in the folder, where the save dialog opens: a bare name is typed,
  # and no completion of a longer path comes up over it.
  (cd "$folder" && TEMP="$folder/temp" QT_QPA_PLATFORMTHEME= exec "$glosswork" \
    > "$folder/stdout.txt" 2> "$folder/stderr.txt") &
  pid=$!
  main=$(window '^QV Glossaview Dictionary Maker' "start")
  xdotool windowfocus --sync "$main"
  # The first paint done: the window takes keys from here on.
  sleep 0.3
}

# Answers the unsaved-changes question with Save and names the file (a name
# in the folder whose first letter no other entry there has) in the save
# dialog; the program then ends.
save_and_end() {
  window '^QVmaker$' "the unsaved-changes question: $2" > /dev/null
  xdotool key Return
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
window '^QVmaker$' "the refusal box" > /dev/null
alive "refusal box up"
xdotool key Return
gone '^QVmaker$' "refusal box dismissed"
alive "refusal box dismissed"
xdotool type --delay 20 'c'
xdotool key Return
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
window '^QVmaker$' "the question at Ctrl+Q" > /dev/null
xdotool key Escape
gone '^QVmaker$' "question cancelled"
alive "after Cancel"
xdotool search --onlyvisible --name '^QV Glossaview Dictionary Maker' > /dev/null ||
  fail "the window closed after Cancel"
xdotool key ctrl+q
save_and_end "$folder/xray.csv" "Ctrl+Q after Cancel"
[ "$(first_entry "$folder/xray.csv")" = "kept" ] ||
  fail "xray.csv holds \"$(first_entry "$folder/xray.csv")\", not \"kept\""

echo "typing, refusing and closing through the real boxes: ok"
