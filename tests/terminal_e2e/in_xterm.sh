#!/usr/bin/env bash
# The endings and a stop in a real xterm on a virtual X display (Xvfb), keys
# typed and the mouse moved through XTEST (xdotool): the next line after the
# picture starts at column 1 right below it, Ctrl-Z is an ordinary stop (148)
# and fg brings the picture back, and xterm's mouse reports reach a program
# that asks for them and no shell after it. xterm's own print action writes what it shows, its history
# included, to a file: that is how the test reads the screen.
# Exits 77 (skipped) without xterm, Xvfb or xdotool.
#   in_xterm.sh BUILD_DIR
source "$(dirname "$0")/e2e_lib.sh" "$1"
for tool in xterm Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
xvfb=""
xterm_pid=""
end_own() {
  [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
}

# A display of our own: Xvfb picks a free number and writes it to fd 3. It
# must not reset when the last xterm closes: the next could not connect.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3> "$work/display" 2>/dev/null &
xvfb=$!
eventually [ -s "$work/display" ] || { fail "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

write_marking_runner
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
# What the xterm shows and holds, trailing blanks cut: both its screen and
# its transcript here.
transcript() {
  local before
  before=$(find "$work" -maxdepth 1 -name 'dump.*' | wc -l)
  xdotool key ctrl+shift+F12
  eventually sh -c "[ \$(find $work -maxdepth 1 -name 'dump.*' | wc -l) -gt $before ]" || return 1
  sed -e 's/ *$//' "$(find "$work" -maxdepth 1 -name 'dump.*' | sort | tail -n 1)"
}
screen_text() { transcript; }
# At least COUNT rows of ROW (the history may hold more).
holds_rows() { [ "$(transcript | grep -cxF -- "$1" || true)" -ge "$2" ]; }
# Rows among the last 25 (the screen, below its history).
on_screen() { [ "$(transcript | tail -n 25 | grep -cxF -- "$1" || true)" -eq "$2" ]; }

demo=$build/demo/demo

start_xterm 80 25 bash run.sh halt "$build/examples/halt_with_code"
below halt 42 "after halt" 15 "         ╚═══════════════════════════════════════════════════════════╝" 1

start_xterm 80 25 bash run.sh term "$demo"
if eventually holds_rows "$banner" 24; then
  kill -TERM "$(cat "$work/term.pid")"
  below term 143 "after term" 24 "$banner" 24
else
  fail "term: no banner"
fi

start_xterm 80 25 bash run.sh ctrlc "$demo"
if eventually holds_rows "$banner" 24; then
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
if eventually holds_rows "$part" 20; then
  xdotool key z
  below small 0 "textscreen: the terminal was 60x20" 20 "$part" 20
else
  fail "small: not the clipped banner"
fi

# Ctrl-Z in an interactive shell, and fg.
start_xterm 80 25 bash shell.sh
xdotool type --delay 5 "sh -c 'echo \$\$ > ctrlz.pid; exec $demo'"
xdotool key Return
if eventually holds_rows "$banner" 24; then
  pid=$(cat "$work/ctrlz.pid")
  tty=$(readlink "/proc/$pid/fd/0")
  cooked=""
  xdotool key ctrl+z
  if check "Ctrl-Z: the program is stopped" eventually stopped "$pid" &&
     eventually shows "Stopped"; then
    cooked=$(stty -F "$tty" -g)
    mapfile -t lines < <(transcript)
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

# The mouse, as xterm reports it (tests/dos/mouse_report.cpp): the pointer
# moved over a cell, a button pressed and released there, each a line of the
# program's; once it has ended xterm reports nothing to the shell, whose
# line read around a click holds only what was typed.
start_xterm 80 25 bash shell.sh
xdotool type --delay 5 "$build/tests/dos/mouse_report"
xdotool key Return
if eventually shows "Press a key to reset the mouse"; then
  xdotool key r
  check "the mouse: reset" eventually shows "1: 320,96 held 0"
  # Cell (10, 5) from 0: xterm's cells are its window less a border of 2 pixels.
  eval "$(xdotool getwindowgeometry --shell "$(xdotool search --onlyvisible --pid "$xterm_pid" | head -n 1)")"
  x=$((2 + 10 * (WIDTH - 4) / 80 + 1)) y=$((2 + 5 * (HEIGHT - 4) / 25 + 1))
  xdotool mousemove "$x" "$y"
  check "the mouse: moved" eventually shows "2: 80,40 held 0"
  xdotool mousedown 1
  check "the mouse: pressed" eventually shows "3: 80,40 held 1 L +1 80,40 -0 0,0"
  xdotool mouseup 1
  check "the mouse: released" eventually shows "4: 80,40 held 0 L +0 80,40 -1 80,40"
  xdotool key q
  xdotool type --delay 5 'read line; printf "got[%q]\n" "$line"'
  xdotool key Return
  xdotool click 1
  xdotool type --delay 5 ok
  xdotool key Return
  check "the mouse, after the end: nothing reported to the shell" eventually shows "got[ok]"
else
  fail "the mouse: nothing drawn"
fi

finish in_xterm
