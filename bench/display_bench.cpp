// The display: bytes written to the terminal and CPU time per frame for the
// terminal front's renderer, a naive renderer (every cell with its full
// colour sequence) and ncurses (its own optimised refresh), each drawing the
// same sequence of banner screens into a pseudo-terminal. A virtual terminal
// (libvterm) reads all three streams and checks that they show the same.
#include <algorithm>
#include <cinttypes>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include <curses.h>
#include <vterm.h>

#include "bench_util.h"
#include "terminal/glyphs.h"
#include "terminal/renderer.h"
#include "terminal/terminfo_caps.h"

using namespace bench;
using namespace textscreen;
using textscreen::host::ScreenImage;

namespace {

constexpr int columns = 80, rows = 25;
// Written after each frame so that the reader can split the stream into
// frames; a DCS string, which no renderer emits and terminals ignore.
const std::string marker = "\x1bP+frame\x1b\\";

enum Kind { letters, ten_cells, full_redraw, kinds };
const char* const kind_names[kinds] = {"(a) every banner letter recoloured", "(b) 10 random cells",
                                       "(c) full redraw"};

struct Frame {
    Kind kind;
    std::shared_ptr<ScreenImage> image;
};

bool is_letter(const ScreenImage& s, int i) {
    return s.cells[i * 2] != ' ';
}

// The demo's screen: rows 1-24 the banner in cyan, row 25 blank, cursor hidden.
std::vector<Frame> frame_sequence(int rounds) {
    auto screen = std::make_shared<ScreenImage>();
    const char* line =
        "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel";
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int i = r * columns + c;
            const bool text = r < 24 && c < static_cast<int>(std::strlen(line));
            screen->cells[i * 2] = static_cast<uint8_t>(text ? line[c] : ' ');
            screen->cells[i * 2 + 1] = 0x03;
        }
    screen->cursor_start = 0x20;
    screen->cursor_row = 24;
    std::mt19937 random(1234);
    std::vector<int> letter_cells;
    for (int i = 0; i < columns * rows; ++i)
        if (is_letter(*screen, i)) letter_cells.push_back(i);
    auto recolour = [&](ScreenImage& s, int i) {
        const uint8_t old = s.cells[i * 2 + 1];
        uint8_t fg;
        do fg = static_cast<uint8_t>(1 + random() % 15);
        while (fg == old);
        s.cells[i * 2 + 1] = fg;
    };
    std::vector<Frame> frames{{full_redraw, screen}};
    for (int round = 0; round < rounds; ++round) {
        auto a = std::make_shared<ScreenImage>(*frames.back().image);
        for (int i : letter_cells) recolour(*a, i);
        frames.push_back({letters, a});
        auto b = std::make_shared<ScreenImage>(*a);
        for (int n = 0; n < 10; ++n) recolour(*b, letter_cells[random() % letter_cells.size()]);
        frames.push_back({ten_cells, b});
        frames.push_back({full_redraw, b});
    }
    return frames;
}

void write_all(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

host::TerminalCaps bench_caps() {
    std::string error;
    auto caps = host::terminfo_caps(bench_term, host::ColorFacts{}, true, columns, rows, &error);
    if (!caps) {
        std::fprintf(stderr, "%s\n", error.c_str());
        _exit(2);
    }
    return *caps;
}

// Each renderer runs in the child and sends the CPU seconds of every frame.
using Renderer = void (*)(const std::vector<Frame>&, ResultPipe&);

void front_renderer(const std::vector<Frame>& frames, ResultPipe& out) {
    const host::TerminalCaps caps = bench_caps();
    const ScreenImage* previous = nullptr;
    for (const Frame& f : frames) {
        const double t0 = thread_cpu_seconds();
        write_all(host::render_frame(previous, *f.image, caps, f.kind == full_redraw));
        const double cpu = thread_cpu_seconds() - t0;
        previous = f.image.get();
        write_all(marker);
        out.send(&cpu, sizeof cpu);
    }
}

void naive_renderer(const std::vector<Frame>& frames, ResultPipe& out) {
    const host::TerminalCaps caps = bench_caps();
    std::string palette[16];
    for (int i = 0; i < 16; ++i)
        palette[i] = std::to_string(host::nearest_xterm256(host::cga_rgb(i)));
    bool first = true;
    for (const Frame& f : frames) {
        const double t0 = thread_cpu_seconds();
        std::string bytes;
        if (first) bytes += caps.clear + caps.hide_cursor;
        first = false;
        for (int r = 0; r < rows; ++r) {
            bytes += caps.move(r, 0);
            for (int c = 0; c < columns; ++c) {
                const int i = r * columns + c;
                const uint8_t attr = f.image->cells[i * 2 + 1];
                bytes +=
                    "\x1b[0;38;5;" + palette[attr & 15] + ";48;5;" + palette[(attr >> 4) & 7] + "m";
                host::append_utf8(bytes, host::cp437_to_unicode(f.image->cells[i * 2]));
            }
        }
        write_all(bytes);
        const double cpu = thread_cpu_seconds() - t0;
        write_all(marker);
        out.send(&cpu, sizeof cpu);
    }
}

void ncurses_renderer(const std::vector<Frame>& frames, ResultPipe& out) {
    SCREEN* screen = newterm(bench_term, stdout, stdin);
    if (!screen) _exit(2);
    start_color();
    curs_set(0);
    // The renderer's colours: the xterm palette entries nearest the PC's.
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg)
            init_pair(static_cast<short>(1 + bg * 16 + fg),
                      static_cast<short>(host::nearest_xterm256(host::cga_rgb(fg))),
                      static_cast<short>(host::nearest_xterm256(host::cga_rgb(bg))));
    for (const Frame& f : frames) {
        const double t0 = thread_cpu_seconds();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const int i = r * columns + c;
                const uint8_t attr = f.image->cells[i * 2 + 1];
                mvaddch(
                    r, c,
                    static_cast<chtype>(f.image->cells[i * 2]) |
                        static_cast<chtype>(COLOR_PAIR(1 + ((attr >> 4) & 7) * 16 + (attr & 15))));
            }
        if (f.kind == full_redraw) clearok(curscr, TRUE);
        refresh();
        const double cpu = thread_cpu_seconds() - t0;
        write_all(marker);
        out.send(&cpu, sizeof cpu);
    }
    endwin();
    delscreen(screen);
}

// What a terminal shows: glyph, and colours as RGB (the foreground only on
// cells that show one).
using Picture = std::vector<uint64_t>;

std::vector<Picture> pictures(const std::string& stream, std::vector<size_t>* frame_bytes) {
    VTerm* vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    VTermScreen* vs = vterm_obtain_screen(vt);
    vterm_screen_reset(vs, 1);
    std::vector<Picture> shown;
    size_t at = 0;
    for (;;) {
        const size_t end = stream.find(marker, at);
        if (end == std::string::npos) break;
        vterm_input_write(vt, stream.data() + at, end - at);
        frame_bytes->push_back(end - at);
        Picture p;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(vs, VTermPos{r, c}, &cell);
                vterm_screen_convert_color_to_rgb(vs, &cell.fg);
                vterm_screen_convert_color_to_rgb(vs, &cell.bg);
                const uint32_t ch = cell.chars[0] == 0 ? ' ' : cell.chars[0];
                auto rgb = [](const VTermColor& col) {
                    return uint64_t(col.rgb.red) << 16 | uint64_t(col.rgb.green) << 8 |
                           col.rgb.blue;
                };
                const uint64_t fg = ch == ' ' ? 0 : rgb(cell.fg);
                p.push_back(uint64_t(ch) << 48 | fg << 24 | rgb(cell.bg));
            }
        shown.push_back(std::move(p));
        at = end + marker.size();
    }
    vterm_free(vt);
    return shown;
}

struct Run {
    std::vector<size_t> bytes;
    std::vector<double> cpu;
    std::vector<Picture> shown;
};

Run run(Renderer renderer, const std::vector<Frame>& frames) {
    ResultPipe pipe;
    Run result;
    {
        PtyChild pty(
            [&] {
                termios raw{}; // the modes the terminal front runs the terminal in
                tcgetattr(STDOUT_FILENO, &raw);
                cfmakeraw(&raw);
                tcsetattr(STDOUT_FILENO, TCSANOW, &raw);
                renderer(frames, pipe);
                _exit(0);
            },
            true);
        pipe.close_write();
        double cpu;
        while (pipe.receive(&cpu, sizeof cpu)) result.cpu.push_back(cpu);
        pty.wait();
        usleep(20000); // let the reader take the last bytes
        result.shown = pictures(pty.output(), &result.bytes);
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 200;
    if (argc == 3 && std::strcmp(argv[1], "--rounds") == 0) rounds = std::atoi(argv[2]);
    const std::vector<Frame> frames = frame_sequence(rounds);
    const char* names[3] = {"terminal front", "naive", "ncurses"};
    const Renderer renderers[3] = {front_renderer, naive_renderer, ncurses_renderer};
    Run runs[3];
    for (int i = 0; i < 3; ++i) runs[i] = run(renderers[i], frames);
    for (int i = 0; i < 3; ++i) {
        if (runs[i].bytes.size() != frames.size() || runs[i].cpu.size() != frames.size()) {
            std::fprintf(stderr, "%s: %zu frames seen, %zu timed, %zu sent\n", names[i],
                         runs[i].bytes.size(), runs[i].cpu.size(), frames.size());
            return 1;
        }
    }
    int differing = 0;
    for (size_t f = 0; f < frames.size(); ++f)
        for (int i = 1; i < 3; ++i) differing += runs[i].shown[f] != runs[0].shown[f];

    std::printf("Display: one frame into a pseudo-terminal (TERM=%s, 80x25), %d frames of each "
                "kind;\nbytes are the median per frame, CPU the median per frame\n",
                bench_term, rounds);
    std::printf("%-36s %-15s %9s %10s %12s %12s\n", "frame", "renderer", "bytes", "CPU us",
                "bytes/ncurses", "CPU/ncurses");
    for (int k = 0; k < kinds; ++k) {
        double bytes[3], cpu[3];
        for (int i = 0; i < 3; ++i) {
            std::vector<double> b, c;
            for (size_t f = 1; f < frames.size(); ++f) // frame 0 is the first draw
                if (frames[f].kind == k) {
                    b.push_back(static_cast<double>(runs[i].bytes[f]));
                    c.push_back(runs[i].cpu[f]);
                }
            bytes[i] = median(b);
            cpu[i] = median(c);
        }
        for (int i = 0; i < 3; ++i)
            std::printf("%-36s %-15s %9.0f %10.1f %12.2f %12.2f\n", i == 0 ? kind_names[k] : "",
                        names[i], bytes[i], cpu[i] * 1e6, bytes[i] / bytes[2], cpu[i] / cpu[2]);
    }
    std::printf("pictures: %s\n", differing == 0
                                      ? "all three renderers show the same on every frame"
                                      : "RENDERERS DIFFER");
    return differing == 0 ? 0 : 1;
}
