#!/usr/bin/env bash
# Runs the tests that meet the world outside the process (tmux, xterm, the
# pty, the browser, the DOSBox runs, the installed package) many times in
# parallel with the machine kept busy, and prints how many failed. Not part
# of CI: a flake that CI would meet once in a while shows up here.
#   scripts/soak.sh [ROUNDS] [BUILD_DIR]     (defaults: 50, build/test-plain)
# Each test runs up to ROUNDS times, until it fails (ctest --repeat
# until-fail); one busy process per processor loads the machine meanwhile.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-50}
dir=${2:-build/test-plain}
jobs=$(nproc)
if [ ! -f "$dir/CTestTestfile.cmake" ]; then
  scripts/setup.sh
  cmake --preset test-plain -B "$dir" >/dev/null
fi
cmake --build "$dir" -j "$jobs"

load=()
stop_load() { for pid in "${load[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap stop_load EXIT
for _ in $(seq "$jobs"); do
  sh -c 'while :; do :; done' &
  load+=($!)
done

log=$(mktemp)
status=0
(cd "$dir" && ctest -R 'tmux|xterm|browser|package_consumer|demo_without_terminal|^SlowTerminal\.|^Dosbox\.' \
   --repeat "until-fail:$rounds" -j "$jobs" --output-on-failure) 2>&1 | tee "$log" || status=$?
# ctest's summary: "100% tests passed, 0 tests failed out of 13".
failed=$(sed -nE 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/p' "$log" | tail -n 1)
tests=$(sed -nE 's/.* tests? failed out of ([0-9]+).*/\1/p' "$log" | tail -n 1)
failed=${failed:-unknown}
rm -f "$log"
echo "soak: $tests tests, up to $rounds rounds each under load on $jobs processors: $failed failure(s)"
[ "$status" -eq 0 ] && [ "$failed" = 0 ]
