#!/usr/bin/env bash
# Installs the build under a temporary prefix, as cmake --install does for a
# user, and checks that the programs, the manual pages, the completion, the
# manual, the licence and the editor's desktop files land where the desktop
# and the shells look; appstreamcli then validates the tree as a software
# centre reads it (skipped where it is not installed).
#   installed_tree_test.sh BUILD_DIR APP_ID WITH_EDITOR(0|1) DOC_DIR ZSH_DIR
set -uo pipefail
build=$1 app_id=$2 editor=$3 doc=$4 zsh=$5
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || {
  echo "FAIL: cmake --install"
  exit 1
}
expected=(
  bin/qvmakerc bin/qvdump
  share/man/man1/qvmakerc.1 share/man/man1/qvdump.1
  share/bash-completion/completions/qvmakerc share/bash-completion/completions/qvdump
  "$zsh/_qvmakerc" "$zsh/_qvdump" "$doc/manual.htm" "$doc/LICENSE"
)
if [ "$editor" = 1 ]; then
  expected+=(bin/Glosswork share/man/man1/Glosswork.1
    "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml"
    "share/icons/hicolor/scalable/apps/$app_id.svg")
  for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x$size/apps/$app_id.png")
  done
fi
failures=0
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || {
    echo "FAIL: $file is not installed"
    failures=$((failures + 1))
  }
done
if [ "$editor" = 1 ]; then
  if command -v appstreamcli >/dev/null; then
    out=$(appstreamcli validate-tree --no-net "$prefix" 2>&1) || {
      echo "FAIL: appstreamcli validate-tree: $out"
      failures=$((failures + 1))
    }
  else
    echo "appstreamcli is not installed (Debian package appstream): the tree is not validated"
  fi
fi
echo "${#expected[@]} installed files checked, $failures failures"
[ "$failures" -eq 0 ]
