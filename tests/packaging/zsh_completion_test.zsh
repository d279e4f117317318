#!/usr/bin/env zsh
# Runs the zsh completion of qvmakerc and qvdump in an interactive zsh on a
# pseudo-terminal: types each line and a TAB, and collects what the
# functions hand to compadd. Run by CTest, which skips it without zsh.
#   zsh_completion_test.zsh SOURCE_DIR QVMAKERC QVDUMP
emulate -L zsh
source_dir=$1
path=(${2:h} ${3:h} $path)
export TEMP=$(mktemp -d)
trap 'rm -rf $TEMP' EXIT
cd $TEMP && touch words.csv words.tab notes.txt dict.pdb font.bin && mkdir folder

# line | what is offered (sorted, blank-separated)
cases=(
  'qvmakerc --so|--source_format --source_language'
  'qvmakerc --source_format=|csv dictd stardict tab'
  'qvmakerc --synonyms=|copy refer'
  'qvmakerc --cutlong=|0 1'
  'qvmakerc --infile=|folder notes.txt words.csv words.tab'
  'qvmakerc --outfile=|dict.pdb folder'
  'qvmakerc --source_language=Fre|French'
  'qvmakerc --source_language=Bu|Bulgarian Burmese'
  'qvmakerc --source_language=Norwegian|Norwegian Norwegian\ Bokmål Norwegian\ Nynorsk'
  'qvmakerc --help |source_language'
  'qvmakerc --encoding=KOI|KOI8-R KOI8-U'
  'qvdump export dict.pdb --encoding=UTF-16|UTF-16BE UTF-16LE'
  'qvdump |compress expand export info lookup verify'
  'qvdump info |dict.pdb folder'
  'qvdump export dict.pdb --f|--format'
  'qvdump export dict.pdb --format=|csv dictd stardict tab'
  'qvdump verify dict.pdb --st|--strict'
  'qvdump lookup dict.pdb --source_language=Fre|French'
)

zmodload zsh/zpty
zpty z zsh -f -i
# The markers are split where they are typed, so that the terminal's echo of
# the typed text never holds them.
zpty -w z "PROMPT=''; RPROMPT=''; unsetopt zle_bracketed_paste 2>/dev/null; fpath=($source_dir/completion/zsh \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z 'compadd () {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)* ]]; then builtin compadd "$@"; return $?; fi
  local -a hits; builtin compadd -A hits "$@"
  local m; for m in $hits; do print -r -- "<HI""T>$m</HI""T>"; done
  builtin compadd "$@"
}'
zpty -w z 'finish () { zle -I; print -r -- "<DO""NE>"; zle kill-whole-line }; zle -N finish; bindkey "^X" finish'
zpty -w z 'print -r -- "<REA""DY>"'
out=""
while zpty -r z chunk; do out+=$chunk; [[ $out == *'<READY>'* ]] && break; done

failures=0
for entry in $cases; do
  line=${entry%%|*} expected=${entry#*|}
  zpty -w -n z "$line"$'\t\C-x'
  out=""
  while zpty -r z chunk; do out+=$chunk; [[ $out == *'<DONE>'* ]] && break; done
  hits=(${(f)"$(print -r -- ${out//$'\r'/} | grep -o '<HIT>[^<]*</HIT>' | sed 's|</*HIT>||g' | LC_ALL=C sort -u)"})
  if [[ ${(j: :)hits} != $expected ]]; then
    print -r -- "FAIL: '$line': offered '${(j: :)hits}', expected '$expected'"
    (( failures++ ))
  fi
done
zpty -d z
print "${#cases} zsh completions checked, $failures failures"
(( failures == 0 ))
