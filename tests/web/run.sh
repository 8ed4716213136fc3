#!/usr/bin/env bash
# Builds the web page (scripts/web.sh --build-only), installs puppeteer-core from the lock file into
# the work folder and runs the browser tests against Debian's Chromium.
# Usage: tests/web/run.sh --tool PATH --work FOLDER
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"

TOOL=""
WORK=""
while [ $# -gt 0 ]; do
  case "$1" in
    --tool) TOOL="$2"; shift ;;
    --work) WORK="$2"; shift ;;
    *) echo "usage: tests/web/run.sh --tool PATH --work FOLDER" >&2; exit 2 ;;
  esac
  shift
done
[ -n "$TOOL" ] && [ -n "$WORK" ] || { echo "usage: tests/web/run.sh --tool PATH --work FOLDER" >&2; exit 2; }

bash "$ROOT/scripts/web.sh" --build-only --tool "$TOOL"

# The packages go beside the test's copy, out of the source tree; npm ci installs exactly the lock
# file's versions and does nothing when they are there already.
mkdir -p "$WORK/runner"
cp "$HERE/package.json" "$HERE/package-lock.json" "$HERE/page-test.mjs" "$HERE/gestures.json" \
  "$HERE/state-files.json" "$WORK/runner/"
if ! cmp -s "$HERE/package-lock.json" "$WORK/runner/node_modules/.package-lock.json.installed" 2>/dev/null; then
  (cd "$WORK/runner" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$HERE/package-lock.json" "$WORK/runner/node_modules/.package-lock.json.installed"
fi

exec node "$WORK/runner/page-test.mjs" --page "$ROOT/build/web" --tool "$TOOL" --work "$WORK" \
  --examples "$ROOT/examples"
