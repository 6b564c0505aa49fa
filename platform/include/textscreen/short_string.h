// Short strings: a length and up to Capacity characters (code page 437
// bytes), the string type of the whole system. Assigning a longer text keeps
// only its first Capacity characters. No heap; copies are plain values.
//
// Text is how every operation of the library takes text: a literal (up to
// its first zero byte or its end), a ShortString, a zero-terminated char
// pointer, a pointer with a length, or any contiguous run of char with
// data() and size() (std::string, std::string_view, std::array<char, N>,
// std::vector<char>...) all convert to it, so each operation takes them alike:
//     centre_title(" Menu ", 1);
//     centre_title(name, 1);                 // a ShortString, or a std::string
//     centre_title(Text(buffer, count), 1);  // or centre_title(buffer, count, 1)
// The bytes are code page 437. For characters beyond ASCII write
// cp437("╔═╗ Menu") (cp437.h), or convert UTF-8 text with utf8_to_cp437.
#pragma once

#include <textscreen/version.h>

#include <stddef.h>
#include <stdint.h>

namespace textscreen {

template <uint8_t Capacity> struct ShortString {
    uint8_t length;
    uint8_t text[Capacity];
};

using String255 = ShortString<255>;

namespace detail {
template <typename T> inline constexpr bool is_char_pointer = false;
template <> inline constexpr bool is_char_pointer<const char*> = true;
template <> inline constexpr bool is_char_pointer<char*> = true;
template <typename T>
concept CharPointer = is_char_pointer<T>;
} // namespace detail

// A contiguous run of char that tells where it is and how long: what the
// standard library's strings, views, arrays and vectors of char all offer.
// Checked on the two calls alone, so no standard header is needed here.
template <typename Range>
concept CharRange = requires(const Range& range) {
    { range.data() } -> detail::CharPointer;
    static_cast<size_t>(range.size());
};

// `length` code page 437 bytes at `bytes`: a view, holding no characters of
// its own, for the length of one call.
struct Text {
    const uint8_t* bytes;
    size_t length;

    // A null pointer is empty, whatever the count.
    Text(const uint8_t* source, size_t count)
        : bytes(source), length(source == nullptr ? 0 : count) {}
    Text(const char* source, size_t count)
        : bytes(reinterpret_cast<const uint8_t*>(source)), length(source == nullptr ? 0 : count) {}
    template <size_t Size>
    Text(const char (&literal)[Size])
        : bytes(reinterpret_cast<const uint8_t*>(literal)), length(0) {
        while (length + 1 < Size && literal[length] != 0) ++length;
    }
    // A length that a program set past the capacity reads no further than it.
    template <uint8_t Capacity>
    constexpr Text(const ShortString<Capacity>& source)
        : bytes(source.text), length(source.length < Capacity ? source.length : Capacity) {}
    // Up to the first zero byte; a null pointer is empty. (A literal or other
    // array takes the constructor above, which also stops at its end.)
    template <detail::CharPointer Pointer>
    Text(Pointer zero_terminated)
        : bytes(reinterpret_cast<const uint8_t*>(zero_terminated)), length(0) {
        if (zero_terminated == nullptr) return;
        while (zero_terminated[length] != 0) ++length;
    }
    template <CharRange Range>
    Text(const Range& range)
        : bytes(reinterpret_cast<const uint8_t*>(range.data())),
          length(static_cast<size_t>(range.size())) {}
};

// Replaces `target` by the first Capacity characters of `count` bytes at `source`.
template <uint8_t Capacity>
void assign(ShortString<Capacity>& target, const uint8_t* source, size_t count) {
    if (count > Capacity) count = Capacity;
    if (source == nullptr) count = 0;
    for (size_t i = 0; i < count; ++i) target.text[i] = source[i];
    target.length = static_cast<uint8_t>(count);
}

// Replaces `target` by a zero-terminated text (a null pointer: empty).
template <uint8_t Capacity> void assign(ShortString<Capacity>& target, const char* source) {
    size_t count = 0;
    while (source != nullptr && source[count] != 0 && count < Capacity) ++count;
    assign(target, reinterpret_cast<const uint8_t*>(source), count);
}

template <uint8_t Capacity>
void assign(ShortString<Capacity>& target, const char* source, size_t count) {
    assign(target, reinterpret_cast<const uint8_t*>(source), count);
}

template <uint8_t Capacity, uint8_t Other>
void assign(ShortString<Capacity>& target, const ShortString<Other>& source) {
    assign(target, Text(source).bytes, Text(source).length);
}

template <uint8_t Capacity> void assign(ShortString<Capacity>& target, Text source) {
    assign(target, source.bytes, source.length);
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
