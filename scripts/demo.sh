#!/usr/bin/env bash
# Builds the demo and runs it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
      -DSCREEN_TESTS=OFF >/dev/null
cmake --build build/release --target demo >/dev/null
exec build/release/demo/demo
