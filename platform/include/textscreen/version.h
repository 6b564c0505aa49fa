// The library's version, for a program to read (TEXTSCREEN_VERSION is
// "0.2.0"; the package's own number, which find_package and pkg-config
// give), and its language: every public header includes this one first, so
// that a compiler set to an older standard than C++20 stops at one line that
// says what to do, before anything it would fail to read.
#pragma once

#define TEXTSCREEN_VERSION_MAJOR 0
#define TEXTSCREEN_VERSION_MINOR 2
#define TEXTSCREEN_VERSION_PATCH 0
#define TEXTSCREEN_VERSION "0.2.0"

#if !defined(__cplusplus) || __cplusplus < 202002L
#error                                                                                             \
    "textscreen needs C++20: compile with -std=c++20 (the CMake target textscreen::screen asks for it)"
// Nothing after the line above could compile: stop here.
#include <textscreen/compilation_stops_here_for_want_of_cpp20>
#endif
