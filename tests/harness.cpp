#include "harness.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "console.h"
#include "headless_internal.h"
#include "runtime.h"
#include "screen_picture.h"
#include "screen_unit.h"

namespace harness {

std::string (*on_screen_failure)(const PcState& state,
                                 const char* test_name) = write_failure_picture;

std::string write_failure_picture(const PcState& state, const char* test_name) {
    return headless::detail::write_failure_picture(host::screen_of(state), test_name);
}

namespace {

// Video memory from the segment on, as cells.
struct Cells {
    const uint8_t* cells;
    size_t count;
    int columns;
};
Cells cells_of(const PcState& state, uint16_t segment) {
    const uint32_t offset = static_cast<uint32_t>(segment - 0xB000) * 16;
    const int columns = state.columns == 0 ? 80 : state.columns;
    return Cells{state.video + offset, (PcState::video_size - offset) / 2, columns};
}

// The test's name, numbered from its second failed screen on.
std::string failure_name() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return headless::failure_picture_name(test == nullptr ? "outside_a_test"
                                                          : std::string(test->test_suite_name()) +
                                                                "." + test->name());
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

Picture crop(const PcState& state, int left, int top, int right, int bottom, uint16_t segment) {
    const Cells c = cells_of(state, segment);
    return Picture{
        headless::detail::cells_text(c.cells, c.count, c.columns, left, top, right, bottom), &state,
        left, top};
}

Picture attribute_crop(const PcState& state, int left, int top, int right, int bottom,
                       const Legend& legend, uint16_t segment) {
    const Cells c = cells_of(state, segment);
    return Picture{headless::detail::cells_attributes(c.cells, c.count, c.columns, left, top, right,
                                                      bottom, legend),
                   &state, left, top};
}

Picture row(const PcState& state, int row, uint16_t segment) {
    return crop(state, 1, row, state.columns, row, segment);
}

Picture whole_screen(const PcState& state, uint16_t segment) {
    return crop(state, 1, 1, state.columns, state.rows, segment);
}

testing::AssertionResult screen_matches(const char* picture_expression, const char*,
                                        const Picture& picture, std::string_view expected) {
    const std::string rows =
        headless::detail::rows_mismatch(picture.text, picture.left, picture.top, expected);
    if (rows.empty()) return testing::AssertionSuccess();
    std::string message = std::string(picture_expression) + " differs from the picture. " + rows;
    if (on_screen_failure != nullptr) {
        const std::string kept = on_screen_failure(*picture.state, failure_name().c_str());
        if (!kept.empty()) message += "The whole screen as a picture: " + kept + "\n";
    }
    return testing::AssertionFailure() << message;
}

uint8_t character_at(const PcState& state, int column, int row, uint16_t segment) {
    const Cells c = cells_of(state, segment);
    return c.cells[((row - 1) * c.columns + column - 1) * 2];
}

uint8_t attribute_at(const PcState& state, int column, int row, uint16_t segment) {
    const Cells c = cells_of(state, segment);
    return c.cells[((row - 1) * c.columns + column - 1) * 2 + 1];
}

std::string dos_output(const PcState& state) {
    return std::string(reinterpret_cast<const char*>(state.dos_output), state.dos_output_length);
}

std::vector<uint16_t> text_keys(std::string_view text) {
    std::vector<uint16_t> keys;
    for (const char c : text) keys.push_back(key(c));
    return keys;
}

std::vector<uint16_t> operator+(std::vector<uint16_t> first, const std::vector<uint16_t>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

std::vector<ScriptedKey> waited_for(const std::vector<uint16_t>& keys) {
    std::vector<ScriptedKey> script;
    for (const uint16_t k : keys) script.push_back(typed(k, when_waited_for));
    return script;
}

void start_up() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
}

TemporaryDrive::TemporaryDrive() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = test == nullptr ? "outside_a_test" : test->name();
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("textscreen-drive-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    dir = path.string();
}

TemporaryDrive::~TemporaryDrive() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

PcSetup TemporaryDrive::setup(bool read_only) const {
    PcSetup setup;
    setup.drive = dir;
    setup.drive_read_only = read_only;
    return setup;
}

void TemporaryDrive::put(const std::string& name, const std::string& bytes) const {
    std::ofstream(std::filesystem::path(dir) / name, std::ios::binary) << bytes;
}

std::string TemporaryDrive::get(const std::string& name) const {
    std::ifstream in(std::filesystem::path(dir) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace harness
