#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs each for a while on its seed corpus. New corpus entries, crash inputs and logs go into the
# build folder, never into the repository.
# Usage: scripts/fuzz.sh [--build-only] [SECONDS] [TARGET...]   (default: 60 s each, all targets)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"

ALL_TARGETS=(fuzz_state fuzz_session fuzz_midifile)
SECONDS_EACH=60
BUILD_ONLY=0
TARGETS=()
for arg in "$@"; do
  case "$arg" in
    --build-only) BUILD_ONLY=1 ;;
    ''|*[!0-9]*)
      if [[ " ${ALL_TARGETS[*]} " == *" $arg "* ]]; then TARGETS+=("$arg")
      else echo "usage: scripts/fuzz.sh [--build-only] [SECONDS] [${ALL_TARGETS[*]}]" >&2; exit 2; fi ;;
    *) SECONDS_EACH="$arg" ;;
  esac
done
[ "${#TARGETS[@]}" -gt 0 ] || TARGETS=("${ALL_TARGETS[@]}")

JUCE_DIR="$(bash "$ROOT/scripts/setup.sh" | tail -n1)"
BUILD_DIR="${QS_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"

source "$ROOT/scripts/compiler-cache.sh"

# Coverage instrumentation and the sanitizers on every object, the framework included; libFuzzer's
# own main is linked only into the fuzz targets (fuzz/CMakeLists.txt). UndefinedBehaviorSanitizer
# stays recoverable so that fuzz/ubsan.supp can silence a framework report; halt_on_error stops the
# run at any other.
SANITIZE="-fsanitize=address,undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DQS_JUCE_DIR="$JUCE_DIR" "${LAUNCHER[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
  -DQS_FUZZ=ON -DQS_BUILD_TESTS=OFF -DQS_BUILD_BENCHMARKS=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link $SANITIZE" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $SANITIZE" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target "${TARGETS[@]}"
[ "$BUILD_ONLY" -eq 0 ] || exit 0

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$ROOT/fuzz/ubsan.supp}"

status=0
for target in "${TARGETS[@]}"; do
  corpus="$BUILD_DIR/fuzz-corpus/$target"
  artifacts="$BUILD_DIR/fuzz-artifacts/$target"
  log="$BUILD_DIR/fuzz-logs/$target.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  options=(-max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1
           -artifact_prefix="$artifacts/")
  dict="$ROOT/fuzz/$target.dict"
  [ -f "$dict" ] && options+=(-dict="$dict")
  echo "fuzz: $target for $SECONDS_EACH s (log $log)"
  # The first folder takes the new entries; the seeds in the repository are only read.
  if "$BUILD_DIR/fuzz/$target" "${options[@]}" "$corpus" "$ROOT/fuzz/corpus/$target" >"$log" 2>&1; then
    grep -E '^#[0-9]+[[:space:]]+DONE|^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' "$log" || true
  else
    status=1
    echo "fuzz: $target failed; the input is in $artifacts" >&2
    tail -n 40 "$log" >&2
  fi
done
exit "$status"
