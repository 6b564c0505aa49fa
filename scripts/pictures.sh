#!/usr/bin/env bash
# Makes the README's pictures of the screen (pictures/*.png, *.gif) with take_picture.
#   scripts/pictures.sh                    builds build/release (the release
#                                          preset), writes pictures/
#   scripts/pictures.sh --check BUILD_DIR  makes them afresh with that build's
#                                          take_picture and fails if any
#                                          committed picture's pixels differ
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
if [ "${1:-}" = --check ]; then
  check=true
  build=$2
else
  scripts/setup.sh demo
  build=build/release
  cmake --preset release >/dev/null
  cmake --build --preset release --target take_picture compare_pictures >/dev/null
fi
take="$build/tools/take_picture"
out=pictures
$check && out=$(mktemp -d) && trap 'rm -rf "$out"' EXIT

# file, take_picture's arguments, and the cells the check leaves out: the
# error report's fault address (column 30 of row 11) moves with the code's layout,
# which differs between builds and with every change to the linked code.
# The demo's animation: a frame every 100 passes of its loop (a pass polls
# the keyboard once) until a q after 3000.
pictures=(
  "demo_recolouring.gif|demo --key q@3000 --frames-every 100|"
  "halt_report.png|halt_with_code|"
  "error_report.png|divide_by_zero|--ignore 30,11,9"
  "frames.png|frames_and_titles|"
)
status=0
for line in "${pictures[@]}"; do
  IFS='|' read -r name args ignore <<<"$line"
  # shellcheck disable=SC2086 # the arguments split on purpose
  "$take" $args "$out/$name" 2>/dev/null
  if $check; then
    # shellcheck disable=SC2086
    "$build/tools/compare_pictures" "pictures/$name" "$out/$name" $ignore || status=1
  fi
done
if $check; then
  ((status == 0)) && echo "pictures: ${#pictures[@]} committed pictures are current" \
    || echo "pictures: regenerate with scripts/pictures.sh" >&2
fi
exit $status
