#!/usr/bin/env bash
# Builds the benchmarks (Release) and prints one table of every harness.
# Usage: scripts/bench.sh [extra Google Benchmark flags]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="$(bash "$ROOT/scripts/build.sh" qs_bench | tail -n1)"
# One core, as the goals are stated per core.
exec taskset -c 0 "$BUILD_DIR/bench/qs_bench" --benchmark_min_time=2 "$@"
