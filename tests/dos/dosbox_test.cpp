// The DOS build in DOSBox: each test writes a batch file that prepares the
// keyboard and the DOS state with the small tools, runs one program, turns
// its ERRORLEVEL into a file and snapshots the screen and the state; DOSBox
// runs it headless, with fixed cycles, bounded by a timeout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "program_main.h"
#include "programs.h"
#include "runs.h"
#include "snapshot.h"

namespace {

namespace fs = std::filesystem;

const fs::path dos_build = DOS_BUILD_DIR;

// The .COM files a session may run, by DOS name, as the DOS build lays them out.
const std::vector<std::pair<std::string, fs::path>> dos_programs = {
    {"DEMO.COM", "demo/demo.com"},
    {"HALT42.COM", "tests/dos/halt42.com"},
    {"DIVZERO.COM", "tests/dos/divzero.com"},
    {"XBUILD.COM", "tests/dos/xbuild.com"},
    {"CTRLBRK.COM", "tests/dos/ctrlbrk.com"},
    {"CRITERR.COM", "tests/dos/criterr.com"},
    {"ARGS.COM", "tests/dos/args.com"},
    {"FSTKCRIT.COM", "tests/dos/fstkcrit.com"},
    {"SEGREGS.COM", "tests/dos/segregs.com"},
    {"STUFF.COM", "tests/dos/stuff.com"},
    {"SETBRK.COM", "tests/dos/setbrk.com"},
    {"TICKKEY.COM", "tests/dos/tickkey.com"},
    {"SNAP.COM", "tests/dos/snap.com"},
};

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Snapshot {
    std::vector<uint8_t> bytes;

    uint8_t character(int column, int row) const { return bytes[cell(column, row)]; }
    uint8_t attribute(int column, int row) const { return bytes[cell(column, row) + 1]; }
    std::string text(int column, int row, int length) const {
        std::string text;
        for (int i = 0; i < length; ++i) text += static_cast<char>(character(column + i, row));
        return text;
    }
    std::string all_text() const {
        std::string text;
        for (int row = 1; row <= 25; ++row) text += this->text(1, row, 80) + "\n";
        return text;
    }
    uint8_t video_mode() const { return bytes[snapshot::video_mode]; }
    bool key_waiting() const { return bytes[snapshot::key_waiting] != 0; }
    uint16_t waiting_key() const { return word(snapshot::waiting_key); }
    uint8_t break_state() const { return bytes[snapshot::break_state]; }
    std::vector<uint16_t> vectors() const {
        std::vector<uint16_t> words;
        for (int i = 0; i < 8; ++i) words.push_back(word(snapshot::vectors + 2 * i));
        return words;
    }

  private:
    static size_t cell(int column, int row) { return ((row - 1) * 80 + column - 1) * 2; }
    uint16_t word(size_t at) const { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }
};

// The program's line, then a descending ERRORLEVEL ladder that writes the
// exit code into EXIT.TXT (one per batch: the labels are fixed).
std::vector<std::string> with_exit_code(const std::string& command) {
    std::vector<std::string> lines{command};
    for (int n = 255; n >= 0; --n)
        lines.push_back("if errorlevel " + std::to_string(n) + " goto E" + std::to_string(n));
    for (int n = 255; n >= 0; --n) {
        lines.push_back(":E" + std::to_string(n));
        lines.push_back("echo " + std::to_string(n) + ">EXIT.TXT");
        lines.push_back("goto DONE");
    }
    lines.push_back(":DONE");
    return lines;
}

class Session {
  public:
    // A fresh directory under the build tree, named after the test (and `part` of
    // it), kept for a look afterwards.
    explicit Session(const std::string& part = "") {
        dir_ = fs::path(RUNS_DIR) /
               (testing::UnitTest::GetInstance()->current_test_info()->name() + part);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }

    // Runs the batch lines in DOSBox on `machine` (svga_s3, or hercules for mode 7).
    void run(const std::vector<std::vector<std::string>>& steps,
             const std::string& machine = "svga_s3") {
        for (const auto& [name, path] : dos_programs) fs::copy_file(dos_build / path, dir_ / name);
        std::ofstream batch(dir_ / "RUN.BAT", std::ios::binary);
        batch << "@echo off\r\n";
        for (const auto& step : steps)
            for (const auto& line : step) batch << line << "\r\n";
        batch.close();
        std::ofstream(dir_ / "dosbox.conf") << "[sdl]\noutput=surface\n"
                                            << "[dosbox]\nmachine=" << machine << "\nmemsize=16\n"
                                            << "[cpu]\ncore=normal\ncputype=auto\n"
                                            << "cycles=fixed 20000\n"
                                            << "[mixer]\nnosound=true\n"
                                            << "[speaker]\npcspeaker=false\ntandy=off\n"
                                            << "disney=false\n"
                                            << "[sblaster]\nsbtype=none\n[gus]\ngus=false\n"
                                            << "[joystick]\njoysticktype=none\n"
                                            << "[serial]\nserial1=disabled\nserial2=disabled\n"
                                            << "[ipx]\nipx=false\n[dos]\nkeyboardlayout=none\n";
        ASSERT_EQ(dir_.string().find_first_of(" '\""), std::string::npos) << dir_;
        // HOME in the run directory: DOSBox writes its default configuration there.
        const std::string command =
            "cd " + dir_.string() + " && HOME=" + dir_.string() +
            " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 2 60 " + DOSBOX +
            " -conf dosbox.conf -c 'mount c " + dir_.string() +
            "' -c c: -c 'call RUN.BAT' -c exit >dosbox.log 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "DOSBox did not finish (status " << status << "); see " << dir_ / "dosbox.log";
    }

    Snapshot snapshot(const std::string& name) const {
        Snapshot snap{read_bytes(dir_ / name)};
        EXPECT_EQ(snap.bytes.size(), snapshot::file_bytes) << name << " missing or short";
        snap.bytes.resize(snapshot::file_bytes);
        return snap;
    }

    int exit_code() const {
        std::ifstream in(dir_ / "EXIT.TXT");
        int code = -1;
        in >> code;
        return code;
    }

  private:
    fs::path dir_;
};

const std::string banner =
    "Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel Nimrel    ";
const std::string blank_row(80, ' ');
constexpr uint16_t key_q = 0x1071;
constexpr uint16_t key_a = 0x1E61;
constexpr uint16_t key_enter = 0x1C0D;

void expect_banner_characters(const Snapshot& screen) {
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(screen.text(1, row, 80), banner) << "row " << row;
    EXPECT_EQ(screen.text(1, 25, 80), blank_row);
}

void expect_attribute_everywhere(const Snapshot& screen, uint8_t attribute) {
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            ASSERT_EQ(screen.attribute(column, row), attribute) << column << "," << row;
}

// The report box of columns 10-70, rows 10-15: the title in the top edge at
// `title_column`, then the four inner rows' texts from column 11.
void expect_report_box(const Snapshot& screen, uint8_t attribute, const std::string& title,
                       int title_column, const std::vector<std::string>& inner) {
    const std::string top = "\xC9" + std::string(title_column - 11, '\xCD') + title +
                            std::string(70 - title_column - title.size(), '\xCD') + "\xBB";
    EXPECT_EQ(screen.text(10, 10, 61), top);
    for (int row = 11; row <= 14; ++row) {
        std::string text = row - 11 < int(inner.size()) ? inner[row - 11] : "";
        text.resize(59, ' ');
        EXPECT_EQ(screen.text(10, row, 61), "\xBA" + text + "\xBA") << "row " << row;
    }
    EXPECT_EQ(screen.text(10, 15, 61), "\xC8" + std::string(59, '\xCD') + "\xBC");
    for (int row = 10; row <= 15; ++row)
        for (int column = 10; column <= 70; ++column)
            ASSERT_EQ(screen.attribute(column, row), attribute) << column << "," << row;
}

std::string hex_key(uint16_t key) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", key);
    return text;
}

TEST(Dosbox, TheDemoWithAKeyWaitingLeavesTheCyanBannerTheKeyAndTheBreakState) {
    Session session;
    session.run(
        {{"SETBRK 1", "STUFF " + hex_key(key_q)}, with_exit_code("DEMO"), {"SNAP AFTER.BIN"}});
    const Snapshot after = session.snapshot("AFTER.BIN");
    expect_banner_characters(after);
    expect_attribute_everywhere(after, 0x03);
    EXPECT_EQ(session.exit_code(), 0);
    EXPECT_TRUE(after.key_waiting());
    EXPECT_EQ(after.waiting_key(), key_q);
    EXPECT_EQ(after.break_state(), 1); // DOS starts with it off: the demo put back what it found
}

TEST(Dosbox, TheDemoRecoloursOnlyAttributesUntilAKeyArrivesWhileItRuns) {
    Session session;
    session.run({{"TICKKEY 18 " + hex_key(key_a)}, with_exit_code("DEMO"), {"SNAP AFTER.BIN"}});
    const Snapshot after = session.snapshot("AFTER.BIN");
    expect_banner_characters(after);
    int recoloured = 0;
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            const uint8_t attribute = after.attribute(column, row);
            ASSERT_TRUE(attribute >= 0x01 && attribute <= 0x0F) << column << "," << row;
            recoloured += attribute != 0x03;
        }
    EXPECT_GT(recoloured, 1000) << "the loop hardly ran before the key";
    EXPECT_EQ(session.exit_code(), 0);
    EXPECT_EQ(after.waiting_key(), key_a);
}

TEST(Dosbox, OnAMonochromeAdapterTheBannerLandsAtB000) {
    Session session;
    session.run({{"STUFF " + hex_key(key_q)}, with_exit_code("DEMO"), {"SNAP AFTER.BIN"}},
                "hercules");
    const Snapshot after = session.snapshot("AFTER.BIN"); // taken from B000h in mode 7
    EXPECT_EQ(after.video_mode() & 0x7F, 7);
    expect_banner_characters(after);
    expect_attribute_everywhere(after, 0x03);
    EXPECT_EQ(session.exit_code(), 0);
}

TEST(Dosbox, AHaltWithACodeDrawsTheBlueReportAndPutsTheVectorsBack) {
    Session session;
    session.run({{"SNAP BEFORE.BIN"}, with_exit_code("HALT42"), {"SNAP AFTER.BIN"}});
    const Snapshot after = session.snapshot("AFTER.BIN");
    expect_report_box(after, 0x1F, " Program Halted ", 32, {"Exit Code = 42"});
    EXPECT_EQ(session.exit_code(), 42);
    EXPECT_EQ(after.vectors(), session.snapshot("BEFORE.BIN").vectors());
}

// Where the link map puts a function of a DOS program: its first and past-last offsets.
std::pair<uint32_t, uint32_t> function_in_map(const fs::path& map, const std::string& function) {
    std::ifstream in(map);
    for (std::string line; std::getline(in, line);) {
        if (line.find(":(.text." + function + ")") == std::string::npos) continue;
        std::istringstream fields(line);
        uint32_t address = 0, load_address = 0, size = 0;
        fields >> std::hex >> address >> load_address >> size;
        return {address, address + size};
    }
    ADD_FAILURE() << function << " not in " << map;
    return {0, 0};
}

TEST(Dosbox, ADivisionByZeroDrawsTheRedReportAtTheFaultingDivideAndTakesAKey) {
    Session session;
    session.run({{"STUFF " + hex_key(key_enter)}, with_exit_code("DIVZERO"), {"SNAP AFTER.BIN"}});
    const Snapshot after = session.snapshot("AFTER.BIN");
    const std::string row11 = after.text(11, 11, 28);
    ASSERT_EQ(row11.substr(0, 24), "Fatal Error 200 at 0000:");
    expect_report_box(after, 0x4F, " ERROR ", 36, {row11, "Press a key..."});

    // The reported offset is the DIV itself, inside the function that divides.
    const auto offset = static_cast<uint32_t>(std::stoul(row11.substr(24), nullptr, 16));
    const auto [begin, end] =
        function_in_map(dos_build / "tests/dos/divzero.com.map", "divide_by_zero_now");
    EXPECT_GE(offset, begin);
    EXPECT_LT(offset, end);
    const std::vector<uint8_t> image = read_bytes(dos_build / "tests/dos/divzero.com");
    size_t at = offset - 0x100;
    while (at < image.size() && (image[at] == 0x66 || image[at] == 0x67)) ++at; // size prefixes
    ASSERT_LT(at + 1, image.size());
    EXPECT_TRUE((image[at] == 0xF6 || image[at] == 0xF7) && ((image[at + 1] >> 3) & 7) >= 6)
        << "no DIV or IDIV at " << std::hex << offset;

    EXPECT_EQ(session.exit_code(), 200);
    EXPECT_FALSE(after.key_waiting()); // the report took the key
    EXPECT_EQ(after.all_text().find("Runtime error "), std::string::npos);
}

TEST(Dosbox, ACtrlBreakIsNotedThenEndsTheProgramWith255AtTheNextWrite) {
    Session session;
    session.run({{"SNAP BEFORE.BIN"}, with_exit_code("CTRLBRK"), {"SNAP AFTER.BIN"}});
    const Snapshot after = session.snapshot("AFTER.BIN");
    EXPECT_NE(after.all_text().find("break^C"), std::string::npos) << after.all_text();
    expect_report_box(after, 0x1F, " Program Halted ", 32, {"Exit Code = 255"});
    EXPECT_EQ(session.exit_code(), 255);
    EXPECT_EQ(after.vectors(), session.snapshot("BEFORE.BIN").vectors());
}

// FS and GS hold the text memory's and the BIOS data area's segments for the
// whole program: after a raised service that changed them, in the program's
// handlers entered from code that had others (which gets its own back), and
// in the ending run from DOS's Ctrl-Break handler after a noted break. On a
// colour adapter and in mode 7, where the text memory is at B000h.
TEST(Dosbox, TheSegmentRegistersOfTheMemoryAccessorsHoldAcrossEveryInterrupt) {
    for (const std::string machine : {"svga_s3", "hercules"}) {
        SCOPED_TRACE(machine);
        Session session(machine);
        session.run({with_exit_code("SEGREGS"), {"SNAP AFTER.BIN"}}, machine);
        EXPECT_EQ(session.exit_code(), 255) << "the number of the check that failed";
        const Snapshot after = session.snapshot("AFTER.BIN");
        EXPECT_NE(after.all_text().find("break^C"), std::string::npos) << after.all_text();
        expect_report_box(after, 0x1F, " Program Halted ", 32, {"Exit Code = 255"});
    }
}

// Raised on the program's stack, and on a foreign one (the handler moves to its own).
TEST(Dosbox, ACriticalErrorIsFailedAndReportedAsRunTimeError152) {
    for (const std::string program : {"CRITERR", "FSTKCRIT"}) {
        SCOPED_TRACE(program);
        Session session(program);
        session.run({{"STUFF " + hex_key(key_enter)}, with_exit_code(program), {"SNAP AFTER.BIN"}});
        const Snapshot after = session.snapshot("AFTER.BIN");
        const std::string row11 = after.text(11, 11, 31);
        EXPECT_EQ(row11.substr(0, 27), "Critical Error 152 at 0000:");
        expect_report_box(after, 0x4F, " ERROR ", 36, {row11, "Press a key..."});
        EXPECT_EQ(session.exit_code(), 152);
    }
}

// Host, DOSBox and, with the browser tests on, the web page in headless Chromium.
TEST(Dosbox, TheHostTheDosBuildAndTheWebPageLeaveByteIdenticalScreens) {
    const host::HeadlessResult host_run = host::run_headless(cross_build_program);
    ASSERT_TRUE(host_run.ended);
    ASSERT_EQ(host_run.exit_code, 0);
    const uint8_t* host_screen = host_run.state->video + 0x8000; // B800:0000
    const std::vector<uint8_t> host_bytes(host_screen, host_screen + snapshot::screen_bytes);

    Session session;
    session.run({with_exit_code("XBUILD"), {"SNAP AFTER.BIN"}});
    const Snapshot dos = session.snapshot("AFTER.BIN");
    EXPECT_EQ(session.exit_code(), 0);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> others = {
        {"DOSBox",
         std::vector<uint8_t>(dos.bytes.begin(), dos.bytes.begin() + snapshot::screen_bytes)}};
#ifdef WEB_SCREEN_COMMAND
    const fs::path web_file = fs::path(RUNS_DIR) / "web-xbuild.bin";
    const std::string command =
        std::string(WEB_SCREEN_COMMAND) + " xbuild " + web_file.string() + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    others.emplace_back("the web page", read_bytes(web_file));
#endif

    for (const auto& [where, bytes] : others) {
        ASSERT_EQ(bytes.size(), host_bytes.size()) << where;
        for (size_t i = 0; i < host_bytes.size(); ++i)
            ASSERT_EQ(int(bytes[i]), int(host_bytes[i]))
                << where << ": first difference at byte " << i;
    }
    int recoloured = 0; // not a trivial match: the recolouring showed on all
    for (size_t i = 1; i < host_bytes.size(); i += 2) recoloured += host_bytes[i] != 0x03;
    EXPECT_GT(recoloured, 1000);
}

// The words of the command tail, split at blanks, through the same interface
// as the host's arguments (case kept): both builds show the same screen.
TEST(Dosbox, TheCommandTailsWordsAreTheProgramsArguments) {
    Session session;
    session.run({with_exit_code("ARGS one  two/x\tLAST"), {"SNAP AFTER.BIN"}});
    const Snapshot dos = session.snapshot("AFTER.BIN");
    EXPECT_EQ(session.exit_code(), 0);
    const std::vector<std::string> expected = {"count 3", "[one]", "[two/x]", "[LAST]", "[]"};
    for (size_t row = 0; row < expected.size(); ++row) {
        std::string text = expected[row];
        text.resize(80, ' ');
        EXPECT_EQ(dos.text(1, static_cast<int>(row) + 1, 80), text) << "row " << row + 1;
    }
    const std::string name = dos.text(1, 6, 80);
    EXPECT_EQ(name.substr(0, name.find(']') + 1), "[C:\\ARGS.COM]");

    std::string one = "one", two = "two/x", last = "LAST", program = "ARGS";
    char* arguments[] = {program.data(), one.data(), two.data(), last.data()};
    host::keep_arguments(4, arguments);
    const host::HeadlessResult host_run = host::run_headless(arguments_program);
    host::keep_arguments(0, nullptr);
    ASSERT_TRUE(host_run.ended);
    const uint8_t* host_screen = host_run.state->video + 0x8000;
    for (int row = 1; row <= 5; ++row)
        for (int column = 1; column <= 80; ++column)
            ASSERT_EQ(dos.character(column, row), host_screen[((row - 1) * 80 + column - 1) * 2])
                << column << "," << row;
}

} // namespace
