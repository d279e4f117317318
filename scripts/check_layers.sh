#!/usr/bin/env bash
# The include graph follows the layers: a file may include only from its
# own folder and the folders of the layers below it. Prints every include
# against the direction and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# folder of the including file: the folders it may include from.
declare -A allowed=(
  [src/base]="base"
  [src/format]="base format"
  [src/reader]="base format reader"
  [src/engine]="base format engine"
  [src/input]="base format engine input"
  [src/builder]="base format engine builder"
  [src/pipeline]="base format engine input builder pipeline"
  [src/main]="base format engine pipeline main"
  [tools/qvdump]="base format reader"
  [editor]="base format engine input pipeline reader"
)
# The folders whose includes are held to the table ("engine/...").
layers="base|format|reader|engine|input|builder|pipeline|main"

status=0
while IFS= read -r file; do
  owner=""
  for folder in "${!allowed[@]}"; do
    if [[ $file == "$folder"/* && ${#folder} -gt ${#owner} ]]; then owner=$folder; fi
  done
  [[ -n $owner ]] || continue
  while IFS=: read -r line target; do
    if [[ " ${allowed[$owner]} " != *" $target "* ]]; then
      echo "$file:$line: includes $target/, which $owner may not use" >&2
      status=1
    fi
  done < <(grep -nE "^#include \"($layers)/" "$file" | sed -E 's/^([0-9]+):#include "([a-z_]+)\/.*/\1:\2/')
done < <(git ls-files -- 'src/*.h' 'src/*.cpp' 'tools/*.h' 'tools/*.cpp' 'editor/*.h' 'editor/*.cpp')

if [[ $status -eq 0 ]]; then echo "layers: no include against the direction"; fi
exit $status
