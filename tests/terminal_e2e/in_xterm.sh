#!/usr/bin/env bash
# The endings and a stop in a real xterm on a virtual X display (Xvfb), keys
# typed through XTEST (xdotool): the next line after the picture starts at
# column 1 right below it, Ctrl-Z is an ordinary stop (148) and fg brings the
# picture back. xterm's own print action writes what it shows, its history
# included, to a file: that is how the test reads the screen.
# Exits 77 (skipped) without xterm, Xvfb or xdotool.
#   in_xterm.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in xterm Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
work=$(mktemp -d)
xvfb=""
xterm_pid=""
cleanup() {
  [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }
eventually() { for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done; return 1; }

# A display of our own: Xvfb picks a free number and writes it to fd 3. It
# must not reset when the last xterm closes: the next could not connect.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3> "$work/display" 2>/dev/null &
xvfb=$!
eventually [ -s "$work/display" ] || { fail "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

banner="Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel"

cat > "$work/run.sh" <<'EOF'
tag=$1; shift
sh -c 'echo $$ > "$0.pid"; exec "$@"' "$tag" "$@"
status=$?
echo "after $tag"
echo $status > "$tag.status"
exec sleep 600
EOF
cat > "$work/shell.sh" <<'EOF'
exec env -i PATH="$PATH" HOME="$HOME" TERM=xterm-256color LANG=C.UTF-8 PS1='$ ' \
  bash --norc --noprofile -i
EOF

# xterm COLUMNS ROWS COMMAND...: a new xterm at the display's top-left (the
# pointer in it, so it has the keyboard) running COMMAND in $work. Ctrl-Shift-F12
# prints everything it shows and holds to a new file dump.N.
dumps=0
xterm_mapped() { xdotool search --onlyvisible --pid "$xterm_pid" >/dev/null 2>&1; }
start_xterm() {
  local columns=$1 rows=$2; shift 2
  # The last xterm gone first: a search that meets its windows while they are
  # destroyed fails with an X error.
  if [ -n "$xterm_pid" ]; then
    kill "$xterm_pid" 2>/dev/null || true
    wait "$xterm_pid" 2>/dev/null || true
  fi
  (cd "$work" && exec xterm -geometry "${columns}x${rows}+0+0" \
    -xrm "XTerm*printerCommand: cat > $work/part.\$\$ && mv $work/part.\$\$ $work/dump.\$(date +%s%N)" \
    -xrm 'XTerm*printerAutoClose: true' -xrm 'XTerm*printAttributes: 0' \
    -xrm 'XTerm*VT100.translations: #override Ctrl Shift <Key>F12: print-everything()' \
    -e env -i PATH="$PATH" HOME="$HOME" TERM=xterm-256color LANG=C.UTF-8 "$@") &
  xterm_pid=$!
  eventually xterm_mapped || { fail "no xterm window"; exit 1; }
  xdotool mousemove 20 20
}
# What the xterm shows and holds, trailing blanks cut.
snapshot() {
  local before
  before=$(find "$work" -maxdepth 1 -name 'dump.*' | wc -l)
  xdotool key ctrl+shift+F12
  eventually sh -c "[ \$(find $work -maxdepth 1 -name 'dump.*' | wc -l) -gt $before ]" || return 1
  sed -e 's/ *$//' "$(find "$work" -maxdepth 1 -name 'dump.*' | sort | tail -n 1)"
}
shows() { snapshot | grep -qF -- "$1"; }
has_rows() { [ "$(snapshot | grep -cxF -- "$1" || true)" -ge "$2" ]; }
# Rows among the last 25 (the screen, below its history).
on_screen() { [ "$(snapshot | tail -n 25 | grep -cxF -- "$1" || true)" -eq "$2" ]; }
ended() { [ -s "$work/$1.status" ]; }
stopped() { [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = T ]; }

# below TAG STATUS NEXT ROW [PICTURE COUNT]: as in hand_back_in_tmux.sh, the
# first line after the picture starts with NEXT on row ROW+1 of what the
# xterm holds, and COUNT rows above it are PICTURE.
below() {
  local tag=$1 status=$2 next=$3 row=$4 picture=${5:-} count=${6:-0}
  if ! eventually ended "$tag"; then fail "$tag: the program did not end"; return; fi
  check "$tag: status $status" [ "$(cat "$work/$tag.status")" = "$status" ]
  eventually shows "after $tag" || { fail "$tag: the runner's line did not arrive"; return; }
  local lines at=-1 whole=0 i
  mapfile -t lines < <(snapshot)
  for i in "${!lines[@]}"; do
    if [ "${lines[$i]#"$next"}" != "${lines[$i]}" ]; then at=$i; break; fi
  done
  if [ "$at" = "$row" ]; then
    pass "$tag: the next line starts at column 1 right below the picture, on row $((row + 1))"
  else
    fail "$tag: '$next' is on row $((at + 1)), not $((row + 1))"; printf '%s\n' "${lines[@]}" >&2
  fi
  if [ "$count" -gt 0 ]; then
    for ((i = 0; i < row && i < ${#lines[@]}; i++)); do [ "${lines[$i]}" = "$picture" ] && whole=$((whole + 1)); done
    check "$tag: the picture's $count rows are whole" [ "$whole" -eq "$count" ]
  fi
}

demo=$build/demo/demo

start_xterm 80 25 bash run.sh halt "$build/examples/halt_with_code"
below halt 42 "after halt" 15 "         ╚═══════════════════════════════════════════════════════════╝" 1

start_xterm 80 25 bash run.sh term "$demo"
if eventually has_rows "$banner" 24; then
  kill -TERM "$(cat "$work/term.pid")"
  below term 143 "after term" 24 "$banner" 24
else
  fail "term: no banner"
fi

start_xterm 80 25 bash run.sh ctrlc "$demo"
if eventually has_rows "$banner" 24; then
  xdotool key ctrl+c x
  below ctrlc 255 "after ctrlc" 24 "$banner" 23
else
  fail "ctrlc: no banner"
fi

start_xterm 80 25 bash run.sh crash "$build/tests/terminal_e2e/crash_on_key"
if eventually shows "Press a key to crash"; then
  xdotool key k
  below crash 139 "run.sh: line 2:" 25 "╚══════════════════════════════════════╝" 1
else
  fail "crash: nothing drawn"
fi

part=${banner:0:60}
start_xterm 60 20 bash run.sh small "$demo"
if eventually has_rows "$part" 20; then
  xdotool key z
  below small 0 "textscreen: the terminal was 60x20" 20 "$part" 20
else
  fail "small: not the clipped banner"
fi

# Ctrl-Z in an interactive shell, and fg.
start_xterm 80 25 bash shell.sh
xdotool type --delay 5 "sh -c 'echo \$\$ > ctrlz.pid; exec $demo'"
xdotool key Return
if eventually has_rows "$banner" 24; then
  pid=$(cat "$work/ctrlz.pid")
  tty=$(readlink "/proc/$pid/fd/0")
  cooked=""
  xdotool key ctrl+z
  if check "Ctrl-Z: the program is stopped" eventually stopped "$pid" &&
     eventually shows "Stopped"; then
    cooked=$(stty -F "$tty" -g)
    mapfile -t lines < <(snapshot)
    job=-1
    for i in "${!lines[@]}"; do [[ ${lines[$i]} == "[1]+"*Stopped* ]] && job=$i; done
    check "Ctrl-Z: an ordinary stop, not by a signal of its own" \
      sh -c "! printf '%s\n' \"${lines[$job]:-}\" | grep -qF '(signal)'"
    # Row 25 is where the terminal was handed back; bash may first end that line.
    check "Ctrl-Z: the shell's lines start below the banner" sh -c "[ $job -ge 24 ] && [ $job -le 25 ]"
    xdotool type --delay 5 'echo "stop status $?"'
    xdotool key Return
    check "Ctrl-Z: the shell sees 148" eventually shows "stop status 148"
    xdotool type --delay 5 fg
    xdotool key Return
    check "fg: raw mode again" eventually sh -c "[ \"\$(stty -F $tty -g)\" != '$cooked' ]"
    check "fg: the banner is redrawn" eventually on_screen "$banner" 24
    xdotool key Return
    check "fg: the program ends" eventually sh -c "! kill -0 $pid 2>/dev/null"
    xdotool type --delay 5 'echo "end status $?"'
    xdotool key Return
    check "fg: the shell sees 0" eventually shows "end status 0"
  else
    fail "Ctrl-Z: no job message"
  fi
else
  fail "ctrlz: no banner"
fi

echo "in_xterm: $failures failure(s)"
[ "$failures" -eq 0 ]
