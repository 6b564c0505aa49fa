// The headless library: runs of a program on a fresh headless PC, crops of
// the screen they leave, and pictures of it.
#include <sys/mman.h>

#include <textscreen/console.h>
#include <textscreen/program_main.h>
#include <textscreen/runtime.h>
#include <textscreen/screen_unit.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <sstream>

#include "headless_internal.h"
#include "picture/animation.h"
#include "picture/screen_picture.h"
#include "runs.h"
#include "terminal/glyphs.h"

namespace textscreen::headless {

namespace detail {

namespace {

std::string glyph(uint8_t character) {
    std::string text;
    host::append_utf8(text, host::cp437_to_unicode(character));
    return text;
}

// The cell at 1-based column and row, or nullptr outside.
const uint8_t* cell(const uint8_t* cells, size_t count, int columns, int column, int row) {
    if (column < 1 || column > columns || row < 1) return nullptr;
    const size_t index = static_cast<size_t>(row - 1) * static_cast<size_t>(columns) +
                         static_cast<size_t>(column - 1);
    return index < count ? cells + index * 2 : nullptr;
}

template <class Show> std::string rectangle(int left, int top, int right, int bottom, Show show) {
    std::string text;
    for (int row = top; row <= bottom; ++row) {
        if (row > top) text += '\n';
        for (int column = left; column <= right; ++column) text += show(column, row);
    }
    return text;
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

} // namespace

std::string cells_text(const uint8_t* cells, size_t count, int columns, int left, int top,
                       int right, int bottom) {
    return rectangle(left, top, right, bottom, [&](int column, int row) {
        const uint8_t* at = cell(cells, count, columns, column, row);
        return at ? glyph(at[0]) : std::string(" ");
    });
}

std::string cells_attributes(const uint8_t* cells, size_t count, int columns, int left, int top,
                             int right, int bottom, const Legend& legend) {
    return rectangle(left, top, right, bottom, [&](int column, int row) {
        const uint8_t* at = cell(cells, count, columns, column, row);
        if (!at) return ' ';
        const auto found = legend.find(at[1]);
        return found == legend.end() ? '?' : found->second;
    });
}

std::string rows_mismatch(const std::string& text, int left, int top, std::string_view expected) {
    if (text == expected) return "";
    const auto shown = lines_of(text), wanted = lines_of(expected);
    std::ostringstream message;
    message << "The screen from column " << left
            << ", each row under its number, and the expected row under '≠' where they differ:\n";
    const auto framed = [](std::string_view line) { return "|" + std::string(line) + "|\n"; };
    for (size_t i = 0; i < std::max(shown.size(), wanted.size()); ++i) {
        const bool has_shown = i < shown.size(), has_wanted = i < wanted.size();
        message << std::setw(4) << top + static_cast<int>(i) << " "
                << (has_shown ? framed(shown[i]) : "(no row)\n");
        if (!has_shown || !has_wanted || shown[i] != wanted[i])
            message << "   ≠ " << (has_wanted ? framed(wanted[i]) : "(no row)\n");
    }
    return message.str();
}

std::string write_failure_picture(const host::ScreenImage& screen, const std::string& name) {
    std::string file = name;
    std::replace(file.begin(), file.end(), '/', '_'); // parameterised tests' names
    std::error_code ignored;
    std::filesystem::create_directories("screen-failures", ignored);
    const std::filesystem::path path =
        std::filesystem::absolute("screen-failures", ignored) / (file + ".png");
    std::string error;
    if (!host::write_screen_png(screen, path.c_str(), &error)) return "(no picture: " + error + ")";
    return path.string();
}

Screen screen_of(const host::ScreenImage& image) {
    Screen screen;
    screen.columns = std::min<int>(image.columns, Screen::max_columns);
    screen.rows = std::min<int>(image.rows, Screen::max_rows);
    screen.monochrome = image.monochrome;
    screen.text = image.text;
    std::copy_n(image.cells, screen.columns * screen.rows * 2, screen.cells);
    screen.cursor_column = image.cursor_column + 1;
    screen.cursor_row = image.cursor_row + 1;
    screen.cursor_start = image.cursor_start;
    screen.cursor_end = image.cursor_end;
    return screen;
}

host::ScreenImage image_of(const Screen& screen) {
    host::ScreenImage image;
    image.columns = static_cast<uint8_t>(std::clamp(screen.columns, 1, Screen::max_columns));
    image.rows = static_cast<uint8_t>(std::clamp(screen.rows, 1, Screen::max_rows));
    image.monochrome = screen.monochrome;
    image.text = screen.text;
    std::copy_n(screen.cells, image.columns * image.rows * 2, image.cells);
    // A cursor off the screen is not drawn.
    image.cursor_column = static_cast<uint8_t>(std::clamp(screen.cursor_column - 1, 0, 255));
    image.cursor_row = static_cast<uint8_t>(std::clamp(screen.cursor_row - 1, 0, 255));
    image.cursor_start = screen.cursor_start;
    image.cursor_end = screen.cursor_end;
    return image;
}

} // namespace detail

namespace {

// A screen's size as far as its cells go: a test may set any numbers.
int shown_columns(const Screen& screen) {
    return std::clamp(screen.columns, 0, Screen::max_columns);
}
int shown_rows(const Screen& screen) {
    return std::clamp(screen.rows, 0, Screen::max_rows);
}
size_t shown_cells(const Screen& screen) {
    return static_cast<size_t>(shown_columns(screen) * shown_rows(screen));
}

// The cell at an absolute (1-based) column and row, or nullptr outside.
const uint8_t* cell_at(const Screen& screen, int column, int row) {
    if (column < 1 || column > shown_columns(screen) || row < 1 || row > shown_rows(screen))
        return nullptr;
    return &screen.cells[((row - 1) * shown_columns(screen) + column - 1) * 2];
}

} // namespace

uint8_t Screen::character(int column, int row) const {
    const uint8_t* cell = cell_at(*this, column, row);
    return cell ? cell[0] : 0;
}

uint8_t Screen::attribute(int column, int row) const {
    const uint8_t* cell = cell_at(*this, column, row);
    return cell ? cell[1] : 0;
}

Result run_program(const std::function<void()>& program, const Options& options) {
    host::PcSetup pc;
    pc.fixed_clock = true;
    pc.hour = options.hour;
    pc.minute = options.minute;
    pc.second = options.second;
    pc.hundredths = options.hundredths;
    for (const Key& key : options.keys)
        pc.keys.push_back(host::ScriptedKey{key.at_poll, key.word, key.ctrl_break, key.mouse,
                                            static_cast<uint8_t>(key.column - 1),
                                            static_cast<uint8_t>(key.row - 1), key.buttons});
    pc.drive = options.drive;
    pc.drive_read_only = options.drive_read_only;
    const host::FrameWatch watch{options.frame_every_polls, options.frame_every_milliseconds,
                                 options.max_frames};
    const host::RunLimits limits{options.most_polls, options.most_milliseconds};
    const host::HeadlessResult result = host::run_headless(
        [&] {
            std::vector<std::string> words{options.program_name};
            words.insert(words.end(), options.arguments.begin(), options.arguments.end());
            std::vector<char*> pointers;
            for (std::string& word : words) pointers.push_back(word.data());
            host::keep_arguments(static_cast<int>(pointers.size()), pointers.data());
            program();
        },
        pc, watch, limits);

    Result run;
    run.ended = result.ended;
    run.stuck = result.stuck;
    run.gave_up = result.over_limit;
    run.exit_code = result.ended ? result.exit_code : -1;
    run.signal = result.signal;
    run.error = result.not_run;
    run.thrown = result.thrown;
    if (result.state) {
        run.screen = detail::screen_of(host::screen_of(*result.state));
        run.key_polls = result.state->key_polls;
        run.bells = result.state->bells;
    }
    if (result.checkpoint) run.checkpoint = detail::screen_of(host::screen_of(*result.checkpoint));
    for (const host::ScreenImage& frame : result.frames)
        run.frames.push_back(detail::screen_of(frame));
    const bool animated = options.frame_every_polls != 0 || options.frame_every_milliseconds != 0;
    if (animated && result.state) run.frames.push_back(run.screen);
    run.frames_cut = result.frames_cut;
    return run;
}

Result run(const std::function<void()>& body, const Options& options) {
    return run_program(
        [&] {
            runtime_startup();
            console_startup();
            screen_unit_startup();
            body();
            halt_program(0);
        },
        options);
}

SharedMemory::SharedMemory(size_t wanted) : size(wanted == 0 ? 1 : wanted) {
    data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) throw std::bad_alloc();
}

SharedMemory::~SharedMemory() {
    munmap(data, size);
}

Crop crop(const Screen& screen, int left, int top, int right, int bottom) {
    return Crop{detail::cells_text(screen.cells, shown_cells(screen), shown_columns(screen), left,
                                   top, right, bottom),
                left, top, &screen};
}

Crop attribute_crop(const Screen& screen, int left, int top, int right, int bottom,
                    const Legend& legend) {
    return Crop{detail::cells_attributes(screen.cells, shown_cells(screen), shown_columns(screen),
                                         left, top, right, bottom, legend),
                left, top, &screen};
}

Crop row(const Screen& screen, int row) {
    return crop(screen, 1, row, shown_columns(screen), row);
}

Crop whole_screen(const Screen& screen) {
    return crop(screen, 1, 1, shown_columns(screen), shown_rows(screen));
}

std::string screen_mismatch(const Crop& crop, std::string_view expected,
                            const std::string& picture_name) {
    std::string message = detail::rows_mismatch(crop.text, crop.left, crop.top, expected);
    if (message.empty() || picture_name.empty() || crop.screen == nullptr) return message;
    return message + "The whole screen as a picture: " +
           detail::write_failure_picture(detail::image_of(*crop.screen), picture_name) + "\n";
}

std::string failure_picture_name(const std::string& test_name) {
    static std::string last_test;
    static int failures = 0;
    failures = test_name == last_test ? failures + 1 : 1;
    last_test = test_name;
    return failures == 1 ? test_name : test_name + "." + std::to_string(failures);
}

bool write_png(const Screen& screen, const std::string& path, std::string* error) {
    return host::write_screen_png(detail::image_of(screen), path.c_str(), error);
}

bool write_animation(const std::vector<Screen>& frames, const std::string& path,
                     unsigned frame_milliseconds, std::string* error) try {
    if (frames.empty()) {
        if (error) *error = "an animation needs frames, each with its time";
        return false;
    }
    // Each frame as tall (and wide) as the largest, the rows below its own
    // black; the palette of every frame's colours.
    int width = 0, height = 0;
    std::vector<uint32_t> colours;
    for (const Screen& frame : frames) {
        const host::ScreenImage image = detail::image_of(frame);
        int frame_width = 0, frame_height = 0;
        host::screen_picture_size(image, &frame_width, &frame_height);
        width = std::max(width, frame_width);
        height = std::max(height, frame_height);
        host::add_screen_colours(image, &colours);
    }
    if (std::find(colours.begin(), colours.end(), 0u) == colours.end()) colours.push_back(0);

    // A frame at a time, each drawn once however often it repeats, into
    // pictures whose storage serves every frame.
    host::GifStream gif;
    if (!gif.open(path.c_str(), width, height, colours, error)) return false;
    const int hundredths = static_cast<int>(std::clamp(frame_milliseconds / 10, 1u, 65535u));
    host::Picture drawn, larger{width, height, {}};
    const Screen* drawn_of = nullptr;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (drawn_of == nullptr || !(*drawn_of == frames[i])) {
            host::draw_screen(detail::image_of(frames[i]), &drawn);
            drawn_of = &frames[i];
            if (drawn.width != width || drawn.height != height) {
                larger.pixels.assign(size_t(width) * size_t(height), 0);
                for (int y = 0; y < drawn.height; ++y)
                    std::copy_n(drawn.pixels.begin() + y * drawn.width, drawn.width,
                                larger.pixels.begin() + y * width);
            }
        }
        const host::Picture& picture =
            drawn.width != width || drawn.height != height ? larger : drawn;
        const int time = i + 1 == frames.size() ? hundredths + 100 : hundredths; // the end, held
        if (!gif.add(picture, time, error)) return false;
    }
    return gif.finish(error);
} catch (const std::bad_alloc&) {
    if (error) *error = path + ": no memory for the animation";
    std::remove(path.c_str());
    return false;
}

} // namespace textscreen::headless
