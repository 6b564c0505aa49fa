# The common ground of the real-terminal tests, sourced first:
#   source "$(dirname "$0")/e2e_lib.sh" BUILD_DIR
# Gives $build, a work dir $work removed on exit, each pane in a tmux server
# of its own (all ended on exit), the tallies and the waits. Every wait polls
# a state (the screen, a file, /proc), never a fixed time. screen_text and
# transcript read the tmux pane; a test of another terminal defines its own
# after sourcing, and end_own to end processes of its own on exit.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
servers=()
socket=""
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  if declare -F end_own >/dev/null; then end_own; fi
  local s
  for s in "${servers[@]}"; do tmux -L "$s" kill-server 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }
# The tally of test NAME, and its status.
finish() { echo "$1: $failures failure(s)"; [ "$failures" -eq 0 ]; }

# Polls (up to 10 s) until a command succeeds.
eventually() { for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done; return 1; }
ended() { [ -s "$work/$1.status" ]; }
stopped() { [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = T ]; }

# Each row of the demo's picture.
banner="Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel"

# The environment a pane's program gets, and nothing else of the caller's.
clean_env="env -i PATH=$PATH HOME=$HOME TERM=tmux-256color LANG=C.UTF-8"

# open_pane NAME COLUMNS ROWS COMMAND...: a new tmux server (its socket named
# after NAME) whose one COLUMNSxROWS pane, with no status line, runs COMMAND.
open_pane() {
  local name=$1 columns=$2 rows=$3; shift 3
  socket="textscreen-$name-$$-${#servers[@]}"
  servers+=("$socket")
  tmux_ new-session -d -s e2e -x "$columns" -y "$rows" "$*"
  tmux_ set-option -g escape-time 0
  tmux_ set-option -g status off
  tmux_ resize-window -t e2e -x "$columns" -y "$rows" 2>/dev/null || true
}
# open_shell NAME COLUMNS ROWS: a pane running an interactive shell, once its
# terminal is there.
open_shell() {
  open_pane "$1" "$2" "$3" "$clean_env bash --norc --noprofile"
  eventually pane_modes >/dev/null
}
type_line() { tmux_ send-keys -t e2e -l "$1"; tmux_ send-keys -t e2e Enter; }

screen_text() { tmux_ capture-pane -p -t e2e; }
# Everything the pane shows and has scrolled away, trailing blank rows cut.
transcript() { tmux_ capture-pane -p -S - -E - -t e2e | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }
shows() { screen_text | grep -qF -- "$1"; }
shows_line() { screen_text | grep -qxF -- "$1"; }
has_rows() { [ "$(screen_text | grep -cxF -- "$1" || true)" -eq "$2" ]; }
pane_modes() { stty -F "$(tmux_ display -p -t e2e '#{pane_tty}')" -g; }

# The runner that marks the end: the pid (the program execs in its place),
# then, once the program has ended, a line of its own on the terminal and the
# exit status. It stays alive, so that the terminal keeps all of the output.
write_marking_runner() {
  cat > "$work/run.sh" <<'RUNNER'
tag=$1; shift
sh -c 'echo $$ > "$0.pid"; exec "$@"' "$tag" "$@"
status=$?
echo "after $tag"
echo $status > "$tag.status"
exec sleep 600
RUNNER
}

# below TAG STATUS NEXT ROW [PICTURE COUNT]: TAG (run by the marking runner)
# ended with STATUS, and the first line the terminal got after the picture,
# the one starting with NEXT, is at column 1 of row ROW+1 of the transcript
# (its scrolled rows included): right below the picture. Above it, COUNT rows
# are PICTURE: nothing of the picture was overwritten.
below() {
  local tag=$1 status=$2 next=$3 row=$4 picture=${5:-} count=${6:-0}
  if ! eventually ended "$tag"; then fail "$tag: the program did not end"; transcript >&2; return; fi
  check "$tag: status $status" [ "$(cat "$work/$tag.status")" = "$status" ]
  if ! eventually shows_line "after $tag"; then
    fail "$tag: the runner's line did not arrive"; transcript >&2; return
  fi
  local lines at=-1 whole=0 i
  mapfile -t lines < <(transcript)
  for i in "${!lines[@]}"; do
    if [ "${lines[$i]#"$next"}" != "${lines[$i]}" ]; then at=$i; break; fi
  done
  if [ "$at" = "$row" ]; then
    pass "$tag: the next line starts at column 1 right below the picture, on row $((row + 1))"
  else
    fail "$tag: '$next' is on row $((at + 1)), not $((row + 1))"; transcript >&2
  fi
  if [ "$count" -gt 0 ]; then
    for ((i = 0; i < row && i < ${#lines[@]}; i++)); do [ "${lines[$i]}" = "$picture" ] && whole=$((whole + 1)); done
    check "$tag: the picture's $count rows '${picture:0:20}...' are whole" [ "$whole" -eq "$count" ]
  fi
}
