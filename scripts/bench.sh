#!/usr/bin/env bash
# Builds the benchmarks (Release, as the demo is built) and runs them all:
# the recolouring loop (on the host, and on DOS in DOSBox from a DOS build),
# the display and key latency with peak memory.
# Figures are ratios measured side by side in this run; shared machines are noisy.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dir=build/bench dos=build/bench-dos # the presets bench and bench-dos
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
cmake --preset bench-dos >/dev/null
cmake --build --preset bench-dos >/dev/null
"$dir"/bench/loop_bench "$@"
echo
"$dir"/bench/dos_loop_bench --dos-build "$dos"
echo
"$dir"/bench/display_bench
echo
"$dir"/bench/key_bench
echo
"$dir"/bench/key_answer_bench
