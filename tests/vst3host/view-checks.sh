#!/usr/bin/env bash
# The Windows plug-in's panel under Wine, in a window of qs_vst3host's own, on the display that the
# caller gives (scripts/windows-check.sh runs this under Xvfb, with a screen that holds the panel at 2x):
#   pictures  a picture of the window differs from `quorvel-strings snapshot` of the same program in at
#             most 0.5 % of its pixels by more than 8 levels, at 1x and at 2x (the host's scale) and at
#             the display's own 2x (Wine's DPI at 192); a snapshot of another program is told apart;
#   gestures  the panel's gestures table, sent as mouse messages, sets the editor's values, at 1x and 2x;
#   timer     while the instance plays, the phaser's lamp follows the sweep and nothing else changes;
#             a parameter the host changes shows within its control;
#   menus     the program list opens and chooses (in the gestures), and the tuning menu loads a scale
#             through the file dialog and refuses one the dividers cannot play.
# Prints "windows-check: PASS ..." or "FAIL ..." a check; exits with the number of failures.
# Usage: view-checks.sh HOST.exe BUNDLE TOOL PANEL.json WORK
set -uo pipefail
HOST="$1" BUNDLE="$2" TOOL="$3" PANEL="$4" WORK="$5"
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
WINE="$(command -v wine64 || echo /usr/lib/wine/wine64)"
WINESERVER="$(command -v wineserver64 || command -v wineserver || echo /usr/lib/wine/wineserver64)"
failures=0
pass() { echo "windows-check: PASS $*"; }
failed() { echo "windows-check: FAIL $*"; failures=$((failures + 1)); }
winpath() { echo "Z:$1"; }
mkdir -p "$WORK"
# A menu or dialog that never closes would hold the host for ever.
host() { timeout 180 "$WINE" "$HOST" view "$(winpath "$BUNDLE")" "$@" 2>&1 | tr -d '\r'; return "${PIPESTATUS[0]}"; }

# --- Pictures ----------------------------------------------------------------------------------------
# Not program 0: a new instance's current program is 0 with the parameters' defaults, and a host's
# program selector applies a program only when it differs from the current one.
for program in 7 23; do
  for scale in 1 2; do
    "$TOOL" snapshot "$WORK/snapshot-$program-${scale}x.png" --program "$program" --scale "$scale" >/dev/null
    if out=$(host shot "$(winpath "$WORK/view-$program-${scale}x.bmp")" \
      "$(winpath "$WORK/snapshot-$program-${scale}x.png")" --program "$program" --scale "$scale"); then
      pass "view picture, program $program at ${scale}x: $(grep -E "^(pixels|attach)" <<<"$out" | paste -sd ";" -)"
    else
      failed "view picture, program $program at ${scale}x: $(tail -1 <<<"$out") (picture: $WORK/view-$program-${scale}x.bmp)"
    fi
  done
done
# The comparison tells programs apart: the view of one against the snapshot of another fails.
if out=$(host shot "$(winpath "$WORK/view-23-against-7.bmp")" "$(winpath "$WORK/snapshot-7-1x.png")" \
  --program 23 --scale 1); then
  failed "view picture: program 23 passed for program 7's snapshot ($(grep '^pixels' <<<"$out"))"
else
  pass "view picture: program 23 is told apart from program 7's snapshot ($(grep '^pixels' <<<"$out"))"
fi

# --- Gestures and the program list -------------------------------------------------------------------
python3 "$ROOT/tests/vst3host/gesture_cases.py" "$ROOT/tests/web/gestures.json" "$PANEL" "$WORK/gestures.txt"
for scale in 1 2; do
  if out=$(host gestures "$(winpath "$WORK/gestures.txt")" --scale "$scale"); then
    pass "view gestures at ${scale}x: $(tail -1 <<<"$out") (the program list among them)"
  else
    failed "view gestures at ${scale}x: $(tail -1 <<<"$out")"
    grep -E '^(FAIL|  )' <<<"$out" | head -20 | sed 's/^/  /'
  fi
done

# --- The timer -------------------------------------------------------------------------------------
# Program 1 has the phaser on: while it plays, the timer lights its lamp with the sweep; then the host
# switches it off. Rectangles from the layout: the lamp, and the switch with its lamp.
read -r PHASER LAMP CONTROLS < <(python3 - "$PANEL" <<'PY'
import json, sys
controls = {c["name"]: c["bounds"] for c in json.load(open(sys.argv[1]))["controls"]}
lamp, switch = controls["phaser-lamp"], controls["phaser"]
h = 0
for c in "phaser":
    h = (h * 31 + ord(c)) & 0xFFFFFFFF
left, top = min(lamp["x"], switch["x"]), min(lamp["y"], switch["y"])
right = max(lamp["x"] + lamp["width"], switch["x"] + switch["width"])
bottom = max(lamp["y"] + lamp["height"], switch["y"] + switch["height"])
print(h & 0x7FFFFFFF, f'{lamp["x"]},{lamp["y"]},{lamp["width"]},{lamp["height"]}',
      f"{left},{top},{right - left},{bottom - top}")
PY
)
for scale in 1 2; do
  if out=$(host timer "$PHASER" ${LAMP//,/ } ${CONTROLS//,/ } --program 1 --scale "$scale"); then
    pass "view timer at ${scale}x: $(grep '^ok' <<<"$out" | cut -c4- | paste -sd ';' -)"
  else
    failed "view timer at ${scale}x: $(grep -v '^ok' <<<"$out" | head -3 | paste -sd ';' -)"
  fi
done

# --- The tuning menu ---------------------------------------------------------------------------------
if out=$(host tuning "$(winpath "$ROOT/examples/quarter-comma-meantone-c.scl")" \
  "$(winpath "$ROOT/examples/bohlen-pierce-refused.scl")"); then
  pass "view tuning menu: $(grep '^ok' <<<"$out" | cut -c4- | cut -c1-160 | paste -sd ';' -)"
else
  failed "view tuning menu: $(grep -v '^ok' <<<"$out" | head -3 | paste -sd ';' -)"
fi

# --- The display's own scale -------------------------------------------------------------------------
# With Wine's DPI at 192 and no scale from the host, the view takes the 2x pictures by itself.
"$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1
"$WINESERVER" -w
if out=$(host shot "$(winpath "$WORK/view-23-dpi.bmp")" "$(winpath "$WORK/snapshot-23-2x.png")" --program 23); then
  pass "view picture at the display's 2x (192 DPI): $(grep '^pixels' <<<"$out")"
else
  failed "view picture at the display's 2x (192 DPI): $(tail -1 <<<"$out")"
fi
"$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
"$WINESERVER" -w
exit "$failures"
