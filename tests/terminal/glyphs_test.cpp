#include "terminal/glyphs.h"

#include <gtest/gtest.h>

#include <set>

namespace textscreen::host {
namespace {

TEST(Cp437, GlyphsOfLandmarkBytes) {
    const struct {
        uint8_t byte;
        char32_t glyph;
    } cases[] = {
        {0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'}, {0x0A, U'◙'}, {0x1B, U'←'}, {0x1F, U'▼'},
        {0x20, U' '}, {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9E, U'₧'},
        {0xB0, U'░'}, {0xB3, U'│'}, {0xC4, U'─'}, {0xC9, U'╔'}, {0xDB, U'█'}, {0xE0, U'α'},
        {0xE1, U'ß'}, {0xFB, U'√'}, {0xFE, U'■'}, {0xFF, U' '},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp437_to_unicode(c.byte), c.glyph) << "byte " << int(c.byte);
    }
}

// Every byte is visible, and all but the spaces have their own glyph, which
// maps back to the byte.
TEST(Cp437, EveryByteHasAPrintableGlyphThatMapsBack) {
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) {
        const char32_t g = cp437_to_unicode(static_cast<uint8_t>(b));
        EXPECT_TRUE(g >= 0x20 && g != 0x7F && !(g >= 0x80 && g < 0xA0)) << "byte " << b;
        if (b == 0x00 || b == 0xFF) continue;
        EXPECT_TRUE(seen.insert(g).second) << "byte " << b;
        EXPECT_EQ(unicode_to_cp437(g), b) << "byte " << b;
    }
}

TEST(Cp437, TypedCharactersWithoutAByteHaveNone) {
    EXPECT_EQ(unicode_to_cp437(U'\u00A0'), 0xFF);
    EXPECT_EQ(unicode_to_cp437(U'é'), 0x82);
    EXPECT_FALSE(unicode_to_cp437(U'€'));
    EXPECT_FALSE(unicode_to_cp437(U'\uFFFD'));
    EXPECT_FALSE(unicode_to_cp437(0));
}

TEST(Cp437, AsciiStandInsArePrintableAndFramesAreLines) {
    for (int b = 0; b < 256; ++b) {
        const char c = cp437_to_ascii(static_cast<uint8_t>(b));
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << b;
        if (b >= 0x20 && b < 0x7F) {
            EXPECT_EQ(c, b);
        }
    }
    const char* frame_bytes = "\xC9\xCD\xBB\xBA\xC8\xBC\xDA\xC4\xBF\xB3\xC0\xD9\xC5";
    EXPECT_EQ(std::string(frame_bytes).size(), 13u);
    std::string shown;
    for (const char* p = frame_bytes; *p; ++p) shown += cp437_to_ascii(static_cast<uint8_t>(*p));
    EXPECT_EQ(shown, "+-+|+++-+|+++");
}

TEST(Cp437, Utf8Encoding) {
    const struct {
        char32_t code_point;
        const char* bytes;
    } cases[] = {
        {U'A', "A"},
        {U'é', "\xC3\xA9"},
        {U'░', "\xE2\x96\x91"},
        {U'\U0001F600', "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        std::string out;
        append_utf8(out, c.code_point);
        EXPECT_EQ(out, c.bytes);
    }
}

} // namespace
} // namespace textscreen::host
