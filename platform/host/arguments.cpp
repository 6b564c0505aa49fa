// The program's arguments on the host: the process's own, kept by the entry
// point before the program starts, in code page 437.
#include <string>
#include <vector>

#include <textscreen/cp437.h>

#include "machine.h"

namespace textscreen::host {

namespace {

std::vector<std::string> kept;

// UTF-8 to code page 437 by the library's own rule ('?' for what it lacks);
// code page 437 takes at most as many bytes as UTF-8.
std::string to_cp437(const std::string& utf8) {
    std::string out(utf8.size(), '\0');
    out.resize(utf8_to_cp437(utf8, reinterpret_cast<uint8_t*>(out.data()), out.size()));
    return out;
}

} // namespace

void keep_arguments(int count, char** arguments) {
    kept.clear();
    for (int i = 0; i < count; ++i) kept.push_back(to_cp437(arguments[i]));
}

} // namespace textscreen::host

namespace textscreen {

uint8_t machine_argument_count() {
    const size_t count = host::kept.empty() ? 0 : host::kept.size() - 1;
    return static_cast<uint8_t>(count > 255 ? 255 : count);
}

uint8_t machine_argument(uint8_t index, uint8_t* text, uint8_t capacity) {
    if (index >= host::kept.size()) return 0;
    const std::string& argument = host::kept[index];
    const size_t length = argument.size() < capacity ? argument.size() : capacity;
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<uint8_t>(argument[i]);
    return static_cast<uint8_t>(length);
}

} // namespace textscreen
