// Write statements: what each item type shows on the screen, which types are
// items at all, and the texts every text-taking operation takes alike.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "cp437.h"
#include "exit_report.h"
#include "frame.h"
#include "runs.h"
#include "screen_unit.h"

using namespace textscreen;

namespace {

// Numbers are numbers whatever their width; characters are char only.
static_assert(ConsoleWritable<char> && ConsoleWritable<bool>);
static_assert(ConsoleWritable<int8_t> && ConsoleWritable<uint8_t>);
static_assert(ConsoleWritable<int16_t> && ConsoleWritable<uint16_t>);
static_assert(ConsoleWritable<int32_t> && ConsoleWritable<uint32_t>);
static_assert(ConsoleWritable<long> && ConsoleWritable<unsigned long>);
static_assert(ConsoleWritable<long long> && ConsoleWritable<unsigned long long>);
static_assert(ConsoleWritable<const char*> && ConsoleWritable<char*>);
static_assert(ConsoleWritable<char[6]> && ConsoleWritable<String255> && ConsoleWritable<Text>);
static_assert(!ConsoleWritable<double> && !ConsoleWritable<float>);
static_assert(!ConsoleWritable<int*> && !ConsoleWritable<const uint8_t*>);
static_assert(!ConsoleWritable<char8_t[4]> && !ConsoleWritable<const char8_t*>);
static_assert(!ConsoleWritable<char16_t> && !ConsoleWritable<wchar_t>);
static_assert(!ConsoleWritable<decltype(nullptr)>);
// Runs of char from the rest of C++ are texts; runs of anything else are not.
static_assert(ConsoleWritable<std::string> && ConsoleWritable<std::string_view>);
static_assert(ConsoleWritable<std::array<char, 4>> && ConsoleWritable<std::vector<char>>);
static_assert(ConsoleWritable<std::span<const char>>);
static_assert(!ConsoleWritable<std::u8string> && !ConsoleWritable<std::vector<int>>);
static_assert(!ConsoleWritable<std::array<uint8_t, 4>> && !ConsoleWritable<std::wstring>);
// Fields and hexadecimal take integers, not characters, truth values or floats.
template <typename T>
concept Alignable = requires(T value) {
    right_aligned(value, 1);
};
template <typename T>
concept Hexable = requires(T value) {
    hexadecimal(value, 1);
};
static_assert(Alignable<int8_t> && Alignable<uint64_t> && Hexable<uint16_t> && Hexable<long>);
static_assert(!Alignable<char> && !Alignable<bool> && !Alignable<double>);
static_assert(!Hexable<char> && !Hexable<bool> && !Hexable<const char*>);

void (*current_write)();

void write_program() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    current_write();
    halt_program(0);
}

// Row `row` of the colour screen as its bytes, trailing blanks dropped.
std::string row_bytes(const host::PcState& state, int row) {
    std::string text;
    for (int column = 0; column < 80; ++column)
        text += static_cast<char>(state.video[0x8000 + (row - 1) * 160 + column * 2]);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string first_row_after(void (*write)()) {
    current_write = write;
    const host::HeadlessResult result = host::run_headless(write_program);
    EXPECT_TRUE(result.ended);
    return result.state ? row_bytes(*result.state, 1) : "";
}

struct Case {
    const char* item;
    void (*write)();
    std::string_view shows;
};

const char* const pointer_text = "pointer";
const uint8_t some_bytes[] = {'b', 'y', 't', 'e', 's'};

const Case cases[] = {
    {"char", [] { console_write('A', 'z'); }, "Az"},
    {"int8_t", [] { console_write(int8_t{-128}, ' ', int8_t{127}); }, "-128 127"},
    {"uint8_t, a number", [] { console_write(uint8_t{255}, ' ', uint8_t{0}); }, "255 0"},
    {"int16_t", [] { console_write(int16_t{-32768}, ' ', int16_t{32767}); }, "-32768 32767"},
    {"uint16_t", [] { console_write(uint16_t{65535}); }, "65535"},
    {"int", [] { console_write(0, ' ', -1, ' ', 42); }, "0 -1 42"},
    {"int32_t", [] { console_write(INT32_MIN, ' ', INT32_MAX); }, "-2147483648 2147483647"},
    {"uint32_t", [] { console_write(UINT32_MAX); }, "4294967295"},
    {"long", [] { console_write(LONG_MIN); }, "-9223372036854775808"},
    {"unsigned long", [] { console_write(ULONG_MAX); }, "18446744073709551615"},
    {"long long", [] { console_write(LLONG_MIN, ' ', LLONG_MAX); },
     "-9223372036854775808 9223372036854775807"},
    {"unsigned long long", [] { console_write(ULLONG_MAX, ' ', 10ull, ' ', 9ull); },
     "18446744073709551615 10 9"},
    {"bool", [] { console_write(true, ' ', false); }, "true false"},
    {"literal", [] { console_write("literal"); }, "literal"},
    {"char pointer", [] { console_write(pointer_text); }, "pointer"},
    {"char buffer",
     [] {
         char buffer[16] = "buffer";
         console_write(buffer);
     },
     "buffer"},
    {"ShortString", [] { console_write(short_text("short")); }, "short"},
    {"cp437 literal", [] { console_write(cp437("╔═╗ Menü")); }, "\xC9\xCD\xBB Men\x81"},
    {"Text of chars", [] { console_write(Text("abcdef", 3)); }, "abc"},
    {"Text of bytes", [] { console_write(Text(some_bytes, 5)); }, "bytes"},
    {"null char pointer",
     [] {
         const char* none = nullptr;
         console_write('[', none, Text(none), ']');
     },
     "[]"},
    {"std::string and string_view",
     [] {
         const std::string text("str\0ing", 7); // every byte of its size, zero bytes too
         console_write(text, ' ', std::string_view("view-not-this", 4));
     },
     std::string_view("str\0ing view", 12)},
    {"std::array and std::vector of char",
     [] {
         const std::array<char, 3> array{'a', 'r', 'r'}; // no zero byte at its end
         const std::vector<char> vector{'v', 'e', 'c'};
         console_write(array, vector, std::span<const char>(vector).first(1));
     },
     "arrvecv"},
    {"right_aligned", [] { console_write('[', right_aligned(42, 6), ']'); }, "[    42]"},
    {"right_aligned negative",
     [] { console_write('[', right_aligned(int8_t{-128}, 5), right_aligned(-7L, 3), ']'); },
     "[ -128 -7]"},
    {"right_aligned too narrow or zero",
     [] { console_write('[', right_aligned(123456u, 3), right_aligned(0, 0), ']'); }, "[1234560]"},
    {"right_aligned widest",
     [] { console_write(right_aligned(ULLONG_MAX, 21), right_aligned(LLONG_MIN, 21)); },
     " 18446744073709551615 -9223372036854775808"},
    {"hexadecimal", [] { console_write(hexadecimal(0xB800u, 4), ' ', hexadecimal(0x1F, 4)); },
     "B800 001F"},
    {"hexadecimal natural and longer than asked",
     [] { console_write(hexadecimal(0), ' ', hexadecimal(0xABCDEF, 2), ' ', hexadecimal(10)); },
     "0 ABCDEF A"},
    {"hexadecimal of negatives at their own width",
     [] {
         console_write(hexadecimal(int8_t{-1}), ' ', hexadecimal(int16_t{-2}, 2), ' ',
                       hexadecimal(-1), ' ', hexadecimal(LLONG_MIN));
     },
     "FF FFFE FFFFFFFF 8000000000000000"},
    {"hexadecimal widest", [] { console_write(hexadecimal(ULLONG_MAX, 20)); },
     "0000FFFFFFFFFFFFFFFF"},
    {"a statement of many",
     [] { console_write("n=", 42, ' ', uint8_t{7}, ' ', 'c', ' ', true, short_text("!")); },
     "n=42 7 c true!"},
};

TEST(WriteItems, EachTypeShowsAsItsValueAtNaturalWidth) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(first_row_after(c.write), c.shows);
    }
}

TEST(WriteItems, WriteLineEndsTheStatementWithCrLf) {
    current_write = [] {
        console_write_line(int16_t{-5}, " and ", 5u);
        console_write("next");
    };
    const host::HeadlessResult result = host::run_headless(write_program);
    ASSERT_TRUE(result.ended);
    EXPECT_EQ(row_bytes(*result.state, 1), "-5 and 5");
    EXPECT_EQ(row_bytes(*result.state, 2), "next");
}

// centre_title and assign take a literal, a ShortString, a Text and a pointer
// with a length, and do the same with each.
TEST(WriteItems, EveryTextTakingOperationTakesEachKindOfText) {
    const Case titles[] = {
        {"literal", [] { centre_title(" Title ", 1); }, ""},
        {"ShortString", [] { centre_title(short_text(" Title "), 1); }, ""},
        {"cp437", [] { centre_title(cp437(" Title "), 1); }, ""},
        {"Text", [] { centre_title(Text(" Title !", 7), 1); }, ""},
        {"char pointer and length", [] { centre_title(" Title !", 7, 1); }, ""},
        {"char pointer",
         [] {
             const char* title = " Title ";
             centre_title(title, 1);
         },
         ""},
        {"std::string", [] { centre_title(std::string(" Title "), 1); }, ""},
        {"std::string_view", [] { centre_title(std::string_view(" Title !", 7), 1); }, ""},
        {"byte pointer and length",
         [] {
             const auto title = short_text(" Title ");
             centre_title(title.text, title.length, 1);
         },
         ""},
    };
    for (const Case& c : titles) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(first_row_after(c.write), std::string(36, ' ') + " Title");
    }

    const Case assigned[] = {
        {"literal", [] { assign(exit_message, "said"); }, ""},
        {"ShortString", [] { assign(exit_message, short_text("said")); }, ""},
        {"cp437", [] { assign(exit_message, cp437("said")); }, ""},
        {"Text", [] { assign(exit_message, Text("said so", 4)); }, ""},
        {"char pointer and length", [] { assign(exit_message, "said so", 4); }, ""},
        {"std::string", [] { assign(exit_message, std::string("said")); }, ""},
        {"std::array",
         [] {
             const std::array<char, 4> said{'s', 'a', 'i', 'd'};
             assign(exit_message, said);
         },
         ""},
    };
    for (const Case& c : assigned) {
        SCOPED_TRACE(c.item);
        // The exit message is written at the cursor when the program ends with 0.
        EXPECT_EQ(first_row_after(c.write), "said");
    }
}

} // namespace
