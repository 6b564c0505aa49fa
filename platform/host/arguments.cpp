// The program's arguments on the host: the process's own, kept by the entry
// point before the program starts, in code page 437.
#include <string>
#include <vector>

#include <textscreen/cp437.h>

#include "machine.h"

namespace textscreen::host {

namespace {

std::vector<std::string> kept;

// UTF-8 to code page 437: a character code page 437 lacks, or a byte that is
// not UTF-8, becomes '?'.
std::string to_cp437(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const textscreen::detail::Utf8Character character =
            textscreen::detail::utf8_character(utf8.data() + i, utf8.size() - i);
        if (character.length == 0) {
            out += '?';
            ++i;
            continue;
        }
        i += character.length;
        const int byte = textscreen::detail::cp437_byte_of(character.code_point);
        out += byte >= 0 ? static_cast<char>(byte) : '?';
    }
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
