// What the examples leave on the screen, as pictures: every text stays inside
// its frame, and the arguments example lists what it was given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_main.h"
#include "runs.h"
#include "screen_program.h"
#include "terminal/glyphs.h"

void frames_and_titles();
void list_arguments();

using namespace textscreen;

namespace {

// Columns first..last of rows top..bottom as glyphs, one line a row.
std::string crop(const host::PcState& state, int first, int last, int top, int bottom) {
    std::string picture;
    for (int row = top; row <= bottom; ++row) {
        for (int column = first; column <= last; ++column)
            host::append_utf8(
                picture,
                host::cp437_to_unicode(state.video[0x8000 + (row - 1) * 160 + (column - 1) * 2]));
        picture += '\n';
    }
    return picture;
}

TEST(ExamplesLook, FramesAndTitlesKeepsEveryTextInsideItsFrame) {
    host::PcSetup setup;
    setup.keys = {host::ScriptedKey{0, 0x1C0D, false}};
    const auto result = host::run_headless([] { run_screen_program(frames_and_titles); }, setup);
    ASSERT_TRUE(result.ended);
    EXPECT_EQ(crop(*result.state, 9, 72, 6, 12),
              "┌───────── Single ───────────┐    +----------------------------+\n"
              "│                            │    |                            |\n"
              "│ Six characters make        │    | Any six will do: +-+++|    |\n"
              "│ a frame: ┌─┐└┘│            │    |                            |\n"
              "│ corners, edges, sides.     │    | Its title sits below.      |\n"
              "│                            │    |                            |\n"
              "└────────────────────────────┘    +---------- Plain -----------+\n");
}

TEST(ExamplesLook, ListArgumentsNumbersEachArgumentInsideItsBox) {
    std::vector<std::string> arguments = {"list_arguments", "one", "two words", "Grüße"};
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    host::keep_arguments(static_cast<int>(pointers.size()), pointers.data());
    const auto result = host::run_headless([] { run_screen_program(list_arguments); });
    host::keep_arguments(0, nullptr);
    ASSERT_TRUE(result.ended);
    EXPECT_EQ(crop(*result.state, 10, 40, 5, 10), "╔═════════════════════ ► Argume\n"
                                                  "║ 3 arguments:                 \n"
                                                  "║                              \n"
                                                  "║ 1.  one                      \n"
                                                  "║ 2.  two words                \n"
                                                  "║ 3.  Grüße                    \n");
}

} // namespace
