// The harness itself: pictures of the screen, what a failed one reports and
// hands to the picture writer, and the record a program fills in.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "console.h"
#include "harness.h"

using namespace harness;

namespace {

// Three cells of the double-line set in white on blue, then one in 07h.
std::unique_ptr<PcState> corner_screen() {
    auto result = run([] {
        start_up();
        text_attribute = 0x1F;
        console_write("\xC9\xCD\xBB");
        text_attribute = 0x2A;
        console_write("x");
        halt_program(0);
    });
    return std::move(result.state);
}

TEST(Crop, ShowsCodePage437AsItsGlyphsAndAttributesThroughTheLegend) {
    const auto screen = corner_screen();
    EXPECT_SCREEN(crop(*screen, 1, 1, 5, 2), "╔═╗x \n"
                                             "     ");
    EXPECT_SCREEN(attribute_crop(*screen, 1, 1, 5, 1, {{0x07, '.'}, {0x1F, 'B'}}), "BBB?.");
    EXPECT_SCREEN(row(*screen, 1), "╔═╗x" + std::string(76, ' '));
}

struct Written {
    const PcState* state;
    std::string name;
};
std::vector<Written> written;

void record_picture(const PcState& state, const char* test_name) {
    written.push_back(Written{&state, test_name});
}

TEST(ScreenFailure, ShowsTheRowsThatDifferAndHandsTheScreenToTheWriter) {
    const auto screen = corner_screen();
    written.clear();
    on_screen_failure = record_picture;
    EXPECT_SCREEN(crop(*screen, 1, 1, 3, 2), "╔═╗\n   ");
    EXPECT_TRUE(written.empty()) << "a picture that matches writes nothing";
    EXPECT_NONFATAL_FAILURE(EXPECT_SCREEN(crop(*screen, 1, 1, 3, 2), "╔═╗\n # "), "   1 |╔═╗|\n"
                                                                                  "   2 |   |\n"
                                                                                  "   ≠ | # |\n");
    EXPECT_NONFATAL_FAILURE(EXPECT_SCREEN(crop(*screen, 2, 1, 3, 1), "══\n══"), "   1 |═╗|\n"
                                                                                "   ≠ |══|\n"
                                                                                "   2 (no row)\n"
                                                                                "   ≠ |══|\n");
    on_screen_failure = nullptr;
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].state, screen.get());
    EXPECT_EQ(written[0].name, "ScreenFailure.ShowsTheRowsThatDifferAndHandsTheScreenToTheWriter");
    EXPECT_EQ(written[1].name,
              "ScreenFailure.ShowsTheRowsThatDifferAndHandsTheScreenToTheWriter.2");
}

TEST(SeenRecord, ComesBackAsTheProgramLeftItEvenWhenTheProgramDies) {
    struct Seen {
        int before;
        int after;
    };
    SeenResult<Seen> result;
    EXPECT_NONFATAL_FAILURE(result = run<Seen>([](Seen& seen) {
                                seen.before = 7;
                                std::raise(SIGKILL);
                                seen.after = 8;
                            }),
                            "signal=9");
    EXPECT_EQ(result.seen.before, 7);
    EXPECT_EQ(result.seen.after, 0); // value-initialised
}

TEST(Run, TheProgramHasACopyOfWhatItCaptured) {
    std::string text = "from the test";
    const auto result = run<char>([text](char& last) {
        last = text.back();
        halt_program(0);
    });
    EXPECT_EQ(result.seen, 't');
}

} // namespace
