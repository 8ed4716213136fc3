#!/usr/bin/env bash
# Code built for a wider instruction set than the platform's baseline must not share a name with
# code built for the baseline: the linker keeps one copy of a weak function, and if it kept the
# wide one, a machine without that instruction set would run it and crash. Every weak function that
# the object of such an architecture defines must therefore name the architecture.
# Usage: arch-symbols.sh LIBRARY ARCH...   (e.g. libqs_engine.a avx2)
set -euo pipefail
library="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
shift
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
status=0
for arch in "$@"; do
  member="$(ar t "$library" | grep -F "Lanes_$arch." | head -n1)"
  if [ -z "$member" ]; then
    echo "arch-symbols: $library has no object for $arch" >&2
    exit 1
  fi
  (cd "$scratch" && ar x "$library" "$member")
  shared="$(nm -C --defined-only "$scratch/$member" | awk '$2 == "W" { $1 = ""; $2 = ""; print }' |
    grep -v -F "$arch" || true)"
  if [ -n "$shared" ]; then
    echo "arch-symbols: functions built for $arch under names the baseline shares:" >&2
    echo "$shared" >&2
    status=1
  else
    echo "arch-symbols: every function built for $arch names it"
  fi
done
exit "$status"
