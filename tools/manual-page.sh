#!/usr/bin/env bash
# Writes the tool's manual page from what the tool prints: its command list and exit statuses
# (--help), each command's own --help and the parameter table, so the page follows every change
# to the tool's options without a second copy to keep up to date.
# Usage: manual-page.sh TOOL TEMPLATE OUTPUT
set -euo pipefail
TOOL="$1" TEMPLATE="$2" OUTPUT="$3"

# Text as roff: backslashes and hyphens escaped, a line that starts with a dot or quote kept as text.
roff() {
  sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
}

# A block printed as it stands.
verbatim() {
  printf '.nf\n'
  roff
  printf '.fi\n'
}

help=$("$TOOL" --help)
version=$("$TOOL" --version)
name=$(basename "$TOOL")

# Every command that --help lists, in its order, as "usage arguments".
usages=$(awk -v name="$name" '
  { sub(/^ +/, "") }
  index($0, name " ") == 1 {
    line = substr($0, length(name) + 2)
    sub(/  .*/, "", line)      # the description follows two or more spaces
    print line
  }' <<<"$help")
[ -n "$usages" ] || { echo "manual-page: $TOOL --help lists no commands" >&2; exit 1; }

synopsis() {
  printf '.nf\n'
  while IFS= read -r usage; do
    printf '\\fB%s\\fR %s\n' "$(roff <<<"$name")" "$(roff <<<"$usage")"
  done <<<"$usages"
  printf '.fi\n'
}

# Each command's --help: the first line is "name usage  summary" (the summary on a line of its own
# when the usage is long), then a blank line and the details.
commands() {
  local command details
  while IFS= read -r usage; do
    command=${usage%% *}
    case "$command" in -*) continue ;; esac
    details=$("$TOOL" "$command" --help)
    printf '.SS %s\n' "$(roff <<<"$usage")"
    awk -v name="$name" '
      NR == 1 {
        sub(/^ +/, "")
        line = substr($0, length(name) + 2)
        if (match(line, /  +[^ ]/)) { print substr(line, RSTART + RLENGTH - 1); skip = 0 }
        else skip = 1        # the summary is on the next line
        next
      }
      NR == 2 && skip { sub(/^ +/, ""); print; next }
    ' <<<"$details" | roff
    # The details as the tool prints them, which keeps its option tables aligned.
    local body
    body=$(awk 'started { print; next } /^$/ { started = 1 }' <<<"$details")
    if [ -n "$body" ]; then
      printf '.PP\n'
      verbatim <<<"$body"
    fi
  done <<<"$usages"
}

parameters() {
  local table
  table=$("$TOOL" parameters)
  [ -n "$table" ] || { echo "manual-page: $TOOL parameters printed nothing" >&2; exit 1; }
  printf 'The IDs that \\fB\\-\\-set\\fR takes, with the range of their plain values and their defaults,\n'
  printf 'as \\fB%s parameters\\fR prints them:\n.PP\n' "$(roff <<<"$name")"
  verbatim <<<"$table"
}

# The "Exit status" paragraph of --help: lines "  N  meaning", continued on further indented lines.
exit_status() {
  awk '
    tolower($0) ~ /^exit status/ {
      on = 1
      rest = $0; sub(/^[^:]*:?[[:space:]]*/, "", rest)   # text on the heading line itself
      if (rest != "") print rest
      next
    }
    on && /^[[:space:]]*$/ { exit }
    on && match($0, /^[[:space:]]*[0-9]+[[:space:]]/) {
      split($0, word, " ")
      rest = substr($0, RSTART + RLENGTH); sub(/^[[:space:]]+/, "", rest)
      printf ".TP\n.B %s\n%s\n", word[1], rest
      next
    }
    on { sub(/^[[:space:]]+/, ""); print }
  ' <<<"$help" | sed -e '/^\./!{' -e 's/\\/\\e/g' -e 's/-/\\-/g' -e '}'
}

tmp="$OUTPUT.tmp"
while IFS= read -r line; do
  case "$line" in
    @SYNOPSIS@) synopsis ;;
    @COMMANDS@) commands ;;
    @PARAMETERS@) parameters ;;
    @EXIT_STATUS@) exit_status ;;
    *) printf '%s\n' "${line//@VERSION@/$(roff <<<"$version")}" ;;
  esac
done <"$TEMPLATE" >"$tmp"
mv "$tmp" "$OUTPUT"
