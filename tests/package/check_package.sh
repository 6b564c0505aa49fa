#!/usr/bin/env bash
# Installs the project into a scratch prefix, builds tests/package against it
# and runs the consumer in a pseudo-terminal: it must halt with 42 and show its report.
set -euo pipefail
build_dir=$1 source_dir=$2 compiler=$3 flags=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
cmake -S "$source_dir/tests/package" -B "$work/build" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" \
      -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_CXX_FLAGS="$flags" >"$work/configure.log" 2>&1 \
  || { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }
# Only the installed interface is visible: internal headers are not there.
test ! -e "$work/prefix/include/textscreen/screen_internal.h"
status=0
TERM=xterm-256color script -qec "$work/build/consumer" "$work/typescript" </dev/null >/dev/null || status=$?
if [ "$status" -ne 42 ]; then
  echo "consumer ended with $status, expected 42" >&2
  cat "$work/typescript" >&2
  exit 1
fi
grep -q "Exit Code = 42" "$work/typescript" || { echo "no halt report on the terminal" >&2; exit 1; }
grep -q "consumer done" "$work/typescript" || { echo "no exit message" >&2; exit 1; }
echo "package consumer: built, ran, halted with 42"
