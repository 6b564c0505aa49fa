// Text from outside the program (TERM, COLORTERM, a locale name, a path) as
// a message may show it: printable ASCII as it is, every other byte as \xNN
// and the backslash doubled, so that no value reaches the terminal as a
// control sequence.
#pragma once

#include <string>
#include <string_view>

namespace textscreen::host {

inline std::string outside_text(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

} // namespace textscreen::host
