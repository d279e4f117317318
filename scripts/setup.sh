#!/usr/bin/env bash
# Installs every build and test dependency from Debian packages. Idempotent:
# packages already present are left alone, and nothing is fetched then.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libicu-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev clang-format
  qt6-base-dev libgl-dev xvfb xauth
  # The editor's typing test: keys into the real program under Xvfb, and
  # the close box's request.
  xdotool x11-xserver-utils libx11-dev
  # editor/screenshot/render_states.sh and the typing end-to-end test: the X
  # screen's picture as PNG.
  x11-apps imagemagick
  # /usr/bin/time, for bench/compression_levels.sh.
  time
  # The packages (dpkg-buildpackage, lintian) and the tests of the manual
  # pages, the shell completion and the desktop files.
  dpkg-dev debhelper lintian
  man-db groff-base bash-completion zsh
  desktop-file-utils appstream
  # dictd and StarDict dictionaries made and read by their own tools: the
  # StarDict console reader, the dictd server, its client and its
  # formatter, and dictzip.
  sdcv dictd dict dictfmt dictzip
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
