#!/usr/bin/env bash
# --help and --version of the three programs, and -h of qvdump and
# Glosswork, answer without a display: no DISPLAY, no WAYLAND_DISPLAY and no
# QT_QPA_PLATFORM, as on a server or in a package build. Each exits with 0
# and prints its text on standard output.
#   program_options_test.sh QVMAKERC QVDUMP [GLOSSWORK] VERSION
set -uo pipefail
qvmakerc=$1 qvdump=$2
if [ $# -eq 4 ]; then glosswork=$3 version=$4; else glosswork="" version=$3; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# program, argument, a line the output must hold (a grep -x pattern)
cases=(
  "$qvmakerc|--version|qvmakerc version $version"
  "$qvmakerc|--help|Usage: qvmakerc \[options\]"
  "$qvdump|--version|qvdump version $version"
  "$qvdump|--help|Usage: qvdump COMMAND .*"
  "$qvdump|-h|Usage: qvdump COMMAND .*"
)
if [ -n "$glosswork" ]; then
  cases+=(
    "$glosswork|--version|Glosswork $version"
    "$glosswork|-v|Glosswork $version"
    "$glosswork|--help|Usage: .*Glosswork \[options\] \[WORDLIST.csv\]"
    "$glosswork|-h|Usage: .*Glosswork \[options\] \[WORDLIST.csv\]"
    "$glosswork|--help-all|  -v, --version .*"
  )
fi

for entry in "${cases[@]}"; do
  IFS='|' read -r program argument expected <<<"$entry"
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TEMP="$work" \
    "$program" "$argument" 2>"$work/err")
  status=$?
  name="$(basename "$program") $argument"
  if [ $status -ne 0 ]; then
    echo "FAIL: $name exited with $status: $(head -3 "$work/err")"
    failures=$((failures + 1))
  elif ! grep -qx -- "$expected" <<<"$out"; then
    echo "FAIL: $name printed no line '$expected':"
    head -5 <<<"$out"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
done
[ "$failures" -eq 0 ]
