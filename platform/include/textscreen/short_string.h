// Short strings: a length and up to Capacity characters (code page 437
// bytes), the string type of the whole system. Assigning a longer text keeps
// only its first Capacity characters. No heap; copies are plain values.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace textscreen {

template <uint8_t Capacity> struct ShortString {
    uint8_t length;
    uint8_t text[Capacity];
};

using String255 = ShortString<255>;

// Replaces `target` by the first Capacity characters of `count` bytes at `source`.
template <uint8_t Capacity>
void assign(ShortString<Capacity>& target, const uint8_t* source, size_t count) {
    if (count > Capacity) count = Capacity;
    for (size_t i = 0; i < count; ++i) target.text[i] = source[i];
    target.length = static_cast<uint8_t>(count);
}

// Replaces `target` by a zero-terminated text.
template <uint8_t Capacity> void assign(ShortString<Capacity>& target, const char* source) {
    size_t count = 0;
    while (source[count] != 0 && count < Capacity) ++count;
    assign(target, reinterpret_cast<const uint8_t*>(source), count);
}

template <uint8_t Capacity, uint8_t Other>
void assign(ShortString<Capacity>& target, const ShortString<Other>& source) {
    assign(target, source.text, source.length);
}

// A short string of exactly a literal's characters, for constant data:
// constexpr auto title = short_text(" ERROR ");
template <size_t Size> constexpr ShortString<Size - 1> short_text(const char (&source)[Size]) {
    static_assert(Size - 1 <= 255, "a short string holds at most 255 characters");
    ShortString<Size - 1> result{};
    for (size_t i = 0; i + 1 < Size; ++i) result.text[i] = static_cast<uint8_t>(source[i]);
    result.length = static_cast<uint8_t>(Size - 1);
    return result;
}

} // namespace textscreen
