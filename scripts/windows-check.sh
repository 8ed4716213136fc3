#!/usr/bin/env bash
# Holds the Windows VST3 plug-in, run under Wine, to the Linux VST3 (the framework's wrapper) through
# one host of the project's own (tests/vst3host), built natively and with MinGW-w64:
#   identity  both plug-ins print the same identity table;
#   render    the demo phrase through both agrees within 1e-5 (programs, blocks of 32, 512 and 1000,
#             44.1 and 96 kHz);
#   state     a tuned state saved by either loads into the other with the same values, bytes and
#             render; deep, huge and malformed states leave the settings as they were; a thousand
#             instances created and destroyed leave the process's memory where it was;
#   validator Steinberg's validator under Wine, plain and extended (skipped where ../shared is absent);
#   exports   the DLL exports GetPluginFactory, InitDll and ExitDll alone and imports only system DLLs;
#   view      the panel's view under Xvfb: its pictures against the tool's snapshots at 1x and 2x, the
#             gestures table as mouse messages, the program list and the tuning menu
#             (tests/vst3host/view-checks.sh);
#   installer the installer, run silently in a fresh Wine prefix, installs the bundle that the validator
#             then passes, and its uninstaller removes what it added (scripts/installer-check.sh).
# Usage: scripts/windows-check.sh [--bench]   (--bench: also times idle and the typical chord through both)
#   QS_WINDOWS_BUNDLE=FOLDER checks that bundle instead of building one with scripts/build-windows.sh.
# Work folder: build-cross-windows/plugin-check/ (Wine's prefix is build-cross-windows/wine-prefix).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BENCH=0
case "${1:-}" in
  --bench) BENCH=1 ;;
  "") ;;
  *) echo "usage: scripts/windows-check.sh [--bench]" >&2; exit 2 ;;
esac

JUCE_DIR="$(bash "$ROOT/scripts/setup.sh" | tail -n1)"
source "$ROOT/scripts/compiler-cache.sh"
CROSS="$ROOT/build-cross-windows"
WORK="$CROSS/plugin-check"
export WINEPREFIX="$CROSS/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINE="$(command -v wine64 || echo /usr/lib/wine/wine64)"
# Every file a check reads is written by this run.
rm -rf "$WORK"
mkdir -p "$WORK"
# Wine's own processes outlive the programs by a few seconds; end them with the run.
WINESERVER="$(command -v wineserver64 || command -v wineserver || echo /usr/lib/wine/wineserver64)"
trap '"$WINESERVER" -k 2>/dev/null || true' EXIT

failures=()
pass() { echo "windows-check: PASS $*"; }
failed() { echo "windows-check: FAIL $*"; failures+=("$1"); }

# --- The host, twice ------------------------------------------------------------------------------
echo "windows-check: building the VST3 host for Linux and for Windows"
cmake -S "$ROOT/tests/vst3host" -B "$CROSS/vst3host-linux" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQS_JUCE_DIR="$JUCE_DIR" "${LAUNCHER[@]}" >/dev/null
cmake --build "$CROSS/vst3host-linux" >/dev/null
cmake -S "$ROOT/tests/vst3host" -B "$CROSS/vst3host-windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQS_JUCE_DIR="$JUCE_DIR" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/mingw-w64-x86_64.cmake" \
  "${LAUNCHER[@]}" >/dev/null
cmake --build "$CROSS/vst3host-windows" >/dev/null
HOST_LINUX="$CROSS/vst3host-linux/qs_vst3host"
HOST_WINDOWS="$CROSS/vst3host-windows/qs_vst3host.exe"

# Wine sees the machine's root as drive Z:.
winpath() { echo "Z:$1"; }
# A host that fails or crashes is named, and the check that reads its output fails; the run goes on.
linux_host() {
  local status=0
  "$HOST_LINUX" "$@" || status=$?
  [ "$status" -eq 0 ] || echo "windows-check: the Linux host's $1 exited with $status" >&2
}
windows_host() {
  local status=0
  "$WINE" "$HOST_WINDOWS" "$@" || status=$?
  [ "$status" -eq 0 ] || echo "windows-check: the Windows host's $1 exited with $status" >&2
}

# --- The two bundles -------------------------------------------------------------------------------
# The Linux bundle and the tool are the plain build's (scripts/test.sh builds them first in CI, and
# this finds them up to date); built here otherwise, as the reference must be this tree's.
LINUX_BUILD="$ROOT/build"
LINUX_BUNDLE="$LINUX_BUILD/QuorvelStrings81_artefacts/Release/VST3/Quorvel Strings 81.vst3"
TOOL="$LINUX_BUILD/tools/quorvel-strings"
echo "windows-check: bringing the Linux VST3 and the command-line tool in $LINUX_BUILD up to date"
QS_BUILD_DIR="$LINUX_BUILD" bash "$ROOT/scripts/build.sh" QuorvelStrings81_VST3 quorvel-strings >/dev/null

if [ -n "${QS_WINDOWS_BUNDLE:-}" ]; then
  # A bundle built elsewhere, for example in another clone while its shell is being written.
  WINDOWS_BUNDLE="$QS_WINDOWS_BUNDLE"
elif [ ! -f "$ROOT/scripts/build-windows.sh" ]; then
  echo "windows-check: SKIP the Windows plug-in's checks: this tree has no scripts/build-windows.sh;" \
    "only the host's own start-up under Wine runs"
  "$WINE" "$HOST_WINDOWS" >/dev/null 2>&1 && status=0 || status=$?
  if [ "$status" -eq 2 ]; then pass "host start-up under Wine"; else failed "host start-up under Wine (exit $status)"; fi
  [ "${#failures[@]}" -eq 0 ]
  exit
else
  echo "windows-check: building the Windows bundle and its installer and running the shell's own tests under Wine"
  built="$(bash "$ROOT/scripts/build-windows.sh" --tests --installer)"
  WINDOWS_BUNDLE="$(tail -n1 <<<"$built")"
  INSTALLER="$(tail -n2 <<<"$built" | head -n1)"
fi
DLL="$WINDOWS_BUNDLE/Contents/x86_64-win/Quorvel Strings 81.vst3"
if [ ! -f "$DLL" ]; then
  failed "bundle: there is no $DLL"
  exit 1
fi
LINUX_AT="$LINUX_BUNDLE"
WINDOWS_AT="$(winpath "$WINDOWS_BUNDLE")"

# --- Identity --------------------------------------------------------------------------------------
linux_host table "$LINUX_AT" >"$WORK/linux.table"
windows_host table "$WINDOWS_AT" | tr -d '\r' >"$WORK/windows.table"
rows=$(wc -l <"$WORK/linux.table")
# The table must hold what the instrument publishes before the two can be compared at all: the
# seventeen parameters, the bypass, the program and the 16 x 130 MIDI controller parameters.
for row in "factory.classes = 3" "parameters = 2099" "programList.0.programs = 50" \
  "programList.0.program.0 = ok Seventies Strings" "programList.0.program.49 = ok Velvet Ensemble"; do
  grep -qxF "$row" "$WORK/linux.table" || failed "identity: the Linux table lacks \"$row\""
done
if diff -u "$WORK/linux.table" "$WORK/windows.table" >"$WORK/identity.diff"; then
  pass "identity: $rows rows alike"
else
  failed "identity: $(grep -c '^-[^-]' "$WORK/identity.diff" || true) of $rows rows differ (first differences below; all in $WORK/identity.diff)"
  grep '^[-+][^-+]' "$WORK/identity.diff" | head -40 | sed 's/^/  /' || true
fi

# --- Renders ---------------------------------------------------------------------------------------
PHRASE="$ROOT/examples/demo-phrase.mid"
compare_renders() { # name, linux file, windows file, tolerance
  local line
  if line=$("$HOST_LINUX" compare "$2" "$3" "$4" 2>&1); then
    pass "$1: $line"
  else
    failed "$1: $line"
  fi
}
# Each block size at each rate, each with another program; the programs cover registers, ensemble,
# phaser and filter settings.
cases=("44100 32 0" "44100 512 7" "44100 1000 23" "96000 32 31" "96000 512 44" "96000 1000 49")
for case in "${cases[@]}"; do
  read -r rate block program <<<"$case"
  name="render-$rate-$block-p$program"
  linux_host render "$LINUX_AT" "$PHRASE" "$WORK/$name.linux.f32" --rate "$rate" --block "$block" --program "$program"
  windows_host render "$WINDOWS_AT" "$(winpath "$PHRASE")" "$(winpath "$WORK/$name.windows.f32")" \
    --rate "$rate" --block "$block" --program "$program"
  compare_renders "render $rate Hz, blocks of $block, program $program" \
    "$WORK/$name.linux.f32" "$WORK/$name.windows.f32" 1e-5
done

# --- State -----------------------------------------------------------------------------------------
# A tuned state with settings away from the program's, as the framework's processor writes it.
"$TOOL" state make "$WORK/tuned.state" --program 12 --set cutoff=2400 --set phaser=1 \
  --scale "$ROOT/examples/quarter-comma-meantone-c.scl" >/dev/null
values() { grep '^value\.' | tr -d '\r'; }
linux_host state "$LINUX_AT" --load "$WORK/tuned.state" --save "$WORK/from-linux.vststate" >"$WORK/linux.values"
windows_host state "$WINDOWS_AT" --load "$(winpath "$WORK/tuned.state")" \
  --save "$(winpath "$WORK/from-windows.vststate")" | tr -d '\r' >"$WORK/windows.values"
windows_host state "$WINDOWS_AT" --load "$(winpath "$WORK/from-linux.vststate")" \
  --save "$(winpath "$WORK/linux-via-windows.vststate")" | values >"$WORK/linux-in-windows.values" || true
linux_host state "$LINUX_AT" --load "$WORK/from-windows.vststate" \
  --save "$WORK/windows-via-linux.vststate" | values >"$WORK/windows-in-linux.values" || true
values <"$WORK/linux.values" >"$WORK/linux.only-values" || true
for pair in "windows.values" "linux-in-windows.values" "windows-in-linux.values"; do
  if [ -s "$WORK/linux.only-values" ] && diff <(values <"$WORK/$pair") "$WORK/linux.only-values" >/dev/null; then
    pass "state: $pair equal the Linux plug-in's $(wc -l <"$WORK/linux.only-values") values"
  else
    failed "state: $pair differ from the Linux plug-in's"
    diff <(values <"$WORK/$pair") "$WORK/linux.only-values" | head -10 | sed 's/^/  /' || true
  fi
done
grep -q "Cutoff = .* 2.4 kHz" "$WORK/linux.only-values" || failed "state: the tuned state's cutoff did not arrive"
for pair in "from-linux from-windows" "from-linux linux-via-windows" "from-windows windows-via-linux"; do
  read -r a b <<<"$pair"
  if cmp -s "$WORK/$a.vststate" "$WORK/$b.vststate"; then
    pass "state: $a and $b are the same $(stat -c %s "$WORK/$a.vststate") bytes"
  else
    failed "state: $a and $b differ ($(stat -c %s "$WORK/$a.vststate") and $(stat -c %s "$WORK/$b.vststate") bytes)"
  fi
done
# Each plug-in plays the other's state; the tuning must be heard (the untuned program differs).
linux_host render "$LINUX_AT" "$PHRASE" "$WORK/state.linux.f32" --rate 48000 --block 256 \
  --state "$WORK/from-windows.vststate"
windows_host render "$WINDOWS_AT" "$(winpath "$PHRASE")" "$(winpath "$WORK/state.windows.f32")" --rate 48000 \
  --block 256 --state "$(winpath "$WORK/from-linux.vststate")"
compare_renders "state render (each plug-in playing the other's tuned state)" \
  "$WORK/state.linux.f32" "$WORK/state.windows.f32" 1e-5
"$TOOL" state make "$WORK/untuned.state" --program 12 --set cutoff=2400 --set phaser=1 >/dev/null
linux_host render "$LINUX_AT" "$PHRASE" "$WORK/untuned.linux.f32" --rate 48000 --block 256 \
  --state "$WORK/untuned.state"
line=$("$HOST_LINUX" compare "$WORK/state.windows.f32" "$WORK/untuned.linux.f32" 1e-3 2>&1) && status=0 || status=$?
if [ "$status" -ne 1 ] || ! grep -q "largest difference" <<<"$line" || grep -q "is silent" <<<"$line"; then
  failed "state: the tuning is not heard ($line)"
else
  pass "state: the tuning is heard (against the untuned state, $line)"
fi

# Hostile states, each loaded after the valid one: it must stay in place on both plug-ins, byte for
# byte. A plug-in that crashes on one prints no values and fails here.
rm -rf "$WORK/hostile"
python3 "$ROOT/tests/vst3host/hostile_states.py" "$WORK/from-linux.vststate" "$WORK/hostile"
for hostile in "$WORK"/hostile/*.vststate; do
  name="$(basename "$hostile" .vststate)"
  linux_host state "$LINUX_AT" --load "$WORK/from-linux.vststate" --load "$hostile" \
    --save "$WORK/hostile/$name.linux-after" | values >"$WORK/hostile/$name.linux-values" || true
  windows_host state "$WINDOWS_AT" --load "$(winpath "$WORK/from-linux.vststate")" --load "$(winpath "$hostile")" \
    --save "$(winpath "$WORK/hostile/$name.windows-after")" | values >"$WORK/hostile/$name.windows-values" || true
  for side in linux windows; do
    if [ -s "$WORK/hostile/$name.$side-values" ] && cmp -s "$WORK/hostile/$name.$side-after" "$WORK/from-linux.vststate"; then
      pass "hostile state $name: the $side plug-in keeps the state before it"
    else
      failed "hostile state $name: the $side plug-in did not keep the state before it"
    fi
  done
done

# Instances created, started, played and destroyed: the process's memory stays where it was.
# A leak of a kilobyte an instance would show as a megabyte.
max_growth=$((1024 * 1024))
for side in linux windows; do
  if [ "$side" = linux ]; then out=$(linux_host cycles "$LINUX_AT" 1000); else out=$(windows_host cycles "$WINDOWS_AT" 1000 | tr -d '\r'); fi
  growth=$(sed -n 's/^memory.growth = //p' <<<"$out")
  if [ -n "$growth" ] && [ "$growth" -le "$max_growth" ]; then
    pass "1000 $side instances: memory grew by $growth bytes"
  else
    failed "1000 $side instances: memory grew by ${growth:-?} bytes (at most $max_growth)"
  fi
done

# --- Steinberg's validator -------------------------------------------------------------------------
VALIDATOR="$ROOT/../shared/tools/vst3-validator/validator.exe"
if [ ! -f "$VALIDATOR" ]; then
  echo "windows-check: SKIP Steinberg's validator: ../shared/tools/vst3-validator is absent in this clone"
else
  for mode in plain extended; do
    flags=()
    [ "$mode" = extended ] && flags=(-e)
    if "$WINE" "$VALIDATOR" "${flags[@]}" "$WINDOWS_AT" >"$WORK/validator-$mode.log" 2>&1; then
      pass "validator ($mode): $(grep -a 'Result:' "$WORK/validator-$mode.log" | tr -d '\r' | tail -1)"
    else
      failed "validator ($mode): $(grep -a 'Result:' "$WORK/validator-$mode.log" | tr -d '\r' | tail -1) (log: $WORK/validator-$mode.log)"
      grep -a -B4 'Failed\]' "$WORK/validator-$mode.log" | head -20 | sed 's/^/  /' || true
    fi
  done
fi

# --- The installer ---------------------------------------------------------------------------------
if [ -z "${INSTALLER:-}" ]; then
  echo "windows-check: SKIP the installer: the bundle was built elsewhere (QS_WINDOWS_BUNDLE)"
elif bash "$ROOT/scripts/installer-check.sh" "$INSTALLER" "$WINDOWS_BUNDLE"; then
  pass "installer: scripts/installer-check.sh"
else
  failed "installer: scripts/installer-check.sh (its failures above)"
fi

# --- Exports and imports ---------------------------------------------------------------------------
OBJDUMP=x86_64-w64-mingw32-objdump
exports=$("$OBJDUMP" -p "$DLL" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk 'NR > 1 && NF { print $NF }' | sort | tr '\n' ' ')
if [ "$exports" = "ExitDll GetPluginFactory InitDll " ]; then
  pass "exports: $exports"
else
  failed "exports: $exports (expected ExitDll GetPluginFactory InitDll)"
fi
# Windows' own DLLs; the compiler's runtime (libstdc++, libgcc, winpthread) must be linked in.
system_dlls='^(kernel32|user32|gdi32|advapi32|ole32|oleaut32|shell32|shlwapi|comdlg32|comctl32|uuid|version|winmm|ws2_32|imm32|msvcrt|ucrtbase|ntdll|bcrypt|api-ms-win-[a-z0-9-]+)\.dll$'
imports=$("$OBJDUMP" -p "$DLL" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
foreign=$(tr ' ' '\n' <<<"$imports" | grep -v -E "$system_dlls" | grep . || true)
if [ -z "$foreign" ]; then
  pass "imports: $imports"
else
  failed "imports: not Windows' own: $(echo $foreign)"
fi

# --- The panel's view ------------------------------------------------------------------------------
# On a virtual display of its own, large enough for the panel at 2x. Wine's processes started
# without a display end first, so that the view's windows reach this one.
"$WINESERVER" -k 2>/dev/null || true
"$WINESERVER" -w 2>/dev/null || true
PANEL_LAYOUT="$(dirname "$WINDOWS_BUNDLE")/panel-pictures/panel.json"
if [ ! -f "$PANEL_LAYOUT" ]; then
  "$TOOL" web-assets "$WORK/panel-pictures" >/dev/null
  PANEL_LAYOUT="$WORK/panel-pictures/panel.json"
fi
xvfb-run -a -s "-screen 0 2600x1100x24" bash "$ROOT/tests/vst3host/view-checks.sh" "$HOST_WINDOWS" \
  "$WINDOWS_BUNDLE" "$TOOL" "$PANEL_LAYOUT" "$WORK/view" 2>&1 | grep -v '^X connection' | tee "$WORK/view.log" || true
if ! grep -q '^windows-check: PASS view' "$WORK/view.log"; then
  failed "view: no check ran (log: $WORK/view.log)"
fi
while read -r line; do
  failures+=("$line")
done < <(sed -n 's/^windows-check: FAIL //p' "$WORK/view.log")

if [ "$BENCH" -eq 1 ]; then
  echo "windows-check: idle and the typical chord (program 0, eight keys), 48 kHz, blocks of 512, median of five runs of forty seconds:"
  echo "  Linux VST3: $(linux_host bench "$LINUX_AT")"
  echo "  Windows VST3 under Wine: $(windows_host bench "$WINDOWS_AT" | tr -d '\r')"
fi

if [ "${#failures[@]}" -gt 0 ]; then
  echo "windows-check: ${#failures[@]} checks failed"
  exit 1
fi
echo "windows-check: every check passed"
