#!/usr/bin/env bash
# Builds the instrument's web page into build/web/ (static files any web server can host: the page,
# its audio worklet and the engine as a WebAssembly module, built with Debian's emscripten in
# build-web/) and serves it at http://localhost:8081, a local address, where browsers allow audio
# worklets. The panel's pictures and layout come from the native tool's web-assets command, built
# into build/ unless --tool names one. Usage: scripts/web.sh [--build-only] [--port N] [--tool PATH]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"

SERVE=1
PORT=8081
TOOL=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build-only) SERVE=0 ;;
    --port) PORT="$2"; shift ;;
    --tool) TOOL="$2"; shift ;;
    *) echo "usage: scripts/web.sh [--build-only] [--port N] [--tool PATH]" >&2; exit 2 ;;
  esac
  shift
done

bash "$ROOT/scripts/setup.sh" >/dev/null
source "$ROOT/scripts/compiler-cache.sh"
# Debian's emscripten runs its JavaScript optimiser with the machine's Node, which must find Debian's
# JavaScript packages (acorn) where they are installed.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

BUILD="$ROOT/build-web"
OUT="$ROOT/build/web"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DQS_ENGINE_ONLY=ON -DQS_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/wasm32-emscripten.cmake" "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)" --target qs_web

if [ -z "$TOOL" ]; then
  bash "$ROOT/scripts/build.sh" quorvel-strings >/dev/null
  TOOL="$ROOT/build/tools/quorvel-strings"
fi

rm -rf "$OUT.new"
mkdir -p "$OUT.new"
cp "$ROOT"/web/*.html "$ROOT"/web/*.js "$ROOT"/web/*.css "$OUT.new/"
cp "$BUILD/web/quorvel-strings.wasm" "$OUT.new/"
"$TOOL" web-assets "$OUT.new/panel" >/dev/null
rm -rf "$OUT"
mv "$OUT.new" "$OUT"
echo "web: the page is in $OUT"

if [ "$SERVE" = 1 ]; then
  echo "web: serving at http://localhost:$PORT (Ctrl-C stops)"
  exec python3 -m http.server "$PORT" --bind 127.0.0.1 --directory "$OUT"
fi
