// The run time's files on DOS, in DOSBox at fixed cycles (which charges every
// instruction alike, and nothing for its own DOS, which runs natively): the
// instructions a byte copied of a text file read line by line and written
// back (the records' own buffers, and 4 KiB buffers given), and of the file
// read and written back in 4 KiB blocks, through the run time's files of
// bytes and through INT 21h alone (the floor). One DOSBox session runs the
// rounds interleaved; FILEBNCH.COM times each copy in BIOS ticks from a tick
// edge.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "dos_files_bench: %s\n", what.c_str());
    std::exit(1);
}

// Lines of 0 to 120 printable characters, CR LF after each, to `bytes` at
// least: as the host's files bench makes them.
void make_text(const fs::path& path, size_t bytes) {
    std::mt19937 random(2718);
    std::string text;
    while (text.size() < bytes) {
        const size_t length = random() % 121;
        for (size_t i = 0; i < length; ++i) text += static_cast<char>(' ' + random() % 95);
        text += "\r\n";
    }
    std::ofstream(path, std::ios::binary) << text;
}

struct Mode {
    const char* name; // FILEBNCH's
    const char* what;
    int repeats;
    std::vector<double> instructions; // a byte, one a round
};

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string spread(std::vector<double> v, int digits) {
    std::sort(v.begin(), v.end());
    char text[48];
    std::snprintf(text, sizeof text, "%.*f-%.*f", digits, v.front(), digits, v.back());
    return text;
}

} // namespace

int main(int argc, char** argv) {
    std::string dos_build;
    int rounds = 5, cycles = 3000, kib = 256, block_repeats = 64;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--dos-build")
            dos_build = argv[i + 1];
        else if (option == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (option == "--cycles")
            cycles = std::atoi(argv[i + 1]);
        else if (option == "--kib")
            kib = std::atoi(argv[i + 1]);
        else if (option == "--block-repeats")
            block_repeats = std::atoi(argv[i + 1]);
        else
            fail("unknown option " + option);
    }
    if (dos_build.empty() || rounds < 1 || cycles < 1 || kib < 1 || block_repeats < 1)
        fail("usage: dos_files_bench --dos-build DIR [--rounds N] [--cycles N] [--kib N] "
             "[--block-repeats N]");

    const fs::path dir = fs::absolute(fs::path(dos_build) / "files_bench_run");
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (dir.string().find_first_of(" '\"") != std::string::npos) fail("a blank in " + dir.string());
    std::error_code error;
    fs::copy_file(fs::path(dos_build) / "tests/dos/filebnch.com", dir / "FILEBNCH.COM", error);
    if (error) fail("no tests/dos/filebnch.com in " + dos_build);
    make_text(dir / "INPUT.TXT", static_cast<size_t>(kib) * 1024);

    Mode modes[] = {
        {"LINES", "lines, the records' own 512-byte buffers", 1, {}},
        {"BIG", "lines, 4 KiB buffers given", 1, {}},
        {"BLOCKS", "4 KiB blocks, the run time's files of bytes", block_repeats, {}},
        {"BARE", "4 KiB blocks, INT 21h alone", block_repeats, {}},
    };
    std::ofstream batch(dir / "RUN.BAT", std::ios::binary);
    batch << "@echo off\r\n";
    // R<round>M<mode>.TXT: each run's result.
    const auto result_name = [](int round, size_t mode) {
        return "R" + std::to_string(round) + "M" + std::to_string(mode) + ".TXT";
    };
    for (int r = 0; r < rounds; ++r)
        for (size_t m = 0; m < std::size(modes); ++m)
            batch << "FILEBNCH " << modes[m].name << ' ' << modes[m].repeats << " >"
                  << result_name(r, m) << "\r\n";
    batch.close();
    std::ofstream(dir / "dosbox.conf") << "[sdl]\noutput=surface\n"
                                       << "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
                                       << "[cpu]\ncore=normal\ncputype=auto\n"
                                       << "cycles=fixed " << cycles << "\n"
                                       << "[mixer]\nnosound=true\n"
                                       << "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
                                       << "[sblaster]\nsbtype=none\n[gus]\ngus=false\n"
                                       << "[joystick]\njoysticktype=none\n"
                                       << "[serial]\nserial1=disabled\nserial2=disabled\n"
                                       << "[ipx]\nipx=false\n[dos]\nkeyboardlayout=none\n";
    const std::string command = "cd " + dir.string() + " && HOME=" + dir.string() +
                                " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 2 " +
                                std::to_string(60 + rounds * 120) +
                                " dosbox -conf dosbox.conf -c 'mount c " + dir.string() +
                                "' -c c: -c 'call RUN.BAT' -c exit >dosbox.log 2>&1";
    if (std::system(command.c_str()) != 0) fail("DOSBox did not finish; see " + dir.string());

    // One tick of the PIT is 65536 / 1193182 s; fixed cycles are per millisecond.
    const double instructions_a_tick = cycles * 1000.0 * 65536.0 / 1193182.0;
    for (int r = 0; r < rounds; ++r)
        for (size_t m = 0; m < std::size(modes); ++m) {
            Mode& mode = modes[m];
            const fs::path result = dir / result_name(r, m);
            std::ifstream in(result);
            double bytes = 0, ticks = 0;
            if (!(in >> bytes >> ticks) || bytes <= 0) fail("no result in " + result.string());
            mode.instructions.push_back(ticks * instructions_a_tick / bytes);
        }
    std::printf("The run time's files on DOS (DOSBox, cycles=fixed %d), a %d KiB text file copied "
                "(the blocks %d times),\nmedians of %d interleaved rounds; a BIOS tick is %.0f "
                "instructions:\n",
                cycles, kib, block_repeats, rounds, instructions_a_tick);
    for (const Mode& mode : modes)
        std::printf("  %-45s %8.3f instructions a byte (%s)\n", mode.what,
                    median_of(mode.instructions), spread(mode.instructions, 3).c_str());
    std::printf("figure: DOS text lines, instructions a byte, own 512-byte buffers / 4 KiB given: "
                "%.2f / %.2f (%s / %s)\n",
                median_of(modes[0].instructions), median_of(modes[1].instructions),
                spread(modes[0].instructions, 2).c_str(), spread(modes[1].instructions, 2).c_str());
    std::printf("figure: DOS 4 KiB blocks, instructions a byte, run time / INT 21h alone: %.3f / "
                "%.3f (%s / %s)\n",
                median_of(modes[2].instructions), median_of(modes[3].instructions),
                spread(modes[2].instructions, 3).c_str(), spread(modes[3].instructions, 3).c_str());
    fs::remove(dir / "INPUT.TXT");
    fs::remove(dir / "OUTPUT.TXT");
    return 0;
}
