// The program's arguments on the host: the process's own, in code page 437.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console.h"
#include "program_main.h"
#include "runs.h"
#include "screen_unit.h"

using namespace textscreen;

namespace {

// Writes the count, then each argument from 0 on its own row in brackets,
// and one past the count.
void list_arguments() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    const uint8_t count = program_argument_count();
    console_write_line("count ", count);
    for (uint8_t i = 0; i <= count + 1; ++i) console_write_line('[', program_argument(i), ']');
    halt_program(0);
}

std::string row_bytes(const host::PcState& state, int row) {
    std::string text;
    for (int column = 0; column < 80; ++column)
        text += static_cast<char>(state.video[0x8000 + (row - 1) * 160 + column * 2]);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::vector<std::string> rows_with(std::vector<std::string> arguments) {
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    host::keep_arguments(static_cast<int>(pointers.size()), pointers.data());
    const host::HeadlessResult result = host::run_headless(list_arguments);
    EXPECT_TRUE(result.ended);
    std::vector<std::string> rows;
    for (int row = 1; row <= 8; ++row) rows.push_back(row_bytes(*result.state, row));
    host::keep_arguments(0, nullptr);
    return rows;
}

TEST(Arguments, TheProgramReadsItsNameAndEachArgumentAsGiven) {
    const auto rows = rows_with({"./lister", "one", "two words", "", "--x=1"});
    EXPECT_EQ(rows, (std::vector<std::string>{"count 4", "[./lister]", "[one]", "[two words]", "[]",
                                              "[--x=1]", "[]", ""}));
}

TEST(Arguments, Utf8BecomesCodePage437AndWhatItLacksAQuestionMark) {
    const auto rows =
        rows_with({"p", "Grüße ╔═╗", "€", "\xFF", "\xC1\x81\xE0\x80\xAF\xED\xA0\x80"});
    EXPECT_EQ(rows[2], "[Gr\x81\xE1\x65 \xC9\xCD\xBB]");
    EXPECT_EQ(rows[3], "[?]");
    EXPECT_EQ(rows[4], "[?]");
    EXPECT_EQ(rows[5], "[????????]"); // an overlong A and /, a surrogate: no UTF-8
}

TEST(Arguments, ALongArgumentIsCutAt255Characters) {
    const std::string long_argument(300, 'x');
    const auto rows = rows_with({"p", long_argument});
    // 1 + 255 + 1 characters wrap over rows 3 to 6 of the 80-column window.
    EXPECT_EQ(rows[2], "[" + std::string(79, 'x'));
    EXPECT_EQ(rows[5], std::string(255 - 79 - 80 - 80, 'x') + "]");
}

TEST(Arguments, NoneWhenTheEntryPointKeptNone) {
    const auto rows = rows_with({});
    EXPECT_EQ(rows[0], "count 0");
    EXPECT_EQ(rows[1], "[]");
}

} // namespace
