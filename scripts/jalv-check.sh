#!/usr/bin/env bash
# Plays the LV2 bundle in jalv, the reference LV2 host, on a dummy JACK server (no sound card) and
# records a held chord: started with "-c ..._cutoff=300" it must sound darker than with its defaults.
# Where a display is available, jalv's GTK front end, started the same way, must then learn every
# parameter's value from the plug-in (what it dumps of the plug-in's messages with -d).
#
# jalv's command-line front end (1.6) passes the messages it queues for a plug-in's control port,
# among them the patch:Set of every -c for a parameter that is a property, only while a UI is shown:
# without -s they stay queued and the plug-in never sees them. With -s and no UI of a kind it can
# show, it runs as without one but passes them on, so the check starts it with -s. That front end
# never reads the plug-in's messages back, and its "controls" command lists a property as the value
# of port 0, which is why the values are read from the GTK front end.
#
# scripts/jalv-check.sh BUNDLE_DIR CAPTURE_TOOL WORK_DIR
#   CAPTURE_TOOL is qs_jack_capture (tests/hosting/JackCapture.cpp).
set -euo pipefail

BUNDLE="$(cd "${1:?usage: scripts/jalv-check.sh BUNDLE_DIR CAPTURE_TOOL WORK_DIR}" && pwd)"
CAPTURE="${2:?usage: scripts/jalv-check.sh BUNDLE_DIR CAPTURE_TOOL WORK_DIR}"
WORK="${3:?usage: scripts/jalv-check.sh BUNDLE_DIR CAPTURE_TOOL WORK_DIR}"
URI="urn:osterlynn:quorvelstrings81"
# jalv names a property control after the end of its URI.
CONTROL="osterlynn_quorvelstrings81"
DARKER=0.5 # the cutoff at 300 Hz must at least halve the recording's rms frequency

for tool in jalv jackd; do
  command -v "$tool" >/dev/null || { echo "jalv-check: $tool is not installed" >&2; exit 77; }
done

rm -rf "$WORK"
mkdir -p "$WORK/lv2"
WORK="$(cd "$WORK" && pwd)"
ln -s "$BUNDLE" "$WORK/lv2/"
export LV2_PATH="$WORK/lv2"
# A server of its own, so that the check neither meets nor disturbs any other.
export JACK_DEFAULT_SERVER="qs-jalv-check-$$"
CLIENT="qs-jalv-$$"

pids=()
cleanup() {
  exec 3>&- 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$WORK/jackd.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  jack_lsp > /dev/null 2>&1 && break
  sleep 0.1
done
jack_lsp > /dev/null 2>&1 || { echo "jalv-check: the dummy JACK server did not start" >&2; cat "$WORK/jackd.log" >&2; exit 1; }

failures=0
fail() {
  echo "jalv-check: $*" >&2
  failures=$((failures + 1))
}

# Runs jalv with the given controls and records the chord; prints the rms frequency and leaves
# jalv's output in WORK/NAME.log.
play() {
  local name="$1"; shift
  local controls=()
  for setting in "$@"; do controls+=(-c "$CONTROL"_"$setting"); done
  rm -f "$WORK/$name.in"
  mkfifo "$WORK/$name.in"
  jalv -s -n "$CLIENT" -x "${controls[@]}" "$URI" < "$WORK/$name.in" > "$WORK/$name.log" 2>&1 &
  local jalv=$!
  pids+=("$jalv")
  exec 3> "$WORK/$name.in"
  local result
  # Runs in a subshell of its caller: a missing figure is the caller's failure.
  result=$("$CAPTURE" "$CLIENT" "$WORK/$name.wav" 1.5) || result=""
  exec 3>&-
  kill "$jalv" 2>/dev/null || true
  wait "$jalv" 2>/dev/null || true
  sed -n 's/.*rms-frequency \([0-9.]*\).*/\1/p' <<<"$result"
}

default=$(play default)
dark=$(play cutoff300 cutoff=300)
echo "jalv-check: rms frequency of the chord: ${default:-none} Hz with the defaults, ${dark:-none} Hz with the cutoff at 300 Hz"
if [ -z "$default" ] || [ -z "$dark" ]; then
  fail "no recording of jalv with the defaults or with the cutoff at 300 Hz (logs in $WORK)"
else
  awk -v d="$default" -v c="$dark" -v r="$DARKER" 'BEGIN { exit !(c < d * r) }' ||
    fail "the cutoff at 300 Hz does not sound darker than the defaults"
fi

# What jalv learns from the plug-in: every parameter, the cutoff it set, the others' defaults as the
# bundle publishes them.
triples=$(for f in "$BUNDLE"/*.ttl; do sordi "$f" 2>/dev/null; done)
default_of() {
  sed -n "s|^<$URI:$1> <http://lv2plug.in/ns/lv2core#default> \"\([^\"]*\)\".*|\1|p" <<<"$triples" | head -n 1
}
if ! command -v jalv.gtk3 >/dev/null || [ -z "${DISPLAY:-}" ]; then
  echo "jalv-check: no jalv.gtk3 or no display: what jalv learns and the plug-in's own UI are not checked"
else
  # The plug-in's own UI reaches the plug-in through the host's instance-access feature; it opens
  # at once, and must still be up when jalv is stopped (status 124 from timeout).
  status=0
  timeout -s INT -k 2 4 jalv.gtk3 -n "$CLIENT" -x "$URI" > "$WORK/ui.log" 2>&1 || status=$?
  grep -q "^UI: *$URI:UI\$" "$WORK/ui.log" || fail "jalv.gtk3 does not pick the plug-in's own UI"
  [ "$status" -eq 124 ] || fail "jalv.gtk3 with the plug-in's UI ended with status $status before it was stopped"

  timeout -s INT -k 2 4 jalv.gtk3 -g -d -n "$CLIENT" -x -c "$CONTROL"_cutoff=300 "$URI" > "$WORK/gtk.log" 2>&1 || true
  # The values the plug-in reported, as "ID VALUE" lines, the last one of each parameter.
  reported=$(awk -v uri="$URI:" '
      /^## Plugin => UI/ { from_plugin = 1; property = ""; next }
      /^## / { from_plugin = 0; next }
      from_plugin && /patch:property/ { property = $2; gsub(/[<>]/, "", property); sub(uri, "", property) }
      from_plugin && /patch:value/ && property != "" { v = $2; sub(/^"/, "", v); sub(/".*/, "", v); last[property] = v }
      END { for (p in last) print p, last[p] }' "$WORK/gtk.log")
  count=$(grep -c . <<<"$reported" || true)
  published=$(grep -c "^<$URI> <http://lv2plug.in/ns/ext/patch#writable> " <<<"$triples" || true)
  [ "$count" -eq "$published" ] && [ "$count" -gt 0 ] ||
    fail "jalv.gtk3 learnt $count parameters from the plug-in; the bundle publishes $published"
  expect_reported() {
    local id="$1" wanted="$2" value
    value=$(awk -v id="$id" '$1 == id { print $2 }' <<<"$reported")
    echo "jalv-check: jalv.gtk3 learnt $id = ${value:-nothing} (wanted $wanted)"
    if [ -z "$value" ] || ! awk -v v="$value" -v w="$wanted" 'BEGIN { d = v - w; if (d < 0) d = -d; exit !(d <= 1e-4 * (w > 1 ? w : 1)) }'; then
      fail "jalv.gtk3 learnt $id as '${value}', not $wanted"
    fi
  }
  expect_reported cutoff 300
  expect_reported volume "$(default_of volume)"
  expect_reported phaserRate "$(default_of phaserRate)"
fi

if [ "$failures" -gt 0 ]; then
  echo "jalv-check: $failures problem(s) (logs in $WORK)" >&2
  exit 1
fi
echo "jalv-check: jalv plays the cutoff it was started with and learns every parameter's value"
