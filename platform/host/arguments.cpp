// The program's arguments on the host: the process's own, kept by the entry
// point before the program starts, in code page 437.
#include <optional>
#include <string>
#include <vector>

#include "machine.h"
#include "terminal/cp437.h"

namespace textscreen::host {

namespace {

std::vector<std::string> kept;

// UTF-8 to code page 437: a character code page 437 lacks, or a byte that is
// not UTF-8, becomes '?'.
std::string to_cp437(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<uint8_t>(utf8[i]);
        const int extra = lead < 0x80    ? 0
                          : lead >= 0xF0 ? 3
                          : lead >= 0xE0 ? 2
                          : lead >= 0xC0 ? 1
                                         : -1;
        char32_t code_point = extra <= 0 ? lead : lead & (0x3F >> extra);
        bool valid = extra >= 0 && lead <= 0xF4 && i + static_cast<size_t>(extra) < utf8.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<uint8_t>(utf8[i + static_cast<size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            code_point = (code_point << 6) | (next & 0x3Fu);
        }
        if (!valid) {
            out += '?';
            ++i;
            continue;
        }
        i += static_cast<size_t>(extra) + 1;
        const auto byte = code_point < 0x20 || code_point == 0x7F
                              ? std::optional<uint8_t>(static_cast<uint8_t>(code_point))
                              : unicode_to_cp437(code_point);
        out += byte ? static_cast<char>(*byte) : '?';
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
