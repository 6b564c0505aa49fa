// The run time's files against C's stdio on the host, side by side in one
// run on the same files: a 20 MB text file read line by line and written
// back (text_read_line and text_write_line against fgets and fputs), and the
// same file read and written back in 4 KiB blocks (file_read and file_write
// against fread and fwrite). The run time's side runs on a headless PC whose
// drive C: is the files' directory; each side runs in a child process of its
// own and times its own work, open to close. The rounds interleave the sides
// in a rotating order; the figures are medians of each round's ratio, with
// the spread over the rounds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_util.h"
#include "files.h"
#include "runs.h"
#include "runtime.h"

using namespace textscreen;

namespace {

namespace fs = std::filesystem;

constexpr size_t block_bytes = 4096;
// Capacity of both static buffers in runtime_lines; main refuses a given_buffer_bytes outside 1 to
// this.
constexpr uint16_t most_given_bytes = 32768;
uint16_t given_buffer_bytes = 16384; // four of the run time's own (--given)

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "files_bench: %s\n", what.c_str());
    std::exit(1);
}

// A file that cannot be opened comes back as an empty string, so main's comparison with a
// non-empty input reports a missing copy as a bad one.
std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Seconds a child's work took, through memory shared with it.
double* shared_seconds;

// Forks, runs `work` in the child and returns the seconds it stored. Only *shared_seconds carries
// a result back: the child's other globals are its own copies after the fork.
double in_child(void (*work)()) {
    *shared_seconds = -1;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        work();
        // Ends the child without flushing stdio or running exit handlers, so `work` has to close
        // its files itself.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The -1 stored before the fork catches what the status cannot: if fork fails and waitpid sets
    // nothing, status stays 0, which reads as a normal exit with code 0.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || *shared_seconds < 0)
        fail("a stdio round failed");
    return *shared_seconds;
}

std::string directory;

std::string in_dir(const char* name) {
    return (fs::path(directory) / name).string();
}

void stdio_lines() {
    const double start = bench::thread_cpu_seconds();
    FILE* in = std::fopen(in_dir("INPUT.TXT").c_str(), "rb");
    FILE* out = std::fopen(in_dir("LINES.STD").c_str(), "wb");
    if (in == nullptr || out == nullptr) _exit(1);
    // Holds 257 characters and the terminating null. A longer line arrives in pieces, and as fputs
    // adds no newline they join up again: 300 characters and a newline are copied as 257 and then
    // 44 bytes.
    char line[258];
    while (std::fgets(line, sizeof line, in) != nullptr) std::fputs(line, out);
    std::fclose(in);
    // Closing writes out what stdio still buffers, so a failed write may show only here; the exit
    // code 1 makes in_child fail the round.
    if (std::fclose(out) != 0) _exit(1);
    *shared_seconds = bench::thread_cpu_seconds() - start;
}

void stdio_blocks() {
    const double start = bench::thread_cpu_seconds();
    FILE* in = std::fopen(in_dir("INPUT.TXT").c_str(), "rb");
    FILE* out = std::fopen(in_dir("BLOCKS.STD").c_str(), "wb");
    if (in == nullptr || out == nullptr) _exit(1);
    static char block[block_bytes];
    // The last block may be short, so `got` bytes are written rather than the whole block; a count
    // of 0 ends the loop.
    for (size_t got; (got = std::fread(block, 1, sizeof block, in)) != 0;)
        std::fwrite(block, 1, got, out);
    std::fclose(in);
    if (std::fclose(out) != 0) _exit(1);
    *shared_seconds = bench::thread_cpu_seconds() - start;
}

// The run time's sides, as programs on a headless PC; a failure ends the
// program with its io_result.
bool give_buffer;

void runtime_lines() {
    runtime_startup();
    static TextFile in, out;
    static uint8_t in_buffer[most_given_bytes], out_buffer[most_given_bytes];
    const double start = bench::thread_cpu_seconds();
    text_assign(in, "INPUT.TXT");
    text_assign(out, give_buffer ? "LINES.BIG" : "LINES.OWN");
    if (give_buffer) {
        // Hands over only the first given_buffer_bytes of each array, after the file is assigned
        // and before it is opened.
        text_set_buffer(in, in_buffer, given_buffer_bytes);
        text_set_buffer(out, out_buffer, given_buffer_bytes);
    }
    text_open_read(in);
    check_io_result();
    text_create(out);
    check_io_result();
    String255 line;
    while (!text_end_of_file(in)) {
        text_read_line(in, line);
        text_write_line(out, line);
    }
    // One check stands for the whole loop, which keeps its cost out of the time spent on each
    // line.
    check_io_result();
    text_close(in);
    text_close(out);
    check_io_result();
    *shared_seconds = bench::thread_cpu_seconds() - start;
    // The time is stored before this, so ending the program is not part of it; on_pc accepts only
    // exit code 0.
    halt_program(0);
}

void runtime_blocks() {
    runtime_startup();
    static File in, out;
    static uint8_t block[block_bytes];
    const double start = bench::thread_cpu_seconds();
    file_assign(in, "INPUT.TXT");
    file_assign(out, "BLOCKS.RT");
    file_open(in, open_read);
    check_io_result();
    file_create(out);
    check_io_result();
    // Starting `got` at a full block gets the loop going, and the first short read ends it after
    // being written. A file of 10000 bytes goes as 4096, 4096 and 1808; one of 8192 takes a third
    // pass with 0 bytes.
    for (size_t got = sizeof block; got == sizeof block;) {
        file_read(in, block, sizeof block, &got);
        file_write(out, block, got);
    }
    check_io_result();
    file_close(in);
    file_close(out);
    check_io_result();
    *shared_seconds = bench::thread_cpu_seconds() - start;
    halt_program(0);
}

// Runs `program` with `directory` as its drive, which is why the programs name their files without
// a path. A program that ends with 0 but never stored its time is still caught by the -1.
double on_pc(void (*program)()) {
    *shared_seconds = -1;
    host::PcSetup setup;
    setup.drive = directory;
    const host::HeadlessResult result = host::run_headless(program, setup);
    if (!result.ended || result.exit_code != 0 || *shared_seconds < 0)
        fail("a run time round failed (exit code " + std::to_string(result.exit_code) + ")");
    return *shared_seconds;
}

// `seconds` gains one entry a round, in round order, so the same index in two sides means the same
// round.
struct Side {
    const char* name;
    double (*run)();
    std::vector<double> seconds;
};

} // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    size_t megabytes = 20;
    int only = -1; // one side alone, for a profiler
    // On Linux /dev/shm is held in memory, which keeps a disk's speed out of the comparison; --dir
    // replaces either choice.
    directory = fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (option == "--megabytes")
            megabytes = static_cast<size_t>(std::atol(argv[i + 1]));
        else if (option == "--dir")
            directory = argv[i + 1];
        else if (option == "--given")
            given_buffer_bytes = static_cast<uint16_t>(std::atoi(argv[i + 1]));
        else if (option == "--only")
            only = std::atoi(argv[i + 1]);
        else
            fail("unknown option " + option);
    }
    // Also refuses values that are not numbers, since atoi and atol turn them into 0.
    if (rounds < 1 || megabytes < 1 || given_buffer_bytes < 1 ||
        given_buffer_bytes > most_given_bytes)
        fail("usage: files_bench [--rounds N] [--megabytes N] [--given BYTES] [--dir DIRECTORY] "
             "[--only SIDE]");
    // A subdirectory named by process id keeps concurrent runs apart, and lets remove_all delete
    // the bench's own files without touching the rest of the directory given by --dir.
    directory =
        (fs::path(directory) / ("textscreen-files-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(directory);
    // Must be mapped before the first side runs: a shared mapping stays common to parent and child
    // across a fork, where ordinary memory would not.
    void* shared =
        mmap(nullptr, sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) fail("no shared memory");
    shared_seconds = static_cast<double*>(shared);
    const fs::path input = fs::path(directory) / "INPUT.TXT";
    bench::write_text_lines(input.string(), megabytes * 1000 * 1000);
    // The rates use the size actually written, not the size asked for.
    const double bytes = static_cast<double>(fs::file_size(input));

    // The order matters: --only picks a side by its index here, and the ratios below pair sides 1
    // and 2 with 0, and 4 with 3. Both buffer variants run runtime_lines, so each sets give_buffer
    // first.
    Side sides[] = {
        {"stdio lines (fgets, fputs)", [] { return in_child(stdio_lines); }, {}},
        {"run time lines, no buffer given",
         [] {
             give_buffer = false;
             return on_pc(runtime_lines);
         },
         {}},
        {"run time lines, a buffer given (--given)",
         [] {
             give_buffer = true;
             return on_pc(runtime_lines);
         },
         {}},
        {"stdio 4 KiB blocks (fread, fwrite)", [] { return in_child(stdio_blocks); }, {}},
        {"run time 4 KiB blocks (file_read, file_write)", [] { return on_pc(runtime_blocks); }, {}},
    };
    constexpr size_t count = std::size(sides);
    // Testing for negative first keeps the default -1 from becoming a huge index in the cast. This
    // path prints no figures and compares no copies.
    if (only >= 0 && static_cast<size_t>(only) < count) {
        for (int round = 0; round < rounds; ++round) sides[only].run();
        fs::remove_all(directory);
        return 0;
    }
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < count; ++i) {
            // Each round starts one side later: 0 1 2 3 4, then 1 2 3 4 0, so no side always
            // follows the same start or always runs first.
            Side& side = sides[(i + static_cast<size_t>(round)) % count];
            side.seconds.push_back(side.run());
        }

    // Checked after all the timing, on the copies the last round left. A mismatch exits before
    // remove_all, so the files stay behind for inspection.
    const std::string original = file_bytes(input);
    for (const char* copy : {"LINES.STD", "LINES.OWN", "LINES.BIG", "BLOCKS.STD", "BLOCKS.RT"})
        if (file_bytes(fs::path(directory) / copy) != original)
            fail(std::string(copy) + " is not a copy of the input");
    fs::remove_all(directory);

    std::printf("The run time's files against stdio, %.1f MB copied, %d rounds (MB/s, median and "
                "spread):\n",
                bytes / 1e6, rounds);
    for (const Side& side : sides) {
        std::vector<double> rates;
        // Bytes are counted once although each is read and written: 20 MB in 0.04 s gives 500
        // MB/s.
        for (const double s : side.seconds) rates.push_back(bytes / s / 1e6);
        std::printf("  %-48s %7.0f (%s)\n", side.name, bench::median(rates),
                    bench::spread(rates, 0).c_str());
    }
    // Each round's ratio, paired in the round.
    const auto ratios = [&](const Side& ours, const Side& theirs) {
        // Their time over ours is our speed relative to theirs, so higher is better: 0.03 s
        // against our 0.04 s gives 0.75. Pairing within a round lets a slowdown that hits both
        // sides largely cancel.
        std::vector<double> values;
        for (size_t r = 0; r < ours.seconds.size(); ++r)
            values.push_back(theirs.seconds[r] / ours.seconds[r]);
        return values;
    };
    const std::vector<double> own = ratios(sides[1], sides[0]);
    const std::vector<double> given = ratios(sides[2], sides[0]);
    const std::vector<double> blocks = ratios(sides[4], sides[3]);
    std::printf("figure: host text lines, run time / stdio, no buffer given (the run time's): "
                "%.3f (%s; target >= 0.5)\n",
                bench::median(own), bench::spread(own, 3).c_str());
    std::printf("figure: host text lines, run time / stdio, a %u-byte buffer given: %.3f (%s; "
                "target >= 0.5)\n",
                unsigned{given_buffer_bytes}, bench::median(given),
                bench::spread(given, 3).c_str());
    std::printf("figure: host 4 KiB blocks, run time / stdio: %.3f (%s; target >= 0.9)\n",
                bench::median(blocks), bench::spread(blocks, 3).c_str());
}
