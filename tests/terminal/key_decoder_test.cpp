#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace textscreen::host {
namespace {

struct KeyCase {
    const char* term;
    std::string bytes;
    std::vector<uint16_t> keys;
};

std::string printable(const std::string& s) {
    std::string out;
    char buf[8];
    for (unsigned char c : s) {
        if (c >= 0x21 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

const KeyCase key_cases[] = {
    // Characters: CP437 byte, US scan code where there is one.
    {"xterm", "a", {0x1E61}},
    {"xterm", "A", {0x1E41}},
    {"xterm", "1!", {0x0231, 0x0221}},
    {"xterm", " ", {0x3920}},
    {"xterm", "/?~", {0x352F, 0x353F, 0x297E}},
    {"xterm", "\xC3\xA9", {0x0082}},     // é
    {"xterm", "\xE2\x96\x91", {0x00B0}}, // ░
    {"xterm", "\xE2\x82\xAC", {}},       // € has no byte
    // Editing keys.
    {"xterm", "\r", {0x1C0D}},
    {"xterm", "\x1b", {0x011B}},
    {"xterm", "\x7f", {0x0E08}},
    {"xterm", "\x08", {0x0E08}},
    {"xterm", "\t", {0x0F09}},
    {"xterm", "\x1b[Z", {0x0F00}},
    // Ctrl+letter.
    {"xterm", "\x01", {0x1E01}},
    {"xterm", "\x11", {0x1011}},
    {"xterm", "\x1a", {0x2C1A}},
    {"xterm", "\x0a", {0x240A}},
    // Alt+letter and Alt+digit.
    {"xterm", "\x1bq", {0x1000}},
    {"xterm", "\x1bp", {0x1900}},
    {"xterm",
     "\x1b"
     "a",
     {0x1E00}},
    {"xterm", "\x1bL", {0x2600}},
    {"xterm", "\x1bz", {0x2C00}},
    {"xterm", "\x1bm", {0x3200}},
    {"xterm",
     "\x1b"
     "1",
     {0x7800}},
    {"xterm",
     "\x1b"
     "9",
     {0x8000}},
    {"xterm",
     "\x1b"
     "0",
     {0x8100}},
    // Alt with a shifted character is its key's Alt word, as the BIOS gives it.
    {"xterm", "\x1b!\x1b_\x1b+\x1b{", {0x7800, 0x8200, 0x8300, 0x1A00}},
    // Function keys, xterm forms.
    {"xterm", "\x1bOP", {0x3B00}},
    {"xterm", "\x1b[21~", {0x4400}},
    {"xterm", "\x1b[23~", {0x8500}},
    {"xterm", "\x1b[24~", {0x8600}},
    {"xterm", "\x1b[1;2P", {0x5400}},
    {"xterm", "\x1b[21;2~", {0x5D00}},
    {"xterm", "\x1b[23;2~\x1b[24;2~", {0x8700, 0x8800}},
    {"xterm", "\x1b[1;5P", {0x5E00}},
    {"xterm", "\x1b[21;5~", {0x6700}},
    {"xterm", "\x1b[23;5~\x1b[24;5~", {0x8900, 0x8A00}},
    {"xterm", "\x1b[1;3P", {0x6800}},
    {"xterm", "\x1b[21;3~", {0x7100}},
    {"xterm", "\x1b[23;3~\x1b[24;3~", {0x8B00, 0x8C00}},
    // Cursor and editing block.
    {"xterm",
     "\x1b[H\x1b[A\x1b[5~\x1b[D\x1b[C\x1b[F\x1b[B\x1b[6~\x1b[2~\x1b[3~",
     {0x4700, 0x4800, 0x4900, 0x4B00, 0x4D00, 0x4F00, 0x5000, 0x5100, 0x5200, 0x5300}},
    {"xterm", "\x1bOH\x1bOA\x1bOF", {0x4700, 0x4800, 0x4F00}},
    {"xterm",
     "\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1b[6;5~\x1b[1;5H\x1b[5;5~\x1b[1;5A\x1b[1;5B",
     {0x7300, 0x7400, 0x7500, 0x7600, 0x7700, 0x8400, 0x8D00, 0x9100}},
    {"xterm", "\x1b[2;5~\x1b[3;5~", {0x9200, 0x9300}},
    // Linux console forms.
    {"linux", "\x1b[[A\x1b[[E\x1b[17~\x1b[21~", {0x3B00, 0x3F00, 0x4000, 0x4400}},
    {"linux", "\x1b[25~\x1b[34~", {0x5600, 0x5D00}}, // Shift+F3, Shift+F10
    {"linux",
     "\x1b[1~\x1b[4~\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
     {0x4700, 0x4F00, 0x5200, 0x5300, 0x4900, 0x5100}},
    {"linux", "\x7f", {0x0E08}},
    // rxvt forms.
    {"rxvt", "\x1b[11~\x1b[15~", {0x3B00, 0x3F00}},
    {"rxvt", "\x1b[7~\x1b[8~", {0x4700, 0x4F00}},
    {"rxvt", "\x1b[23$\x1b[24$", {0x8700, 0x8800}},
    {"linux", "\x1b[[B\x1b[[C\x1b[[D", {0x3C00, 0x3D00, 0x3E00}},
    // tmux forms (xterm keys with its own Home and End).
    {"tmux-256color", "\x1b[1~\x1b[4~\x1bOP\x1b[15~", {0x4700, 0x4F00, 0x3B00, 0x3F00}},
    {"tmux-256color", "\x1b[1;2P\x1b[15;5~\x1b[24;3~", {0x5400, 0x6200, 0x8C00}},
    {"tmux-256color", "\x1b[1;5A\x1b[1;3D\x1b[6;5~\x1bx", {0x8D00, 0x9B00, 0x7600, 0x2D00}},
    // rxvt forms: ^ for Ctrl, $ for Shift, Esc before a sequence for Alt.
    {"rxvt-unicode-256color", "\x1b[11^\x1b[24^\x1b[23$\x1b[24$", {0x5E00, 0x8A00, 0x8700, 0x8800}},
    {"rxvt-unicode-256color",
     "\x1b[a\x1bOa\x1bOd\x1b[7^\x1b[8$\x1b[2^\x1b[3^\x1b[6^",
     {0x4800, 0x8D00, 0x7300, 0x7700, 0x4F00, 0x9200, 0x9300, 0x7600}},
    {"rxvt-unicode-256color", "\x1b\x1b[A\x1b\x1b[11~", {0x9800, 0x6800}},
    // The forms of one terminal decode under another's TERM as well.
    {"xterm-256color", "\x1b[[A\x1b[11^\x1bOa\x1b[23$", {0x3B00, 0x5E00, 0x8D00, 0x8700}},
    {"linux", "\x1b[1;5A\x1b[24;2~", {0x8D00, 0x8800}},
    // What the PC has no code for, and what is no key at all.
    {"xterm", "\x1b[1;7A", {}}, // Ctrl+Alt+Up
    {"xterm", "\x1b[G", {}},    // unknown CSI
    {"xterm", "\xff", {}},      // invalid UTF-8
    {"xterm", "\xC3", {}},      // truncated UTF-8
    {"xterm",
     "\xC3"
     "a",
     {0x1E61}},                                                 // ...followed by a character
    {"xterm", "\x1b[M #!", {}},                                 // mouse report
    {"xterm", "\x1b[<0;12;7M\x1b[I\x1b[200~", {}},              // SGR mouse, focus, paste start
    {"xterm", "\x1b\x1b[11^", {}},                              // Ctrl+Alt+F1
    {"xterm", "\x1b[" + std::string(40, '9') + "~x", {0x2D78}}, // overlong, dropped whole
    {"xterm", "\x1b[1;5", {}},                                  // cut short: no key, no characters
    {"xterm", "q\x1b[1;", {0x1071}},
    {"xterm", "\x1b[", {0x1A00}}, // Alt+[ alone
    {"xterm", "\x1b\x1b", {0x0100}},
    {"xterm", "\x1b\x1b\x1b[A", {0x011B, 0x9800}},
    {"xterm", "\x80\xBFz\xF8\xC0\xAF", {0x2C7A}}, // stray and overlong UTF-8
    // Longer forms than the shortest (/, CR, U+00E9), surrogates and code
    // points past U+10FFFF are no characters, alone or after Esc (as Alt).
    {"xterm", "\xE0\x80\xAF\xF0\x80\x80\x8D\xE0\x83\xA9z", {0x2C7A}},
    {"xterm", "\xED\xA0\x80\xED\xBF\xBF\xF4\x90\x80\x80z", {0x2C7A}},
    {"xterm", "\x1b\xE0\x80\xAF\x1b\xC1\x81\x1b\xED\xA0\x80z", {0x2C7A}},
    // Found by the fuzz target: each crashed libtermkey before it was framed.
    {"xterm-256color", "\x1b[.D", {}},
    {"linux", "\x9b++F", {0x0D2B, 0x0D2B, 0x2146}},
    // Found by the fuzz target: libtermkey answers keys of no type or symbol.
    {"xterm-256color", "\x04\x1b[=Sa", {0x2004, 0x1E61}},
    {"xterm-256color", "!\x1b[;<;5u\x1b[;5ub", {0x0221, 0x3062}},
    // Numbers past what any key sends overflowed libtermkey's parameters;
    // one CSI u key number so reached its table of C0 keys far out of bounds.
    {"xterm-256color", "\x1b[11101111111011111111u", {}},
    {"tmux-256color", "\x1b[9999999999999999999;5u", {}},
    {"linux", "\x1b[1;9999999999999999999A\x1b[4294967295u", {}},
    {"xterm", "\x1b[1114111u\x1b[1114112u\x1b[1;1114112P", {}},
    {"xterm", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1u", {}}, // more parameters than any key has
    {"xterm", "\x1b[97u\x1b[000000000000000097;5u", {0x1E61, 0x1E01}}, // CSI u, as kitty sends
    {"xterm",
     "\x1b[91;5u\x1b[124;6u\x1b[93;5u",
     {0x1A1B, 0x2B1C, 0x1B1D}}, // Ctrl+[, Ctrl+|, Ctrl+]
};

// Decodes as the front does: one byte at a time, forcing only at the end.
std::vector<uint16_t> decode_byte_by_byte(const char* term, const std::string& bytes) {
    KeyDecoder decoder(term, true);
    std::vector<uint16_t> keys;
    auto take = [&](bool at_end) {
        for (;;) {
            uint16_t key = 0;
            KeyDecoder::Result r = decoder.next(&key);
            if (r == KeyDecoder::Result::ambiguous && at_end) r = decoder.force(&key);
            if (r == KeyDecoder::Result::key) keys.push_back(key);
            if (r == KeyDecoder::Result::need_more || r == KeyDecoder::Result::ambiguous) return;
        }
    };
    for (char c : bytes) {
        decoder.feed(std::string_view(&c, 1));
        take(false);
    }
    take(true);
    EXPECT_FALSE(decoder.pending());
    return keys;
}

TEST(KeyDecoder, DecodesTerminalBytesIntoBiosWords) {
    for (const KeyCase& c : key_cases) {
        EXPECT_EQ(decode_keys(c.term, true, c.bytes), c.keys)
            << c.term << " \"" << printable(c.bytes) << "\"";
    }
}

// Terminals hand the bytes over in pieces; where they are cut changes nothing.
TEST(KeyDecoder, SplitReadsDecodeAlike) {
    for (const KeyCase& c : key_cases) {
        EXPECT_EQ(decode_byte_by_byte(c.term, c.bytes), c.keys)
            << c.term << " \"" << printable(c.bytes) << "\"";
    }
}

TEST(KeyDecoder, WithoutUtf8OnlyAsciiCharactersAreTaken) {
    EXPECT_EQ(decode_keys("xterm", false, "a\xE9z"), (std::vector<uint16_t>{0x1E61, 0x2C7A}));
}

// The front feeds one byte at a time: a lone Esc is ambiguous until it waits
// in vain, and a key's bytes never include the next key's.
TEST(KeyDecoder, ByteByByteKeepsKeysApart) {
    KeyDecoder d("xterm", true);
    ASSERT_TRUE(d.valid());
    uint16_t key = 0;
    d.feed("\x1b");
    EXPECT_EQ(d.next(&key), KeyDecoder::Result::ambiguous);
    EXPECT_EQ(d.force(&key), KeyDecoder::Result::key);
    EXPECT_EQ(key, 0x011B);
    EXPECT_FALSE(d.pending());

    for (char c : std::string("\x1b[A")) {
        EXPECT_NE(d.next(&key), KeyDecoder::Result::key);
        d.feed(std::string_view(&c, 1));
    }
    EXPECT_EQ(d.next(&key), KeyDecoder::Result::key);
    EXPECT_EQ(key, 0x4800);
    EXPECT_EQ(d.next(&key), KeyDecoder::Result::need_more);

    d.feed("xy");
    EXPECT_EQ(d.next(&key), KeyDecoder::Result::key);
    EXPECT_TRUE(d.pending());
    d.clear();
    EXPECT_FALSE(d.pending());
    EXPECT_EQ(d.next(&key), KeyDecoder::Result::need_more);
}

// What the first result leaves undecoded is the last bytes fed, as many as
// come after the key's own (or the dropped ones): the front gives those
// back to the terminal when the program ends.
TEST(KeyDecoder, WhatIsLeftUndecodedIsCountedInBytesFed) {
    const struct {
        const char* fed;
        KeyDecoder::Result first;
        size_t undecoded;
    } cases[] = {
        {"a", KeyDecoder::Result::key, 0},
        {"ab", KeyDecoder::Result::key, 1},
        {"\xc3\xa9x", KeyDecoder::Result::key, 1}, // é, two bytes, then x
        {"\x1bOPxyz", KeyDecoder::Result::key, 3},
        {"\x1b\x1b\x1b", KeyDecoder::Result::key, 2}, // Esc, then Esc Esc
        {"\x1b[99zq", KeyDecoder::Result::dropped, 1},
        {"\x1b[1;5", KeyDecoder::Result::ambiguous, 5},
        {"", KeyDecoder::Result::need_more, 0},
    };
    for (const auto& c : cases) {
        KeyDecoder d("xterm", true);
        ASSERT_TRUE(d.valid());
        d.feed(c.fed);
        uint16_t key = 0;
        EXPECT_EQ(d.next(&key), c.first) << testing::PrintToString(std::string(c.fed));
        EXPECT_EQ(d.undecoded(), c.undecoded) << testing::PrintToString(std::string(c.fed));
    }
}

// Every count and width of parameters, each parameter in turn the wide one,
// with each final byte a key ends with: nothing crashes, a number past any
// key's is no key, and the next key after it decodes.
TEST(KeyDecoder, ParametersOfAnyCountAndWidthAreSafe) {
    const char* const terms[] = {"xterm-256color", "linux", "rxvt-unicode-256color",
                                 "tmux-256color"};
    const char finals[] = "u~APZ$^@";
    const char digits[] = "9140";
    for (const char* term : terms) {
        KeyDecoder decoder(term, true); // one for all: a terminfo entry takes long to load
        ASSERT_TRUE(decoder.valid());
        for (int count = 1; count <= 5; ++count) {
            for (int wide = 0; wide < count; ++wide) {
                for (size_t width = 1; width <= 24; ++width) {
                    for (const char* digit = digits; *digit; ++digit) {
                        for (const char* final = finals; *final; ++final) {
                            std::string sequence = "\x1b[";
                            for (int p = 0; p < count; ++p) {
                                if (p > 0) sequence += ';';
                                sequence += p == wide ? std::string(width, *digit) : "1";
                            }
                            sequence += *final;
                            decoder.feed(sequence + "x");
                            std::vector<uint16_t> keys;
                            for (;;) {
                                uint16_t key = 0;
                                KeyDecoder::Result r = decoder.next(&key);
                                if (r == KeyDecoder::Result::ambiguous) r = decoder.force(&key);
                                if (r == KeyDecoder::Result::key) keys.push_back(key);
                                if (r == KeyDecoder::Result::need_more) break;
                            }
                            const std::string what = std::string(term) + " " + printable(sequence);
                            ASSERT_FALSE(keys.empty()) << what;
                            EXPECT_EQ(keys.back(), 0x2D78) << what;
                            if (width >= 8 && *digit != '0') {
                                EXPECT_EQ(keys.size(), 1u) << what;
                            }
                            for (uint16_t key : keys) EXPECT_NE(key, 0) << what;
                        }
                    }
                }
            }
        }
    }
}

// Whatever arrives, decoding ends and yields only words it can make.
TEST(KeyDecoder, RandomBytesNeverHang) {
    std::mt19937 rng(437);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(rng() % 24, '\0');
        for (char& b : bytes) {
            // Mostly the bytes of escape sequences, to reach the parsers.
            const char alphabet[] = "\x1b[O;0123456789~ABCDHPQRS\x7f\xc3\xa9\xe2\x96";
            b = rng() % 4 ? alphabet[rng() % (sizeof alphabet - 1)] : static_cast<char>(rng());
        }
        for (uint16_t key : decode_keys(round % 2 ? "xterm" : "linux", round % 3 != 0, bytes)) {
            EXPECT_NE(key, 0) << printable(bytes);
        }
    }
}

// What a decoder makes of `bytes`, one word each: a key's BIOS word, a mouse
// report's action, button and cell. Fed whole, or byte by byte as the front
// feeds them, forcing only at the end.
std::vector<std::string> decode_reports(const std::string& bytes, bool byte_by_byte) {
    KeyDecoder decoder("xterm-256color", true);
    std::vector<std::string> seen;
    auto take = [&](bool at_end) {
        for (;;) {
            uint16_t key = 0;
            KeyDecoder::Result r = decoder.next(&key);
            if (r == KeyDecoder::Result::ambiguous && at_end) r = decoder.force(&key);
            if (r == KeyDecoder::Result::key) seen.push_back("key " + std::to_string(key));
            if (r == KeyDecoder::Result::mouse) {
                const MouseReport& m = decoder.mouse_report();
                static const char* const actions[] = {"press", "release", "motion"};
                seen.push_back(std::string(actions[static_cast<int>(m.action)]) + " " +
                               std::to_string(m.button) + " " + std::to_string(m.column) + "," +
                               std::to_string(m.row));
            }
            if (r == KeyDecoder::Result::need_more || r == KeyDecoder::Result::ambiguous) return;
        }
    };
    if (byte_by_byte) {
        for (char c : bytes) {
            decoder.feed(std::string_view(&c, 1));
            take(false);
        }
    } else {
        decoder.feed(bytes);
    }
    take(true);
    return seen;
}

// xterm's SGR reports are mouse reports of the left, middle and right
// buttons and of motion, whatever modifiers they carry; every other form a
// terminal reports the mouse in, and every malformed one, is nothing: never
// a key, and the key after it decodes.
TEST(KeyDecoder, MouseReportsAreNeverKeys) {
    const struct {
        std::string bytes;
        const char* seen; // then the key 'a' (1E61h = 7777)
    } cases[] = {
        {"\x1b[<0;11;6M", "press 0 11,6"},
        {"\x1b[<0;21;6m", "release 0 21,6"},
        {"\x1b[<1;3;4M\x1b[<2;3;4m", "press 1 3,4|release 2 3,4"},
        {"\x1b[<32;21;6M", "motion 0 21,6"},
        {"\x1b[<35;1;1M", "motion 3 1,1"},
        {"\x1b[<28;5;5M", "press 0 5,5"}, // Shift, Meta and Ctrl
        {"\x1b[<0;65535;00012M", "press 0 65535,12"},
        {"\x1b[<64;5;5M\x1b[<65;5;5M\x1b[<128;5;5M", ""}, // the wheel, button 8
        {"\x1b[<3;5;5M\x1b[<32;5;5m", ""},                // no button, motion released
        {"\x1b[<0;0;5M\x1b[<0;5;0M\x1b[<0;65536;1M\x1b[<256;1;1M\x1b[<0;123456;1M", ""},
        {"\x1b[<0;1M\x1b[<0;1;1;1M\x1b[<;1;1M\x1b[<0;1;1x\x1b[<0:1;1M\x1b[<-1;1;1M", ""},
        {"\x1b[<0;1;" + std::string(40, '1') + "M", ""}, // longer than any sequence
        {"\x1b[M !!\x1b[M\xff\xff\xff", ""},             // the X10 form
        {"\x1b[32;10;5M\x1b[35;1;1M", ""},               // urxvt's
    };
    for (const auto& c : cases) {
        for (const bool byte_by_byte : {false, true}) {
            std::string expected = c.seen;
            expected += expected.empty() ? "key 7777" : "|key 7777";
            std::string seen;
            for (const std::string& s : decode_reports(c.bytes + "a", byte_by_byte))
                seen += (seen.empty() ? "" : "|") + s;
            EXPECT_EQ(seen, expected)
                << printable(c.bytes) << (byte_by_byte ? " byte by byte" : "");
        }
    }
    // Cut short at the end: nothing.
    EXPECT_TRUE(decode_reports("\x1b[<0;1", true).empty());
}

// What the front gives back to the terminal once it has asked for the
// mouse: the bytes without the reports, also one cut short at the end.
TEST(KeyDecoder, MouseReportsAreTakenOutOfWhatIsGivenBack) {
    const struct {
        std::string bytes, left;
    } cases[] = {
        {"a\x1b[<0;1;1Mb\x1b[<35;200;60mc", "abc"},
        {"\x1b[M !!x\x1b[M\xff\xfe\xfd", "x"},
        {"x\x1b[<0;1", "x"},
        {"x\x1b[M !", "x"},
        {"\x1b[<", ""},
        {"\x1b[\x1b[<0;1;1M<0;1;1M", ""},                             // what is left joins into one
        {"\x1b[A\x1bOPq\x1b[<0;1;1xq", "\x1b[A\x1bOPq\x1b[<0;1;1xq"}, // keys, and no report
        {"\x1b", "\x1b"},
        {"\x1b[", "\x1b["},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string bytes = c.bytes;
        bytes.resize(drop_mouse_reports(bytes.data(), bytes.size()));
        EXPECT_EQ(bytes, c.left) << printable(c.bytes);
    }
}

} // namespace
} // namespace textscreen::host
