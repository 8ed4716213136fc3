#!/usr/bin/env bash
# End-to-end check in a real DAW: Ardour's headless Lua tool with its dummy audio backend plays a
# short phrase through the VST3 and the LV2 bundle and exports it; the exports must sound like a
# render of the same notes made without a host. A change made in the session (a parameter on the
# VST3, a factory preset on the LV2) must sound in the export, and again after the session is
# saved, closed and opened by a new Ardour process.
#
# The instrument's oscillators and ensemble run freely from the moment a host creates it, and
# Ardour runs it for an unknown time before the export starts, so its waveform differs from a
# fresh render's even though the notes and the sound are the same. The comparison is therefore
# the correlation of third-octave band energies over time (scripts/ardour/correlate.py): renders
# of the same phrase after different run-in times give 0.985 to 0.998, a changed cutoff or
# program below 0.8.
#
# scripts/ardour-check.sh --ardour-lua ardour7-lua --vst3 VST3_BUNDLE --lv2 LV2_BUNDLE
#                         --work DIR --reference qs_reference_render --render TOOL [TOOL ARGS...]
# The render tool is called as TOOL [TOOL ARGS...] IN.mid OUT.wav [--length=S] [--program=N]
# [--set=ID=VALUE]; the reference renderer also writes the phrase and lists its events.
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
ARDOUR_LUA="" VST3="" LV2="" WORK="" REFERENCE=""
RENDER=()
while [ $# -gt 0 ]; do
  case "$1" in
    --ardour-lua) ARDOUR_LUA="$2"; shift 2 ;;
    --vst3) VST3="$2"; shift 2 ;;
    --lv2) LV2="$2"; shift 2 ;;
    --work) WORK="$2"; shift 2 ;;
    --reference) REFERENCE="$2"; shift 2 ;;
    --render) shift; RENDER=("$@"); break ;;
    *) echo "ardour-check: unknown argument $1" >&2; exit 2 ;;
  esac
done
for value in "$ARDOUR_LUA" "$VST3" "$LV2" "$WORK" "$REFERENCE"; do
  [ -n "$value" ] || { echo "ardour-check: missing an argument (see the head of this script)" >&2; exit 2; }
done
[ "${#RENDER[@]}" -gt 0 ] || RENDER=("$REFERENCE")
command -v python3 >/dev/null || { echo "ardour-check: python3 is needed to compare the renders" >&2; exit 77; }

RATE=48000
LENGTH=3
SAMPLES=$((RATE * LENGTH))
SAME=0.97
SESSION_SECONDS=90
DIFFERENT=0.9
# The session's change: "Cutoff" at 0.4 of its range on the VST3 instrument, which its skew of
# 0.25 maps to 40 + 19960 x 0.4^4 = 550.976 Hz; the factory program "Squelch Brass" (number 44)
# as a preset on the LV2 instrument.
CUTOFF_NORMALISED=0.4
CUTOFF_PLAIN=550.976
PRESET="Squelch Brass"
PROGRAM=44

# Ardour's own folders follow its major version: ardour7-lua keeps them under "ardour7".
ARDOUR_NAME="$(basename "$ARDOUR_LUA")"
ARDOUR_NAME="${ARDOUR_NAME%-lua}"
SCANNER="$(ls /usr/lib/"$ARDOUR_NAME"/ardour-vst3-scanner 2>/dev/null || true)"
[ -x "$SCANNER" ] || { echo "ardour-check: no ardour-vst3-scanner for $ARDOUR_NAME" >&2; exit 1; }

rm -rf "$WORK"
mkdir -p "$WORK"
WORK="$(cd "$WORK" && pwd)"
# A home of its own: Ardour's configuration, plug-in cache, scripts and export presets live there,
# and no installed copy of the plug-ins can stand in for the built ones.
export HOME="$WORK/home"
CONFIG="$HOME/.config/$ARDOUR_NAME"
mkdir -p "$HOME/.vst3" "$CONFIG/scripts" "$CONFIG/export" "$WORK/renders"
ln -s "$(cd "$VST3" && pwd)" "$HOME/.vst3/"
export LV2_PATH="$(cd "$(dirname "$LV2")" && pwd):/usr/lib/lv2"

# Ardour lists a VST3 plug-in once its scanner has described it in the cache.
LD_LIBRARY_PATH="$(dirname "$SCANNER")" "$SCANNER" -f -q "$HOME/.vst3/$(basename "$VST3")"

# The phrase as a MIDI file for the renderers, and as a generator script for Ardour.
"$REFERENCE" --write-phrase="$WORK/phrase.mid"
{
  echo 'ardour { ["type"] = "dsp", name = "QS Phrase", category = "Utility", license = "AGPL-3.0",'
  echo '         description = [[Plays the hosting tests'"'"' phrase at its timeline positions]] }'
  echo 'local events = {'
  "$REFERENCE" --events="$WORK/phrase.mid" --rate=$RATE |
    awk '{ printf "\t{ %s, { %s", $1, $2; for (i = 3; i <= NF; i++) printf ", %s", $i; print " } }," }'
  echo '}'
  cat <<'LUA'
function dsp_ioconfig () return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } } end
function dsp_run (_, _, n_samples)
	local start = Session:transport_sample ()
	local m = 1
	for _, event in ipairs (events) do
		if event[1] >= start and event[1] < start + n_samples then
			midiout[m] = { time = event[1] - start + 1, data = event[2] }
			m = m + 1
		end
	end
end
LUA
} > "$CONFIG/scripts/qs_phrase.lua"

# Exports as 32-bit float WAV at the session rate, without dither or normalisation.
FORMAT_ID="5e7d6c1a-9f2b-4c3d-8e4f-0a1b2c3d4e5f"
PRESET_ID="7a8b9c0d-1e2f-4a3b-9c4d-5e6f7a8b9c0d"
cat > "$CONFIG/export/qs-float.format" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<ExportFormatSpecification name="QS float WAV" id="$FORMAT_ID" with-cue="false" with-toc="false" with-mp4chaps="false" command="" analyse="false" soundcloud-upload="false">
  <Encoding id="F_WAV" type="T_Sndfile" extension="wav" name="WAV" has-sample-format="true" channel-limit="256"/>
  <SampleRate rate="1"/>
  <SRCQuality quality="SRC_SincBest"/>
  <EncodingOptions>
    <Option name="sample-format" value="SF_Float"/>
    <Option name="dithering" value="D_None"/>
    <Option name="tag-metadata" value="false"/>
    <Option name="tag-support" value="false"/>
    <Option name="broadcast-info" value="false"/>
  </EncodingOptions>
  <Processing>
    <Normalize enabled="false" loudness="no" dbfs="0" lufs="-23" dbtp="-1"/>
    <Silence>
      <Start><Trim enabled="false"/><Add enabled="false"><Duration format="Timecode" hours="0" minutes="0" seconds="0" frames="0"/></Add></Start>
      <End><Trim enabled="false"/><Add enabled="false"><Duration format="Timecode" hours="0" minutes="0" seconds="0" frames="0"/></Add></End>
    </Silence>
  </Processing>
</ExportFormatSpecification>
XML
cat > "$CONFIG/export/qs-float.preset" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$PRESET_ID" name="QS float WAV">
  <ExportFormat id="$FORMAT_ID"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
XML

# The same notes without a host.
"${RENDER[@]}" "$WORK/phrase.mid" "$WORK/renders/default.wav" --length=$LENGTH
"${RENDER[@]}" "$WORK/phrase.mid" "$WORK/renders/VST3-changed.wav" --length=$LENGTH --set=cutoff=$CUTOFF_PLAIN
"${RENDER[@]}" "$WORK/phrase.mid" "$WORK/renders/LV2-changed.wav" --length=$LENGTH --program=$PROGRAM

failures=0
check() {
  local what="$1"; shift
  local result
  if result=$(python3 "$HERE/ardour/correlate.py" "$@" 2>&1); then
    echo "ok    $what: $result"
  else
    echo "FAIL  $what: $result"
    failures=$((failures + 1))
  fi
}

run_session() {
  QS_MODE="$1" QS_FORMAT="$2" QS_SESSION_DIR="$WORK/$2/session" QS_SESSION_NAME="check" \
    QS_OUT_DIR="$WORK/$2" QS_SAMPLES=$SAMPLES QS_RATE=$RATE QS_EXPORT_PRESET=$PRESET_ID \
    QS_CUTOFF_NORMALISED=$CUTOFF_NORMALISED QS_PRESET="$PRESET" \
    timeout --kill-after=15 $SESSION_SECONDS "$ARDOUR_LUA" "$HERE/ardour/session.lua" > "$WORK/$2/$1.log" 2>&1
  local status=$?
  grep '^qs:' "$WORK/$2/$1.log" | sed "s/^qs:/  $2 $1:/" || true
  return $status
}

# Ardour 7's headless export corrupts its own heap now and then: about four sessions in ten end on
# a signal inside its export code (ExportProfileManager, PortExportChannel) with its own bundled
# synthesizer in place of ours just as often, and memcheck finds nothing but Lua objects that
# outlive the session (session.lua collects them before it closes). Now and then it hangs instead
# (once in CI, reloading a saved session, until the test's 900 s ran out); a session takes under ten
# seconds, so one still running after SESSION_SECONDS is ended. A session that ends on a signal or
# is ended that way is run again from its start, up to eight times in all; any other failure counts
# at once.
ATTEMPTS=8
run_session_until_it_ends_normally() {
  local status=0 attempt=1
  while :; do
    status=0
    run_session "$@" || status=$?
    if { [ "$status" -lt 128 ] && [ "$status" -ne 124 ]; } || [ "$attempt" -ge "$ATTEMPTS" ]; then return "$status"; fi
    if [ "$status" -eq 124 ]; then
      echo "  $2 $1: Ardour still ran after $SESSION_SECONDS s; running the session once more"
    else
      echo "  $2 $1: Ardour ended on signal $((status - 128)); running the session once more"
    fi
    if [ "$1" = create ]; then rm -rf "$WORK/$2/session"; fi
    attempt=$((attempt + 1))
  done
}

for format in VST3 LV2; do
  mkdir -p "$WORK/$format"
  if ! run_session_until_it_ends_normally create $format || ! run_session_until_it_ends_normally reload $format; then
    echo "FAIL  $format: Ardour did not complete the session (log in $WORK/$format)"
    tail -n 20 "$WORK/$format"/*.log
    failures=$((failures + 1))
    continue
  fi
  check "$format in Ardour sounds like the render" "$WORK/$format/default.wav" "$WORK/renders/default.wav" --at-least $SAME
  check "$format change is audible" "$WORK/renders/default.wav" "$WORK/renders/$format-changed.wav" --below $DIFFERENT
  check "$format with the change sounds like its render" "$WORK/$format/changed.wav" "$WORK/renders/$format-changed.wav" --at-least $SAME
  check "$format after save and reload" "$WORK/$format/reloaded.wav" "$WORK/renders/$format-changed.wav" --at-least $SAME
done

if [ "$failures" -gt 0 ]; then
  echo "ardour-check: $failures check(s) failed" >&2
  exit 1
fi
echo "ardour-check: both bundles play, keep their settings and match the render in Ardour"
