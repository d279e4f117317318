#!/usr/bin/env bash
# Runs the bash completion functions of qvmakerc and qvdump as bash runs
# them on a TAB (the line split at blanks and at "=" as COMP_WORDBREAKS
# does) and compares what they offer. Needs the bash-completion package;
# without it the test is skipped (exit 77).
# Every option of qvmakerc's command-line sources and of qvdump's usage text
# must be offered by bash and named in the zsh functions, so that an option
# added to a program without its completion fails here.
#   completion_test.sh SOURCE_DIR QVMAKERC QVDUMP [QVMAKERC_SOURCE...]
set -uo pipefail
source_dir=$1 qvmakerc=$2 qvdump=$3
shift 3
library=/usr/share/bash-completion/bash_completion
if [ ! -r "$library" ]; then
  echo "SKIP: $library is missing (Debian package bash-completion; scripts/setup.sh installs it)"
  exit 77
fi
# The completion runs the programs by the name typed: put the built ones first.
PATH="$(dirname "$qvmakerc"):$(dirname "$qvdump"):$PATH"
export TEMP=$(mktemp -d)
trap 'rm -rf "$TEMP"' EXIT
cd "$TEMP" && touch words.csv words.tab notes.txt dict.pdb font.bin animals.ifo animals.index && mkdir folder

# shellcheck disable=SC1090
source "$library"
source "$source_dir/completion/bash/qvmakerc"
source "$source_dir/completion/bash/qvdump"
compopt() { :; } # only works inside a real completion

# Completes the line up to its end with FUNCTION; prints the offers sorted,
# separated by blanks.
offers() {
  local function=$1 line=$2 token
  COMP_LINE=$line COMP_POINT=${#line} COMP_WORDS=()
  for token in $line; do
    while [[ $token == *=* ]]; do
      [[ -n ${token%%=*} ]] && COMP_WORDS+=("${token%%=*}")
      COMP_WORDS+=("=")
      token=${token#*=}
    done
    [[ -n $token ]] && COMP_WORDS+=("$token")
  done
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMPREPLY=()
  "$function"
  [ ${#COMPREPLY[@]} -eq 0 ] && return
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' ' | sed 's/ *$//'
}

failures=0
# function|line|offers expected
cases=(
  "_qvmakerc|qvmakerc --so|--source_format= --source_language="
  "_qvmakerc|qvmakerc --ch|--check"
  "_qvmakerc|qvmakerc --j|--jobs="
  "_qvmakerc|qvmakerc --source_format=|csv dictd stardict tab"
  "_qvmakerc|qvmakerc --synonyms=|copy refer"
  "_qvmakerc|qvmakerc --m|--merge"
  "_qvmakerc|qvmakerc --cutlong=|0 1"
  "_qvmakerc|qvmakerc --infile=|animals.ifo animals.index folder notes.txt words.csv words.tab"
  "_qvmakerc|qvmakerc --infile=words.c|words.csv"
  "_qvmakerc|qvmakerc --outfile=|dict.pdb folder"
  "_qvmakerc|qvmakerc --aboutfile=|folder notes.txt"
  "_qvmakerc|qvmakerc --source_language=Fre|French"
  "_qvmakerc|qvmakerc --source_language=Norwegian|Norwegian Norwegian\\ Bokmål Norwegian\\ Nynorsk"
  "_qvmakerc|qvmakerc --infile=words.csv --source_language=Cen|Central\\ Atlas\\ Tamazight Central\\ Kurdish"
  "_qvmakerc|qvmakerc --help |source_language"
  "_qvmakerc|qvmakerc --encoding=KOI|KOI8-R KOI8-U"
  "_qvdump|qvdump |compress expand export info lookup verify"
  "_qvdump|qvdump -|--help --version -h"
  "_qvdump|qvdump info |dict.pdb folder"
  "_qvdump|qvdump info dict.pdb |"
  "_qvdump|qvdump export dict.pdb --|--encoding= --format= --help --outfile= --source_language= --version"
  "_qvdump|qvdump verify dict.pdb --s|--source_language= --strict"
  "_qvdump|qvdump export dict.pdb --format=|csv dictd stardict tab"
  "_qvdump|qvdump export dict.pdb --format=st|stardict"
  "_qvdump|qvdump export dict.pdb --outfile=|animals.ifo animals.index folder notes.txt words.csv words.tab"
  "_qvdump|qvdump export dict.pdb --encoding=UTF-16|UTF-16BE UTF-16LE"
  "_qvdump|qvdump lookup dict.pdb --source_language=Fre|French"
  "_qvdump|qvdump lookup dict.pdb --l|--list="
  "_qvdump|qvdump lookup dict.pdb --words=|animals.ifo animals.index dict.pdb folder font.bin notes.txt words.csv words.tab"
  "_qvdump|qvdump compress font.bin |animals.ifo animals.index dict.pdb folder font.bin notes.txt words.csv words.tab"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r function line expected <<<"$entry"
  got=$(offers "$function" "$line")
  if [ "$got" != "$expected" ]; then
    echo "FAIL: '$line': offered '$got', expected '$expected'"
    failures=$((failures + 1))
  fi
done

# Every name of the program's list is offered once, and nothing else: not
# the banner that comes before the list.
mapfile -t listed < <(qvmakerc --help source_language | tail -n +"$(qvmakerc --version | wc -l)")
offers _qvmakerc "qvmakerc --source_language=" >/dev/null
expected=$(for name in "${listed[@]}"; do printf '%q\n' "$name"; done | sort)
got=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
if [ "${#listed[@]}" -lt 200 ] || [ "$got" != "$expected" ]; then
  echo "FAIL: ${#listed[@]} names listed, ${#COMPREPLY[@]} offered:"
  diff <(echo "$expected") <(echo "$got") | head -5
  failures=$((failures + 1))
fi
# Every encoding offered is one the compiler knows (an unknown one stops it
# before --version is answered).
for encoding in $(offers _qvmakerc "qvmakerc --encoding=") $(offers _qvdump "qvdump export x.pdb --encoding="); do
  qvmakerc --encoding="$encoding" --version >/dev/null 2>&1 || {
    echo "FAIL: qvmakerc does not know the encoding $encoding that is offered"
    failures=$((failures + 1))
  }
done

# The option names: the "--name" literals of the compiler's command-line
# sources, and the options of qvdump's usage text.
mapfile -t compiler_options < <(grep -ohE '"--[a-z][a-z0-9_-]*=?"' "$@" | tr -d '"' | sort -u)
mapfile -t dump_options < <(qvdump --help | grep -oE '(^|[][ ,|])--?[a-z][a-z_]*=?' |
  sed -E 's/^[][ ,|]//' | sort -u)
[ ${#compiler_options[@]} -gt 10 ] || { echo "FAIL: only ${#compiler_options[@]} compiler options found"; failures=$((failures + 1)); }
bash_offers=" $(offers _qvmakerc "qvmakerc --") "
for option in "${compiler_options[@]}"; do
  [[ $bash_offers == *" $option "* ]] || {
    echo "FAIL: bash does not offer qvmakerc's $option"
    failures=$((failures + 1))
  }
  grep -qF -- "$option[" "$source_dir/completion/zsh/_qvmakerc" || {
    echo "FAIL: the zsh function does not name qvmakerc's $option"
    failures=$((failures + 1))
  }
done
dump_bash=" $(for command in "" info verify export lookup compress; do
  offers _qvdump "qvdump $command -"
done | tr '\n' ' ') "
for option in "${dump_options[@]}"; do
  [[ $dump_bash == *" $option "* || $dump_bash == *" $option= "* ]] || {
    echo "FAIL: bash does not offer qvdump's $option"
    failures=$((failures + 1))
  }
  grep -qF -- "$option" "$source_dir/completion/zsh/_qvdump" || {
    echo "FAIL: the zsh function does not name qvdump's $option"
    failures=$((failures + 1))
  }
done

echo "$((${#cases[@]} + 1)) completions checked (${#listed[@]} language names), ${#compiler_options[@]} qvmakerc and ${#dump_options[@]} qvdump options, $failures failures"
[ "$failures" -eq 0 ]
