#!/usr/bin/env bash
# The colour depth each environment gets, in a real terminal (tmux): the
# halt report (bright white on blue) drawn with TERM, COLORTERM, terminfo's
# RGB and Tc, NO_COLOR and TEXTSCREEN_COLORS in their order of precedence,
# checked by the colour sequences tmux took.
#   colour_depths_in_tmux.sh BUILD_DIR
source "$(dirname "$0")/e2e_lib.sh" "$1"

# Terminfo entries that the stock database lacks: 24-bit by the RGB flag or
# by the Tc extension, and 16 colours.
cat > "$work/entries.src" <<'EOF'
textscreen-rgb|with the RGB flag, use=tmux-256color, RGB,
textscreen-tc|with the Tc extension, use=tmux-256color, Tc,
textscreen-16|16 colours, colors#16, use=tmux-256color,
EOF
tic -x -o "$work/terminfo" "$work/entries.src" 2>/dev/null

cat > "$work/run.sh" <<'EOF'
tag=$1; shift
"$@" 2> "$tag.err"
echo $? > "$tag.status"
exec sleep 600
EOF

# The kinds of colour in the SGR sequences of the pane: rgb (38;2 / 48;2),
# 256 (38;5 / 48;5), bright (90-97, 100-107), basic (30-37, 40-47), and the
# reverse and bold attributes.
colour_kinds() {
  tmux_ capture-pane -p -e -t e2e | grep -oE $'\e\\[[0-9;]*m' | tr -d '\033[m' | awk -F';' '
    { for (i = 1; i <= NF; i++) {
        p = $i + 0
        if ((p == 38 || p == 48) && $(i + 1) == 2) { k["rgb"] = 1; i += 4 }
        else if ((p == 38 || p == 48) && $(i + 1) == 5) { k["256"] = 1; i += 2 }
        else if ((p >= 90 && p <= 97) || (p >= 100 && p <= 107)) k["bright"] = 1
        else if ((p >= 30 && p <= 37) || (p >= 40 && p <= 47)) k["basic"] = 1
        else if (p == 7) k["reverse"] = 1
        else if (p == 1) k["bold"] = 1
      } }
    END { n = split("rgb 256 bright basic reverse bold", order, " ")
          for (j = 1; j <= n; j++) if (order[j] in k) printf "%s ", order[j] }'
}

# What each depth sends for the report, as colour_kinds reports it.
declare -A kinds=(
  [truecolor]="rgb "
  [256]="256 "
  [16]="bright basic "
  [8]="basic bold "
  [none]="reverse bold "
)

# depth TAG EXPECTED VARIABLES...: the halt report under VARIABLES.
depth() {
  local tag=$1 expected=$2; shift 2
  open_pane colours 80 25 \
    "cd $work && $clean_env TERMINFO=$work/terminfo $* bash run.sh $tag $build/examples/halt_with_code"
  if ! eventually sh -c "[ -s $work/$tag.status ] && tmux -L $socket capture-pane -p -t e2e | grep -qF 'Exit Code = 42'"; then
    fail "$*: no report"; tmux_ capture-pane -p -t e2e >&2; return
  fi
  local got
  got=$(colour_kinds)
  if [ "$got" = "${kinds[$expected]}" ]; then
    pass "${*:-TERM=tmux-256color alone}: $expected"
  else
    fail "$*: sent '$got', not $expected ('${kinds[$expected]}')"
  fi
}

depth plain 256
depth colorterm truecolor COLORTERM=truecolor
depth colorterm24 truecolor COLORTERM=24bit
depth colorterm_other 256 COLORTERM=yes
depth rgb truecolor TERM=textscreen-rgb
depth tc truecolor TERM=textscreen-tc
depth sixteen 16 TERM=textscreen-16
depth eight 8 TERM=screen
depth colorterm_over_terminfo truecolor TERM=screen COLORTERM=truecolor
depth no_color none NO_COLOR=1 COLORTERM=truecolor TERM=textscreen-rgb
depth no_color_empty 256 NO_COLOR=
depth forced16 16 TEXTSCREEN_COLORS=16 NO_COLOR=1
depth forced8 8 TEXTSCREEN_COLORS=8 COLORTERM=truecolor
depth forced256 256 TEXTSCREEN_COLORS=256 TERM=screen
depth forcedtrue truecolor TEXTSCREEN_COLORS=truecolor TERM=screen
depth forcednone none TEXTSCREEN_COLORS=none
depth forced_empty truecolor TEXTSCREEN_COLORS= COLORTERM=truecolor

# An override that names no depth: one line, status 1, nothing drawn.
open_pane colours 80 25 \
  "cd $work && $clean_env TEXTSCREEN_COLORS=lots bash run.sh bad $build/examples/halt_with_code"
if eventually [ -s "$work/bad.status" ]; then
  check "TEXTSCREEN_COLORS=lots: status 1" [ "$(cat "$work/bad.status")" = 1 ]
  check "TEXTSCREEN_COLORS=lots: one line that names it" \
    sh -c "[ \$(wc -l < $work/bad.err) = 1 ] && grep -q TEXTSCREEN_COLORS $work/bad.err"
  check "TEXTSCREEN_COLORS=lots: nothing drawn" \
    sh -c "! tmux -L $socket capture-pane -p -t e2e | grep -q 'Exit Code'"
else
  fail "TEXTSCREEN_COLORS=lots: the program did not end"
fi

finish colour_depths_in_tmux
