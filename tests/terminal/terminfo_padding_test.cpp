// Padding in terminfo strings ("$<5>"): removed as tputs removes it, with
// tputs itself (at no line speed, so it sends no pad bytes) as the oracle.
#include "terminal/terminfo_caps.h"

#include <gtest/gtest.h>

#include <string>

#include <term.h>
#include <termcap.h> // ospeed

using namespace textscreen;

namespace {

std::string sent;

int collect(int c) {
    sent += static_cast<char>(c);
    return c;
}

// What tputs sends for `cap` on the current terminal.
std::string through_tputs(const char* cap) {
    sent.clear();
    ospeed = 0; // no speed: delays become no pad bytes
    tputs(cap, 1, collect);
    return sent;
}

// Sets up terminal `term` for tputs, after the last one; false if terminfo
// does not know it.
bool set_up(const char* term) {
    if (cur_term != nullptr) del_curterm(cur_term);
    int status = 0;
    return setupterm(term, -1, &status) == 0;
}

struct TerminfoPadding : testing::Test {
    void TearDown() override {
        if (cur_term != nullptr) del_curterm(cur_term);
    }
};

TEST_F(TerminfoPadding, StringsLoseTheirPaddingAsTputsDropsIt) {
    ASSERT_TRUE(set_up("vt100"));
    const char* cases[] = {
        "\x1b[5;1H$<5>",
        "\x1b[H\x1b[J$<50>",
        "$<2*>x",
        "$<1.5/>x",
        "$<3*/*>x",
        "a$<.5>b",
        "$<5",
        "$<>x",
        "$<x>y",
        "$5",
        "$$<2>",
        "$",
        "x$",
        "$<5x>y",
        "$<<2>>",
        "plain",
        "$<10>$<20>",
        "\x1b[0m$<2>\x0f",
    };
    for (const char* cap : cases) EXPECT_EQ(host::without_padding(cap), through_tputs(cap)) << cap;
}

// Every string capability of entries that pad, against tputs.
TEST_F(TerminfoPadding, EveryCapabilityOfEntriesThatPad) {
    for (const char* term : {"vt100", "vt102", "vt220", "linux", "xterm"}) {
        ASSERT_TRUE(set_up(term)) << term;
        int padded = 0;
        for (int i = 0; strnames[i] != nullptr; ++i) {
            const char* cap = tigetstr(strnames[i]);
            if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) continue;
            padded += std::string(cap).find("$<") != std::string::npos;
            EXPECT_EQ(host::without_padding(cap), through_tputs(cap)) << term << " " << strnames[i];
        }
        if (std::string(term).rfind("vt10", 0) == 0) {
            EXPECT_GT(padded, 10) << term;
        }
    }
}

} // namespace
