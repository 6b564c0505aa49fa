#!/usr/bin/env bash
# Builds the demo and runs it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh demo
cmake --preset release >/dev/null
cmake --build --preset demo >/dev/null
exec build/release/demo/demo
