// The demo's recolouring loop on DOS against a bare loop, in passes per timer
// tick, in DOSBox at fixed cycles (which charges every instruction alike).
//
// One DOSBox session runs the rounds interleaved. A resident tool answers the
// time-of-day call with a fixed time, so the demo's seed is known; each round
// runs the bare-loop .COM, which times itself against the BIOS tick count,
// then the shipped demo twice, stopped by a key that a resident tool stores
// after K1 and after K2 ticks (each started at a tick edge). The demo's passes
// are recovered from its screen with a model of the generator: the number of
// passes from the known seed after which the model's attributes are the
// screen's. The difference of the two runs cancels the start-up.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t clock_cx = 0x0C22; // 12:34
constexpr uint16_t clock_dx = 0x3821; // 56.33 s
constexpr uint32_t seed = uint32_t{clock_cx} << 16 | clock_dx;
constexpr int screen_cells = 80 * 25;
constexpr uint8_t banner_attribute = 0x03;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "dos_loop_bench: %s\n", what.c_str());
    std::exit(1);
}

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The demo's generator and its pass, modelled here on their own: three draws
// (column, row, foreground) by the high half of the state times the range.
uint32_t next(uint32_t state) {
    return state * 134775813u + 1u;
}
uint32_t draw(uint32_t state, uint32_t range) {
    return static_cast<uint32_t>((uint64_t{state} * range) >> 32);
}

// The passes after which the modelled screen equals `screen`'s attributes: the
// last of the first run of matches past the point where every cell differs
// from the banner's (a pass that repeats a cell's attribute matches twice).
uint64_t passes_on_screen(const std::vector<uint8_t>& screen, uint64_t limit) {
    if (screen.size() < 2 * screen_cells) fail("a screen snapshot is missing or short");
    std::vector<uint8_t> model(screen_cells, banner_attribute);
    int mismatched = 0;
    for (int i = 0; i < screen_cells; ++i) mismatched += screen[2 * i + 1] != banner_attribute;
    uint32_t state = seed;
    int64_t found = mismatched == 0 ? 0 : -1;
    for (uint64_t pass = 1; pass <= limit; ++pass) {
        state = next(state);
        const uint32_t column = draw(state, 80);
        state = next(state);
        const uint32_t row = draw(state, 25);
        state = next(state);
        const auto foreground = static_cast<uint8_t>(draw(state, 15) + 1);
        const uint32_t cell = row * 80 + column;
        const uint8_t wanted = screen[2 * cell + 1];
        mismatched -= model[cell] != wanted;
        model[cell] = foreground;
        mismatched += model[cell] != wanted;
        if (mismatched == 0)
            found = static_cast<int64_t>(pass);
        else if (found >= 0)
            return static_cast<uint64_t>(found);
    }
    if (found >= 0) return static_cast<uint64_t>(found);
    fail("no number of passes gives the demo's screen");
}

struct Bare {
    double passes = 0, ticks = 0;
};

Bare read_bare(const fs::path& path) {
    std::ifstream in(path);
    Bare b;
    if (!(in >> b.passes >> b.ticks) || b.ticks <= 0)
        fail("no bare-loop result in " + path.string());
    return b;
}

} // namespace

int main(int argc, char** argv) {
    std::string dos_build;
    int rounds = 5, cycles = 20000, short_ticks = 9, long_ticks = 45, bare_ticks = 36;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--dos-build")
            dos_build = argv[i + 1];
        else if (option == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (option == "--cycles")
            cycles = std::atoi(argv[i + 1]);
        else if (option == "--ticks") {
            long_ticks = std::atoi(argv[i + 1]);
            bare_ticks = long_ticks - short_ticks;
        } else
            fail("unknown option " + option);
    }
    if (dos_build.empty() || rounds < 1 || long_ticks <= short_ticks)
        fail("usage: dos_loop_bench --dos-build DIR [--rounds N] [--cycles N] [--ticks N]");

    const fs::path dir = fs::absolute(fs::path(dos_build) / "loop_bench_run");
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (dir.string().find_first_of(" '\"") != std::string::npos) fail("a blank in " + dir.string());
    const std::vector<std::pair<std::string, std::string>> programs = {
        {"DEMO.COM", "demo/demo.com"},
        {"BARELOOP.COM", "tests/dos/bareloop.com"},
        {"FIXCLOCK.COM", "tests/dos/fixclock.com"},
        {"TICKEDGE.COM", "tests/dos/tickedge.com"},
        {"TICKKEY.COM", "tests/dos/tickkey.com"},
        {"SNAP.COM", "tests/dos/snap.com"},
    };
    for (const auto& [name, path] : programs) {
        std::error_code error;
        fs::copy_file(fs::path(dos_build) / path, dir / name, error);
        if (error) fail("no " + (fs::path(dos_build) / path).string());
    }

    char clock[32];
    std::snprintf(clock, sizeof clock, "FIXCLOCK %04X %04X", clock_cx, clock_dx);
    std::ofstream batch(dir / "RUN.BAT", std::ios::binary);
    batch << "@echo off\r\n" << clock << "\r\n";
    for (int r = 0; r < rounds; ++r) {
        batch << "TICKEDGE\r\nBARELOOP " << bare_ticks << " >BARE" << r << ".TXT\r\n";
        for (const auto& [ticks, name] : {std::pair{short_ticks, 'S'}, std::pair{long_ticks, 'L'}})
            batch << "TICKEDGE\r\nTICKKEY " << ticks << " 1E61\r\nDEMO\r\nSNAP " << name << r
                  << ".BIN\r\n";
    }
    batch.close();
    bench::write_dosbox_configuration(dir.string(), cycles);
    const int seconds = 30 + rounds * (bare_ticks + short_ticks + long_ticks + 30) / 18;
    if (!bench::run_dosbox(dir.string(), "RUN.BAT", seconds))
        fail("DOSBox did not finish; see " + dir.string());

    std::vector<double> bare, demo, ratio;
    uint64_t short_passes = 0;
    for (int r = 0; r < rounds; ++r) {
        const Bare b = read_bare(dir / ("BARE" + std::to_string(r) + ".TXT"));
        const double bare_rate = b.passes / b.ticks;
        const auto limit = static_cast<uint64_t>(bare_rate * (long_ticks + 18) + 1e5);
        const std::string n = std::to_string(r);
        short_passes = passes_on_screen(read_bytes(dir / ("S" + n + ".BIN")), limit);
        const uint64_t long_passes = passes_on_screen(read_bytes(dir / ("L" + n + ".BIN")), limit);
        const double demo_rate = static_cast<double>(long_passes - short_passes) /
                                 static_cast<double>(long_ticks - short_ticks);
        bare.push_back(bare_rate);
        demo.push_back(demo_rate);
        ratio.push_back(demo_rate / bare_rate);
    }
    std::printf("Recolouring loop on DOS (DOSBox, cycles=fixed %d), passes per timer tick:\n"
                "medians of %d interleaved rounds; the demo over %d ticks (runs of %d and %d),\n"
                "the bare loop over %d.\n",
                cycles, rounds, long_ticks - short_ticks, short_ticks, long_ticks, bare_ticks);
    std::printf("%9s %9s %12s %12s\n", "bare loop", "demo", "demo / bare", "spread");
    std::printf("%9.0f %9.0f %12.3f %12s\n", bench::median(bare), bench::median(demo),
                bench::median(ratio), bench::spread(ratio, 3).c_str());
    std::printf("(DOSBox charges each instruction alike: the ratio is the bare pass's instruction\n"
                "count over the demo's; the demo's first %d ticks gave %llu passes)\n",
                short_ticks, static_cast<unsigned long long>(short_passes));
    // One tick of the PIT is 65536 / 1193182 s; fixed cycles are per millisecond.
    const double instructions_a_tick = cycles * 1000.0 * 65536.0 / 1193182.0;
    std::vector<double> bare_instructions, demo_instructions;
    for (double rate : bare) bare_instructions.push_back(instructions_a_tick / rate);
    for (double rate : demo) demo_instructions.push_back(instructions_a_tick / rate);
    std::printf("figure: DOS demo loop / bare loop (DOSBox, fixed cycles): %.3f (%s)\n",
                bench::median(ratio), bench::spread(ratio, 3).c_str());
    std::printf("figure: DOS instructions a pass, demo / bare loop: %.2f / %.2f (%s / %s)\n",
                bench::median(demo_instructions), bench::median(bare_instructions),
                bench::spread(demo_instructions, 2).c_str(),
                bench::spread(bare_instructions, 2).c_str());
    return 0;
}
