// The named keys and colours are the words the PC's keyboard gives: every
// named key decoded from the terminal sequences of xterm matches its name,
// the PC's key table holds together, and the colour names build the
// attributes set_colours builds.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "colours.h"
#include "keys.h"
#include "pc_keys.h"
#include "terminal/key_decoder.h"

namespace {

using namespace textscreen;

uint16_t decoded(const std::string& bytes) {
    host::KeyDecoder decoder("xterm", true);
    decoder.feed(bytes);
    uint16_t key = 0xFFFF;
    if (decoder.next(&key) == host::KeyDecoder::Result::ambiguous) decoder.force(&key);
    return key;
}

uint16_t extended(uint8_t scan) {
    return static_cast<uint16_t>(scan << 8);
}

TEST(NamedKeys, NavigationKeysAloneAndWithCtrlOrAlt) {
    struct Case {
        const char* final_bytes; // after CSI, before the modifier
        char final;
        uint8_t plain, ctrl, alt;
    };
    for (const Case c : {Case{"1", 'A', scan_up, scan_ctrl_up, scan_alt_up},
                         Case{"1", 'B', scan_down, scan_ctrl_down, scan_alt_down},
                         Case{"1", 'D', scan_left, scan_ctrl_left, scan_alt_left},
                         Case{"1", 'C', scan_right, scan_ctrl_right, scan_alt_right},
                         Case{"1", 'H', scan_home, scan_ctrl_home, scan_alt_home},
                         Case{"1", 'F', scan_end, scan_ctrl_end, scan_alt_end},
                         Case{"5", '~', scan_page_up, scan_ctrl_page_up, scan_alt_page_up},
                         Case{"6", '~', scan_page_down, scan_ctrl_page_down, scan_alt_page_down},
                         Case{"2", '~', scan_insert, scan_ctrl_insert, scan_alt_insert},
                         Case{"3", '~', scan_delete, scan_ctrl_delete, scan_alt_delete}}) {
        const std::string csi = std::string("\x1b[") + c.final_bytes;
        const std::string plain = c.final == '~' ? csi + "~" : std::string("\x1b[") + c.final;
        EXPECT_EQ(decoded(plain), extended(c.plain)) << plain.substr(1);
        EXPECT_EQ(decoded(csi + ";2" + c.final), extended(c.plain)) << "Shift " << csi.substr(1);
        EXPECT_EQ(decoded(csi + ";5" + c.final), extended(c.ctrl)) << "Ctrl " << csi.substr(1);
        EXPECT_EQ(decoded(csi + ";3" + c.final), extended(c.alt)) << "Alt " << csi.substr(1);
    }
}

TEST(NamedKeys, FunctionKeysWithEveryModifier) {
    const uint8_t plain[] = {scan_f1, scan_f2, scan_f3, scan_f4,  scan_f5,  scan_f6,
                             scan_f7, scan_f8, scan_f9, scan_f10, scan_f11, scan_f12};
    const uint8_t shift[] = {scan_shift_f1, scan_shift_f2,  scan_shift_f3,  scan_shift_f4,
                             scan_shift_f5, scan_shift_f6,  scan_shift_f7,  scan_shift_f8,
                             scan_shift_f9, scan_shift_f10, scan_shift_f11, scan_shift_f12};
    const uint8_t ctrl[] = {scan_ctrl_f1, scan_ctrl_f2,  scan_ctrl_f3,  scan_ctrl_f4,
                            scan_ctrl_f5, scan_ctrl_f6,  scan_ctrl_f7,  scan_ctrl_f8,
                            scan_ctrl_f9, scan_ctrl_f10, scan_ctrl_f11, scan_ctrl_f12};
    const uint8_t alt[] = {scan_alt_f1, scan_alt_f2,  scan_alt_f3,  scan_alt_f4,
                           scan_alt_f5, scan_alt_f6,  scan_alt_f7,  scan_alt_f8,
                           scan_alt_f9, scan_alt_f10, scan_alt_f11, scan_alt_f12};
    // xterm: F1-F4 are SS3 P-S (CSI 1;m P-S with a modifier), F5-F12 CSI n~.
    const int tilde_numbers[] = {0, 0, 0, 0, 15, 17, 18, 19, 20, 21, 23, 24};
    for (uint8_t n = 1; n <= 12; ++n) {
        const auto sequence = [&](int modifier) {
            if (n <= 4) {
                const char final = static_cast<char>('P' + n - 1);
                return modifier == 1 ? std::string("\x1bO") + final
                                     : "\x1b[1;" + std::to_string(modifier) + final;
            }
            const std::string number = std::to_string(tilde_numbers[n - 1]);
            return modifier == 1 ? "\x1b[" + number + "~"
                                 : "\x1b[" + number + ";" + std::to_string(modifier) + "~";
        };
        EXPECT_EQ(decoded(sequence(1)), extended(plain[n - 1])) << "F" << int(n);
        EXPECT_EQ(decoded(sequence(2)), extended(shift[n - 1])) << "Shift F" << int(n);
        EXPECT_EQ(decoded(sequence(5)), extended(ctrl[n - 1])) << "Ctrl F" << int(n);
        EXPECT_EQ(decoded(sequence(3)), extended(alt[n - 1])) << "Alt F" << int(n);
        EXPECT_EQ(scan_function_key(n), plain[n - 1]);
        EXPECT_EQ(scan_shift_function_key(n), shift[n - 1]);
        EXPECT_EQ(scan_ctrl_function_key(n), ctrl[n - 1]);
        EXPECT_EQ(scan_alt_function_key(n), alt[n - 1]);
    }
    for (uint8_t n : {uint8_t{0}, uint8_t{13}, uint8_t{255}}) {
        EXPECT_EQ(scan_function_key(n), 0) << int(n);
        EXPECT_EQ(scan_alt_function_key(n), 0) << int(n);
    }
}

TEST(NamedKeys, CommonKeysAreTheirCharacters) {
    EXPECT_EQ(decoded("\r") & 0xFF, key_enter);
    EXPECT_EQ(decoded("\x1b") & 0xFF, key_escape);
    EXPECT_EQ(decoded("\t") & 0xFF, key_tab);
    EXPECT_EQ(decoded("\x7f") & 0xFF, key_backspace);
    EXPECT_EQ(decoded(" ") & 0xFF, key_space);
    EXPECT_EQ(decoded("\x1b[Z"), extended(scan_shift_tab));
    EXPECT_EQ(decoded("\x1bOP") & 0xFF, key_extended);
}

// A slip in a row of the table shows here: a place named twice, a word at
// another key's scan code, a character of the US layout no key types.
TEST(PcKeyTable, EachPlaceOnceEachCharacterAtItsKeysScanCode) {
    std::set<std::string> codes;
    for (const PcKey& key : pc_keys) {
        EXPECT_TRUE(codes.insert(key.code).second) << key.code << " twice";
        if (key.plain != 0) {
            EXPECT_EQ(key.plain >> 8, key.scan) << key.code;
        }
        for (const uint16_t word : {key.plain, key.shift, key.ctrl}) {
            if ((word & 0xFF) >= 0x20) {
                EXPECT_EQ(word >> 8, key.scan) << key.code;
            }
        }
    }
    for (uint8_t c = 0x20; c < 0x7F; ++c) {
        const PcKey* key = pc_key_typing(c);
        ASSERT_NE(key, nullptr) << c;
        EXPECT_EQ(pc_typed_word(c), static_cast<uint16_t>(key->scan << 8 | c)) << c;
    }
    EXPECT_EQ(pc_key_typing(0x7F), nullptr); // Delete types no character
    EXPECT_EQ(pc_typed_word('\r'), 0x1C0D);
}

TEST(NamedColours, AttributesAsTheColourOperationsBuildThem) {
    using namespace colours;
    struct Case {
        uint8_t foreground, background, attribute;
    };
    for (const Case c : {Case{white, blue, 0x1F}, Case{yellow, red, 0x4E},
                         Case{light_grey, black, 0x07}, Case{black, light_grey, 0x70},
                         Case{yellow + blink, blue, 0x9E}, Case{dark_grey, cyan, 0x38},
                         Case{light_magenta, green, 0x2D}, Case{brown, magenta, 0x56}}) {
        EXPECT_EQ(colour_attribute(c.foreground, c.background), c.attribute)
            << int(c.foreground) << " on " << int(c.background);
    }
    const uint8_t all[] = {black,     blue,          green,     cyan,       red,         magenta,
                           brown,     light_grey,    dark_grey, light_blue, light_green, light_cyan,
                           light_red, light_magenta, yellow,    white};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(all[i], i);
}

} // namespace
