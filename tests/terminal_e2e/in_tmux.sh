#!/usr/bin/env bash
# Runs the built programs in a real terminal: an 80x25 tmux pane. Checks what
# a user sees (text and colours), that the terminal's modes come back, that
# the key which ended the demo reaches the next reader, and that bytes which
# make no key end nothing.
#   in_tmux.sh BUILD_DIR
source "$(dirname "$0")/e2e_lib.sh" "$1"

screen_colours() { tmux_ capture-pane -p -e -t e2e; }
wait_for_file() { eventually test -s "$1"; }
wait_for_text() { eventually shows "$1"; }
colours_differ_from() { [ "$(screen_colours)" != "$1" ]; }
# The program the pane's shell runs now, and whether it sleeps (in a key wait).
program_pid() {
  local shell; shell=$(tmux_ display -p -t e2e '#{pane_pid}')
  set -- $(cat "/proc/$shell/task/$shell/children" 2>/dev/null); [ -n "${1:-}" ] && echo "$1"
}
sleeping() { local pid; pid=$(program_pid) && [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" = S ]; }

# One shell in an 80x25 pane; commands are typed into it as a user would.
# Each program gets a tmux server of its own, the last one ended first.
start_shell() {
  if [ -n "$socket" ]; then tmux_ kill-server 2>/dev/null || true; fi
  open_shell e2e 80 25
}

# Runs PROGRAM in the pane: saves stty before and after, the exit status, and
# then one key read by the shell (the one the program left).
run_program() {
  local program=$1 tag=$2
  type_line "clear; stty -g > $work/$tag.before; $program; echo \$? > $work/$tag.status; stty -g > $work/$tag.after; read -rs -n1 -t3 k; printf '%s' \"\$k\" > $work/$tag.key"
}

# The demo ------------------------------------------------------------------
start_shell
run_program "$build/demo/demo" demo
if wait_for_text "$banner"; then
  rows=$(screen_text | head -n 24 | grep -cxF "$banner" || true)
  [ "$rows" -eq 24 ] && pass "the banner fills rows 1-24" || fail "banner on $rows rows"
  # Cyan (CGA 00AAAA), in whichever form the pane got it.
  screen_colours | grep -qE $'\e\\[(([0-9;]*;)?38;2;0;170;170|([0-9;]*;)?36|([0-9;]*;)?38;5;(6|37|44))m' \
    && pass "the banner is cyan" || fail "no cyan on the screen"
  eventually colours_differ_from "$(screen_colours)" && pass "letters change colour" \
    || fail "the colours did not change"
  [ "$(screen_text | head -n 24 | grep -cxF "$banner")" -eq 24 ] \
    && pass "recolouring changes no character" || fail "characters changed"
  tmux_ send-keys -t e2e z
  if wait_for_file "$work/demo.status"; then
    [ "$(cat "$work/demo.status")" = 0 ] && pass "a key ends the demo with status 0" \
      || fail "demo status $(cat "$work/demo.status")"
    wait_for_file "$work/demo.after" || true
    cmp -s "$work/demo.before" "$work/demo.after" && pass "stty -g unchanged" || fail "terminal modes changed"
    eventually test -e "$work/demo.key" || true
    [ "$(cat "$work/demo.key" 2>/dev/null)" = z ] && pass "the ending key reaches the next reader" \
      || fail "the next reader got '$(cat "$work/demo.key" 2>/dev/null)'"
    screen_text | head -n 24 | tail -n 23 | grep -qF "Nimrel Nimrel" && pass "the banner stays on the terminal" \
      || fail "the banner is gone"
  else
    fail "the demo did not end on a key"
  fi
else
  fail "no banner appeared"; screen_text >&2
fi

# Bytes that make no key do not end the demo: an unknown sequence, a byte
# that is not UTF-8, a focus report and a mouse report. Its colours go on
# changing; the next key ends it, and the next reader gets that key alone.
start_shell
run_program "$build/demo/demo" nokey
if wait_for_text "$banner"; then
  tmux_ send-keys -t e2e -l $'\e[99z'
  tmux_ send-keys -t e2e -H ff
  tmux_ send-keys -t e2e -l $'\e[I\e[M !!'
  running=yes
  for _ in 1 2; do eventually colours_differ_from "$(screen_colours)" || running=no; done
  [ "$running" = yes ] && [ ! -e "$work/nokey.status" ] \
    && pass "bytes that make no key leave the demo running" || fail "the demo stopped on bytes that make no key"
  tmux_ send-keys -t e2e z
  if wait_for_file "$work/nokey.status"; then
    [ "$(cat "$work/nokey.status")" = 0 ] && pass "then a key ends it with status 0" \
      || fail "demo status $(cat "$work/nokey.status")"
    eventually test -e "$work/nokey.key" || true
    [ "$(cat "$work/nokey.key" 2>/dev/null)" = z ] && pass "the next reader gets the ending key alone" \
      || fail "the next reader got '$(cat "$work/nokey.key" 2>/dev/null)'"
  else
    fail "the demo did not end on a key after bytes that make no key"
  fi
else
  fail "no banner appeared"; screen_text >&2
fi

# A halt with a code: the blue report --------------------------------------
if [ -x "$build/examples/halt_with_code" ]; then
  start_shell
  run_program "$build/examples/halt_with_code" halt
  if wait_for_file "$work/halt.status"; then
    [ "$(cat "$work/halt.status")" = 42 ] && pass "halt ends with 42" || fail "halt status $(cat "$work/halt.status")"
    screen_text | grep -qF "═ Program Halted ═" && pass "the halt report's title" || fail "no halt title"
    screen_text | grep -qF "║Exit Code = 42 " && pass "the halt report's code" || fail "no exit code line"
    screen_colours | grep -qE $'\e\\[([0-9;]*;)?(44|48;2;0;0;170|48;5;(4|19|25))[;m]' \
      && pass "the halt report is blue" || fail "no blue background"
    wait_for_file "$work/halt.after" || true
    cmp -s "$work/halt.before" "$work/halt.after" && pass "stty -g unchanged after a halt" || fail "modes changed after a halt"
  else
    fail "the halt example did not end"
  fi
fi

# A division by zero: the red report, a key wait, status 200 ----------------
if [ -x "$build/examples/divide_by_zero" ]; then
  start_shell
  run_program "$build/examples/divide_by_zero" divide
  if wait_for_text "Press a key..."; then
    screen_text | grep -qE "║Fatal Error 200 at [0-9A-F]{4}:[0-9A-F]{4}" && pass "the error report's line" \
      || fail "no fatal error line"
    screen_colours | grep -qE $'\e\\[([0-9;]*;)?(41|48;2;170;0;0|48;5;(1|124))[;m]' \
      && pass "the error report is red" || fail "no red background"
    eventually sleeping && [ ! -e "$work/divide.status" ] && pass "the report waits for a key" \
      || fail "it did not wait"
    tmux_ send-keys -t e2e x
    if wait_for_file "$work/divide.status"; then
      [ "$(cat "$work/divide.status")" = 200 ] && pass "divide ends with 200 after a key" \
        || fail "divide status $(cat "$work/divide.status")"
      eventually test -e "$work/divide.key" || true
      [ -z "$(cat "$work/divide.key" 2>/dev/null)" ] && pass "the report took its key" || fail "the key leaked"
    else
      fail "the divide example did not end after a key"
    fi
  else
    fail "no error report"; screen_text >&2
  fi
fi

finish in_tmux
