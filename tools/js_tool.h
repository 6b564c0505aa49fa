// For the build's tools that write one of the page's JavaScript modules from
// a C++ header (look_js, pc_keys_js): their main, which takes the module's
// path, hands `write` the open file and fails when it cannot be written.
//
//   int main(int argc, char** argv) { return js_tool_main(argc, argv, write); }
#pragma once

#include <cstdio>

namespace textscreen {

inline int js_tool_main(int argc, char** argv, void (*write)(FILE* out)) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.js\n", argv[0]);
        return 2;
    }
    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    write(out);
    const bool failed = std::ferror(out) != 0;
    if (std::fclose(out) != 0 || failed) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}

} // namespace textscreen
