#!/usr/bin/env bash
# Renders the editor's window in its states to PNG files, as a person sees
# them on an X screen, to look at after a change of the layout:
#   editor/screenshot/render_states.sh BUILD_DIR OUTPUT_DIR
# Each state runs the real program under Xvfb: 1280x1024 at scale 1 and
# 1600x1000 at scale 2 (QT_SCALE_FACTOR=2). Without a window manager, a
# dialog is taken from its own window (the root picture shows it black).
set -euo pipefail
build=$(realpath "$1")
out=$(realpath -m "$2")
source_dir=$(realpath "$(dirname "$0")/../..")
mkdir -p "$out"
for tool in xvfb-run xdotool xwd convert; do
  command -v "$tool" > /dev/null || { echo "render_states: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The states, run inside one X server: NAME SCALE.
cat > "$work/states.sh" << 'EOF'
set -u
out=$1 scale=$2 program=$3 list=$4
shot() { xwd -root -silent | convert xwd:- "png:$out/$1.png"; }
shot_window() { xwd -id "$2" -silent | convert xwd:- "png:$out/$1.png"; }
start() {
  "$program" "$@" &
  pid=$!
  main=$(timeout 20 xdotool search --sync --onlyvisible --name "QV Glossaview" | head -1)
  sleep 1
  xdotool mousemove 300 300 windowfocus --sync "$main"
}
stop() { kill "$pid"; wait "$pid" 2> /dev/null || true; }
# The options panel's title bar: near the window's top right corner.
title_at() {
  eval "$(xdotool getwindowgeometry --shell "$main")"
  echo "$((WIDTH - 200 * scale)) $((28 * scale))"
}

start
shot "scale${scale}_start"
stop

start "$list"
shot "scale${scale}_list"
xdotool key alt+v; sleep 1; xdotool key Return; sleep 1
shot "scale${scale}_panel_hidden"
xdotool key alt+v; sleep 1; xdotool key Return; sleep 1
# From the grid into the panel, on to the description.
xdotool key ctrl+Tab; for _ in 1 2 3 4 5 6 7 8; do xdotool key Tab; done; sleep 1
shot "scale${scale}_description_focused"
read -r x y <<< "$(title_at)"
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove "$x" "$y" mousedown 1 sleep 0.3 mousemove $((WIDTH / 2)) $((HEIGHT / 2)) \
  sleep 0.3 mousemove $((WIDTH / 2)) $((HEIGHT - 10)) sleep 0.5 mouseup 1
sleep 1.5
shot "scale${scale}_panel_bottom"
stop

start "$list"
read -r x y <<< "$(title_at)"
xdotool mousemove "$x" "$y" click --repeat 2 --delay 80 1; sleep 1.5
shot "scale${scale}_panel_floating"
stop

start
xdotool key alt+h; sleep 0.5; xdotool key a; sleep 1.5
box=$(xdotool search --name "About QV" | head -1)
shot_window "scale${scale}_about" "$box"
xdotool key Return
stop
EOF

cd "$work"
TEMP=$work xvfb-run -a -s "-screen 0 1280x1024x24" \
  bash "$work/states.sh" "$out" 1 "$build/Glosswork" "$source_dir/examples/sample.csv"
TEMP=$work QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 1600x1000x24" \
  bash "$work/states.sh" "$out" 2 "$build/Glosswork" "$source_dir/examples/sample.csv"
ls "$out"
