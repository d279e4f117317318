#!/usr/bin/env bash
# Checks a manual page against its program: every option that the usage text
# (PROGRAM --help) names, and every option name among the string literals of
# the given sources (the parser's tables, so that an option the usage text
# does not list is caught as well), must be a tag of the page's OPTIONS or
# COMMANDS section; every command of the usage text must be a tag too. The
# page must have the sections of a manual page, name the environment the
# programs read, say the licence, and format without a warning.
#   man_page_test.sh PAGE PROGRAM [SOURCE...]
set -uo pipefail
page=$1 program=$2
shift 2
failures=0
fail() {
  echo "FAIL: $page: $*"
  failures=$((failures + 1))
}

# Without a display, as the help must work on a server.
usage=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help) ||
  fail "$program --help failed"

# Options of the usage text: a dash after a blank, a bracket, a bar, a comma,
# a quote or at a line's start, then a name, "=" kept.
mapfile -t options < <(
  {
    grep -oE '(^|[][ ,|"(])--?[A-Za-z?][A-Za-z0-9_-]*=?' <<<"$usage" | sed -E 's/^[][ ,|"(]//'
    for source in "$@"; do
      grep -ohE '"--[a-z][a-z0-9_-]*=?"' "$source" | tr -d '"'
    done
  } | sort -u)
# Commands of the usage text: a lower-case word at two blanks' indent, then
# an argument in capitals ("  info FILE.pdb").
mapfile -t commands < <(grep -oE '^  [a-z]+ [A-Z]' <<<"$usage" | awk '{print $1}' | sort -u)
[ ${#options[@]} -gt 1 ] || fail "no options found in the usage text of $program"

# The page's text with the roff escapes of names undone.
plain=$(sed -E 's/\\-/-/g; s/\\f[BIRP]//g; s/\\c$//; s/\\\(co/(c)/g' "$page")

# The tags: the line after each .TP in OPTIONS and COMMANDS, as words.
tags=$(awk '
  /^\.SH / { section = $0; sub(/^\.SH +"?/, "", section); sub(/"$/, "", section); next }
  section != "OPTIONS" && section != "COMMANDS" { next }
  tag { sub(/^\.[A-Z]+ /, ""); gsub(/"/, " "); gsub(/,/, " "); print; tag = 0; next }
  /^\.TP/ { tag = 1 }' <<<"$plain" | tr ' |' '\n\n' | sed '/^$/d')

documented() {
  local name=$1 tag
  while IFS= read -r tag; do
    [ "$tag" = "$name" ] && return 0
    [[ $name == *= && $tag == "$name"* ]] && return 0
    [[ $name != *= && $tag == "$name="* ]] && return 0
  done <<<"$tags"
  return 1
}
for option in "${options[@]}"; do
  documented "$option" || fail "the option $option is not described in OPTIONS"
done
for command in "${commands[@]}"; do
  documented "$command" || fail "the command $command is not described in COMMANDS"
done

for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES \
  "SEE ALSO"; do
  grep -qE "^\.SH \"?$section\"?$" "$page" || fail "no section $section"
done
environment=$(awk '/^\.SH ENVIRONMENT/ { on = 1; next } /^\.SH / { on = 0 } on' "$page")
for variable in TEMP TMPDIR SOURCE_DATE_EPOCH; do
  grep -q "$variable" <<<"$environment" || fail "ENVIRONMENT does not name $variable"
done
grep -q "MIT licence" "$page" || fail "the page does not give the licence"
grep -q "@[A-Z_]*@" "$page" && fail "a value was not filled in when configuring"

if command -v groff >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z -K utf8 "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns: $warnings"
fi
if command -v lexgrog >/dev/null; then
  lexgrog "$page" >/dev/null || fail "lexgrog cannot read the NAME section"
fi

echo "$page: ${#options[@]} options, ${#commands[@]} commands checked, $failures failures"
[ "$failures" -eq 0 ]
