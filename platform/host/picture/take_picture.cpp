// take_picture: runs a program of the project on the headless PC with
// scripted keys and a fixed clock, and writes the picture of its screen.
//
//   take_picture PROGRAM OUT.png [--key KEY[@POLL]]... [--checkpoint] [--passes N]
//                [--clock HH:MM:SS]
//
// The picture is of the screen the program left: at its end, or where it
// waits for a key that no script types. --checkpoint takes it where the
// program took its checkpoint instead. KEY is a character (q), enter, esc,
// space, break (Ctrl-Break) or a BIOS key word (0x1071); @POLL makes it
// arrive at that keyboard poll instead of at once.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <textscreen/console.h>
#include <textscreen/headless.h>
#include <textscreen/screen_program.h>

#include "demo.h"
#include "runs.h"
#include "screen_picture.h"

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
    std::fprintf(stderr,
                 "usage: take_picture PROGRAM OUT.png [--key KEY[@POLL]]... [--checkpoint]\n"
                 "                    [--passes N] [--clock HH:MM:SS]\nprograms:\n");
    for (const Program& p : programs) std::fprintf(stderr, "  %-18s %s\n", p.name, p.what);
    return 2;
}

bool parse_key(const std::string& text, host::ScriptedKey* key) {
    std::string name = text;
    if (const size_t at = text.rfind('@'); at != std::string::npos && at > 0) {
        char* end;
        const unsigned long long poll = std::strtoull(text.c_str() + at + 1, &end, 10);
        if (*end || at + 1 == text.size()) return false;
        key->at_poll = poll;
        name = text.substr(0, at);
    }
    if (name == "enter")
        key->key = 0x1C0D;
    else if (name == "esc")
        key->key = 0x011B;
    else if (name == "space")
        key->key = 0x3920;
    else if (name == "break")
        key->ctrl_break = true;
    else if (name.size() == 1)
        key->key = static_cast<uint8_t>(name[0]);
    else if (name.rfind("0x", 0) == 0 && name.size() > 2) {
        char* end;
        const unsigned long word = std::strtoul(name.c_str() + 2, &end, 16);
        if (*end || word > 0xFFFF) return false;
        key->key = static_cast<uint16_t>(word);
    } else
        return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    host::PcSetup setup;
    setup.fixed_clock = true; // the same random numbers each run
    setup.hour = 12;
    const char* names[2] = {};
    int positional = 0;
    bool checkpoint_asked = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool has_value = i + 1 < argc;
        if (option == "--checkpoint") {
            checkpoint_asked = true;
        } else if (option == "--key" && has_value) {
            host::ScriptedKey key;
            if (!parse_key(argv[++i], &key)) return usage("bad key");
            setup.keys.push_back(key);
        } else if (option == "--passes" && has_value) {
            recolouring_passes = std::strtol(argv[++i], nullptr, 10);
        } else if (option == "--clock" && has_value) {
            unsigned h, m, s;
            if (std::sscanf(argv[++i], "%u:%u:%u", &h, &m, &s) != 3 || h > 23 || m > 59 || s > 59)
                return usage("bad clock");
            setup.hour = static_cast<uint8_t>(h);
            setup.minute = static_cast<uint8_t>(m);
            setup.second = static_cast<uint8_t>(s);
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
    const char* out = names[1];
    const bool at_checkpoint = checkpoint_asked || program->run == demo_recolouring;

    const host::HeadlessResult result = host::run_headless(program->run, setup);
    if (!result.state) {
        std::fprintf(stderr, "take_picture: %s died (signal %d) before it ended\n", program->name,
                     result.signal);
        return 1;
    }
    const host::PcState* state = result.state.get();
    if (at_checkpoint) {
        if (!result.checkpoint) {
            std::fprintf(stderr, "take_picture: %s took no checkpoint\n", program->name);
            return 1;
        }
        state = result.checkpoint.get();
    }
    std::string error;
    if (!host::write_screen_png(*state, out, &error)) {
        std::fprintf(stderr, "take_picture: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "take_picture: %s %s, %s; picture %s\n", program->name,
                 result.stuck ? "waits for a key" : "ended",
                 result.stuck ? "no key left"
                              : ("exit code " + std::to_string(result.exit_code)).c_str(),
                 out);
    return 0;
}
