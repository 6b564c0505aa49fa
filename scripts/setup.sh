#!/usr/bin/env bash
# Installs the Debian packages (and the browser tests' npm packages) that a
# command needs, if any is missing:
#   scripts/setup.sh demo    building the host's programs and running them in
#                            a terminal (the demo, the examples, the pictures)
#   scripts/setup.sh web     building the web programs and serving their pages
#   scripts/setup.sh         everything: the builds and all the tests
#                            (DOSBox, Chromium, tmux, xterm...), the benchmarks
# Several sets may be named at once.
set -euo pipefail
sets=("$@")
((${#sets[@]})) || sets=(all)

# The host build: compiler, build tools (llvm's archiver for link-time
# optimisation), the terminal's libraries, the console font the PC's font is
# made from, and the picture libraries.
demo=(cmake ninja-build clang llvm pkg-config libtermkey-dev libncurses-dev console-data
      zlib1g-dev libpng-dev libgif-dev)
# The web build (clang's WebAssembly target, archived by llvm-ar, linked by lld's wasm-ld), its
# font, and node for the server.
web=(cmake ninja-build clang llvm lld console-data zlib1g-dev)
# Everything else the tests and benchmarks use.
rest=(g++ libvterm-dev libgtest-dev libbenchmark-dev tmux dosbox clang-format strace chromium
      xterm xvfb xdotool)

packages=()
need_node=false need_npm=false
for set in "${sets[@]}"; do
  case "$set" in
    demo) packages+=("${demo[@]}") ;;
    web) packages+=("${web[@]}"); need_node=true ;;
    all | test) packages+=("${demo[@]}" "${web[@]}" "${rest[@]}"); need_node=true need_npm=true ;;
    *) echo "setup.sh: no package set \"$set\" (demo, web or test)" >&2; exit 2 ;;
  esac
done
$need_node && ! command -v node >/dev/null && packages+=(nodejs)
$need_npm && ! command -v npm >/dev/null && packages+=(npm) # the browser tests' driver

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The browser tests' client (puppeteer-core, driving the system's Chromium), as locked.
if $need_npm; then
  web_tests="$(dirname "$0")/../tests/web"
  if [ ! -f "$web_tests/node_modules/.package-lock.json" ] ||
     [ "$web_tests/package-lock.json" -nt "$web_tests/node_modules/.package-lock.json" ]; then
    npm ci --prefix "$web_tests" --no-audit --no-fund --loglevel=error >/dev/null
  fi
fi
