#!/usr/bin/env bash
# The .COM linker script refuses what DOS could not run: a program whose
# image and .bss leave no room for its stack, and any dynamic initialisation
# (the start-up code runs no constructors). Usage: link_guards.sh CLANG LLD SOURCE_DIR
set -euo pipefail
clang=$1 lld=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
flags=(-std=c++20 -m16 -march=i386 -ffreestanding -nostdlibinc -fno-pic -ffunction-sections
       -fdata-sections -Os -c)

cat > startup_stub.cpp <<'CPP'
extern "C" void program_entry();
extern "C" void dos_start() { program_entry(); }
CPP
cat > too_big.cpp <<'CPP'
volatile unsigned char big[0xF000];
extern "C" void program_entry() { big[1] = 1; asm volatile("int $0x20"); }
CPP
cat > constructor.cpp <<'CPP'
volatile int seen;
struct Value { int v; Value() : v(seen) {} };
Value value;
extern "C" void program_entry() { seen = value.v; asm volatile("int $0x20"); }
CPP
cat > fits.cpp <<'CPP'
volatile unsigned char data[0x4000];
extern "C" void program_entry() { data[1] = 1; asm volatile("int $0x20"); }
CPP

status=0
for case in fits:ok too_big:"no room for a 4 KiB stack" constructor:"dynamic initialisation"; do
  name=${case%%:*} expected=${case#*:}
  "$clang" "${flags[@]}" startup_stub.cpp -o startup_stub.o
  "$clang" "${flags[@]}" "$name.cpp" -o "$name.o"
  if "$lld" -T "$source/platform/dos/com.ld" --gc-sections --oformat=binary startup_stub.o \
       "$name.o" -o "$name.com" 2> "$name.log"; then
    [ "$expected" = ok ] || { echo "$name: linked, but should fail with: $expected"; status=1; }
  elif [ "$expected" = ok ] || ! grep -q "$expected" "$name.log"; then
    echo "$name: unexpected link result:"; cat "$name.log"; status=1
  fi
done
exit $status
