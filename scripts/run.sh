#!/usr/bin/env bash
# Builds everything, installs the plug-ins, the application and the tool for this user, renders
# the demo phrase through several contrasting factory programs, and starts the standalone
# application when a display is available.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"

bash scripts/build.sh
BUILD_DIR="${QS_BUILD_DIR:-$ROOT/build}"
PREFIX="$HOME/.local"
PRODUCT="Quorvel Strings 81"

# Everything, for this user, through the build's install rules: a per-user install puts the VST3
# and LV2 bundles into ~/.vst3 and ~/.lv2, where hosts look, and the application, the tool, their
# manual pages and the desktop entry under ~/.local. The desktop script then refreshes the menus.
cmake --install "$BUILD_DIR" --prefix "$PREFIX"
bash scripts/install-desktop.sh "$BUILD_DIR"

# Program indexes (0-49) chosen to sound as different as possible: plain strings, a slow phased
# sweep, brass, plucks, a detuned pad, a resonant filtered brass and a dark filtered pad.
DEMO_PROGRAMS=(0 2 7 12 13 16 44 47)
TOOL="$BUILD_DIR/tools/quorvel-strings"
DEMO_DIR="$BUILD_DIR/demo"
mkdir -p "$DEMO_DIR"
PROGRAM_LIST="$("$TOOL" programs)"
for program in "${DEMO_PROGRAMS[@]}"; do
  listed="$(sed -n "$((program + 1))p" <<<"$PROGRAM_LIST")"           # e.g. "0 Seventies Strings"
  slug="$(tr '[:upper:]' '[:lower:]' <<<"$listed" | tr -cs 'a-z0-9' '-' | sed 's/-$//')"
  "$TOOL" render examples/demo-phrase.mid "$DEMO_DIR/$slug.wav" --program "$program"
done
echo "Demo renders of examples/demo-phrase.mid are in $DEMO_DIR:"
ls -1 "$DEMO_DIR"/*.wav

if [ -n "${DISPLAY:-}" ]; then
  echo "Starting $PRODUCT"
  exec "$PREFIX/bin/quorvel-strings-81"
else
  echo "No display (DISPLAY is not set): the standalone application was not started."
fi
