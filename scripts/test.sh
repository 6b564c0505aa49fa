#!/usr/bin/env bash
# Builds and runs every test: a plain build, then the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer. The real-terminal tests run in tmux.
# The plain build also builds the DOS programs and runs them in DOSBox, and
# the web programs in headless Chromium; the sanitized one leaves both out
# (those programs are not sanitized, and one pass is enough). The sanitized
# build also runs the key decoder's fuzz target for 20 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
status=0
for variant in plain sanitize; do
  dir=build/test-$variant
  sanitize=OFF dos=ON fuzz=OFF
  [ "$variant" = sanitize ] && sanitize=ON dos=OFF fuzz=ON
  echo "== $variant build" >&2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DSCREEN_SANITIZE=$sanitize -DSCREEN_DOS_TESTS=$dos -DSCREEN_WEB_TESTS=$dos \
        -DSCREEN_FUZZ=$fuzz >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs") || status=1
done
exit $status
