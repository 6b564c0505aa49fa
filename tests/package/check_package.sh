#!/usr/bin/env bash
# The installed package as a user meets it. Installs the project into a
# scratch prefix (from BUILD_DIR, or with "release" from a Release build of
# SOURCE_DIR made here with COMPILER) and checks:
#   - only the public headers, under include/textscreen; every symbol the
#     libraries define for linking is in namespace textscreen; their members
#     are plain object files (no link-time-optimisation bitcode);
#   - tests/package built with find_package(textscreen 0.2) by g++ and by
#     clang, and with the pkg-config file, runs with arguments in a
#     pseudo-terminal: the frame, the write items and cp437 literals show, it
#     halts with 42 and shows its report and exit message; its operations
#     program, which uses every operation a program has, passes its own
#     headless GoogleTest test (through CMake and with pkg-config), and so
#     do the example editor and its test (edit_test.cpp);
#   - a version the package is not, a missing pkg-config and missing
#     libraries fail at configure time and say what is missing;
#   - the README's complete program builds;
#   - docs/testing.md's program with its own GoogleTest test (find_package
#     with COMPONENTS headless) builds with both compilers through CMake and
#     with pkg-config, and its tests pass; its picture program writes a PNG
#     and an animated GIF; without giflib the component says what is missing;
#   - misuses of write statements and cp437() fail to compile at their own line.
# FLAGS (the sanitizer's) go to programs built against BUILD_DIR's libraries.
set -euo pipefail
build_dir=$1 source_dir=$2 compiler=$3 flags=${4:-} mode=${5:-}
package=$source_dir/tests/package
work=$(mktemp -d)
sockets=()
trap 'for s in "${sockets[@]}"; do tmux -L "$s" kill-server 2>/dev/null || true; done; rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "package: $*" >&2; exit 1; }
run_logged() { # LOG COMMAND...: runs it, showing the log on failure
  local log=$1; shift
  "$@" >"$log" 2>&1 || { cat "$log" >&2; fail "failed: $*"; }
}

if [ "$mode" = release ]; then
  run_logged "$work/lib.log" cmake -S "$source_dir" -B "$work/lib" -G Ninja \
    -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=Release -DSCREEN_TESTS=OFF
  run_logged "$work/lib-build.log" cmake --build "$work/lib"
  build_dir=$work/lib flags=""
fi
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name textscreen.pc)")/..

# The headers: the public ones only, all under textscreen/.
headers=$(cd "$prefix/include" && find . -type f | sort | tr '\n' ' ')
expected="./textscreen/bios.h ./textscreen/bios_data_area.h ./textscreen/colours.h \
./textscreen/console.h ./textscreen/console_write.h ./textscreen/cp437.h ./textscreen/exit_report.h \
./textscreen/files.h ./textscreen/frame.h ./textscreen/headless.h ./textscreen/headless_gtest.h \
./textscreen/heap.h ./textscreen/keys.h ./textscreen/mouse.h ./textscreen/program_main.h \
./textscreen/runtime.h ./textscreen/screen_program.h ./textscreen/screen_unit.h \
./textscreen/services.h ./textscreen/short_string.h ./textscreen/version.h \
./textscreen/video_modes.h ./textscreen/write_items.h "
[ "$headers" = "$expected" ] || fail "installed headers: $headers"

# The libraries: strong symbols in textscreen::, members plain ELF objects.
for archive in "$libdir"/libtextscreen_*.a; do
  stray=$(nm -C --defined-only --extern-only "$archive" | awk 'NF >= 3 && $2 ~ /^[TDBR]$/' |
          grep -v ' textscreen::' || true)
  [ -z "$stray" ] || fail "$(basename "$archive") defines names outside textscreen::: $stray"
  members=$(ar t "$archive" | wc -l)
  objects=$(readelf -h "$archive" 2>/dev/null | grep -c 'Type: *REL' || true)
  [ "$members" -eq "$objects" ] ||
    fail "$(basename "$archive"): $objects of $members members are object files (bitcode?)"
done

compilers=("$compiler")
case "$compiler" in
  *clang*) other=g++ ;;
  *) other=clang++ ;;
esac
# The sanitizer's run time is the building compiler's own: one compiler then.
if [ -z "$flags" ] && command -v "$other" >/dev/null; then compilers+=("$other"); fi

# Runs PROGRAM with two arguments in an 80x25 tmux pane under a UTF-8 locale
# and checks what it left on the screen.
printf 'set -g status off\nset -g escape-time 0\n' >"$work/tmux.conf"
check_run() {
  local program=$1 name=$2 socket=textscreen-package-$$-$2
  sockets+=("$socket")
  tmux -L "$socket" -f "$work/tmux.conf" new-session -d -x 80 -y 25 \
    "env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=tmux-256color $program one 'Grüße ╔'; echo \$? >$work/$name.status; sleep 60"
  for _ in $(seq 200); do [ -s "$work/$name.status" ] && break; sleep 0.05; done
  tmux -L "$socket" capture-pane -p >"$work/$name.screen"
  tmux -L "$socket" kill-server 2>/dev/null || true
  local status
  status=$(cat "$work/$name.status" 2>/dev/null || echo none)
  [ "$status" = 42 ] || { cat "$work/$name.screen" >&2; fail "$name ended with $status, not 42"; }
  for text in "╡ Hello from a consumer ╞" "args=2 <one> <Grüße ╔>" "-128 255 -32768 65535 -2147483648 4294967295" \
              "-9223372036854775808 18446744073709551615 42 42 true c" \
              "literal short pointer and length √½ ▓" "Exit Code = 42" "consumer done"; do
    grep -qF -- "$text" "$work/$name.screen" ||
      { cat "$work/$name.screen" >&2; fail "$name did not show: $text"; }
  done
}

for cxx in "${compilers[@]}"; do
  name=consumer-$(basename "$cxx")
  run_logged "$work/$name.log" cmake -S "$package" -B "$work/$name" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$flags"
  run_logged "$work/$name-build.log" cmake --build "$work/$name"
  check_run "$work/$name/consumer" "$name"
  run_logged "$work/$name-test.log" ctest --test-dir "$work/$name" --output-on-failure
  grep -q "100% tests passed" "$work/$name-test.log" || { cat "$work/$name-test.log" >&2; fail "$name: operations_test or edit_test"; }

  for n in 1 2 3 4 5 6 7; do
    line=$(grep -n "misuse $n:" "$package/misuse.cpp" | cut -d: -f1)
    word=$(grep "misuse $n:" "$package/misuse.cpp" | sed 's/.*misuse [0-9]*: //')
    if "$cxx" -std=c++20 -fsyntax-only -DMISUSE=$n -I"$prefix/include" "$package/misuse.cpp" \
         >"$work/misuse.log" 2>&1; then
      fail "misuse $n compiled with $cxx"
    fi
    # clang puts the error itself at the line; g++ names the line as the
    # start of the constant evaluation that failed inside cp437.h.
    grep -q "misuse.cpp:$line:[0-9]*: \(error\|  in .constexpr. expansion\)" "$work/misuse.log" ||
      { cat "$work/misuse.log" >&2; fail "misuse $n: $cxx reported no error at line $line"; }
    grep -q "error" "$work/misuse.log" || fail "misuse $n: no error from $cxx"
    grep -q "$word" "$work/misuse.log" ||
      { cat "$work/misuse.log" >&2; fail "misuse $n: $cxx did not say $word"; }
  done
done

# pkg-config, as a Makefile would use it.
pc_flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs textscreen)
# The headers come in with -I here, not as system headers: a program's own strict
# warnings see them.
pc_flags+=" -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror"
run_logged "$work/pc-build.log" "$compiler" -std=c++20 $flags "$package/consumer.cpp" -o "$work/consumer-pc" $pc_flags
check_run "$work/consumer-pc" consumer-pc
# The operations program and its test, with pkg-config and the same strict warnings.
headless_flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs textscreen-headless)
run_logged "$work/operations-pc-build.log" "$compiler" -std=c++20 $flags "$package/operations.cpp" \
  "$package/operations_test.cpp" -o "$work/operations-pc" $pc_flags $headless_flags -lgtest_main -lgtest
(cd "$work" && run_logged "$work/operations-pc-run.log" ./operations-pc)
# The example editor with its own headless test, as its author builds them on the package.
run_logged "$work/edit-pc-build.log" "$compiler" -std=c++20 $flags -DPROGRAMS_WITHOUT_MAIN \
  "$source_dir/examples/edit.cpp" "$package/edit_test.cpp" -o "$work/edit-pc" \
  $pc_flags $headless_flags -lgtest_main -lgtest
(cd "$work" && run_logged "$work/edit-pc-run.log" ./edit-pc)
# The README's complete program builds as it stands.
sed -n '/^\/\/ hello.cpp/,/^```/p' "$source_dir/README.md" | sed '$d' >"$work/hello.cpp"
[ -s "$work/hello.cpp" ] || fail "no hello.cpp in the README"
run_logged "$work/hello-build.log" "$compiler" -std=c++20 $flags "$work/hello.cpp" -o "$work/hello" $pc_flags
[ "$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --modversion textscreen)" = 0.2.0 ] ||
  fail "pkg-config gives another version"
# The headers' version is the package's; the licence comes with it.
grep -q '^#define TEXTSCREEN_VERSION "0.2.0"$' "$prefix/include/textscreen/version.h" ||
  fail "version.h does not say 0.2.0"
grep -q "^MIT License" "$prefix/share/doc/textscreen/LICENSE" || fail "no MIT licence installed"
# An older standard stops at one line that says what to do.
for cxx in "${compilers[@]}"; do
  printf '#include <textscreen/screen_program.h>\n#include <textscreen/keys.h>\n' >"$work/old.cpp"
  if "$cxx" -std=c++17 -fsyntax-only -I"$prefix/include" "$work/old.cpp" >"$work/old.log" 2>&1; then
    fail "C++17 compiled with $cxx"
  fi
  errors=$(grep -c "error: " "$work/old.log" || true)
  fatal=$(grep -c "fatal error: " "$work/old.log" || true)
  { [ "$((errors - fatal))" -eq 1 ] && grep -q "error: .*textscreen needs C++20: compile with -std=c++20" "$work/old.log"; } ||
    { cat "$work/old.log" >&2; fail "C++17 with $cxx: not one error naming C++20"; }
done

# docs/testing.md's program with its own test, as a user copies it: each
# block from its first line to the end of the block.
user=$work/user
mkdir -p "$user"
testing_block() { # FIRST-LINE FILE
  sed -n "\|^$1|,/^\`\`\`/p" "$source_dir/docs/testing.md" | sed '$d' >"$user/$2"
  [ -s "$user/$2" ] || fail "no $2 in docs/testing.md"
}
testing_block "# CMakeLists.txt of a program with its own tests" CMakeLists.txt
testing_block "// greeting.cpp" greeting.cpp
testing_block "// hello_main.cpp" hello_main.cpp
testing_block "// greeting_test.cpp" greeting_test.cpp
testing_block "// pictures.cpp" pictures.cpp
for cxx in "${compilers[@]}"; do
  name=user-$(basename "$cxx")
  run_logged "$work/$name.log" cmake -S "$user" -B "$work/$name" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$flags"
  run_logged "$work/$name-build.log" cmake --build "$work/$name"
  run_logged "$work/$name-test.log" ctest --test-dir "$work/$name" --output-on-failure
  grep -q "100% tests passed, 0 tests failed out of 3" "$work/$name-test.log" ||
    { cat "$work/$name-test.log" >&2; fail "$name: not the three tests of docs/testing.md passed"; }
  [ "$(head -c 4 "$work/$name/greeting.png" | od -An -c | tr -d ' ')" = "211PNG" ] ||
    fail "$name: its test wrote no greeting.png"
done
run_logged "$work/user-pc-build.log" "$compiler" -std=c++20 $flags -Wall -Wextra -Werror \
  "$user/greeting.cpp" "$user/greeting_test.cpp" $headless_flags -lgtest_main -lgtest -o "$work/user-pc"
(cd "$work" && run_logged "$work/user-pc-run.log" ./user-pc)
run_logged "$work/pictures-build.log" "$compiler" -std=c++20 $flags -Wall -Wextra -Werror \
  "$user/greeting.cpp" "$user/pictures.cpp" $headless_flags -o "$work/pictures"
(cd "$work" && run_logged "$work/pictures-run.log" ./pictures)
[ "$(head -c 6 "$work/spinner.gif")" = GIF89a ] || fail "pictures.cpp wrote no spinner.gif"
[ -s "$work/greeting.png" ] || fail "pictures.cpp wrote no greeting.png"

# Configure-time failures that name their cause.
expect_configure_failure() { # WHAT TEXT CMAKE-ARGS...: configure must fail and say TEXT
  local what=$1 text=$2; shift 2
  if "$@" >"$work/fail.log" 2>&1; then fail "configured despite $what"; fi
  grep -qF -- "$text" "$work/fail.log" || { cat "$work/fail.log" >&2; fail "$what: no \"$text\""; }
}
configure=(cmake -S "$package" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_PREFIX_PATH="$prefix")
expect_configure_failure "a version 9.0 asked" "0.2.0" "${configure[@]}" -B "$work/v9" -DTEXTSCREEN_WANTED=9.0
expect_configure_failure "no pkg-config" "pkg-config (pkg-config)" \
  "${configure[@]}" -B "$work/nopc" -DPKG_CONFIG_EXECUTABLE="$work/no-pkg-config"
mkdir -p "$work/no-modules"
expect_configure_failure "no libtermkey or tinfo" "libtermkey (libtermkey-dev)" \
  env PKG_CONFIG_LIBDIR="$work/no-modules" PKG_CONFIG_PATH= "${configure[@]}" -B "$work/nomod"
expect_configure_failure "no giflib for the headless component" "giflib (libgif-dev)" \
  cmake -S "$user" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_PREFIX_PATH="$prefix" \
  -B "$work/nogif" -DGIF_INCLUDE_DIR="$work/no-gif" -DGIF_LIBRARY="$work/no-gif/libgif.so"

echo "package: ${mode:-this} build installed; ${compilers[*]} and pkg-config consumers ran, halted with 42; the README's program built; the tests of docs/testing.md passed and its pictures were taken; misuses and missing dependencies reported"
