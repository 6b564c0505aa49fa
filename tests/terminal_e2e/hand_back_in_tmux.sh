#!/usr/bin/env bash
# Where a program leaves the terminal (tmux): after every ending the next line
# written lands at column 1 of the first row below the picture, so nothing of
# the picture is overwritten; where the picture reaches the last row a line
# feed scrolls the terminal first. Ctrl-Z stops the program by SIGTSTP (the
# shell reports an ordinary stop, status 148) and fg brings the picture back;
# a key the program has not taken is then the shell's.
#   hand_back_in_tmux.sh BUILD_DIR
source "$(dirname "$0")/e2e_lib.sh" "$1"
write_marking_runner

# start TAG COLUMNS ROWS COMMAND...: a new tmux server whose one pane runs
# COMMAND in $work.
start() { local columns=$2 rows=$3; shift 3; open_pane hand-back "$columns" "$rows" "cd $work && $clean_env $*"; }
run() { local tag=$1 columns=$2 rows=$3; shift 3; start "$tag" "$columns" "$rows" bash run.sh "$tag" "$@"; }

demo=$build/demo/demo

# A key ends the demo; its banner fills rows 1-24.
run key 80 25 "$demo"
if eventually has_rows "$banner" 24; then
  tmux_ send-keys -t e2e z
  below key 0 "after key" 24 "$banner" 24
else
  fail "key: no banner"
fi

# Ctrl-C, the PC's Ctrl-Break; the break is taken on the next key.
run ctrlc 80 25 "$demo"
if eventually has_rows "$banner" 24; then
  tmux_ send-keys -t e2e C-c x
  # The first row begins with the ^C the break echoes on the screen.
  below ctrlc 255 "after ctrlc" 24 "$banner" 23
else
  fail "ctrlc: no banner"
fi

# The signal endings.
for signal in TERM:143 HUP:129 QUIT:131; do
  name=${signal%:*}
  run "sig$name" 80 25 "$demo"
  if eventually has_rows "$banner" 24; then
    kill -s "$name" "$(cat "$work/sig$name.pid")"
    below "sig$name" "${signal#*:}" "after sig$name" 24 "$banner" 24
  else
    fail "sig$name: no banner"
  fi
done

# A halt: the blue report, at rows 10-15 below the program's line.
run halt 80 25 "$build/examples/halt_with_code"
below halt 42 "after halt" 15 "         ╚═══════════════════════════════════════════════════════════╝" 1

# A run-time error: the red report waits for a key.
run divide 80 25 "$build/examples/divide_by_zero"
if eventually shows "Press a key..."; then
  last=$(screen_text | grep -n . | tail -n 1)
  tmux_ send-keys -t e2e x
  below divide 200 "after divide" "${last%%:*}" "${last#*:}" 1
else
  fail "divide: no report"
fi

# A crash after drawing a frame on rows 1-5 of a blue screen: the picture
# reaches the last row, so the shell's message comes after a line feed.
run crash 80 25 "$build/tests/terminal_e2e/crash_on_key"
if eventually shows "Press a key to crash"; then
  tmux_ send-keys -t e2e k
  below crash 139 "run.sh: line 2:" 25 "╚══════════════════════════════════════╝" 1
else
  fail "crash: nothing drawn"
fi

# A program computing when SIGTERM comes: ended by the display thread.
run compute 80 25 "$build/tests/terminal_e2e/compute_forever"
if eventually shows "Computing forever"; then
  kill -TERM "$(cat "$work/compute.pid")"
  below compute 143 "after compute" 1 "Computing forever" 1
else
  fail "compute: nothing drawn"
fi

# A 60x20 terminal shows 20 rows of the banner, down to its last row: a line
# feed scrolls, the note on standard error follows the picture, then the marker.
part=${banner:0:60}
note="textscreen: the terminal was 60x20; the screen needs 80x25 to be shown whole"
run small 60 20 "$demo"
if eventually has_rows "$part" 20; then
  tmux_ send-keys -t e2e z
  below small 0 "${note:0:60}" 20 "$part" 20
  # The note is wider than the terminal: it takes two rows, then the runner's.
  check "small: the note is whole" [ "$(transcript | sed -n 21,22p | tr -d '\n')" = "$note" ]
  check "small: the runner's line after it" [ "$(transcript | sed -n 23p)" = "after small" ]
else
  fail "small: not the clipped banner"
fi

# Ctrl-Z in an interactive shell: an ordinary stop (148), with the shell's
# lines below the banner; fg brings back raw mode and the picture.
start ctrlz 80 25 bash --norc --noprofile -i
eventually pane_modes >/dev/null
cooked=$(pane_modes)
tmux_ send-keys -t e2e -l "sh -c 'echo \$\$ > ctrlz.pid; exec $demo'"
tmux_ send-keys -t e2e Enter
if eventually has_rows "$banner" 24; then
  pid=$(cat "$work/ctrlz.pid")
  tmux_ send-keys -t e2e C-z
  check "Ctrl-Z: the program is stopped" eventually stopped "$pid"
  if eventually shows "Stopped"; then
    check "Ctrl-Z: an ordinary stop, not by a signal of its own" \
      sh -c "tmux -L $socket capture-pane -p -t e2e | grep -F Stopped | grep -qvF '(signal)'"
    check "Ctrl-Z: the terminal's modes are the shell's" [ "$(pane_modes)" = "$cooked" ]
    tmux_ send-keys -t e2e -l 'echo "stop status $?"'
    tmux_ send-keys -t e2e Enter
    check "Ctrl-Z: the shell sees 148" eventually shows "stop status 148"
    check "Ctrl-Z: the banner stays whole above the shell's lines" \
      [ "$(transcript | grep -cxF -- "$banner")" -eq 24 ]
    check "Ctrl-Z: the shell's lines start below it" \
      sh -c "tmux -L $socket capture-pane -p -S - -E - -t e2e | grep -A2 -xF -- '$banner' | grep -q Stopped"
    tmux_ send-keys -t e2e -l fg
    tmux_ send-keys -t e2e Enter
    check "fg: the banner is redrawn" eventually has_rows "$banner" 24
    check "fg: raw mode again" eventually sh -c "[ \"\$(stty -F $(tmux_ display -p -t e2e '#{pane_tty}') -g)\" != '$cooked' ]"
    # The key that ends the demo is left to the shell: Enter, an empty line.
    tmux_ send-keys -t e2e Enter
    check "fg: the program ends" eventually sh -c "! kill -0 $pid 2>/dev/null"
    tmux_ send-keys -t e2e -l 'echo "end status $?"'
    tmux_ send-keys -t e2e Enter
    check "fg: the shell sees 0" eventually shows "end status 0"
  else
    fail "Ctrl-Z: no job message"; screen_text >&2
  fi
else
  fail "ctrlz: no banner"
fi

# A key the program holds untaken (peeked at, then it sleeps) is the shell's
# after Ctrl-Z: it begins the shell's next line.
start peek 80 25 bash --norc --noprofile -i
eventually pane_modes >/dev/null
tmux_ send-keys -t e2e -l "sh -c 'echo \$\$ > peek.pid; exec env PEEK_THEN=sleep $build/tests/terminal_e2e/peek_and_take'"
tmux_ send-keys -t e2e Enter
if eventually shows "rounds "; then
  pid=$(cat "$work/peek.pid")
  tmux_ send-keys -t e2e x
  check "peeked: the key waits untaken" eventually shows "peek 2D78 zf false"
  tmux_ send-keys -t e2e C-z
  check "Ctrl-Z: the program is stopped" eventually stopped "$pid"
  if eventually shows "Stopped"; then
    tmux_ send-keys -t e2e -l y
    tmux_ send-keys -t e2e Enter
    check "Ctrl-Z: the key held begins the shell's line" eventually shows "xy: command not found"
  else
    fail "peek: no job message"; screen_text >&2
  fi
  kill -KILL "$pid" 2>/dev/null || true
else
  fail "peek: nothing drawn"; screen_text >&2
fi

finish hand_back_in_tmux
