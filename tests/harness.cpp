#include "harness.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <vector>

#include "console.h"
#include "runtime.h"
#include "screen_picture.h"
#include "screen_unit.h"
#include "terminal/cp437.h"

namespace harness {

std::string (*on_screen_failure)(const PcState& state,
                                 const char* test_name) = write_failure_picture;

std::string write_failure_picture(const PcState& state, const char* test_name) {
    std::string file = test_name;
    std::replace(file.begin(), file.end(), '/', '_'); // parameterised tests' names
    std::error_code ignored;
    std::filesystem::create_directories("screen-failures", ignored);
    const std::filesystem::path path =
        std::filesystem::absolute("screen-failures") / (file + ".png");
    std::string error;
    if (!host::write_screen_png(state, path.c_str(), &error)) return "(no picture: " + error + ")";
    return path.string();
}

namespace {

std::string glyph(uint8_t character) {
    std::string text;
    host::append_utf8(text, host::cp437_to_unicode(character));
    return text;
}

uint32_t cell_index(const PcState& state, int column, int row, uint16_t segment) {
    const int columns = state.columns == 0 ? 80 : state.columns;
    return static_cast<uint32_t>((segment - 0xB000) * 16 + ((row - 1) * columns + column - 1) * 2);
}

template <class Cell>
Picture picture_of(const PcState& state, int left, int top, int right, int bottom, Cell cell) {
    Picture picture{"", &state, left, top};
    for (int row = top; row <= bottom; ++row) {
        if (row > top) picture.text += '\n';
        for (int column = left; column <= right; ++column) picture.text += cell(column, row);
    }
    return picture;
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    for (;;) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return lines;
        text.remove_prefix(end + 1);
    }
}

// The test's name, numbered from its second failed screen on.
std::string failure_name() {
    static std::string last_test;
    static int failures = 0;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = test == nullptr
                                 ? "outside_a_test"
                                 : std::string(test->test_suite_name()) + "." + test->name();
    failures = name == last_test ? failures + 1 : 1;
    last_test = name;
    return failures == 1 ? name : name + "." + std::to_string(failures);
}

} // namespace

HeadlessResult run(const std::function<void()>& program, const PcSetup& setup) {
    HeadlessResult result = host::run_headless(program, setup);
    if (!result.not_run.empty()) {
        ADD_FAILURE() << "the program could not run: " << result.not_run;
        return result;
    }
    EXPECT_TRUE(result.ended) << "stuck=" << result.stuck << " signal=" << result.signal;
    return result;
}

SharedRecord::SharedRecord(size_t size) : size_(size == 0 ? 1 : size) {
    data_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (data_ == MAP_FAILED) {
        ADD_FAILURE() << "no shared memory for the child's record";
        std::abort();
    }
}

SharedRecord::~SharedRecord() {
    munmap(data_, size_);
}

Picture crop(const PcState& state, int left, int top, int right, int bottom, uint16_t segment) {
    return picture_of(state, left, top, right, bottom, [&](int column, int row) {
        return glyph(state.video[cell_index(state, column, row, segment)]);
    });
}

Picture attribute_crop(const PcState& state, int left, int top, int right, int bottom,
                       const Legend& legend, uint16_t segment) {
    return picture_of(state, left, top, right, bottom, [&](int column, int row) {
        const auto found = legend.find(attribute_at(state, column, row, segment));
        return found == legend.end() ? '?' : found->second;
    });
}

Picture row(const PcState& state, int row, uint16_t segment) {
    return crop(state, 1, row, state.columns, row, segment);
}

Picture whole_screen(const PcState& state, uint16_t segment) {
    return crop(state, 1, 1, state.columns, state.rows, segment);
}

testing::AssertionResult screen_matches(const char* picture_expression, const char*,
                                        const Picture& picture, std::string_view expected) {
    if (picture.text == expected) return testing::AssertionSuccess();
    const auto shown = lines_of(picture.text), wanted = lines_of(expected);
    std::ostringstream message;
    message << picture_expression << " differs from the picture. The screen from column "
            << picture.left << ", each row under its number, and the expected row under '≠' where"
            << " they differ:\n";
    const auto framed = [](std::string_view line) { return "|" + std::string(line) + "|\n"; };
    for (size_t i = 0; i < std::max(shown.size(), wanted.size()); ++i) {
        const bool has_shown = i < shown.size(), has_wanted = i < wanted.size();
        message << std::setw(4) << picture.top + static_cast<int>(i) << " "
                << (has_shown ? framed(shown[i]) : "(no row)\n");
        if (!has_shown || !has_wanted || shown[i] != wanted[i])
            message << "   ≠ " << (has_wanted ? framed(wanted[i]) : "(no row)\n");
    }
    if (on_screen_failure != nullptr) {
        const std::string kept = on_screen_failure(*picture.state, failure_name().c_str());
        if (!kept.empty()) message << "The whole screen as a picture: " << kept << "\n";
    }
    return testing::AssertionFailure() << message.str();
}

uint8_t character_at(const PcState& state, int column, int row, uint16_t segment) {
    return state.video[cell_index(state, column, row, segment)];
}

uint8_t attribute_at(const PcState& state, int column, int row, uint16_t segment) {
    return state.video[cell_index(state, column, row, segment) + 1];
}

std::string dos_output(const PcState& state) {
    return std::string(reinterpret_cast<const char*>(state.dos_output), state.dos_output_length);
}

void start_up() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
}

} // namespace harness
