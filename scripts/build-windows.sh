#!/usr/bin/env bash
# Builds the Windows VST3 plug-in (64-bit, MinGW-w64, no framework) into
#   build-windows/Quorvel Strings 81.vst3/Contents/x86_64-win/Quorvel Strings 81.vst3
# and, loading it under Wine, its Contents/Resources/moduleinfo.json.
# With --tests it also builds the shell's own tests and runs them under Wine (prefix in the build folder).
# With --installer it also writes the installer, build-windows/<name> <version> Setup.exe, with NSIS.
# The last line on standard output is the bundle's folder; with --installer the installer's path is
# the line before it.
# Usage: scripts/build-windows.sh [--tests] [--installer]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
TESTS=OFF
INSTALLER=0
for arg in "$@"; do
  case "$arg" in
    --tests) TESTS=ON ;;
    --installer) INSTALLER=1 ;;
    *) echo "usage: scripts/build-windows.sh [--tests] [--installer]" >&2; exit 2 ;;
  esac
done

JUCE_DIR="$(bash "$ROOT/scripts/setup.sh" | tail -n1)"
if [ "$INSTALLER" -eq 1 ] && ! command -v makensis >/dev/null; then
  echo "build-windows: --installer needs makensis (Debian's nsis package; scripts/setup.sh installs it)" >&2
  exit 1
fi
source "$ROOT/scripts/compiler-cache.sh"
BUILD_DIR="${QS_WINDOWS_BUILD_DIR:-$ROOT/build-windows}"

# The panel's pictures, which the module embeds, are drawn by the command-line tool with the editor's
# own code: the tool of the plain build (built here when QS_TOOL names none), run again when it changed.
TOOL="${QS_TOOL:-}"
if [ -z "$TOOL" ]; then
  echo "build-windows: bringing the command-line tool up to date for the panel's pictures" >&2
  TOOL="$(bash "$ROOT/scripts/build.sh" quorvel-strings | tail -n1)/tools/quorvel-strings"
fi
PICTURES="$BUILD_DIR/panel-pictures"
if [ ! -f "$PICTURES/panel.json" ] || [ "$TOOL" -nt "$PICTURES/panel.json" ]; then
  echo "build-windows: drawing the panel's pictures" >&2
  rm -rf "$PICTURES"
  mkdir -p "$BUILD_DIR"
  "$TOOL" web-assets "$PICTURES" >&2
fi

echo "build-windows: configuring $BUILD_DIR" >&2
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DQS_ENGINE_ONLY=ON -DQS_WINDOWS_VST3=ON -DQS_BUILD_TESTS="$TESTS" -DQS_JUCE_DIR="$JUCE_DIR" \
  -DQS_PANEL_PICTURES="$PICTURES" "${LAUNCHER[@]}" >/dev/null
echo "build-windows: building the plug-in" >&2
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target QuorvelStrings81_Win64 >&2
if [ "$TESTS" = ON ]; then
  echo "build-windows: building and running the shell's tests under Wine" >&2
  cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target qs_vst3_tests >&2
  # Wine's server outlives the tests by a few seconds; end it with the run.
  trap 'WINEPREFIX="$BUILD_DIR/wine-prefix" /usr/lib/wine/wineserver64 -k 2>/dev/null || true' EXIT
  (cd "$BUILD_DIR" && ctest --output-on-failure --timeout 300 -R '^Vst3' >&2)
fi
if [ "$INSTALLER" -eq 1 ]; then
  echo "build-windows: writing the installer" >&2
  cmake --build "$BUILD_DIR" --target QuorvelStrings81_Installer >&2
  installer="$(sed -n 's/^QS_WINDOWS_INSTALLER_PATH:INTERNAL=//p' "$BUILD_DIR/CMakeCache.txt")"
  [ -f "$installer" ] || { echo "build-windows: no installer was written (is makensis installed?)" >&2; exit 1; }
  echo "$installer"
fi
echo "$BUILD_DIR/Quorvel Strings 81.vst3"
