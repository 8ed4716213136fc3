#!/usr/bin/env bash
# Program 0 through the instrument's LV2 plug-in beside other polyphonic instruments' LV2 plug-ins
# playing their string presets: the same eight keys held, 48 kHz, blocks of 512, one lilv host
# (bench/ShellBench.cpp, BM_Peers). Installs the peers from Debian's archive, builds the benchmarks
# and the bundle, then
#   1. times every harness in one run, its repetitions in random interleaved order, on one core, and
#      prints each one's median ns per sample and, round by round (the Nth repetition of each), the
#      ratio of ours to the cheapest peer;
#   2. counts each one's instructions per sample with callgrind, which the machine's load does not
#      change (the timed blocks alone, QS_BENCH_PEER_BLOCKS of them).
# Usage: scripts/bench-peers.sh [--rounds N] [--min-time SECONDS] [--blocks N] [--no-callgrind]
# The peers are not part of the build or of CI: this script alone installs them.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"

ROUNDS=15
MIN_TIME=1
BLOCKS=400
CALLGRIND=1
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) ROUNDS="$2"; shift 2 ;;
    --min-time) MIN_TIME="$2"; shift 2 ;;
    --blocks) BLOCKS="$2"; shift 2 ;;
    --no-callgrind) CALLGRIND=0; shift ;;
    *) echo "usage: scripts/bench-peers.sh [--rounds N] [--min-time SECONDS] [--blocks N] [--no-callgrind]" >&2; exit 2 ;;
  esac
done

# General-purpose polyphonic synthesizers whose LV2 bundles ship string presets: "name|URI|preset".
PEERS=(
  "mda-lv2 JX10|http://drobilla.net/plugins/mda/JX10|Synth Strings"
  "mda-lv2 JX10|http://drobilla.net/plugins/mda/JX10|Synth Strings 2"
  "mda-lv2 JX10|http://drobilla.net/plugins/mda/JX10|Very Soft Pad"
  "mda-lv2 JX10|http://drobilla.net/plugins/mda/JX10|5th Sweep Pad"
  "zynaddsubfx-lv2|http://zynaddsubfx.sourceforge.net|Strings: 0001-Saw Strings 1.xiz"
  "zynaddsubfx-lv2|http://zynaddsubfx.sourceforge.net|Strings: 0033-Strings1.xiz"
  "zynaddsubfx-lv2|http://zynaddsubfx.sourceforge.net|Collection: 0024-Full Strings.xiz"
)
PACKAGES=(mda-lv2 zynaddsubfx-lv2 valgrind python3)

missing=()
for package in "${PACKAGES[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=()
  if [ "$(id -u)" -ne 0 ]; then SUDO=(sudo); fi
  echo "bench-peers: installing ${missing[*]}" >&2
  "${SUDO[@]}" apt-get update -q >&2
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >&2
fi

BUILD_DIR="$(bash "$ROOT/scripts/build.sh" QuorvelStrings81_LV2 qs_bench | tail -n1)"
BENCH="$BUILD_DIR/bench/qs_bench"
OUT="$BUILD_DIR/bench-peers"
mkdir -p "$OUT"

QS_BENCH_PEERS="$(IFS=';'; echo "${PEERS[*]}")"
export QS_BENCH_PEERS

echo "bench-peers: timing, $ROUNDS rounds interleaved at random, on core 0" >&2
# One core, as the other benchmarks; a peer's own threads share it.
# The engine alone (BM_EngineTypical) runs among them: what of ours is the engine and what the wrapper.
taskset -c 0 "$BENCH" --benchmark_filter='^(BM_Peers/|BM_EngineTypical$)' --benchmark_repetitions="$ROUNDS" \
  --benchmark_enable_random_interleaving=true --benchmark_min_time="$MIN_TIME" \
  --benchmark_out="$OUT/timing.json" --benchmark_out_format=json >"$OUT/timing.log" 2>&1

python3 - "$OUT/timing.json" <<'EOF'
import json, statistics, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
# The instrument first, then the peers in the order they were named.
names = sorted(dict.fromkeys(b["run_name"] for b in runs), key=lambda n: next(b["family_index"] for b in runs if b["run_name"] == n))
failed = {b["run_name"]: b.get("error_message", "") for b in runs if b.get("error_occurred")}
per = {n: [b["ns_per_sample"] * 1e9 for b in runs if b["run_name"] == n and "ns_per_sample" in b] for n in names}
ours = next(n for n in names if n.startswith("BM_Peers/ours/"))
peers = [n for n in names if n.startswith("BM_Peers/") and n != ours and per[n]]
print("ns per sample, median of %d rounds (range)" % len(per[ours]))
for n in names:
    if n in failed:
        print("  %-60s skipped: %s" % (n.replace("BM_Peers/", ""), failed[n]))
    else:
        v = per[n]
        print("  %-60s %8.1f  (%.1f to %.1f)" % (n.replace("BM_Peers/", ""), statistics.median(v), min(v), max(v)))
if peers:
    cheapest = min(peers, key=lambda n: statistics.median(per[n]))
    rounds = min(len(per[n]) for n in [ours] + peers)
    ratios = [per[ours][i] / min(per[n][i] for n in peers) for i in range(rounds)]
    print("cheapest peer (by median): %s" % cheapest[len("BM_Peers/"):])
    print("ours / the round's cheapest peer, round by round: " + " ".join("%.2f" % r for r in ratios))
    print("  median %.2f (%.2f to %.2f)" % (statistics.median(ratios), min(ratios), max(ratios)))
if per.get("BM_EngineTypical"):
    rounds = min(len(per[ours]), len(per["BM_EngineTypical"]))
    wrapped = [per[ours][i] / per["BM_EngineTypical"][i] for i in range(rounds)]
    print("ours through the LV2 plug-in / the engine alone, median of the rounds: %.2f" % statistics.median(wrapped))
EOF

if [ "$CALLGRIND" -eq 0 ]; then exit 0; fi
echo "bench-peers: counting instructions with callgrind, $BLOCKS timed blocks each" >&2
echo "instructions per sample (callgrind, the timed blocks only; the instrument first):"
harnesses=("ours/program 0")
for peer in "${PEERS[@]}"; do
  IFS='|' read -r name _ preset <<<"$peer"
  harnesses+=("$name/$preset")
done
for i in "${!harnesses[@]}"; do
  harness="${harnesses[$i]}"
  # The name as a regular expression: only its own harness, whose name now ends in its fixed count.
  # shellcheck disable=SC2016 # the sed expression escapes a literal "$"
  pattern="^BM_Peers/$(printf '%s' "$harness" | sed 's/[][\.*^$()+?{}|]/\\&/g')/iterations:$BLOCKS\$"
  QS_BENCH_PEER_BLOCKS="$BLOCKS" valgrind --tool=callgrind --toggle-collect='*timedBlock*' \
    --callgrind-out-file="$OUT/callgrind.$i" "$BENCH" --benchmark_filter="$pattern" \
    >"$OUT/callgrind.$i.log" 2>&1 || { echo "  $harness: callgrind failed, see $OUT/callgrind.$i.log"; continue; }
  instructions="$(sed -n 's/^summary: \([0-9]*\).*/\1/p' "$OUT/callgrind.$i" | head -n1)"
  awk -v h="$harness" -v ir="${instructions:-0}" -v blocks="$BLOCKS" \
    'BEGIN { printf "  %-60s %8.1f\n", h, ir / (blocks * 512) }'
done
