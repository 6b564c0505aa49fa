#include "terminal/sequence_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace textscreen::host {
namespace {

// A stream of units; each case cuts it after every byte and checks that the
// scan finishes exactly the unit the cut fell in.
struct StreamCase {
    const char* what;
    std::vector<std::string> units;
};

const StreamCase stream_cases[] = {
    {"colours and a move", {"\x1b[0;37;44m", "A", "\x1b[12;40H", "\x1b[38;5;19m", "b"}},
    {"character sets and a private mode",
     {"\x1b(B", "\x1b[m", "\x1b[?25l",
      "\x1b"
      "7",
      "x"}},
    {"UTF-8 glyphs of two, three and four bytes",
     {"\xC3\xA9", "\xE2\x96\x91", "\xF0\x9F\x98\x80", "z"}},
    {"titles ended by BEL and by ST", {"\x1b]2;title\x07", "\x1b]0;t\x1b\\", "\x1bP1$r\x1b\\"}},
    {"a synchronised update", {"\x1b[?2026h", "\x1b[H", "\x1b[2J", "\x1b[?2026l"}},
    {"control bytes and plain text", {"\r", "\n", "\x07", "a", " "}},
};

TEST(SequenceScan, ACutAnywhereIsFinishedByExactlyTheRestOfItsUnit) {
    for (const StreamCase& c : stream_cases) {
        std::string stream;
        std::vector<size_t> ends; // where each unit ends
        for (const std::string& unit : c.units) {
            stream += unit;
            ends.push_back(stream.size());
        }
        for (size_t cut = 0; cut <= stream.size(); ++cut) {
            SequenceScan scan;
            scan_output(&scan, std::string_view(stream).substr(0, cut));
            size_t end = 0;
            for (size_t e : ends) {
                if (e >= cut) {
                    end = e;
                    break;
                }
            }
            if (cut == 0) end = 0;
            const bool boundary = end == cut;
            EXPECT_EQ(between_units(scan), boundary) << c.what << ", cut at " << cut;
            EXPECT_EQ(rest_of_unit(scan, std::string_view(stream).substr(cut)), end - cut)
                << c.what << ", cut at " << cut;
        }
    }
}

// What the terminal itself would take as the end of a broken unit.
TEST(SequenceScan, BrokenUnitsEndWhereATerminalEndsThem) {
    const struct {
        const char* what;
        std::string stream;
        bool between;
    } cases[] = {
        {"Esc cancels a control sequence and starts one", "\x1b[0;3\x1b[m", true},
        {"a control byte cancels a control sequence", "\x1b[12\x18", true},
        {"a character cut short, then ASCII", "\xE2\x96x", true},
        {"a character cut short, then an unfinished one", "\xE2\xC3", false},
        {"Esc inside a title is not its end", "\x1b]2;a\x1bx", false},
        {"a stray continuation byte", "\x80", true},
        {"Esc Esc", "\x1b\x1b", false},
    };
    for (const auto& c : cases) {
        SequenceScan scan;
        scan_output(&scan, c.stream);
        EXPECT_EQ(between_units(scan), c.between) << c.what;
    }
    SequenceScan scan;
    scan_output(&scan, "\x1b[38;5");
    EXPECT_EQ(rest_of_unit(scan, ";1"), 2u) << "the rest never comes: all of it is taken";
}

} // namespace
} // namespace textscreen::host
