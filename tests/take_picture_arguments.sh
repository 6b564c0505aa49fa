#!/usr/bin/env bash
# take_picture refuses what it cannot take, with status 2 and one line that
# says why, and writes no file; a good animation request writes a GIF.
set -euo pipefail
take=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# arguments|what the first line says
cases=(
  "frames_and_titles $out/x.gif|a .gif needs --frames-every or --frames-every-ms"
  "demo $out/x.gif --frames-every 0|bad --frames-every"
  "demo $out/x.gif --frames-every 12x|bad --frames-every"
  "demo $out/x.gif --frames-every -5|bad --frames-every"
  "demo $out/x.gif --frames-every 99999999999999999999999|bad --frames-every"
  "demo $out/x.gif --frames-every-ms 0|bad --frames-every-ms"
  "demo $out/x.gif --frames-every 10 --frame-ms 600001|bad --frame-ms"
  "demo $out/x.png --passes many|bad --passes"
  "demo $out/x.png --key f1|bad key"
  "demo $out/x.png --key 0x10000|bad key"
  "demo $out/x.png --clock 24:00:00|bad clock"
  "no_such_program $out/x.png|no such program"
)
for c in "${cases[@]}"; do
  IFS='|' read -r arguments says <<<"$c"
  status=0
  # shellcheck disable=SC2086 # the arguments split on purpose
  "$take" $arguments 2>"$out/err" || status=$?
  [ "$status" = 2 ] || { echo "take_picture $arguments: status $status, not 2" >&2; exit 1; }
  [ "$(head -1 "$out/err")" = "take_picture: $says" ] ||
    { echo "take_picture $arguments said:" >&2; cat "$out/err" >&2; exit 1; }
  ! ls "$out"/x.* >/dev/null 2>&1 || { echo "take_picture $arguments wrote a file" >&2; exit 1; }
done
"$take" demo "$out/demo.gif" --key q@300 --frames-every 100 2>"$out/err"
grep -q "demo ended, exit code 0; picture $out/demo.gif, 4 frames" "$out/err" ||
  { cat "$out/err" >&2; exit 1; }
[ "$(head -c 6 "$out/demo.gif")" = GIF89a ]
echo "take_picture: ${#cases[@]} bad requests refused, an animation taken"
