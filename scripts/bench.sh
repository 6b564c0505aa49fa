#!/usr/bin/env bash
# Builds the benchmarks (Release, as the demo is built, with the DOS and web
# builds they run, and the demo as shipped: the release preset's, which
# scripts/demo.sh runs) and runs them all: the recolouring loop on the host
# (the shipped demo against a bare loop of its own source), on DOS in DOSBox
# and on the web in V8 and Chromium, the run time's files against stdio on
# the host and in instructions a byte on DOS, the heap against malloc, the
# display, the key latency with peak memory, the answer to a key and to a
# mouse report, and the start-up; then every figure again, one a line with
# its spread over the rounds.
# Figures are ratios measured side by side in this run; shared machines are noisy.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dir=build/bench dos=build/bench-dos web=build/bench-web # the presets of the same names
for preset in bench bench-dos bench-web; do
  cmake --preset $preset >/dev/null
  cmake --build --preset $preset >/dev/null
done
cmake --preset release >/dev/null # build/release/demo/demo, which loop_bench measures
cmake --build --preset demo >/dev/null
log=$(mktemp)
trap 'rm -f "$log"' EXIT
run() {
  "$@" | tee -a "$log"
  echo
}
run "$dir"/bench/loop_bench "$@"
run "$dir"/bench/dos_loop_bench --dos-build "$dos"
run "$dir"/bench/files_bench
run "$dir"/bench/dos_files_bench --dos-build "$dos"
run node bench/web_loop_bench.mjs --site "$web/site"
run "$dir"/bench/display_bench
run "$dir"/bench/key_bench
run "$dir"/bench/key_answer_bench
run "$dir"/bench/heap_bench
run env WEB_SITE_DIR="$web/site" node tests/web/measure.mjs

echo "Figures (median, then the spread over the rounds):"
{
  grep '^figure: ' "$log" | sed 's/^figure: //'
  # The answer to a key, the mouse's pointer and the start-up, as key_answer_bench prints them.
  awk '/^Key typed to the answer/ { block = "key typed to the answer on the terminal, " ; next }
       /^Mouse report to the pointer/ { block = "mouse report to the pointer on the terminal, "; next }
       /^Start-up/ { block = "start-up to the demo'"'"'s first whole frame, "; next }
       block != "" && /^  (median|p99) / { sub(/^  /, ""); gsub(/ +/, " "); print block $0 }' "$log"
  # The browser's keydown to the canvas frame that shows the answer, as measure.mjs prints it.
  grep '^key to canvas' "$log" | sed 's/^/browser: /'
  # Drive C:'s round trip and opens in the page, as measure.mjs prints them.
  grep '^drive: ' "$log" | sed 's/^/browser: /'
} | sed 's/^/  /'
