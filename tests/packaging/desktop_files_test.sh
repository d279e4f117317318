#!/usr/bin/env bash
# The editor's desktop integration.
#   desktop_files_test.sh validate-desktop SOURCE_DIR APP_ID
#   desktop_files_test.sh validate-metainfo SOURCE_DIR APP_ID
#       desktop-file-validate and appstreamcli validate (offline) accept the
#       files; skipped (exit 77) when the validator is not installed.
#   desktop_files_test.sh consistent SOURCE_DIR APP_ID VERSION
#       the desktop entry, the metadata, the icons, the README, the licence
#       and the Debian files agree with one another and with the build.
set -uo pipefail
mode=$1 source_dir=$2 app_id=$3
resources=$source_dir/resources
desktop=$resources/$app_id.desktop
metainfo=$resources/$app_id.metainfo.xml
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

skip_without() {
  if ! command -v "$1" >/dev/null; then
    echo "SKIP: $1 is not installed (Debian package $2; scripts/setup.sh installs it)"
    exit 77
  fi
}

# The width and height of a PNG file, from its IHDR chunk.
png_size() {
  local bytes
  bytes=$(od -An -tu1 -j16 -N8 "$1" | tr -s ' \n' ' ')
  read -r a b c d e f g h <<<"$bytes"
  echo "$(((a << 24) | (b << 16) | (c << 8) | d))x$(((e << 24) | (f << 16) | (g << 8) | h))"
}

# The value of KEY in the desktop entry.
entry() { sed -n "s/^$1=//p" "$desktop"; }

case $mode in
  validate-desktop)
    skip_without desktop-file-validate desktop-file-utils
    out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate has remarks: $out"
    ;;
  validate-metainfo)
    skip_without appstreamcli appstream
    out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) ||
      fail "appstreamcli validate: $out"
    ;;
  consistent)
    version=$4
    [ "$(entry Exec | awk '{print $1}')" = Glosswork ] || fail "Exec does not start Glosswork"
    [ "$(entry Icon)" = "$app_id" ] || fail "Icon is not $app_id"
    for type in text/csv text/tab-separated-values; do
      entry MimeType | tr ';' '\n' | grep -qx "$type" || fail "MimeType lacks $type"
      grep -q "<mediatype>$type</mediatype>" "$metainfo" || fail "the metadata lacks $type"
    done
    for size in 16 22 24 32 48 64 128 256; do
      icon=$resources/icons/$app_id-$size.png
      if [ ! -f "$icon" ]; then
        fail "no icon $icon"
      elif [ "$(png_size "$icon")" != "${size}x$size" ]; then
        fail "$icon is $(png_size "$icon"), not ${size}x$size"
      fi
    done
    grep -q '<svg' "$resources/icons/$app_id.svg" || fail "no scalable icon"
    grep -q "<id>$app_id</id>" "$metainfo" || fail "the metadata's id is not $app_id"
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
      fail "the metadata does not launch $app_id.desktop"
    grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "the metadata's licence"
    release=$(grep -o '<release version="[^"]*"' "$metainfo" | head -1 | cut -d'"' -f2)
    [ "$release" = "$version" ] || fail "the newest release of the metadata is $release, not $version"

    # The screenshot is the README's picture, at its real size.
    picture=$(grep -o '](docs/[^)]*\.png)' "$source_dir/README.md" | head -1 | tr -d '()]')
    [ -n "$picture" ] || fail "the README shows no picture"
    image=$(grep -o '<image [^>]*>[^<]*</image>' "$metainfo")
    [[ $image == *"/$picture</image>" ]] || fail "the screenshot is not the README's $picture: $image"
    size=$(png_size "$source_dir/$picture")
    [[ $image == *"width=\"${size%x*}\" height=\"${size#*x}\""* ]] ||
      fail "the screenshot's size is not that of $picture ($size): $image"

    head -1 "$source_dir/LICENSE" | grep -qx 'MIT License' || fail "LICENSE is not the MIT licence"
    grep -q 'Copyright (c) .* The Glosswork authors' "$source_dir/LICENSE" ||
      fail "LICENSE names no copyright holder"
    grep -q '^License: Expat' "$source_dir/debian/copyright" || fail "debian/copyright's licence"
    changelog=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$source_dir/debian/changelog")
    [ "$changelog" = "$version" ] || fail "debian/changelog is at $changelog, not $version"
    ;;
  *)
    echo "unknown mode $mode"
    exit 2
    ;;
esac
[ "$failures" -eq 0 ] && echo "$mode: ok"
[ "$failures" -eq 0 ]
