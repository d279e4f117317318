#!/usr/bin/env bash
# The real program under a real X server, driven by its keys (xdotool): a
# list opened from the command line shows its name in the title; an edit
# marks it changed, Ctrl+Z takes the edit and the mark back, Ctrl+Shift+Z
# redoes both, Ctrl+S writes the list to its file; the next start reopens
# it from File > Open Recent; the saved list then builds.
# Usage: habits_end_to_end.sh GLOSSWORK FOLDER
set -euo pipefail

if [ "${1:-}" != "--inner" ]; then
  for tool in xvfb-run xdotool; do
    if ! command -v "$tool" > /dev/null; then
      echo "skipped: $tool is not installed (scripts/setup.sh installs it)"
      exit 77
    fi
  done
  rm -rf "$2"
  mkdir -p "$2/temp" "$2/config"
  exec timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$(readlink -f "$0")" --inner "$@"
fi
glosswork=$2 folder=$3
caption="QV Glossaview Dictionary Maker"
list="$folder/list.csv"
pid=

fail() {
  echo "FAILED: $*" >&2
  if [ -n "$pid" ] && kill -0 "$pid" 2> /dev/null; then kill "$pid"; fi
  cat "$folder/stderr.txt" >&2 2> /dev/null || true
  exit 1
}

start() {
  (cd "$folder" && TEMP="$folder/temp" XDG_CONFIG_HOME="$folder/config" QT_QPA_PLATFORMTHEME= \
    exec "$glosswork" "$@" > "$folder/stdout.txt" 2> "$folder/stderr.txt") &
  pid=$!
  main=$(timeout 30 xdotool search --sync --onlyvisible --name "$caption" 2> /dev/null | head -1) ||
    true
  [ -n "$main" ] || fail "no main window"
  xdotool windowfocus --sync "$main"
  sleep 0.3
}

# Waits (at most 10 s) for the main window's title.
title() {
  local name=
  for _ in $(seq 100); do
    name=$(xdotool getwindowname "$main" 2> /dev/null) || true
    [ "$name" = "$1" ] && return 0
    sleep 0.1
  done
  fail "title \"$name\", not \"$1\" ($2)"
}

ended() {
  for _ in $(seq 100); do
    kill -0 "$pid" 2> /dev/null || { wait "$pid" || fail "the program failed ($1)"; return 0; }
    sleep 0.1
  done
  fail "the program did not end ($1)"
}

printf 'apple,a fruit\r\nbanana,yellow\r\n' > "$list"
start "$list"
title "list.csv - $caption" "opened"
# The first cell has the focus: typing replaces its text.
xdotool type --delay 50 pear
xdotool key Return
title "list.csv* - $caption" "edited"
xdotool key ctrl+z
title "list.csv - $caption" "undone"
xdotool key ctrl+shift+z
title "list.csv* - $caption" "redone"
xdotool key ctrl+s
title "list.csv - $caption" "saved"
grep -q $'^pear,a fruit\r$' "$list" || fail "the saved list lacks the edit: $(cat -A "$list")"
grep -q '^#@!Glossaview!@#' "$list" || fail "the saved list lacks its settings line"
xwd -root -silent > "$folder/habits.xwd" 2> /dev/null || true
xdotool key ctrl+q
ended "Ctrl+Q after the save"

# The next start lists the file under Open Recent.
start
title "$caption" "a new start"
xdotool key alt+f
sleep 0.5
xdotool key r
sleep 0.5
xdotool key 1
title "list.csv - $caption" "opened from Open Recent"
xdotool key ctrl+q
ended "Ctrl+Q after Open Recent"

# The saved list builds.
TEMP="$folder/temp" XDG_CONFIG_HOME="$folder/config" "$glosswork" "--drive-build=$folder/list.pdb" "--picture=$folder/window.png" \
  "$list" > "$folder/build.txt" 2>&1 || fail "the build failed: $(cat "$folder/build.txt")"
[ -s "$folder/list.pdb" ] || fail "no database"
echo "passed"
