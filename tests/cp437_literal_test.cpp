// cp437() literals: UTF-8 source text to the PC's bytes at compile time, in
// agreement with the glyphs the terminal front shows for each byte.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "cp437.h"
#include "frame.h"
#include "terminal/glyphs.h"

using namespace textscreen;

namespace {

constexpr auto menu = cp437("╔═╗ Menu");
static_assert(menu.length == 8);
static_assert(menu.text[0] == 0xC9 && menu.text[1] == 0xCD && menu.text[2] == 0xBB);
static_assert(menu.text[3] == ' ' && menu.text[4] == 'M' && menu.text[7] == 'u');

// Controls stay controls; the PC's pictures of them give their bytes.
static_assert(cp437("\a\r\n").length == 3 && cp437("\a\r\n").text[0] == 0x07);
static_assert(cp437("☺♪⌂").text[0] == 0x01 && cp437("☺♪⌂").text[1] == 0x0D &&
              cp437("☺♪⌂").text[2] == 0x7F);
static_assert(cp437("é ß ½ ▓ █ √ ²").text[0] == 0x82 && cp437("\u00A0").text[0] == 0xFF);
static_assert(cp437(u8"┌─┐").text[0] == 0xDA && cp437(u8"┌─┐").length == 3);
static_assert(cp437("").length == 0);

// The literal's decoder is the run time's: a form longer than the shortest
// (C1 81 for A), a surrogate or a code point past U+10FFFF is no character,
// so such a literal fails to compile (text_is_not_utf8).
constexpr bool not_utf8(const char* text, size_t size) {
    const detail::Utf8Character character = detail::utf8_character(text, size);
    return character.length == 0 && !character.cut_short;
}
static_assert(not_utf8("\xC1\x81", 2) && not_utf8("\xE0\x9F\xBF", 3) &&
              not_utf8("\xF0\x8F\xBF\xBF", 4) && not_utf8("\xED\xA0\x80", 3) &&
              not_utf8("\xF4\x90\x80\x80", 4));
static_assert(detail::utf8_character("\xF4\x8F\xBF\xBF", 4).code_point == 0x10FFFF);
static_assert(detail::utf8_character("\xE2\x95", 2).cut_short); // more may come

// The limit of 255 counts characters, not bytes: 250 box-drawing characters
// take 750 bytes of UTF-8.
#define TEN_LINES "══════════"
#define FIFTY_LINES TEN_LINES TEN_LINES TEN_LINES TEN_LINES TEN_LINES
constexpr auto long_title =
    cp437("╡" FIFTY_LINES FIFTY_LINES FIFTY_LINES FIFTY_LINES FIFTY_LINES "╞");
static_assert(sizeof("╡" FIFTY_LINES FIFTY_LINES FIFTY_LINES FIFTY_LINES FIFTY_LINES "╞") - 1 ==
              756);
static_assert(long_title.length == 252 && long_title.text[0] == 0xB5 &&
              long_title.text[1] == 0xCD && long_title.text[251] == 0xC6);
static_assert(sizeof long_title.text == 255);

// Usable in constant data of every kind.
constinit ShortString<18> single_frame = cp437("┌─┐└┘│");

TEST(Cp437Literal, AgreesWithTheTerminalsGlyphForEveryByte) {
    for (int byte = 1; byte < 0xFF; ++byte) {
        const char32_t glyph = host::cp437_to_unicode(static_cast<uint8_t>(byte));
        EXPECT_EQ(detail::cp437_byte_of(glyph), byte) << "byte " << std::hex << byte;
    }
    EXPECT_EQ(detail::cp437_byte_of(0x00A0), 0xFF);
}

TEST(Cp437Literal, LacksWhatCodePage437Lacks) {
    for (const char32_t missing : {U'€', U'Ā', U'中', U'\U0001F600', U'\u2028'})
        EXPECT_EQ(detail::cp437_byte_of(missing), -1) << std::hex << uint32_t(missing);
}

TEST(Cp437Literal, FillsAFrameSet) {
    EXPECT_EQ(single_frame.length, 6);
    assign(frame_chars, single_frame);
    EXPECT_EQ(frame_chars.text[0], 0xDA);
    EXPECT_EQ(frame_chars.text[5], 0xB3);
}

TEST(Utf8ToCp437, RunTimeTextFollowsTheArgumentsRule) {
    struct Case {
        std::string_view utf8;
        std::string_view cp437;
    };
    using namespace std::string_view_literals;
    for (const Case c : {
             Case{"Grüße ╔═╗", "Gr\x81\xE1"
                               "e \xC9\xCD\xBB"},
             Case{"5 € 中 😀", "5 ? ? ?"}, // what code page 437 lacks
             Case{"\xC9\xCD!", "?"
                               "?!"}, // bytes that are not UTF-8
             Case{"ab\xE2\x95", "ab?"
                                "?"}, // a character cut short
             Case{"\xE2\x95x", "?"
                               "?x"},              // or broken off
             Case{"a\0b\r\n\a"sv, "a\0b\r\n\a"sv}, // controls and zero bytes stay
             // Longer forms than the shortest (NUL, A, /, CR), surrogates and
             // code points past U+10FFFF are not UTF-8: a '?' a byte.
             Case{"\xC0\x80|\xC1\x81|\xE0\x80\xAF|\xF0\x80\x80\x8D", "??|??|???|????"},
             Case{"\xED\xA0\x80|\xED\xBF\xBF|\xF4\x90\x80\x80|\xF5\x80", "???|???|????|??"},
             // The shortest forms at each length's edges are characters.
             Case{"\x7F\xC2\xA0\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80"
                  "\xF4\x8F\xBF\xBF",
                  "\x7F\xFF?????"},
             Case{"☺♪⌂\u00A0", "\x01\x0D\x7F\xFF"},
             Case{"", ""},
         }) {
        const String255 converted = utf8_to_cp437(c.utf8);
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(converted.text), converted.length),
                  c.cp437)
            << c.utf8;
    }
}

TEST(Utf8ToCp437, StopsAtTheRoomItHas) {
    const std::string many(300, 'x');
    EXPECT_EQ(utf8_to_cp437(many).length, 255);
    const std::string boxes = "╔═╗╚╝";
    EXPECT_EQ(utf8_to_cp437(boxes).length, 5);
    uint8_t out[3] = {0, 0, 0};
    EXPECT_EQ(utf8_to_cp437(boxes, out, 2), 2u);
    EXPECT_EQ(out[0], 0xC9);
    EXPECT_EQ(out[1], 0xCD);
    EXPECT_EQ(out[2], 0); // nothing past the room
    EXPECT_EQ(utf8_to_cp437(boxes, out, 0), 0u);
}

} // namespace
