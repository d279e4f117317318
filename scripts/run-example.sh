#!/usr/bin/env bash
# Builds the compiler and turns the bundled example word list into
# examples/sample.pdb, then shows what the database holds.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target qvmakerc qvdump
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
TEMP="$work" build/qvmakerc --infile=examples/sample.csv --outfile=examples/sample.pdb \
  --source_language=English
build/tools/qvdump/qvdump info examples/sample.pdb
