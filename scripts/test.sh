#!/usr/bin/env bash
# Installs what the build needs, builds the test suite and runs it.
# Usage: scripts/test.sh [--sanitize|--tsan]
#   (none)      the whole suite, hosting tests included, in build/
#   --sanitize  the unit suite with AddressSanitizer, UndefinedBehaviorSanitizer, LeakSanitizer and the
#               framework's leak detector, in build-asan/
#   --tsan      the unit suite with ThreadSanitizer, in build-tsan/, except the thousand-editor memory
#               test (Memory.ThousandEditorsOnOneProcessor): each panel bake takes seconds there, and the
#               test looks for leaks, not races
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"

MODE=""
for arg in "$@"; do
  case "$arg" in
    --sanitize|--tsan) MODE="$arg" ;;
    *) echo "usage: scripts/test.sh [--sanitize|--tsan]" >&2; exit 2 ;;
  esac
done

if [ -n "$MODE" ]; then
  BUILD_DIR="$(bash "$ROOT/scripts/build.sh" "$MODE" qs_tests qs_engine_tests qs_tuning_tests qs_state_tests | tail -n1)"
else
  BUILD_DIR="$(bash "$ROOT/scripts/build.sh" | tail -n1)"
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 suppressions=$ROOT/tests/tsan.supp}"

EXCLUDE=()
if [ "$MODE" = "--tsan" ]; then
  EXCLUDE=(-E '^Memory\.ThousandEditors')
fi

cd "$BUILD_DIR"
echo "test: running the tests in $BUILD_DIR" >&2
# GUI tests need a display; Xvfb gives every run its own. The thousand editors of the memory test
# take several minutes under AddressSanitizer, hence the long limit per test.
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure --timeout 1200 -j "$(nproc)" "${EXCLUDE[@]}"
