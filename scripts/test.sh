#!/usr/bin/env bash
# Builds and runs every test: a plain build, then the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, both with clang, then a
# plain build with g++; warnings are errors in all three. The real-terminal
# tests run in tmux.
# The plain build also builds the DOS programs and runs them in DOSBox, and
# the web programs in headless Chromium; the sanitized and g++ builds leave
# both out (those programs are not sanitized, and one pass is enough). The
# sanitized build also runs the key decoder's fuzz target for 20 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
status=0
for variant in plain sanitize gcc; do
  # The builds are the test presets of CMakePresets.json (build/test-VARIANT).
  echo "== $variant build" >&2
  cmake --preset "test-$variant" >/dev/null
  cmake --build --preset "test-$variant" -j "$jobs"
  ctest --preset "test-$variant" -j "$jobs" || status=1
done
exit $status
