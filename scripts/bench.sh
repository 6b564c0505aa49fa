#!/usr/bin/env bash
# Builds the benchmarks (Release, as the demo is built) and runs them all:
# the recolouring loop (on the host, and on DOS in DOSBox from a DOS build),
# the display and key latency with peak memory.
# Figures are ratios measured side by side in this run; shared machines are noisy.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dir=build/bench
cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
      -DSCREEN_TESTS=OFF -DSCREEN_BENCHMARKS=ON >/dev/null
cmake --build "$dir" --target loop_bench dos_loop_bench display_bench key_bench demo >/dev/null
dos=build/bench-dos
cmake -S . -B "$dos" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/dos-toolchain.cmake \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dos" >/dev/null
"$dir"/bench/loop_bench "$@"
echo
"$dir"/bench/dos_loop_bench --dos-build "$dos"
echo
"$dir"/bench/display_bench
echo
"$dir"/bench/key_bench
