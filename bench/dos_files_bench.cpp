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
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "dos_files_bench: %s\n", what.c_str());
    std::exit(1);
}

struct Mode {
    const char* name; // FILEBNCH's
    const char* what;
    int repeats;
    std::vector<double> instructions; // a byte, one a round
};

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
    bench::write_text_lines((dir / "INPUT.TXT").string(), static_cast<size_t>(kib) * 1024);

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
    bench::write_dosbox_configuration(dir.string(), cycles);
    if (!bench::run_dosbox(dir.string(), "RUN.BAT", 60 + rounds * 120))
        fail("DOSBox did not finish; see " + dir.string());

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
                    bench::median(mode.instructions), bench::spread(mode.instructions, 3).c_str());
    std::printf("figure: DOS text lines, instructions a byte, own 512-byte buffers / 4 KiB given: "
                "%.2f / %.2f (%s / %s)\n",
                bench::median(modes[0].instructions), bench::median(modes[1].instructions),
                bench::spread(modes[0].instructions, 2).c_str(),
                bench::spread(modes[1].instructions, 2).c_str());
    std::printf("figure: DOS 4 KiB blocks, instructions a byte, run time / INT 21h alone: %.3f / "
                "%.3f (%s / %s)\n",
                bench::median(modes[2].instructions), bench::median(modes[3].instructions),
                bench::spread(modes[2].instructions, 3).c_str(),
                bench::spread(modes[3].instructions, 3).c_str());
    fs::remove(dir / "INPUT.TXT");
    fs::remove(dir / "OUTPUT.TXT");
    return 0;
}
