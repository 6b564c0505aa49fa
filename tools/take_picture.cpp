// take_picture: runs a program of the project on the headless PC with
// scripted keys and a fixed clock, and writes the picture of its screen.
//
//   take_picture PROGRAM OUT.png|OUT.gif [--key KEY[@POLL]]... [--checkpoint]
//                [--passes N] [--clock HH:MM:SS] [--frames-every POLLS]
//                [--frames-every-ms MS] [--frame-ms MS]
//
// The picture is of the screen the program left: at its end, or where it
// waits for a key that no script types. --checkpoint takes it where the
// program took its checkpoint instead. KEY is a character (q), enter, esc,
// space, break (Ctrl-Break) or a BIOS key word (0x1071); @POLL makes it
// arrive at that keyboard poll instead of at once. A .gif is an animation: a
// frame every POLLS keyboard polls (--frames-every) or every MS milliseconds
// the program waits on the fixed clock (--frames-every-ms), each shown
// --frame-ms milliseconds (100, or the --frames-every-ms), and the screen it
// left.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <textscreen/console.h>
#include <textscreen/headless.h>
#include <textscreen/screen_program.h>

#include "demo.h"

void frames_and_titles();
void halt_with_code();
void divide_by_zero();
void exit_message_example();

using namespace textscreen;

namespace {

long recolouring_passes = 20000;

// The demo in the middle of its loop: its start order, banner fill and hidden
// cursor, then a number of passes of its recolouring; the checkpoint, and the
// demo's own ending.
void demo_recolouring() {
    runtime_startup();
    console_startup();
    screen_unit_startup();
    demo_before_loop();
    uint32_t seed = random_seed; // the loop's state, as the demo's own loop keeps it
    for (long pass = 0; pass < recolouring_passes; ++pass) seed = recolour_one_cell(seed);
    random_seed = seed;
    headless_checkpoint();
    console_restore_startup_attribute();
    show_cursor();
    halt_program(0);
}

struct Program {
    const char* name;
    void (*run)();
    const char* what;
};

const Program programs[] = {
    {"demo", demo_program, "the demo (it recolours until a key comes)"},
    {"demo_recolouring", demo_recolouring,
     "the demo after --passes passes of its loop, at its checkpoint"},
    {"frames_and_titles", [] { run_screen_program(frames_and_titles); }, "the frames example"},
    {"halt_with_code", [] { run_screen_program(halt_with_code); }, "the blue halt report"},
    {"divide_by_zero", [] { run_screen_program(divide_by_zero); }, "the red run-time error report"},
    {"exit_message", [] { run_screen_program(exit_message_example); }, "the exit message example"},
};

int usage(const char* why) {
    if (why) std::fprintf(stderr, "take_picture: %s\n", why);
    std::fprintf(
        stderr, "usage: take_picture PROGRAM OUT.png|OUT.gif [--key KEY[@POLL]]... [--checkpoint]\n"
                "                    [--passes N] [--clock HH:MM:SS] [--frames-every POLLS]\n"
                "                    [--frames-every-ms MS] [--frame-ms MS]\nprograms:\n");
    for (const Program& p : programs) std::fprintf(stderr, "  %-18s %s\n", p.name, p.what);
    return 2;
}

bool parse_key(const std::string& text, headless::Key* key) {
    std::string name = text;
    if (const size_t at = text.rfind('@'); at != std::string::npos && at > 0) {
        char* end;
        const unsigned long long poll = std::strtoull(text.c_str() + at + 1, &end, 10);
        if (*end || at + 1 == text.size()) return false;
        key->at_poll = poll;
        name = text.substr(0, at);
    }
    if (name == "enter")
        key->word = 0x1C0D;
    else if (name == "esc")
        key->word = 0x011B;
    else if (name == "space")
        key->word = 0x3920;
    else if (name == "break")
        key->ctrl_break = true;
    else if (name.size() == 1)
        key->word = static_cast<uint8_t>(name[0]);
    else if (name.rfind("0x", 0) == 0 && name.size() > 2) {
        char* end;
        const unsigned long word = std::strtoul(name.c_str() + 2, &end, 16);
        if (*end || word > 0xFFFF) return false;
        key->word = static_cast<uint16_t>(word);
    } else
        return false;
    return true;
}

// A count from the command line: digits only, at most `largest`.
bool parse_count(const char* text, unsigned long long largest, unsigned long long* count) {
    char* end;
    if (*text < '0' || *text > '9') return false;
    errno = 0;
    *count = std::strtoull(text, &end, 10);
    return *end == '\0' && errno == 0 && *count <= largest;
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

int main(int argc, char** argv) {
    headless::Options options;
    const char* names[2] = {};
    int positional = 0;
    bool checkpoint_asked = false;
    unsigned long long frame_ms = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool has_value = i + 1 < argc;
        unsigned long long count = 0;
        if (option == "--checkpoint") {
            checkpoint_asked = true;
        } else if (option == "--key" && has_value) {
            headless::Key key;
            if (!parse_key(argv[++i], &key)) return usage("bad key");
            options.keys.push_back(key);
        } else if (option == "--passes" && has_value) {
            if (!parse_count(argv[++i], 1ULL << 40, &count)) return usage("bad --passes");
            recolouring_passes = static_cast<long>(count);
        } else if (option == "--frames-every" && has_value) {
            if (!parse_count(argv[++i], 1ULL << 40, &count) || count == 0)
                return usage("bad --frames-every");
            options.frame_every_polls = count;
        } else if (option == "--frames-every-ms" && has_value) {
            if (!parse_count(argv[++i], 86400000, &count) || count == 0)
                return usage("bad --frames-every-ms");
            options.frame_every_milliseconds = static_cast<uint32_t>(count);
        } else if (option == "--frame-ms" && has_value) {
            if (!parse_count(argv[++i], 600000, &frame_ms)) return usage("bad --frame-ms");
        } else if (option == "--clock" && has_value) {
            unsigned h, m, s;
            if (std::sscanf(argv[++i], "%u:%u:%u", &h, &m, &s) != 3 || h > 23 || m > 59 || s > 59)
                return usage("bad clock");
            options.hour = static_cast<uint8_t>(h);
            options.minute = static_cast<uint8_t>(m);
            options.second = static_cast<uint8_t>(s);
        } else if (option.rfind("--", 0) != 0 && positional < 2) {
            names[positional++] = argv[i];
        } else {
            return usage(("bad option " + option).c_str());
        }
    }
    if (positional < 2) return usage(nullptr);
    const Program* program = nullptr;
    for (const Program& p : programs)
        if (std::strcmp(p.name, names[0]) == 0) program = &p;
    if (!program) return usage("no such program");
    const std::string out = names[1];
    const bool animated = ends_with(out, ".gif");
    if (animated && options.frame_every_polls == 0 && options.frame_every_milliseconds == 0)
        return usage("a .gif needs --frames-every or --frames-every-ms");
    if (frame_ms == 0)
        frame_ms = options.frame_every_milliseconds != 0 ? options.frame_every_milliseconds : 100;
    const bool at_checkpoint = checkpoint_asked || program->run == demo_recolouring;

    const headless::Result result = headless::run_program(program->run, options);
    if (!result.error.empty() || (!result.ended && !result.stuck)) {
        std::fprintf(stderr, "take_picture: %s did not end (signal %d) %s\n", program->name,
                     result.signal, result.error.c_str());
        return 1;
    }
    const headless::Screen* screen = &result.screen;
    if (at_checkpoint) {
        if (!result.checkpoint) {
            std::fprintf(stderr, "take_picture: %s took no checkpoint\n", program->name);
            return 1;
        }
        screen = &*result.checkpoint;
    }
    std::string error;
    const bool written =
        animated
            ? headless::write_animation(result.frames, out, static_cast<unsigned>(frame_ms), &error)
            : headless::write_png(*screen, out, &error);
    if (!written) {
        std::fprintf(stderr, "take_picture: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "take_picture: %s %s, %s; picture %s", program->name,
                 result.stuck ? "waits for a key" : "ended",
                 result.stuck ? "no key left"
                              : ("exit code " + std::to_string(result.exit_code)).c_str(),
                 out.c_str());
    if (animated)
        std::fprintf(stderr, ", %zu frames%s", result.frames.size(),
                     result.frames_cut ? " (more came than are kept)" : "");
    std::fprintf(stderr, "\n");
    return 0;
}
