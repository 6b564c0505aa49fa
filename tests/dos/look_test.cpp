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
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "look.h"
#include "look_screens.h"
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
        fs::copy_file(dos_build / program.dos_file, dir / "PROGRAM.COM");
        std::ofstream(dir / "RUN.BAT", std::ios::binary) << "@echo off\r\nCLS\r\nPROGRAM\r\n";
        std::ofstream(dir / "dosbox.conf")
            << "[sdl]\noutput=surface\n[dosbox]\nmachine=svga_s3\nmemsize=16\ncaptures="
            << (dir / "shots").string() << "\n[render]\nframeskip=0\naspect=false\nscaler=none\n"
            << "[cpu]\ncore=normal\ncputype=auto\ncycles=fixed 20000\n[mixer]\nnosound=true\n"
            << "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n[sblaster]\nsbtype=none\n"
            << "[gus]\ngus=false\n[joystick]\njoysticktype=none\n[serial]\nserial1=disabled\n"
            << "serial2=disabled\n[ipx]\nipx=false\n[dos]\nkeyboardlayout=none\n";
        const std::string display = "DISPLAY=" + VirtualDisplay::get().name();
        const std::string xdotool = display + " xdotool ";
        // DOSBox may fail to open a display that is busy: it is started again.
        Child dosbox;
        std::string window;
        for (int attempt = 0; attempt < 3 && window.empty(); ++attempt) {
            dosbox =
                start({"timeout", "-k", "2", "120", DOSBOX, "-conf", "dosbox.conf", "-c",
                       "mount c " + dir.string(), "-c", "c:", "-c", "call RUN.BAT", "-c", "exit"},
                      {display, "HOME=" + dir.string(), "SDL_AUDIODRIVER=dummy"}, dir,
                      dir / "dosbox.log");
            wait_for(
                [&] {
                    window = output_of(xdotool + "search --name DOSBox 2>/dev/null | head -n 1");
                    while (!window.empty() && window.back() == '\n') window.pop_back();
                    return !window.empty() || ended(dosbox);
                },
                60);
            if (window.empty()) stop(dosbox);
        }
        ASSERT_FALSE(window.empty()) << "no DOSBox window; see " << dir / "dosbox.log";

        // Screenshots until each phase that shows in the screen has been seen.
        bool seen_cursor = !cursor_shows, seen_blink_shown = !blinking_shows,
             seen_blink_hidden = !blinking_shows;
        int fewest = -1, shots = 0, matches = 0, late_misses = 0;
        std::set<fs::path> taken_shots;
        auto send_key = [&](const char* key) {
            const std::string command =
                xdotool + "key --window " + window + " " + key + " >/dev/null 2>&1";
            if (std::system(command.c_str()) != 0) {
            } // a window gone answers nothing: the waits bound it
        };
        std::vector<fs::path> matched;
        const auto deadline = Clock::now() + std::chrono::seconds(90);
        while (
            !(seen_cursor && seen_blink_shown && seen_blink_hidden && matches >= matches_wanted) &&
            Clock::now() < deadline) {
            // The next screenshot, whatever DOSBox names it after (the program
            // running). Under load the key may go unseen: sent again every 2 s.
            fs::path shot;
            std::optional<host::Picture> picture;
            const bool taken = wait_for(
                [&, sent = Clock::time_point{}]() mutable {
                    for (const auto& entry : fs::directory_iterator(dir / "shots"))
                        if (!taken_shots.count(entry.path())) shot = entry.path();
                    if (!shot.empty()) {
                        picture = host::read_png(shot.c_str());
                        if (picture) return true; // else still being written
                    }
                    if (Clock::now() - sent > std::chrono::seconds(2)) {
                        send_key("ctrl+F5");
                        sent = Clock::now();
                    }
                    return false;
                },
                30);
            ASSERT_TRUE(taken) << "no screenshot in " << dir / "shots";
            taken_shots.insert(shot);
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
        // The program ends with a key; DOSBox with the batch.
        wait_for(
            [&, sent = Clock::time_point{}]() mutable {
                if (Clock::now() - sent > std::chrono::seconds(1)) {
                    send_key("Return");
                    sent = Clock::now();
                }
                return ended(dosbox);
            },
            20);
        stop(dosbox);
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

} // namespace
