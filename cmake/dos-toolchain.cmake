# Builds the system as DOS .COM programs: clang++ for 16-bit real mode and
# ld.lld with the .COM linker script of platform/dos.
#   cmake -S . -B build/dos -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/dos-toolchain.cmake
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(SCREEN_MACHINE dos CACHE STRING "" FORCE)

find_program(SCREEN_DOS_CXX NAMES clang++ clang++-14 REQUIRED)
find_program(SCREEN_DOS_LINKER NAMES ld.lld ld.lld-14 REQUIRED)
set(CMAKE_CXX_COMPILER ${SCREEN_DOS_CXX})
set(CMAKE_LINKER ${SCREEN_DOS_LINKER})
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# -march=i386: clang emits CMOV for i686, which DOSBox 0.74 lacks. The code
# still needs a 386 (32-bit operands with prefixes everywhere).
set(CMAKE_CXX_FLAGS_INIT "-m16 -march=i386 -ffreestanding -nostdlibinc -fno-exceptions -fno-rtti \
-fno-pic -fno-threadsafe-statics -fno-stack-protector -fno-asynchronous-unwind-tables \
-ffunction-sections -fdata-sections")

# A program is linked straight by ld.lld into the flat image DOS loads, with
# a link map beside it (the tests look up code addresses there).
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_LINKER> <LINK_FLAGS> <OBJECTS> -o <TARGET> -Map=<TARGET>.map <LINK_LIBRARIES>")
set(CMAKE_EXECUTABLE_SUFFIX_CXX .com)
