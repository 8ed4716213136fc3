#!/usr/bin/env bash
# Builds the sound engine and its test suites (no framework) for 64-bit ARM Linux, 64-bit Windows and
# WebAssembly with Debian's cross compilers and emscripten, and runs them here: the ARM programs under
# qemu's user-mode emulator, the Windows ones under Wine, the WebAssembly ones under Node. The golden renders are among the tests, each within 1e-5 of the
# recordings made on x86-64; the largest difference of each scene is printed at the end. The windows
# target also holds the Windows VST3 plug-in to the Linux one under Wine (scripts/windows-check.sh).
# Usage: scripts/cross-test.sh [aarch64|windows|wasm32]...   (all when none is named)
#   build folders: build-cross-aarch64/, build-cross-windows/ (Wine's prefix lives there), build-cross-wasm32/
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"

TARGETS=("$@")
if [ "${#TARGETS[@]}" -eq 0 ]; then
  TARGETS=(aarch64 windows wasm32)
fi
for target in "${TARGETS[@]}"; do
  case "$target" in
    aarch64|windows|wasm32) ;;
    *) echo "usage: scripts/cross-test.sh [aarch64|windows|wasm32]..." >&2; exit 2 ;;
  esac
done

bash "$ROOT/scripts/setup.sh" >/dev/null
source "$ROOT/scripts/compiler-cache.sh"
# Debian's emscripten runs its JavaScript optimiser with the machine's Node, which must find Debian's
# JavaScript packages (acorn) where they are installed.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

# Wine's own processes outlive the tests by a few seconds; end them with the run.
WINE_PREFIX="$ROOT/build-cross-windows/wine-prefix"
stop_wine() {
  local server
  for server in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver; do
    if [ -x "$server" ] && [ -d "$WINE_PREFIX" ]; then
      WINEPREFIX="$WINE_PREFIX" "$server" -k 2>/dev/null || true
      return
    fi
  done
}
trap stop_wine EXIT

status=0
for target in "${TARGETS[@]}"; do
  case "$target" in
    aarch64) toolchain="$ROOT/cmake/toolchains/aarch64-linux-gnu.cmake" ;;
    windows) toolchain="$ROOT/cmake/toolchains/mingw-w64-x86_64.cmake" ;;
    wasm32) toolchain="$ROOT/cmake/toolchains/wasm32-emscripten.cmake" ;;
  esac
  build="$ROOT/build-cross-$target"
  started=$SECONDS
  echo "cross-test: $target: configuring and building in $build"
  cmake -S "$ROOT" -B "$build" -G Ninja -DQS_ENGINE_ONLY=ON -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${LAUNCHER[@]}" >/dev/null
  cmake --build "$build" --parallel "$(nproc)"

  if [ "$target" = windows ]; then
    # The first program Wine starts makes its prefix; make it before the tests start side by side.
    WINEPREFIX="$WINE_PREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
      "$(grep '^QS_WINE64:' "$build/CMakeCache.txt" | cut -d= -f2)" \
      "$build/tests/engine/qs_engine_tests.exe" --gtest_list_tests >/dev/null
  fi

  echo "cross-test: $target: running the engine's suites"
  rm -f "$build/cross-results.xml"
  # Under qemu a minute of self-oscillation with both maths libraries takes several minutes of its
  # own, more where other jobs share the machine.
  if ! (cd "$build" && ctest --output-on-failure --timeout 1200 -j "$(nproc)" --output-junit cross-results.xml); then
    status=1
  fi
  if [ "$target" = windows ]; then
    echo "cross-test: windows: the Windows VST3 plug-in against the Linux one (scripts/windows-check.sh)"
    if ! bash "$ROOT/scripts/windows-check.sh"; then
      status=1
    fi
  fi
  if [ -f "$build/cross-results.xml" ]; then
    echo "cross-test: $target: golden renders against the recordings:"
    grep -o 'golden [^:]*: largest difference [^,]*' "$build/cross-results.xml" | sed 's/^/  /' || true
  fi
  echo "cross-test: $target: $((SECONDS - started)) s"
done
exit "$status"
