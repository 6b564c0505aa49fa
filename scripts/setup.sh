#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any is missing.
set -euo pipefail
packages=(cmake ninja-build clang g++ lld pkg-config libtermkey-dev libncurses-dev libvterm-dev
          libgtest-dev libbenchmark-dev tmux dosbox clang-format strace
          console-data libpng-dev libgif-dev chromium llvm xterm xvfb xdotool)
command -v npm >/dev/null || packages+=(nodejs npm) # the browser tests' driver runs on node
missing=()
for p in "${packages[@]}"; do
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
web_tests="$(dirname "$0")/../tests/web"
if [ ! -f "$web_tests/node_modules/.package-lock.json" ] ||
   [ "$web_tests/package-lock.json" -nt "$web_tests/node_modules/.package-lock.json" ]; then
  npm ci --prefix "$web_tests" --no-audit --no-fund --loglevel=error >/dev/null
fi
