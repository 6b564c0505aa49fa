#include "pc_arguments.h"

#include <textscreen/cp437.h>

#include "machine.h"

namespace textscreen {

namespace {

constexpr uint32_t most_arguments = 256;
constexpr uint32_t longest = 255;

// Argument i is length[i] bytes at text[i]; count of them kept.
struct Arguments {
    uint32_t count;
    uint8_t length[most_arguments];
    uint8_t text[most_arguments][longest];
};
Arguments arguments;

} // namespace

void pc_clear_arguments() {
    arguments.count = 0;
}

void pc_add_argument(const uint8_t* utf8, size_t size) {
    if (arguments.count == most_arguments) return;
    arguments.length[arguments.count] = static_cast<uint8_t>(
        utf8_to_cp437(Text(utf8, size), arguments.text[arguments.count], longest));
    ++arguments.count;
}

uint8_t machine_argument_count() {
    return static_cast<uint8_t>(arguments.count == 0 ? 0 : arguments.count - 1);
}

uint8_t machine_argument(uint8_t index, uint8_t* text, uint8_t capacity) {
    if (index >= arguments.count) return 0;
    const uint8_t length = arguments.length[index] < capacity ? arguments.length[index] : capacity;
    for (uint8_t i = 0; i < length; ++i) text[i] = arguments.text[index][i];
    return length;
}

} // namespace textscreen
