// cp437() literals: UTF-8 source text to the PC's bytes at compile time, in
// agreement with the glyphs the terminal front shows for each byte.
#include <gtest/gtest.h>

#include "cp437.h"
#include "frame.h"
#include "terminal/cp437.h"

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

} // namespace
