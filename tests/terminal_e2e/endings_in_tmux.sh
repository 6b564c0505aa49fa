#!/usr/bin/env bash
# Every way a program ends, stops or is resized in a real terminal (tmux):
# the terminal's modes (stty -g) come back, the cursor shows again, the
# exit status is the one a shell expects, the screen is redrawn when the
# terminal changes, and a program that asked for the mouse leaves none
# reported. Each program runs in a tmux server of its own, started
# by a small non-interactive runner so that no job-control shell puts the
# terminal back on the program's behalf; only for Ctrl-Z and fg, where the
# shell's own messages count, is the program the interactive shell's job.
# Every step waits on a state (the screen, a file, /proc), never on a race.
#   endings_in_tmux.sh BUILD_DIR
source "$(dirname "$0")/e2e_lib.sh" "$1"

# The runner: saves stty -g before and after, the pid (the program execs in
# its place), standard error and, last, the exit status.
cat > "$work/run.sh" <<'EOF'
tag=$1; shift
stty -g > "$tag.before"
sh -c 'echo $$ > "$0.pid"; exec "$@"' "$tag" "$@" 2> "$tag.err"
echo $? > "$tag.status.part"
stty -g > "$tag.after"
mv "$tag.status.part" "$tag.status"
EOF

cursor_shown() { [ "$(tmux_ display -p -t e2e '#{cursor_flag}')" = 1 ]; }

# A new tmux server with one COLSxROWS pane running an interactive shell.
start_shell() { open_shell endings "${1:-80}" "${2:-25}"; }

# start TAG PROGRAM [ENV...]: runs PROGRAM in a fresh 80x25 shell.
start() {
  local tag=$1 program=$2; shift 2
  start_shell
  type_line "clear; cd $work && $* bash run.sh $tag $program"
}
status_of() { cat "$work/$1.status"; }

# Checks the ending of TAG: its status, stty -g and the cursor.
expect_end() {
  local tag=$1 status=$2 what=$3
  if ! eventually ended "$tag"; then fail "$what: the program did not end"; screen_text >&2; return; fi
  check "$what: status $status" [ "$(status_of "$tag")" = "$status" ]
  check "$what: stty -g as before" cmp -s "$work/$tag.before" "$work/$tag.after"
  check "$what: the cursor shows" cursor_shown
}

# The demo running, then a signal from outside: 128 plus its number, after a
# last frame that leaves the banner on the terminal.
for signal in TERM:143 HUP:129 QUIT:131; do
  name=${signal%:*}
  start "sig$name" "$build/demo/demo"
  if eventually has_rows "$banner" 24; then
    kill -s "$name" "$(cat "$work/sig$name.pid")"
    expect_end "sig$name" "${signal#*:}" "SIG$name"
    check "SIG$name: the banner stays" has_rows "$banner" 24
  else
    fail "SIG$name: no banner"
  fi
done

# SIGHUP with the terminal still there: the program's ending runs (its own
# exit hook leaves a mark), yet the terminal keeps the picture the program
# had drawn, not the report its ending draws for no one.
start hup_hook "$build/tests/terminal_e2e/hang_up_hooks" "HANG_UP_MARK=$work/hup_hook.mark"
if eventually shows "Waiting for a key"; then
  kill -HUP "$(cat "$work/hup_hook.pid")"
  expect_end hup_hook 129 "SIGHUP with an exit hook"
  check "SIGHUP with an exit hook: the hook ran once" [ "$(cat "$work/hup_hook.mark")" = "exit code 129" ]
  check "SIGHUP with an exit hook: the picture stays" shows "Waiting for a key"
  check "SIGHUP with an exit hook: no report shown" sh -c "! tmux -L $socket capture-pane -p -t e2e | grep -q 'Program Halted'"
else
  fail "SIGHUP with an exit hook: nothing drawn"; screen_text >&2
fi

# Ctrl-C is the PC's Ctrl-Break. The demo only polls the keyboard, so the
# break is taken when it ends, on the next key: ^C and exit code 255.
start ctrlc "$build/demo/demo"
if eventually has_rows "$banner" 24; then
  tmux_ send-keys -t e2e C-c x
  expect_end ctrlc 255 "Ctrl-C"
  check "Ctrl-C: the break is echoed" shows "^C"
else
  fail "Ctrl-C: no banner"
fi

# Crashes after drawing: the process dies of the signal (as the shell reports
# it, 128+N) with the terminal put back and the drawing left on it.
for crash in segv:139 abort:134; do
  name=${crash%:*}
  start "crash_$name" "$build/tests/terminal_e2e/crash_on_key" "CRASH_WITH=$name"
  if eventually shows "Press a key to crash"; then
    tmux_ send-keys -t e2e k
    expect_end "crash_$name" "${crash#*:}" "a crash ($name)"
    # The blue screen fills the pane: the shell's lines scroll it up.
    check "a crash ($name): the drawing stays" \
      sh -c "tmux -L $socket capture-pane -p -S - -t e2e | grep -qF 'Press a key to crash'"
  else
    fail "a crash ($name): nothing drawn"; screen_text >&2
  fi
done

# A program that makes no machine call is ended by the display thread.
start compute "$build/tests/terminal_e2e/compute_forever"
if eventually shows "Computing forever"; then
  kill -TERM "$(cat "$work/compute.pid")"
  expect_end compute 143 "SIGTERM while computing"
  check "SIGTERM while computing: the text stays" shows "Computing forever"
else
  fail "compute_forever drew nothing"
fi

# Stopped from outside (SIGTSTP), the terminal is the shell's own again;
# continued, raw mode and the whole picture return.
start tstp "$build/demo/demo"
if eventually has_rows "$banner" 24; then
  pid=$(cat "$work/tstp.pid")
  kill -TSTP "$pid"
  check "SIGTSTP stops the program" eventually stopped "$pid"
  check "stopped: stty -g as before" [ "$(pane_modes)" = "$(cat "$work/tstp.before")" ]
  check "stopped: the cursor shows" cursor_shown
  printf '\033[H\033[2Jscribbled while stopped' > "$(tmux_ display -p -t e2e '#{pane_tty}')"
  kill -CONT "$pid"
  check "continued: the banner is redrawn" eventually has_rows "$banner" 24
  check "continued: the scribble is gone" eventually sh -c "! tmux -L $socket capture-pane -p -t e2e | grep -q scribbled"
  check "continued: raw mode again" [ "$(pane_modes)" != "$(cat "$work/tstp.before")" ]
  tmux_ send-keys -t e2e q
  expect_end tstp 0 "after a stop"
else
  fail "SIGTSTP: no banner"
fi

# Ctrl-Z and fg in an interactive shell. The shell's job is the program
# itself, so the shell says "Stopped" only once the program has stopped,
# after it put the terminal back; fg's status is the program's.
start_shell
type_line "clear; cd $work && stty -g > ctrlz.before && sh -c 'echo \$\$ > ctrlz.pid; exec \"\$0\"' $build/demo/demo 2> ctrlz.err"
if eventually has_rows "$banner" 24; then
  pid=$(cat "$work/ctrlz.pid")
  tmux_ send-keys -t e2e C-z
  if eventually stopped "$pid" && eventually shows "Stopped"; then
    pass "Ctrl-Z stops the program"
    check "Ctrl-Z: the shell's line is whole" eventually sh -c \
      "tmux -L $socket capture-pane -p -t e2e | grep -qE '^\[1\]\+ +Stopped +sh -c'"
    type_line "fg; echo \$? > ctrlz.status.part; stty -g > ctrlz.after; mv ctrlz.status.part ctrlz.status"
    check "fg: the banner is redrawn" eventually has_rows "$banner" 24
    check "fg: the shell's lines are gone" eventually sh -c "! tmux -L $socket capture-pane -p -t e2e | grep -q Stopped"
    tmux_ send-keys -t e2e q
    expect_end ctrlz 0 "after Ctrl-Z and fg"
  else
    fail "Ctrl-Z did not stop the program"; screen_text >&2
  fi
else
  fail "Ctrl-Z: no banner"
fi

# Ctrl-Z, then bg: in the background the program cannot draw, and the
# front's own threads sleep until it is brought back (the program's own loop
# is its business). Processor time is measured over a second of running.
running() { [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != T ] && [ -e "/proc/$1" ]; }
# Clock ticks used by the threads of process $1 other than its first.
helper_ticks() {
  local pid=$1 total=0 task fields
  for task in /proc/"$pid"/task/*; do
    [ "${task##*/}" = "$pid" ] && continue
    fields=$(sed 's/.*) //' "$task/stat" 2>/dev/null) || continue
    total=$((total + $(awk '{print $12 + $13}' <<< "$fields")))
  done
  echo "$total"
}
start_shell
type_line "clear; cd $work && sh -c 'echo \$\$ > bg.pid; exec \"\$0\"' $build/demo/demo"
if eventually has_rows "$banner" 24; then
  pid=$(cat "$work/bg.pid")
  tmux_ send-keys -t e2e C-z
  if eventually stopped "$pid" && eventually shows "Stopped"; then
    type_line "bg"
    if eventually running "$pid"; then
      before=$(helper_ticks "$pid")
      sleep 1
      after=$(helper_ticks "$pid")
      check "bg: the front's threads use no processor time ($((after - before)) ticks in a second)" \
        [ $((after - before)) -le 5 ]
      check "bg: the program still runs" running "$pid"
      type_line "fg"
      check "fg after bg: the banner is redrawn" eventually has_rows "$banner" 24
      tmux_ send-keys -t e2e q
      check "fg after bg: a key ends the program" eventually sh -c "! [ -e /proc/$pid ]"
    else
      fail "bg did not continue the program"; screen_text >&2
    fi
  else
    fail "Ctrl-Z before bg did not stop the program"; screen_text >&2
  fi
else
  fail "bg: no banner"
fi

# A resize redraws; a pane smaller than the screen shows its top-left part,
# unwrapped, and the program says so on exit.
part=${banner:0:60}
start resize "$build/demo/demo"
if eventually has_rows "$banner" 24; then
  tmux_ resize-window -t e2e -x 60 -y 20
  check "resized to 60x20: the part that fits" eventually has_rows "$part" 20
  tmux_ resize-window -t e2e -x 80 -y 25
  check "resized back: the whole banner again" eventually has_rows "$banner" 24
  tmux_ send-keys -t e2e q
  expect_end resize 0 "after resizes"
  check "resized: the note on exit" grep -qxF \
    "textscreen: the terminal was 60x20; the screen needs 80x25 to be shown whole" "$work/resize.err"
else
  fail "resize: no banner"
fi

start_shell 60 20
type_line "clear; cd $work && bash run.sh small $build/demo/demo"
if eventually has_rows "$part" 20; then
  pass "a 60x20 pane shows 20 rows of 60 columns"
  tmux_ send-keys -t e2e q
  if eventually ended small; then
    check "60x20: status 0" [ "$(status_of small)" = 0 ]
    check "60x20: stty -g as before" cmp -s "$work/small.before" "$work/small.after"
    check "60x20: one line says the terminal was too small" [ "$(cat "$work/small.err")" = \
      "textscreen: the terminal was 60x20; the screen needs 80x25 to be shown whole" ]
  else
    fail "60x20: the demo did not end"
  fi
else
  fail "60x20: not the clipped banner"; screen_text >&2
fi

# The mouse (tests/dos/mouse_report.cpp): tmux reports none to the pane
# before the program's reset of the mouse, SGR reports of any motion while
# the pointer shows, and none after each ending, nor while the program is
# stopped by Ctrl-Z (the interactive shell's own modes are readline's then);
# fg turns them on again. The flags: 1000, 1002, 1003, 1006.
mouse_program=$build/tests/dos/mouse_report
mouse_flags() { tmux_ display -p -t e2e '#{mouse_standard_flag}#{mouse_button_flag}#{mouse_any_flag}#{mouse_sgr_flag}'; }
mouse_flags_are() { [ "$(mouse_flags)" = "$1" ]; }
# mouse_on TAG: the program is ready for the reset with no mouse reported, then reports.
mouse_on() {
  if ! eventually shows "Press a key to reset the mouse"; then fail "$1: nothing drawn"; screen_text >&2; return 1; fi
  check "$1: no mouse reported before the reset" mouse_flags_are 0000
  tmux_ send-keys -t e2e r
  check "$1: SGR reports of any motion once the pointer shows" eventually mouse_flags_are 0011
  eventually shows "1: 320,96 held 0"
}
for ending in q:0 C-c:255 TERM:143 SEGV:139; do
  how=${ending%:*}
  tag="mouse_$how"
  start "$tag" "$mouse_program"
  mouse_on "$tag" || continue
  case $how in
    q | C-c) tmux_ send-keys -t e2e "$how" ;;
    *) kill -s "$how" "$(cat "$work/$tag.pid")" ;;
  esac
  expect_end "$tag" "${ending#*:}" "the mouse, then $how"
  check "the mouse, then $how: no mouse reported" mouse_flags_are 0000
done

start_shell
type_line "clear; cd $work && stty -g > mousez.before && sh -c 'echo \$\$ > mousez.pid; exec \"\$0\"' $mouse_program"
if mouse_on mousez; then
  pid=$(cat "$work/mousez.pid")
  tmux_ send-keys -t e2e C-z
  if eventually stopped "$pid" && eventually shows "Stopped"; then
    check "the mouse, Ctrl-Z: no mouse reported to the shell" mouse_flags_are 0000
    type_line "fg; echo \$? > mousez.status.part; stty -g > mousez.after; mv mousez.status.part mousez.status"
    check "the mouse, fg: reported again" eventually mouse_flags_are 0011
    tmux_ send-keys -t e2e q
    expect_end mousez 0 "the mouse, after Ctrl-Z and fg"
    check "the mouse, after Ctrl-Z and fg: no mouse reported" mouse_flags_are 0000
  else
    fail "the mouse, Ctrl-Z did not stop the program"; screen_text >&2
  fi
fi

# No usable terminal type: one line, status 1, nothing drawn.
for term in dumb no-such-terminal; do
  start "term_$term" "$build/demo/demo" "TERM=$term"
  if eventually ended "term_$term"; then
    check "TERM=$term: status 1" [ "$(status_of "term_$term")" = 1 ]
    check "TERM=$term: one line on standard error" [ "$(wc -l < "$work/term_$term.err")" = 1 ]
    check "TERM=$term: the line names the library" grep -q "^textscreen: " "$work/term_$term.err"
    check "TERM=$term: nothing drawn" eventually sh -c "! tmux -L $socket capture-pane -p -t e2e | grep -q Nimrel"
    check "TERM=$term: stty -g as before" cmp -s "$work/term_$term.before" "$work/term_$term.after"
  else
    fail "TERM=$term: the demo did not end"
  fi
done

# A TERM that holds a control sequence is named with its control bytes escaped.
start term_hostile "$build/demo/demo" "TERM=\$'\\e]2;pwned\\a'"
if eventually ended term_hostile; then
  check "a hostile TERM: status 1" [ "$(status_of term_hostile)" = 1 ]
  check "a hostile TERM: named escaped" grep -qF "'\\x1b]2;pwned\\x07'" "$work/term_hostile.err"
else
  fail "a hostile TERM: the demo did not end"
fi

# Timed waits sleep (the program's thread is not running) and end as asked:
# a key ends the key wait; Ctrl-C or a signal ends the long sleep at once.
sleeping() { [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = S ]; }
for ending in ctrlc TERM; do
  tag="waits_$ending"
  start "$tag" "$build/tests/terminal_e2e/timed_waits"
  if eventually shows "Waiting for a key"; then
    pid=$(cat "$work/$tag.pid")
    check "$tag: the key wait sleeps" eventually sleeping "$pid"
    tmux_ send-keys -t e2e k
    check "$tag: a key ends the key wait" eventually shows "A key: true k"
    check "$tag: the long wait sleeps" eventually sh -c "tmux -L $socket capture-pane -p -t e2e | grep -q Sleeping && [ \"\$(awk '{print \$3}' /proc/$pid/stat)\" = S ]"
    if [ "$ending" = ctrlc ]; then
      # The break cuts the sleep short; the next write statement meets it.
      tmux_ send-keys -t e2e C-c
      expect_end "$tag" 255 "$tag: ends the sleep"
      check "$tag: the next line is written" shows_line "Woke up"
      check "$tag: then the break is echoed" shows_line "^C"
    else
      kill -TERM "$pid"
      expect_end "$tag" 143 "$tag: ends the sleep"
      check "$tag: never woke" sh -c "! tmux -L $socket capture-pane -p -t e2e | grep -q 'Woke up'"
    fi
  else
    fail "$tag: nothing drawn"; screen_text >&2
  fi
done

finish endings_in_tmux
