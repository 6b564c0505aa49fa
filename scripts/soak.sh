#!/usr/bin/env bash
# Runs the tests that meet the world outside the process (tmux, xterm, the
# pty, the browser, the DOSBox runs, the installed package) many times in
# parallel with the machine kept busy, and prints how many failed. Not part
# of CI: a flake that CI would meet once in a while shows up here.
#   scripts/soak.sh [ROUNDS] [BUILD_DIR]     (defaults: 50, build/test-plain)
# Each test runs up to ROUNDS times, until it fails (ctest --repeat
# until-fail); one busy process per processor loads the machine meanwhile.
# First the key decoder's fuzz target (keys and mouse reports, from the
# corpus and dictionary in tests/terminal) runs for FUZZ_MINUTES (default 10;
# 0 skips it) in FUZZ_JOBS processes (default 2), going on after a crash, and
# the script reports its executions and crashes; ROUNDS=0 runs only that.
# It is built from the test-sanitize preset in build/soak-fuzz; its corpus
# grows from run to run in build/soak-fuzz/corpus; what crashes lands in
# build/soak-fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-50}
dir=${2:-build/test-plain}
jobs=$(nproc)
fuzz_minutes=${FUZZ_MINUTES:-10}
fuzz_jobs=${FUZZ_JOBS:-2}

fuzz_status=0
if [ "$fuzz_minutes" -gt 0 ]; then
  fuzz_dir=build/soak-fuzz
  if [ ! -f "$fuzz_dir/CMakeCache.txt" ]; then
    scripts/setup.sh
    cmake --preset test-sanitize -B "$fuzz_dir" >/dev/null
  fi
  cmake --build "$fuzz_dir" -j "$jobs" --target key_decoder_fuzz
  mkdir -p "$fuzz_dir/corpus" "$fuzz_dir/findings"
  fuzz_log=$(mktemp)
  before=$(find "$fuzz_dir/findings" -type f | wc -l)
  "$fuzz_dir/tests/terminal/key_decoder_fuzz" -fork="$fuzz_jobs" -ignore_crashes=1 \
    -max_total_time=$((fuzz_minutes * 60)) -timeout=10 -rss_limit_mb=2048 \
    -dict=tests/terminal/key_decoder_fuzz.dict -artifact_prefix="$fuzz_dir/findings/" \
    "$fuzz_dir/corpus" tests/terminal/key_decoder_corpus > "$fuzz_log" 2>&1 || fuzz_status=$?
  # libFuzzer's fork mode reports "#RUNS: cov: ... oom/timeout/crash: O/T/C time: ...".
  last=$(grep -E '^#[0-9]+: cov:' "$fuzz_log" | tail -n 1)
  executions=$(sed -nE 's/^#([0-9]+):.*/\1/p' <<< "$last")
  problems=$(sed -nE 's#.*oom/timeout/crash: ([0-9]+)/([0-9]+)/([0-9]+).*#\1 out-of-memory, \2 time-out(s), \3 crash(es)#p' <<< "$last")
  crashes=$(sed -nE 's#.*oom/timeout/crash: [0-9]+/[0-9]+/([0-9]+).*#\1#p' <<< "$last")
  found=$(($(find "$fuzz_dir/findings" -type f | wc -l) - before))
  echo "fuzz: ${executions:-unknown} executions in $fuzz_minutes minute(s) on $fuzz_jobs process(es): ${problems:-no figures}; $found new finding(s) in $fuzz_dir/findings"
  if [ "${crashes:-1}" != 0 ] || [ "$found" -gt 0 ]; then
    grep -E 'ERROR: |SUMMARY: ' "$fuzz_log" | head -n 20 >&2 || true
    fuzz_status=1
  fi
  rm -f "$fuzz_log"
fi
[ "$rounds" -gt 0 ] || exit "$fuzz_status"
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
[ "$status" -eq 0 ] && [ "$failed" = 0 ] && [ "$fuzz_status" -eq 0 ]
