#!/usr/bin/env bash
# Builds the Windows VST3 plug-in (64-bit, MinGW-w64, no framework) into
#   build-windows/Quorvel Strings 81.vst3/Contents/x86_64-win/Quorvel Strings 81.vst3
# The last line on standard output is the bundle's folder.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"

JUCE_DIR="$(bash "$ROOT/scripts/setup.sh" | tail -n1)"
source "$ROOT/scripts/compiler-cache.sh"
BUILD_DIR="${QS_WINDOWS_BUILD_DIR:-$ROOT/build-windows}"

echo "build-windows: configuring $BUILD_DIR" >&2
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DQS_ENGINE_ONLY=ON -DQS_WINDOWS_VST3=ON -DQS_BUILD_TESTS=OFF -DQS_JUCE_DIR="$JUCE_DIR" \
  "${LAUNCHER[@]}" >/dev/null
echo "build-windows: building the plug-in" >&2
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target QuorvelStrings81_Win64 >&2
echo "$BUILD_DIR/Quorvel Strings 81.vst3"
