#!/usr/bin/env bash
# Configures and builds the project. Usage: scripts/build.sh [--sanitize|--tsan] [targets...]
# The build's progress ("[N/M] Building ...") goes to the error stream, so that it shows even where
# the output is read by another script: the last line on standard output is the build folder.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"

MODE="release"
TARGETS=()
for arg in "$@"; do
  case "$arg" in
    --sanitize) MODE="asan" ;;
    --tsan) MODE="tsan" ;;
    *) TARGETS+=("$arg") ;;
  esac
done

JUCE_DIR="$(bash "$ROOT/scripts/setup.sh" | tail -n1)"
BUILD_DIR="${QS_BUILD_DIR:-$ROOT/build}"
EXTRA=()
case "$MODE" in
  asan) BUILD_DIR="$ROOT/build-asan"; EXTRA+=(-DQS_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQS_BUILD_BENCHMARKS=OFF) ;;
  tsan) BUILD_DIR="$ROOT/build-tsan"; EXTRA+=(-DQS_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQS_BUILD_BENCHMARKS=OFF) ;;
  *) EXTRA+=(-DCMAKE_BUILD_TYPE=Release) ;;
esac

source "$ROOT/scripts/compiler-cache.sh"

FIRST=""
if [ ! -f "$BUILD_DIR/build.ninja" ]; then FIRST=" (a first build takes 20 to 40 minutes; later ones reuse it)"; fi
echo "build: configuring $BUILD_DIR" >&2
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DQS_JUCE_DIR="$JUCE_DIR" "${LAUNCHER[@]}" "${EXTRA[@]}" >/dev/null
echo "build: building ${TARGETS[*]:-everything}$FIRST" >&2
if [ "${#TARGETS[@]}" -gt 0 ]; then
  cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target "${TARGETS[@]}" >&2
else
  cmake --build "$BUILD_DIR" --parallel "$(nproc)" >&2
fi
echo "$BUILD_DIR"
