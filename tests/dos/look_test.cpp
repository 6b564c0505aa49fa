// The look against an emulated VGA, pixel for pixel. Each screen runs in
// DOSBox (machine=svga_s3) on a virtual X display (Xvfb); DOSBox's own
// screenshots (Ctrl-F5) are compared with the host's picture of the same
// program (take_picture's renderer), drawn in the blink phase the screenshot
// caught, and then with the web page's canvas, which must show the same
// screenshots. Screenshots are taken until the cursor has been seen shown and
// blinking text in both phases; a screenshot taken before the program has
// drawn does not match and is followed by another, up to a bound.
//
// Left out of the comparison: the fault address of the error report (it
// differs between builds), and, in mode 7, the underline's line in underlined
// cells: DOSBox's VGA draws no underline, where a VGA draws it on the line
// its BIOS sets (0Fh, the cell's last).
//
// On the same display, DOSBox's mouse driver is given the pointer steps of
// every machine (mouse_steps.txt) through X's pointer over its window, and
// the mouse's program's lines are read back from the screenshots.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "look.h"
#include "look_screens.h"
#include "mouse_steps.h"
#include "runs.h"
#include "screen_picture.h"
#include "screen_program.h"

void frames_and_titles();
void divide_by_zero();

namespace {

namespace fs = std::filesystem;
using namespace textscreen;
using Clock = std::chrono::steady_clock;
using host::ScreenImage;

const fs::path dos_build = DOS_BUILD_DIR;

// Polls `done` until it holds or `seconds` pass.
bool wait_for(const std::function<bool()>& done, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A process this test started, and whether it has been waited for.
struct Child {
    pid_t pid = -1;
    bool done = false;
};

// Starts `argv` in `dir` with extra environment variables, its output into `log`.
Child start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const fs::path& dir, const fs::path& log, int keep_fd = -1) {
    const pid_t pid = fork();
    if (pid != 0) return {pid, pid < 0};
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keep_fd) close(fd);
    for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

bool ended(Child& child) {
    int status;
    if (!child.done && waitpid(child.pid, &status, WNOHANG) == child.pid) child.done = true;
    return child.done;
}

// Ends a process this test started, if it has not ended: TERM, then KILL.
void stop(Child& child) {
    if (ended(child)) return;
    kill(child.pid, SIGTERM);
    if (!wait_for([&] { return ended(child); }, 5)) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
        child.done = true;
    }
}

std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

// One Xvfb for the whole run, on a display number it picks itself.
class VirtualDisplay {
  public:
    static VirtualDisplay& get() {
        static VirtualDisplay display;
        return display;
    }
    const std::string& name() const { return name_; }
    ~VirtualDisplay() { stop(xvfb_); }

  private:
    // Xvfb picks a free display itself; one started beside another may still
    // lose it, so a display is taken once it answers as this Xvfb, else Xvfb
    // is started again.
    VirtualDisplay() {
        const fs::path dir = fs::path(RUNS_DIR);
        fs::create_directories(dir);
        for (int attempt = 0; attempt < 5 && name_.empty(); ++attempt) {
            // A screen width of this process's own tells its display from another's.
            const std::string width = std::to_string(1024 + (getpid() * 8 + attempt) % 4000);
            int fds[2];
            if (pipe(fds) != 0) return;
            xvfb_ = start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
                           "-screen", "0", width + "x768x24"},
                          {}, dir, dir / ("xvfb-" + std::to_string(getpid()) + ".log"), fds[1]);
            close(fds[1]);
            std::string number;
            char c;
            while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
            close(fds[0]);
            // Ours only when it answers with that width: one that lost the race
            // may report a display another one holds, and ends with it.
            const std::string answer =
                output_of("DISPLAY=:" + number + " xdotool getdisplaygeometry 2>/dev/null");
            if (!number.empty() && answer == width + " 768\n" && !ended(xvfb_))
                name_ = ":" + number;
            else
                stop(xvfb_);
        }
    }
    Child xvfb_;
    std::string name_;
};

std::string xdotool() {
    return "DISPLAY=" + VirtualDisplay::get().name() + " xdotool ";
}

// DOSBox running one program on the virtual display (machine=svga_s3), with
// its window and where it writes its screenshots (Ctrl-F5).
struct DosboxWindow {
    Child child;
    std::string window;
    fs::path shots;
};

// Runs `dos_file` of the DOS build in `dir` in DOSBox, once its window shows;
// none (an empty window) when it did not. `sdl` is more of the [sdl] section.
DosboxWindow open_dosbox(const fs::path& dir, const char* dos_file, const std::string& sdl = "") {
    DosboxWindow dosbox;
    dosbox.shots = dir / "shots";
    fs::create_directories(dosbox.shots);
    fs::copy_file(dos_build / dos_file, dir / "PROGRAM.COM", fs::copy_options::overwrite_existing);
    std::ofstream(dir / "RUN.BAT", std::ios::binary) << "@echo off\r\nCLS\r\nPROGRAM\r\n";
    std::ofstream(dir / "dosbox.conf")
        << "[sdl]\noutput=surface\n"
        << sdl << "[dosbox]\nmachine=svga_s3\nmemsize=16\ncaptures=" << dosbox.shots.string()
        << "\n[render]\nframeskip=0\naspect=false\nscaler=none\n"
        << "[cpu]\ncore=normal\ncputype=auto\ncycles=fixed 20000\n[mixer]\nnosound=true\n"
        << "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n[sblaster]\nsbtype=none\n"
        << "[gus]\ngus=false\n[joystick]\njoysticktype=none\n[serial]\nserial1=disabled\n"
        << "serial2=disabled\n[ipx]\nipx=false\n[dos]\nkeyboardlayout=none\n";
    const std::string display = "DISPLAY=" + VirtualDisplay::get().name();
    // DOSBox may fail to open a display that is busy: it is started again.
    for (int attempt = 0; attempt < 3 && dosbox.window.empty(); ++attempt) {
        dosbox.child = start(
            {"timeout", "-k", "2", "120", DOSBOX, "-conf", "dosbox.conf", "-c",
             "mount c " + dir.string(), "-c", "c:", "-c", "call RUN.BAT", "-c", "exit"},
            {display, "HOME=" + dir.string(), "SDL_AUDIODRIVER=dummy"}, dir, dir / "dosbox.log");
        wait_for(
            [&] {
                dosbox.window =
                    output_of(xdotool() + "search --name DOSBox 2>/dev/null | head -n 1");
                while (!dosbox.window.empty() && dosbox.window.back() == '\n')
                    dosbox.window.pop_back();
                return !dosbox.window.empty() || ended(dosbox.child);
            },
            60);
        if (dosbox.window.empty()) stop(dosbox.child);
    }
    return dosbox;
}

// xdotool on the virtual display, `what` its command and arguments.
void x_do(const std::string& what) {
    const std::string command = xdotool() + what + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
    } // a window gone answers nothing: the waits bound it
}

void send_key(const DosboxWindow& dosbox, const char* key) {
    x_do("key --window " + dosbox.window + " " + key);
}

// The program ends with `key`, sent every second as one may go unseen under
// load, and DOSBox with the batch; true when it did in 20 s (else it is stopped).
bool end_with_key(DosboxWindow* dosbox, const char* key) {
    const bool done = wait_for(
        [&, sent = Clock::time_point{}]() mutable {
            if (Clock::now() - sent > std::chrono::seconds(1)) {
                send_key(*dosbox, key);
                sent = Clock::now();
            }
            return ended(dosbox->child);
        },
        20);
    stop(dosbox->child);
    return done;
}

// The next screenshot, whatever DOSBox names it after (the program
// running), and its file; none in 30 s. Under load the key may go unseen:
// sent again every 2 s.
std::optional<host::Picture> next_shot(const DosboxWindow& dosbox, std::set<fs::path>* taken,
                                       fs::path* shot) {
    std::optional<host::Picture> picture;
    wait_for(
        [&, sent = Clock::time_point{}]() mutable {
            for (const auto& entry : fs::directory_iterator(dosbox.shots))
                if (!taken->count(entry.path())) *shot = entry.path();
            if (!shot->empty()) {
                picture = host::read_png(shot->c_str());
                if (picture) return true; // else still being written
            }
            if (Clock::now() - sent > std::chrono::seconds(2)) {
                send_key(dosbox, "ctrl+F5");
                sent = Clock::now();
            }
            return false;
        },
        30);
    if (picture) taken->insert(*shot);
    return picture;
}

// A program of the DOS build and its twins: the host's procedure and the web page's name.
struct Program {
    const char* name;     // of the test's directory
    const char* dos_file; // in the DOS build
    void (*host)();
    const char* web;
};

// Cells of the picture left out, as (column, row, count), 0-based.
struct Cells {
    int column, row, count;
};

class LookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (VirtualDisplay::get().name().empty()) GTEST_SKIP() << "Xvfb did not start";
    }

    // What the host's PC shows while the program waits for its key.
    static ScreenImage host_screen(const Program& program) {
        const host::HeadlessResult run = host::run_headless(program.host);
        EXPECT_TRUE(run.stuck) << program.name << " did not wait for a key";
        return run.state ? host::screen_of(*run.state) : ScreenImage{};
    }

    static std::vector<uint8_t> mask_of(const ScreenImage& screen,
                                        const std::vector<Cells>& cells) {
        std::vector<uint8_t> mask(look::picture_width * look::picture_height, 0);
        const int cell_pixels = look::cell_width * look::pixel_repeat(screen.columns);
        auto leave_out = [&](int column, int row, int first_line, int last_line) {
            for (int y = row * 16 + first_line; y <= row * 16 + last_line; ++y)
                for (int x = column * cell_pixels; x < (column + 1) * cell_pixels; ++x)
                    mask[static_cast<size_t>(y * look::picture_width + x)] = 1;
        };
        for (const Cells& c : cells)
            for (int i = 0; i < c.count; ++i) leave_out(c.column + i, c.row, 0, 15);
        if (screen.monochrome)
            for (int i = 0; i < screen.columns * screen.rows; ++i)
                if (look::cell_look(screen.cells[i * 2 + 1], true).underline)
                    leave_out(i % screen.columns, i / screen.columns, look::underline_line,
                              look::underline_line);
        return mask;
    }

    static int differing(const host::Picture& a, const host::Picture& b,
                         const std::vector<uint8_t>& mask) {
        if (a.width != b.width || a.height != b.height) return a.width * a.height + 1;
        int count = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i)
            count += !mask[i] && a.pixels[i] != b.pixels[i];
        return count;
    }

    // Whether the host's picture of `program` shows a cursor: the phases with
    // and without it differ.
    static bool cursor_drawn(const Program& program) {
        const ScreenImage screen = host_screen(program);
        return host::draw_screen(screen, {true, true}).pixels !=
               host::draw_screen(screen, {false, true}).pixels;
    }

    // Runs `program` in DOSBox and compares its screenshots with the host's
    // picture and then with the canvas. `cells` are left out. At least
    // `matches` screenshots must match; once one has (the program has drawn),
    // every later one must: a cursor or a blink the picture lacks shows so.
    void compare(const Program& program, const std::vector<Cells>& cells = {},
                 int matches_wanted = 1) {
        const ScreenImage screen = host_screen(program);
        const std::vector<uint8_t> mask = mask_of(screen, cells);
        // The four phases, and which of cursor and blinking show in this screen.
        host::Picture phases[4];
        for (int p = 0; p < 4; ++p) phases[p] = host::draw_screen(screen, {p < 2, p % 2 == 0});
        const bool cursor_shows = differing(phases[0], phases[2], mask) > 0;
        const bool blinking_shows = differing(phases[0], phases[1], mask) > 0;

        const fs::path dir = fs::path(RUNS_DIR) / "look" / program.name;
        fs::remove_all(dir);
        fs::create_directories(dir / "shots");
        DosboxWindow dosbox = open_dosbox(dir, program.dos_file);
        ASSERT_FALSE(dosbox.window.empty()) << "no DOSBox window; see " << dir / "dosbox.log";
        // Screenshots until each phase that shows in the screen has been seen.
        bool seen_cursor = !cursor_shows, seen_blink_shown = !blinking_shows,
             seen_blink_hidden = !blinking_shows;
        int fewest = -1, shots = 0, matches = 0, late_misses = 0;
        std::set<fs::path> taken_shots;
        std::vector<fs::path> matched;
        const auto deadline = Clock::now() + std::chrono::seconds(90);
        while (
            !(seen_cursor && seen_blink_shown && seen_blink_hidden && matches >= matches_wanted) &&
            Clock::now() < deadline) {
            fs::path shot;
            const std::optional<host::Picture> picture = next_shot(dosbox, &taken_shots, &shot);
            ASSERT_TRUE(picture) << "no screenshot in " << dir / "shots";
            ++shots;
            int best = -1;
            bool zero[4] = {};
            for (int p = 0; p < 4; ++p) {
                const int count = differing(*picture, phases[p], mask);
                zero[p] = count == 0;
                if (best < 0 || count < best) best = count;
            }
            if (fewest < 0 || best < fewest) fewest = best;
            late_misses += best != 0 && matches > 0;
            if (best != 0) continue;
            ++matches;
            // A phase counts as seen when every phase matching the shot has it.
            const bool cursor = (zero[0] || zero[1]) && !zero[2] && !zero[3];
            const bool shown = (zero[0] || zero[2]) && !zero[1] && !zero[3];
            const bool hidden = (zero[1] || zero[3]) && !zero[0] && !zero[2];
            const bool new_phase = (cursor && !seen_cursor) || (shown && !seen_blink_shown) ||
                                   (hidden && !seen_blink_hidden) || matched.empty();
            seen_cursor |= cursor;
            seen_blink_shown |= shown;
            seen_blink_hidden |= hidden;
            if (new_phase) matched.push_back(shot);
        }
        end_with_key(&dosbox, "Return");
        std::printf("%s: DOSBox against the picture: %d differing pixels in the best of %d "
                    "screenshots\n",
                    program.name, fewest, shots);
        ASSERT_TRUE(seen_cursor && seen_blink_shown && seen_blink_hidden)
            << program.name << ": the screenshots in " << dir / "shots"
            << " differ from the picture in " << fewest << " pixels at the fewest (cursor "
            << (seen_cursor ? "" : "not ") << "seen, blinking text shown "
            << (seen_blink_shown ? "" : "not ") << "seen, hidden "
            << (seen_blink_hidden ? "" : "not ") << "seen)";
        EXPECT_EQ(fewest, 0);
        EXPECT_GE(matches, matches_wanted) << program.name;
        EXPECT_EQ(late_misses, 0) << program.name << ": screenshots in " << dir / "shots"
                                  << " that no phase of the picture matches after one did";
        if (fewest != 0 || late_misses != 0)
            host::write_png(phases[0], (dir / "picture.png").c_str());

#ifdef WEB_CANVAS_COMMAND
        // The canvas must show what DOSBox showed, phase by phase.
        std::ofstream(dir / "mask.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(mask.data()), std::streamsize(mask.size()));
        std::string command =
            std::string(WEB_CANVAS_COMMAND) + " " + program.web + " " + (dir / "mask.bin").string();
        for (size_t n = 0; n < matched.size(); ++n) {
            const auto picture = host::read_png(matched[n].c_str());
            ASSERT_TRUE(picture);
            std::string rgb;
            for (uint32_t pixel : picture->pixels) {
                rgb += static_cast<char>(pixel >> 16);
                rgb += static_cast<char>(pixel >> 8);
                rgb += static_cast<char>(pixel);
            }
            const fs::path raw = dir / ("shot" + std::to_string(n) + ".rgb");
            std::ofstream(raw, std::ios::binary) << rgb;
            command += " " + raw.string();
        }
        const std::string canvas = output_of(command + " 2>" + (dir / "canvas.log").string());
        std::printf("%s: the canvas against DOSBox's %zu screenshots: %s", program.name,
                    matched.size(), canvas.c_str());
        EXPECT_EQ(canvas.find_first_not_of("0 \n"), std::string::npos)
            << program.name << ": the canvas differed from DOSBox's screenshots in " << canvas
            << " pixels at the fewest; see " << dir / "canvas.log";
#endif
    }
};

TEST_F(LookTest, TheGlyphsInSeveralAttributesAreTheVgas) {
    compare({"glyphs", "tests/dos/lglyphs.com", look_glyphs_program, "lglyphs"});
}

TEST_F(LookTest, EveryAttributeWithABlockCursorIsTheVgas) {
    compare({"attributes", "tests/dos/lattrs.com", look_attributes_program, "lattrs"});
}

TEST_F(LookTest, TheFramesExampleIsTheVgas) {
    compare({"frames", "examples/frames_and_titles.com",
             [] { run_screen_program(frames_and_titles); }, "frames_and_titles"});
}

// The fault address (row 11 from column 30, nine cells) differs between builds.
TEST_F(LookTest, TheErrorReportIsTheVgasButForTheFaultAddress) {
    compare({"error_report", "examples/divide_by_zero.com",
             [] { run_screen_program(divide_by_zero); }, "divide_by_zero"},
            {{29, 10, 9}});
}

TEST_F(LookTest, Mode7IsTheVgasButForTheUnderlineDosboxLeavesOut) {
    compare({"mode7", "tests/dos/lmode7.com", look_mode7_program, "lmode7"});
}

TEST_F(LookTest, FortyColumnsAreTheVgas) {
    compare({"forty", "tests/dos/lforty.com", look_forty_program, "lforty"});
}

// Shape 0700h: the VGA draws none, so no screenshot would match a picture
// with a cursor, and a picture without one matches every screenshot.
TEST_F(LookTest, ACursorShapeEndingOnLineZeroIsTheVgasNone) {
    compare({"cursor_wrapped", "tests/dos/lcurwrap.com", look_cursor_wrapped_program, "lcurwrap"},
            {}, 8); // over more than one blink of a cursor, were there one
}

// Column 85 of row 3: the VGA draws it at column 5 of row 4. The picture
// must have a cursor for the screenshots to find it in.
TEST_F(LookTest, ACursorPastTheRowsEndIsWhereTheVgaDrawsIt) {
    const Program program{"cursor_past_row", "tests/dos/lcurpast.com", look_cursor_past_row_program,
                          "lcurpast"};
    EXPECT_TRUE(cursor_drawn(program));
    compare(program);
}

// The text of an 80-column screenshot, row by row: each cell read as the
// character whose glyph it shows, in light grey on black or, under the
// mouse's pointer, inverted; '?' for a cell of neither.
std::vector<std::string> screenshot_text(const host::Picture& shot) {
    static const std::map<std::vector<bool>, char> glyphs = [] {
        ScreenImage all;
        all.cursor_start = 0x20; // hidden
        for (int code = 0; code < 256; ++code) {
            all.cells[code * 2] = static_cast<uint8_t>(code);
            all.cells[code * 2 + 1] = 0x07;
        }
        const host::Picture picture = host::draw_screen(all);
        std::map<std::vector<bool>, char> found;
        for (int code = ' '; code < 0x7F; ++code) { // the first of equal glyphs: the printable
            std::vector<bool> ink;
            const int x0 = code % 80 * host::cell_width, y0 = code / 80 * host::cell_height;
            for (int y = y0; y < y0 + host::cell_height; ++y)
                for (int x = x0; x < x0 + host::cell_width; ++x)
                    ink.push_back(picture.at(x, y) != 0);
            found.emplace(ink, static_cast<char>(code));
        }
        return found;
    }();
    std::vector<std::string> rows;
    if (shot.width != 80 * host::cell_width || shot.height != 25 * host::cell_height) return rows;
    for (int row = 0; row < 25; ++row) {
        std::string text;
        for (int column = 0; column < 80; ++column) {
            std::vector<bool> ink, inverted;
            for (int y = row * host::cell_height; y < (row + 1) * host::cell_height; ++y)
                for (int x = column * host::cell_width; x < (column + 1) * host::cell_width; ++x) {
                    ink.push_back(shot.at(x, y) != 0);
                    inverted.push_back(shot.at(x, y) == 0);
                }
            auto found = glyphs.find(ink);
            if (found == glyphs.end()) found = glyphs.find(inverted);
            text += found == glyphs.end() ? '?' : found->second;
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        rows.push_back(text);
    }
    return rows;
}

// A line of the mouse's program with each position "X,Y" as its cell:
// DOSBox gives the pixel under the pointer, not the cell's first.
std::string in_cells(const std::string& line) {
    static const std::regex position("([0-9]+),([0-9]+)");
    std::string out;
    auto at = line.cbegin();
    for (std::sregex_iterator it(line.begin(), line.end(), position), end; it != end; ++it) {
        out.append(at, (*it)[0].first);
        out += "(" + std::to_string(std::stoi((*it)[1]) / 8) + "," +
               std::to_string(std::stoi((*it)[2]) / 8) + ")";
        at = (*it)[0].second;
    }
    return out.append(at, line.cend());
}

// The steps every machine gives the mouse's program (mouse_steps.txt), as
// xdotool's pointer over DOSBox's window, each waited for as its line on a
// screenshot, compared cell by cell, up to the first press of the middle
// button, which DOSBox takes to lock the mouse. DOSBox's text mode is 720
// of its virtual pixels across (9-pixel cells), its window 640: a cell's
// middle is asked for in those pixels. Then 'q' ends the program.
TEST(DosboxMouse, TheMouseStepsOfEveryMachineGiveTheirLinesCellByCell) {
    if (VirtualDisplay::get().name().empty()) GTEST_SKIP() << "Xvfb did not start";
    const std::vector<mouse_steps::Step> steps = mouse_steps::read(MOUSE_STEPS);
    ASSERT_FALSE(steps.empty()) << MOUSE_STEPS;
    const fs::path dir = fs::path(RUNS_DIR) / "mouse";
    fs::remove_all(dir);
    fs::create_directories(dir);
    DosboxWindow dosbox = open_dosbox(dir, "tests/dos/mouse.com", "autolock=false\n");
    ASSERT_FALSE(dosbox.window.empty()) << "no DOSBox window; see " << dir / "dosbox.log";
    std::set<fs::path> taken;
    std::vector<std::string> shown;
    const auto shows = [&](const std::string& line) {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            fs::path shot;
            const std::optional<host::Picture> picture = next_shot(dosbox, &taken, &shot);
            if (!picture) return false;
            shown = screenshot_text(*picture);
            for (const std::string& row : shown)
                if (in_cells(row) == in_cells(line)) return true;
        }
        return false;
    };
    const auto screen = [&] {
        std::string text;
        for (const std::string& row : shown) text += row + "\n";
        return text;
    };
    ASSERT_TRUE(shows("Press a key to reset the mouse")) << screen();
    send_key(dosbox, "r");
    ASSERT_TRUE(shows("1: 320,96 held 0")) << screen();
    for (const mouse_steps::Step& step : steps) {
        if (step.kind == mouse_steps::Step::press && step.button == 4) break;
        const int button = step.button == 1 ? 1 : step.button == 2 ? 3 : 2; // X's numbers
        if (step.kind == mouse_steps::Step::move)
            x_do("mousemove --window " + dosbox.window + " " +
                 std::to_string(((step.column * 8 + 4) * 639 + 360) / 720) + " " +
                 std::to_string(((step.row * 8 + 4) * 399 + 100) / 200));
        else
            x_do((step.kind == mouse_steps::Step::press ? "mousedown " : "mouseup ") +
                 std::to_string(button));
        ASSERT_TRUE(shows(step.line)) << step.line << "\n" << screen();
    }
    EXPECT_TRUE(end_with_key(&dosbox, "q")) << "q did not end the program";
}

} // namespace
