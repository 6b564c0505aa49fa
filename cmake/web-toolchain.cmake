# Builds the system as WebAssembly programs for the web page: clang++ for
# wasm32 and wasm-ld, no C or C++ library (the code is freestanding).
#   cmake -S . -B build/web -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/web-toolchain.cmake
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(SCREEN_MACHINE web CACHE STRING "" FORCE)

find_program(SCREEN_WEB_CXX NAMES clang++ clang++-14 REQUIRED)
find_program(SCREEN_WEB_LINKER NAMES wasm-ld wasm-ld-14 REQUIRED)
set(CMAKE_CXX_COMPILER ${SCREEN_WEB_CXX})
set(CMAKE_CXX_COMPILER_TARGET wasm32-unknown-unknown)
set(CMAKE_LINKER ${SCREEN_WEB_LINKER})
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Atomics and bulk memory: the memory is shared with the page, and a key
# wait sleeps on it.
set(CMAKE_CXX_FLAGS_INIT "-matomics -mbulk-memory -ffreestanding -nostdlibinc -fno-exceptions \
-fno-rtti -fno-threadsafe-statics -ffunction-sections -fdata-sections")

# A program is linked straight by wasm-ld; the exports and the memory come
# from the web machine's link options. Every link takes --no-entry (a program
# is entered through its exports), so CMake's own test links, such as the
# check for link-time optimisation, link as the programs do.
set(CMAKE_EXE_LINKER_FLAGS_INIT "--no-entry")
# The page gets each program without its DWARF and its functions' names
# (the name section, a tenth of the download); the same link with both
# stays beside it as NAME.wasm.debug for turning a fault address into a line
# (the same inputs give the same code, so the code section's offsets are the
# same in both).
set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_LINKER> <LINK_FLAGS> <OBJECTS> -o <TARGET>.debug <LINK_LIBRARIES> \
&& <CMAKE_LINKER> <LINK_FLAGS> --strip-all <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
set(CMAKE_EXECUTABLE_SUFFIX_CXX .wasm)
