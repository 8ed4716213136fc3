#!/usr/bin/env bash
# Reads the LV2 bundle's data files with Debian's LV2 tools, the way hosts read them: sord_validate
# checks the Turtle against the LV2 vocabularies, lv2info and sordi show what a host learns.
# Usage: scripts/lv2-check.sh BUNDLE_DIR     (the folder "Quorvel Strings 81.lv2")
set -euo pipefail

BUNDLE="$(cd "${1:?usage: scripts/lv2-check.sh BUNDLE_DIR}" && pwd)"
URI="urn:osterlynn:quorvelstrings81"
SYSTEM_LV2="${QS_SYSTEM_LV2:-/usr/lib/lv2}"
failures=0

fail() {
  echo "lv2-check: $*" >&2
  failures=$((failures + 1))
}

# The vocabularies are the system's LV2 bundles that carry no binary.
schemas=()
for dir in "$SYSTEM_LV2"/*.lv2; do
  compgen -G "$dir/*.so" >/dev/null && continue
  schemas+=("$dir"/*.ttl)
done
[ "${#schemas[@]}" -gt 0 ] || { echo "lv2-check: no LV2 vocabularies in $SYSTEM_LV2 (package lv2-dev)" >&2; exit 1; }

# sord_validate prints each finding as an "error:" line followed by its subject, predicate and
# object on indented lines; join them into one line per finding.
# It exits with an error status whenever it has findings; the findings themselves are judged below.
findings=$(sord_validate "${schemas[@]}" "$BUNDLE"/*.ttl 2>&1 |
  awk '/^error:|^warning:/ { if (f != "") print f; f = $0; next }
       /^[[:space:]]+[^[:space:]]/ { gsub(/^[[:space:]]+/, ""); f = f " | " $0; next }
       /^Found/ { if (f != "") print f; f = ""; print; next }
       END { if (f != "") print f }' || true)
echo "sord_validate on the bundle: $(grep '^Found' <<<"$findings" || echo 'no summary')"

# What the framework's data generator writes and the validator objects to, none of which a host
# trips over: the private "Program" key in each preset's state, the port properties on the switch
# parameters, the project properties on the plug-in, and two items of its editor's description.
known=(
  "^error: (Use of undefined property|Property <$URI:Program> has no label) \\| [^|]+ \\| $URI:Program \\| [0-9]+\$"
  "^error: Subject not in domain <http://lv2plug.in/ns/lv2core#Port> \\| $URI:[A-Za-z]+ \\| http://lv2plug.in/ns/lv2core#portProperty \\| "
  "^error: Subject not in domain <http://usefulinc.com/ns/doap#Project> \\| $URI \\| http://usefulinc.com/ns/doap#(maintainer|release) \\| "
  "^error: Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData> \\| $URI:UI \\| http://lv2plug.in/ns/lv2core#extensionData \\| http://lv2plug.in/ns/extensions/ui#noUserResize\$"
  "^error: Object not in range <http://lv2plug.in/ns/lv2core#Feature> \\| $URI:UI \\| http://lv2plug.in/ns/lv2core#optionalFeature \\| http://lv2plug.in/ns/ext/options#interface\$"
)
unexpected=$(grep -E '^(error|warning):' <<<"$findings" | grep -v -E "$(IFS='|'; echo "${known[*]}")" || true)
if [ -n "$unexpected" ]; then
  fail "sord_validate reports findings beyond the framework's known ones:"
  echo "$unexpected" >&2
fi
grep -E '^(error|warning):' <<<"$findings" | sed -E 's/ \|.*//' | sort | uniq -c | sed 's/^/  known: /'

# What a host shows.
info=$(LV2_PATH="$(dirname "$BUNDLE"):$SYSTEM_LV2" lv2info "$URI")
expect_info() {
  grep -q -E "$1" <<<"$info" || fail "lv2info does not show $2"
}
expect_info "^[[:space:]]+Name:[[:space:]]+Quorvel Strings 81\$" "the name"
expect_info "^[[:space:]]+Class:[[:space:]]+Instrument Plugin\$" "the instrument class"
expect_info "^[[:space:]]+Author:[[:space:]]+Osterlynn\$" "the vendor"
if grep -q -E "Author (Email|Homepage):" <<<"$info"; then
  fail "lv2info shows an author e-mail or homepage, which should be empty"
fi
presets=$(awk '/Presets:/ { on = 1; next } on && /^[[:space:]]*$/ { exit } on { n++ } END { print n + 0 }' <<<"$info")
[ "$presets" -eq 50 ] || fail "lv2info lists $presets presets, not 50"
expect_info "^[[:space:]]+Seventies Strings\$" "the first program"
expect_info "^[[:space:]]+Velvet Ensemble\$" "the last program"

# Ports, version and MIDI input from the data itself.
triples=$(for f in "$BUNDLE"/*.ttl; do sordi "$f" 2>/dev/null; done)
expect_triple() {
  grep -q -F "$1" <<<"$triples" || fail "the bundle lacks $2"
}
expect_triple "<$URI> <http://lv2plug.in/ns/lv2core#minorVersion> \"2\"" "minor version 2 (1.2.0)"
expect_triple "<$URI> <http://lv2plug.in/ns/lv2core#microVersion> \"0\"" "micro version 0 (1.2.0)"
expect_triple "<http://usefulinc.com/ns/doap#revision> \"1.2.0\"" "the release 1.2.0"
expect_triple "<http://lv2plug.in/ns/ext/atom#supports> <http://lv2plug.in/ns/ext/midi#MidiEvent>" "a MIDI input"
audio_in=$(LV2_PATH="$(dirname "$BUNDLE"):$SYSTEM_LV2" lv2info "$URI" |
  awk '/Port [0-9]+:/ { a = 0; i = 0 } /#AudioPort/ { a = 1 } /#InputPort/ { i = 1 } a && i { print; a = 0 }' | wc -l)
[ "$audio_in" -eq 0 ] || fail "the plug-in has audio inputs"
expect_info "Symbol:[[:space:]]+audio_out_1" "the left output"
expect_info "Symbol:[[:space:]]+audio_out_2" "the right output"

if [ "$failures" -gt 0 ]; then
  echo "lv2-check: $failures problem(s)" >&2
  exit 1
fi
echo "lv2-check: the bundle reads as Quorvel Strings 81 1.2.0 by Osterlynn with 50 presets"
