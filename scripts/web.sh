#!/usr/bin/env bash
# Builds the web programs (the demo, the examples, the test programs and any
# sources given as arguments, one program each) and serves their pages on
# localhost with the headers a shared memory needs; prints the address.
#   bash scripts/web.sh [my_program.cpp ...]      PORT=8437 by default
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh web
programs=()
for source in "$@"; do programs+=("$(realpath "$source")"); done
cmake --preset web "-DSCREEN_WEB_PROGRAMS=$(IFS=';'; echo "${programs[*]}")" >/dev/null
cmake --build --preset web
echo "Serving build/web/site; open run.html?program=NAME for any program in programs/" >&2
exec node platform/web/serve.mjs build/web/site "${PORT:-8437}"
