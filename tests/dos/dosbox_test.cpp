// The DOS build in DOSBox: each test writes a batch file that prepares the
// keyboard and the DOS state with the small tools, runs one program, turns
// its ERRORLEVEL into a file and snapshots the screen and the state; DOSBox
// runs it headless, with fixed cycles, bounded by a timeout.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "program_main.h"
#include "programs.h"
#include "runs.h"
#include "screen_program.h"
#include "snapshot.h"
#include "terminal/glyphs.h"

// The examples, linked in without their entry points.
void frames_and_titles();
void halt_with_code();
void divide_by_zero();
void exit_message_example();
void list_arguments();
void number_table();
void form();
void edit();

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
    {"VIDSVC.COM", "tests/dos/vidsvc.com"},
    {"VIDMODES.COM", "tests/dos/vidmodes.com"},
    {"TIMESVC.COM", "tests/dos/timesvc.com"},
    {"LINEIN.COM", "tests/dos/linein.com"},
    {"FSTKCRIT.COM", "tests/dos/fstkcrit.com"},
    {"SEGREGS.COM", "tests/dos/segregs.com"},
    {"STACKS.COM", "tests/dos/stacks.com"},
    {"RETURNS.COM", "tests/dos/returns.com"},
    {"NOMOUSE.COM", "tests/dos/nomouse.com"},
    {"STUFF.COM", "tests/dos/stuff.com"},
    {"SETBRK.COM", "tests/dos/setbrk.com"},
    {"TICKKEY.COM", "tests/dos/tickkey.com"},
    {"SNAP.COM", "tests/dos/snap.com"},
    {"GLYPHS.COM", "tests/dos/glyphs.com"},
    {"MISUSE.COM", "tests/dos/misuse.com"},
    {"MISSTART.COM", "tests/dos/misstart.com"},
    {"DOSFILES.COM", "tests/dos/dosfiles.com"},
    {"TEXTFILE.COM", "tests/dos/textfile.com"},
    {"FILEERR.COM", "tests/dos/fileerr.com"},
    {"HEAP.COM", "tests/dos/heap.com"},
    {"NEWDEL.COM", "tests/dos/newdel.com"},
    {"HEAPERR.COM", "tests/dos/heaperr.com"},
    {"FRAMES.COM", "examples/frames_and_titles.com"},
    {"HALTCODE.COM", "examples/halt_with_code.com"},
    {"DIVIDE.COM", "examples/divide_by_zero.com"},
    {"EXITMSG.COM", "examples/exit_message.com"},
    {"LISTARGS.COM", "examples/list_arguments.com"},
    {"NUMBERS.COM", "examples/number_table.com"},
    {"FORM.COM", "examples/form.com"},
    {"EDIT.COM", "examples/edit.com"},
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
// exit code into EXIT.TXT (one per batch: the labels are fixed), or
// `exit_file`.
std::vector<std::string> with_exit_code(const std::string& command,
                                        const std::string& exit_file = "EXIT.TXT") {
    std::vector<std::string> lines{command};
    for (int n = 255; n >= 0; --n)
        lines.push_back("if errorlevel " + std::to_string(n) + " goto E" + std::to_string(n));
    for (int n = 255; n >= 0; --n) {
        lines.push_back(":E" + std::to_string(n));
        lines.push_back("echo " + std::to_string(n) + ">" + exit_file);
        lines.push_back("goto DONE");
    }
    lines.push_back(":DONE");
    return lines;
}

// Drive C: of a session, an empty directory of its own.
struct OwnDrive {
    std::string mount_options;   // DOSBox's, after the directory: " -t cdrom"
    int file_size_limit_kib = 0; // how far DOSBox can write a file (0: no limit)
};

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

    // Runs the batch lines in DOSBox on `machine` (svga_s3, or hercules for
    // mode 7). With `own_drive`, drive C: is the empty directory drive(),
    // mounted with its options, and the session's own is Y:, where the batch
    // and the programs are.
    void run(const std::vector<std::vector<std::string>>& steps,
             const std::string& machine = "svga_s3",
             const std::optional<OwnDrive>& own_drive = std::nullopt) {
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
        std::string mounts = " -c 'mount c " + dir_.string() + "' -c c: -c 'call RUN.BAT'";
        std::string limits;
        if (own_drive) {
            fs::create_directories(drive());
            mounts = " -c 'mount c " + drive().string() + own_drive->mount_options +
                     "' -c 'mount y " + dir_.string() + "' -c c: -c 'call Y:\\RUN.BAT'";
            // A file size limit, its signal ignored: DOSBox's writes past it come out short.
            if (own_drive->file_size_limit_kib != 0)
                limits = "trap '' XFSZ && ulimit -f " +
                         std::to_string(own_drive->file_size_limit_kib * 2) + " && ";
        }
        const std::string command =
            limits + "cd " + dir_.string() + " && HOME=" + dir_.string() +
            " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 2 60 " + DOSBOX +
            " -conf dosbox.conf" + mounts + " -c exit >dosbox.log 2>&1";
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

    std::vector<uint8_t> read(const std::string& name) const { return read_bytes(dir_ / name); }
    fs::path drive() const { return dir_ / "drive"; }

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

std::string hex_byte(uint8_t byte) {
    return hex_key(byte).substr(2) + "h";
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

TEST(Dosbox, AMisuseSaysSoOnTheDosConsoleEndsWith2AndPutsTheVectorsBack) {
    const std::string start_order = " (SCREEN_PROGRAM_MAIN runs runtime_startup, console_startup "
                                    "and screen_unit_startup, in this order)\r\n";
    struct Case {
        const char* program;
        std::string line;
    };
    for (const Case& c : {Case{"MISUSE", "textscreen: console_write before console_startup"},
                          // before the run time: its own line must not be refused again
                          Case{"MISSTART", "textscreen: console_startup before runtime_startup"}}) {
        Session session;
        session.run({{"SNAP BEFORE.BIN"},
                     with_exit_code(std::string(c.program) + " >OUT.TXT"),
                     {"SNAP AFTER.BIN"}});
        EXPECT_EQ(session.exit_code(), 2) << c.program;
        const std::vector<uint8_t> out = session.read("OUT.TXT");
        EXPECT_EQ(std::string(out.begin(), out.end()), c.line + start_order);
        EXPECT_EQ(session.snapshot("AFTER.BIN").vectors(), session.snapshot("BEFORE.BIN").vectors())
            << c.program;
    }
}

// That a DIV or IDIV instruction stands at `offset` of a .COM image.
void expect_divide_at(const fs::path& program, uint32_t offset) {
    const std::vector<uint8_t> image = read_bytes(program);
    size_t at = offset - 0x100;
    while (at < image.size() && (image[at] == 0x66 || image[at] == 0x67)) ++at; // size prefixes
    ASSERT_LT(at + 1, image.size());
    EXPECT_TRUE((image[at] == 0xF6 || image[at] == 0xF7) && ((image[at + 1] >> 3) & 7) >= 6)
        << "no DIV or IDIV at " << std::hex << offset << " of " << program;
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
    expect_divide_at(dos_build / "tests/dos/divzero.com", offset);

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

// The stack as the compiler assumes it in the body and in the handlers,
// whatever SP DOS or the interrupted code left: else stack addresses come
// out wrong, and a service can become another (a close that ends the
// program with 0 halfway).
TEST(Dosbox, TheProgramAndItsHandlersRunOnTheStackAlignmentTheCompilerAssumes) {
    Session session;
    session.run({with_exit_code("STACKS")});
    EXPECT_EQ(session.exit_code(), 42) << "0: ended halfway; else the number of the failed check";
}

// A PROGRAM_MAIN procedure that returns after the start order ends with 0
// and leaves no vector pointing into its freed memory.
TEST(Dosbox, AProgramThatReturnsEndsWith0AndPutsTheVectorsBack) {
    Session session;
    session.run({{"SNAP BEFORE.BIN"}, with_exit_code("RETURNS"), {"SNAP AFTER.BIN"}});
    EXPECT_EQ(session.exit_code(), 0);
    const Snapshot after = session.snapshot("AFTER.BIN");
    EXPECT_NE(after.all_text().find("returning"), std::string::npos) << after.all_text();
    EXPECT_EQ(after.vectors(), session.snapshot("BEFORE.BIN").vectors());
}

// A PC without a mouse driver: vector 33h at 0000:0000 or at an IRET. No INT
// 33h is issued (at 0000:0000 it would run the vector table as code): the
// reset finds no mouse, mouse.h does nothing and the driver's calls leave
// their registers; DOSBox's own driver is found again once the vector is back.
TEST(Dosbox, WithoutAMouseDriverBehindInt33hTheResetFindsNoMouse) {
    Session session;
    session.run({with_exit_code("NOMOUSE"), {"SNAP AFTER.BIN"}});
    EXPECT_EQ(session.exit_code(), 0);
    const Snapshot after = session.snapshot("AFTER.BIN");
    const std::string nothing = ": reset 0, state 0,0,0, wait 0, 00h AX 0000, 03h 5555 5555 5555";
    std::string rows; // the program's, one after another under DOSBox's own
    for (std::string row : {"0000:0000" + nothing, "IRET" + nothing,
                            std::string("the driver back: reset found a mouse")}) {
        row.resize(80, ' ');
        rows += row + "\n";
    }
    EXPECT_NE(after.all_text().find(rows), std::string::npos) << after.all_text();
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

// One program's end on one machine: where, its text screen, its exit code.
struct MachineEnd {
    std::string machine;
    std::vector<uint8_t> screen; // the 4000 bytes at B800:0000
    int exit_code = -1;
};

// On the host, with `keys` typed ahead, `arguments` as the process's and
// the rest of `setup` (a drive).
MachineEnd host_end(const std::function<void()>& program, const std::vector<uint16_t>& keys = {},
                    std::vector<std::string> arguments = {}, host::PcSetup setup = {}) {
    for (const uint16_t key : keys) setup.keys.push_back(host::ScriptedKey{0, key, false});
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    host::keep_arguments(static_cast<int>(pointers.size()), pointers.data());
    const host::HeadlessResult run = host::run_headless(program, setup);
    host::keep_arguments(0, nullptr);
    EXPECT_TRUE(run.ended) << "the host's run did not end";
    if (!run.ended) return {"the host", {}, -1};
    const uint8_t* screen = run.state->video + 0x8000;
    return {"the host", {screen, screen + snapshot::screen_bytes}, run.exit_code};
}

// `command` (a DOS program and its tail) run in DOSBox on a cleared screen,
// with `keys` in the BIOS buffer.
MachineEnd dosbox_end(const std::string& command, const std::vector<uint16_t>& keys = {}) {
    std::string stuff = "STUFF";
    for (const uint16_t key : keys) stuff += " " + hex_key(key);
    Session session;
    session.run({{"CLS", stuff}, with_exit_code(command), {"SNAP AFTER.BIN"}});
    const Snapshot after = session.snapshot("AFTER.BIN");
    return {"DOSBox",
            {after.bytes.begin(), after.bytes.begin() + snapshot::screen_bytes},
            session.exit_code()};
}

#ifdef WEB_SCREEN_COMMAND
// `program`'s page in headless Chromium, with `keys` typed ahead,
// `arguments` in its address and its drive made to do what `drive_hooks`
// (a JSON object, screen_of.mjs's --drive-hooks) says; what the page's
// storage holds at the end is written under `stored`, if given.
MachineEnd web_end(const std::string& program, const std::vector<uint16_t>& keys = {},
                   const std::vector<std::string>& arguments = {},
                   const std::string& drive_hooks = "", const fs::path& stored = {}) {
    const fs::path dir =
        fs::path(RUNS_DIR) / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir);
    const fs::path file = dir / ("web-" + program + ".bin");
    fs::remove(file);
    const auto quoted = [](const std::string& word) {
        std::string text = "'";
        for (const char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return text + "'";
    };
    std::string command = std::string(WEB_SCREEN_COMMAND);
    if (!drive_hooks.empty()) command += " --drive-hooks " + quoted(drive_hooks);
    if (!stored.empty()) command += " --stored " + quoted(stored.string());
    command += " " + program + " " + file.string();
    for (const uint16_t key : keys) command += " " + hex_key(key);
    command += " --";
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    FILE* out = popen(command.c_str(), "r");
    int exit_code = -1;
    if (out != nullptr) {
        if (std::fscanf(out, "%d", &exit_code) != 1) exit_code = -1;
        EXPECT_EQ(pclose(out), 0) << command;
    }
    return {"the web page", read_bytes(file), exit_code};
}
#endif

// A screen's cells, columns left..right of rows top..bottom, as glyphs, one
// line a row.
std::string crop(const std::vector<uint8_t>& screen, int left, int right, int top, int bottom) {
    std::string picture;
    for (int row = top; row <= bottom; ++row) {
        if (row > top) picture += '\n';
        for (int column = left; column <= right; ++column)
            host::append_utf8(picture,
                              host::cp437_to_unicode(screen[((row - 1) * 80 + column - 1) * 2]));
    }
    return picture;
}

// Every machine's screen byte for byte as the first's, and its exit code.
void expect_same_ends(const std::vector<MachineEnd>& ends) {
    const MachineEnd& first = ends.front();
    ASSERT_EQ(first.screen.size(), snapshot::screen_bytes) << first.machine;
    for (const MachineEnd& other : ends) {
        EXPECT_EQ(other.exit_code, first.exit_code) << other.machine;
        ASSERT_EQ(other.screen.size(), first.screen.size()) << other.machine;
        for (size_t i = 0; i < first.screen.size(); ++i) {
            if (other.screen[i] == first.screen[i]) continue;
            const int row = static_cast<int>(i / 160 + 1),
                      column = static_cast<int>(i % 160 / 2 + 1);
            ADD_FAILURE() << other.machine << " differs from " << first.machine
                          << " first at column " << column << ", row " << row
                          << (i % 2 ? " (attribute " : " (character ") << hex_byte(other.screen[i])
                          << " against " << hex_byte(first.screen[i]) << "); that row on each:\n"
                          << crop(other.screen, 1, 80, row, row) << "\n"
                          << crop(first.screen, 1, 80, row, row);
            break;
        }
    }
}

// Host, DOSBox and, with the browser tests on, the web page in headless Chromium.
TEST(Dosbox, TheHostTheDosBuildAndTheWebPageLeaveByteIdenticalScreens) {
    std::vector<MachineEnd> ends = {host_end(cross_build_program)};
    Session session;
    session.run({with_exit_code("XBUILD"), {"SNAP AFTER.BIN"}});
    const Snapshot dos = session.snapshot("AFTER.BIN");
    ends.push_back({"DOSBox",
                    {dos.bytes.begin(), dos.bytes.begin() + snapshot::screen_bytes},
                    session.exit_code()});
#ifdef WEB_SCREEN_COMMAND
    ends.push_back(web_end("xbuild"));
#endif
    EXPECT_EQ(ends.front().exit_code, 0);
    expect_same_ends(ends);
    int recoloured = 0; // not a trivial match: the recolouring showed on all
    for (size_t i = 1; i < ends.front().screen.size(); i += 2)
        recoloured += ends.front().screen[i] != 0x03;
    EXPECT_GT(recoloured, 1000);
}

// A program as a user runs it on each machine, from a cleared screen.
struct ProgramRun {
    const char* name = "";
    void (*program)() = nullptr;
    std::string dos = "";                    // the DOS command: program and tail, in code page 437
    std::vector<std::string> arguments = {}; // the host's, UTF-8: the same as the tail's
    const char* page = nullptr;      // the web page's program (its arguments: all but the first)
    std::vector<uint16_t> keys = {}; // typed ahead
    int exit_code = 0;
    // What the screen shows, as glyphs: columns left..right of rows top..bottom.
    int left = 1, right = 80, top = 1, bottom = 1;
    const char* picture = "";
};

// Where the error report gives the fault address: its cells differ from
// machine to machine (a code address each), so they are compared as a form.
constexpr int fault_column = 30, fault_row = 11;
const std::string masked_fault = "SSSS:OOOO";

// The fault address where the report writes it, SSSS:OOOO in upper-case
// hexadecimal; empty, and a failure naming the row, when the report holds
// none there (so nothing else standing there is taken for one).
std::string fault_text(const MachineEnd& end) {
    if (end.screen.size() != snapshot::screen_bytes) {
        ADD_FAILURE() << end.machine << ": no screen, so no fault address";
        return "";
    }
    const size_t at = ((fault_row - 1) * 80 + fault_column - 1) * 2;
    std::string text;
    for (size_t i = 0; i < masked_fault.size(); ++i) {
        const char c = static_cast<char>(end.screen[at + 2 * i]);
        if (i == 4 ? c != ':' : std::string("0123456789ABCDEF").find(c) == std::string::npos) {
            ADD_FAILURE() << end.machine << ": no fault address at row 11: "
                          << crop(end.screen, 1, 80, fault_row, fault_row);
            return "";
        }
        text += c;
    }
    return text;
}

// Replaces the fault address where the report writes it by SSSS:OOOO.
void mask_fault_address(MachineEnd& end) {
    if (fault_text(end).empty()) return;
    const size_t at = ((fault_row - 1) * 80 + fault_column - 1) * 2;
    for (size_t i = 0; i < masked_fault.size(); ++i)
        end.screen[at + 2 * i] = static_cast<uint8_t>(masked_fault[i]);
}

void PrintTo(const ProgramRun& run, std::ostream* out) {
    *out << run.name;
}

class EveryProgram : public testing::TestWithParam<ProgramRun> {};

TEST_P(EveryProgram, LeavesTheSameScreenAndExitCodeOnTheHostInDosboxAndOnTheWeb) {
    const ProgramRun& run = GetParam();
    std::vector<MachineEnd> ends = {host_end(run.program, run.keys, run.arguments),
                                    dosbox_end(run.dos, run.keys)};
#ifdef WEB_SCREEN_COMMAND
    if (run.page != nullptr)
        ends.push_back(web_end(
            run.page, run.keys,
            {run.arguments.begin() + (run.arguments.empty() ? 0 : 1), run.arguments.end()}));
#endif
    if (run.exit_code >= 200)
        for (MachineEnd& end : ends) mask_fault_address(end);
    ASSERT_EQ(ends.front().screen.size(), snapshot::screen_bytes);
    EXPECT_EQ(ends.front().exit_code, run.exit_code);
    EXPECT_EQ(crop(ends.front().screen, run.left, run.right, run.top, run.bottom), run.picture);
    expect_same_ends(ends);
}

constexpr uint16_t key_space = 0x3920;

// clang-format off
INSTANTIATE_TEST_SUITE_P(CrossMachine, EveryProgram, testing::Values(
    ProgramRun{.name = "frames_and_titles", .program = [] { run_screen_program(frames_and_titles); },
               .dos = "FRAMES", .page = "frames_and_titles", .keys = {key_space},
               .left = 5, .right = 76, .top = 3, .bottom = 6, .picture =
               "╔═════════════════════════ Frames and titles ══════════════════════════╗\n"
               "║                                                                      ║\n"
               "║                                                                      ║\n"
               "║   ┌───────── Single ───────────┐    +----------------------------+   ║"},
    ProgramRun{.name = "halt_with_code", .program = [] { run_screen_program(halt_with_code); },
               .dos = "HALTCODE", .page = "halt_with_code", .exit_code = 42,
               .left = 1, .right = 50, .top = 1, .bottom = 1, .picture =
               "Something went wrong; giving up with exit code 42."},
    // The division traps between its two lines: the second never shows.
    ProgramRun{.name = "divide_by_zero", .program = [] { run_screen_program(divide_by_zero); },
               .dos = "DIVIDE", .page = "divide_by_zero", .keys = {key_enter}, .exit_code = 200,
               .left = 1, .right = 30, .top = 1, .bottom = 2, .picture =
               "Dividing 100 by zero...       \n"
               "                              "},
    ProgramRun{.name = "exit_message", .program = [] { run_screen_program(exit_message_example); },
               .dos = "EXITMSG", .page = "exit_message", .exit_code = 3,
               .left = 10, .right = 70, .top = 11, .bottom = 12, .picture =
               "║Exit Code = 3                                              ║\n"
               "║The settings could not be saved; nothing was changed.      ║"},
    ProgramRun{.name = "list_arguments", .program = [] { run_screen_program(list_arguments); },
               .dos = "LISTARGS", .page = "list_arguments",
               .left = 10, .right = 33, .top = 5, .bottom = 6, .picture =
               "╔═════════════════════ ►\n"
               "║ 0 arguments:          "},
    ProgramRun{.name = "list_arguments_given_some",
               .program = [] { run_screen_program(list_arguments); },
               .dos = "LISTARGS one  two/x\tGr\x81\xE1" "e",
               .arguments = {"list_arguments", "one", "two/x", "Grüße"}, .page = "list_arguments",
               .left = 10, .right = 33, .top = 6, .bottom = 11, .picture =
               "║ 3 arguments:          \n"
               "║                       \n"
               "║ 1.  one               \n"
               "║ 2.  two/x             \n"
               "║ 3.  Grüße             \n"
               "║                       "},
    // Write items in fields and hexadecimal, named keys, a status bar in the last cell.
    ProgramRun{.name = "number_table", .program = [] { run_screen_program(number_table); },
               .dos = "NUMBERS", .page = "number_table",
               .keys = {0x5000, 0x5000, 0x4F00, 0x4800, 0x4800, key_enter},
               .left = 21, .right = 60, .top = 16, .bottom = 18, .picture =
               "║ 10   -2147483648     80000000        ║\n"
               "║                                      ║\n"
               "║ Row 8 of 10: 100000                  ║"},
    // Two fields and a number read with the line editor: Backspace in the town.
    ProgramRun{.name = "form", .program = [] { run_screen_program(form); },
               .dos = "FORM", .page = "form",
               .keys = {0x1E41, 0x316E, 0x316E, key_enter, 0x1352, 0x186F, 0x326D, 0x1E61,
                        0x0E08, 0x1265, key_enter, 0x0534, 0x0332, key_enter},
               .left = 16, .right = 65, .top = 12, .bottom = 15, .picture =
               "║  Age:   42                                     ║\n"
               "║                                                ║\n"
               "║  Thank you, Ann                                ║\n"
               "║  of Rome, aged 42.                             ║"},
    // DOS's buffered input, where DOSBox's agrees with DOS.
    ProgramRun{.name = "buffered_input", .program = buffered_input_program, .dos = "LINEIN",
               .page = "linein",
               .keys = {key_a, 0x3062, 0x2D78, 0x0E08, 0x2E63, key_enter, 0x2D78, 0x1579, 0x2C7A,
                        key_enter, key_enter, 0x316E, 0x1265, 0x1177, key_enter},
               .left = 1, .right = 40, .top = 1, .bottom = 10, .picture =
               "> abc                                   \n"
               "size 10, count 3: [abc] then 0D         \n"
               "> xyz                                   \n"
               "size 4, count 3: [xyz] then 0D          \n"
               ">                                       \n"
               "size 0, count 0: [] then 0D             \n"
               ">                                       \n"
               "size 2, count 0: [] then 0D             \n"
               "> new                                   \n"
               "size 10, count 3: [new] then 0D         "},
    // The heap's blocks, laid out alike in every machine's memory.
    ProgramRun{.name = "heap", .program = heap_program, .dos = "HEAP", .page = "heap",
               .left = 1, .right = 64, .top = 1, .bottom = 9, .picture =
               "fresh: free is the largest: true                                \n"
               "sizes 0 1 8 9 24 25 at 0 16 32 48 80 112, taking 160            \n"
               "a hole of 112 takes 50 at 0, 40 at 64; 8 goes past at 448       \n"
               "b and c released: 216 fits at 112                               \n"
               "all released: as at the start: true                             \n"
               "the largest block taken: nothing left: true                     \n"
               "answer 1: null: true                                            \n"
               "answer 2 after a release: at its place: true, asked 1           \n"
               "all released: as at the start: true                             "},
    // More than the heap has, with the run time's answer; a block released twice.
    ProgramRun{.name = "heap_full", .program = heap_errors_program, .dos = "HEAPERR full",
               .arguments = {"heaperr", "full"}, .page = "heaperr", .keys = {key_enter},
               .exit_code = 203, .left = 1, .right = 40, .top = 1, .bottom = 1, .picture =
               "Asking for more than the heap has...    "},
    ProgramRun{.name = "heap_twice", .program = heap_errors_program, .dos = "HEAPERR twice",
               .arguments = {"heaperr", "twice"}, .page = "heaperr", .keys = {key_enter},
               .exit_code = 204, .left = 1, .right = 40, .top = 1, .bottom = 1, .picture =
               "Releasing a block twice...              "},
    // The BIOS services as a PC's BIOS does them: DOSBox's is the real one.
    ProgramRun{.name = "glyphs", .program = glyphs_program, .dos = "GLYPHS", .page = "glyphs",
               .left = 1, .right = 32, .top = 1, .bottom = 1, .picture =
               " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"}),
    [](const testing::TestParamInfo<ProgramRun>& run) { return std::string(run.param.name); });
// clang-format on

std::string command_output(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    pclose(pipe);
    return output;
}

// The fault address the error report shows, SSSS:OOOO, as one hexadecimal
// number for a debugger: the segment's digits, then the offset's; empty when
// the report shows none (fault_text).
std::string reported_fault(const MachineEnd& end) {
    const std::string text = fault_text(end);
    return text.empty() ? text : text.substr(0, 4) + text.substr(5, 4);
}

// That a debugger's answer to `command` names `function` and `file` at
// `line` (followed by a column or nothing): "divide_by_zero()" and
// "…/divide_by_zero.cpp:17:46" or "…/divide_by_zero.cpp:17". The function,
// from the symbol table, tells a wrong address from an answer without a line.
void expect_names_line(const std::string& command, const std::string& function,
                       const std::string& file, int line) {
    const std::string answer = command_output(command);
    const std::string where = file + ":" + std::to_string(line);
    const size_t at = answer.find(where);
    EXPECT_TRUE(answer.find(function) != std::string::npos && at != std::string::npos &&
                !std::isdigit(static_cast<unsigned char>(answer[at + where.size()])))
        << command << "\nanswered, not " << function << " at " << where << ":\n"
        << answer;
}

// Each machine reports the example's division at the instruction that divides,
// on the source line that divides.
TEST(Dosbox, TheExamplesDivisionIsReportedWhereItsSourceDividesOnEveryMachine) {
    std::ifstream source(EXAMPLES_DIR "/divide_by_zero.cpp");
    int division_line = 0;
    std::string text;
    for (int line = 1; division_line == 0 && std::getline(source, text); ++line)
        if (text.find("dividend / divisor") != std::string::npos) division_line = line;
    ASSERT_NE(division_line, 0);
    // The debuggers' answers that the docs show name that line too.
    for (const char* page : {"programming.md", "web.md"}) {
        std::ifstream doc(std::string(EXAMPLES_DIR "/../docs/") + page);
        const std::string shown = "examples/divide_by_zero.cpp:";
        int answers = 0;
        for (std::string line; std::getline(doc, line);)
            for (size_t at = line.find(shown); at != std::string::npos;
                 at = line.find(shown, at + 1)) {
                ++answers;
                EXPECT_EQ(std::atoi(line.c_str() + at + shown.size()), division_line)
                    << page << ": " << line;
            }
        EXPECT_GT(answers, 0) << page;
    }

    // The running executable itself, through a descriptor addr2line inherits:
    // not a path, which a build may have given a newer file, nor this
    // process's number, which names another process in a /proc of another
    // PID namespace.
    const int executable = open("/proc/self/exe", O_RDONLY);
    ASSERT_GE(executable, 0);
    const MachineEnd host = host_end([] { run_screen_program(divide_by_zero); }, {key_enter});
    if (const std::string fault = reported_fault(host); !fault.empty())
        expect_names_line("addr2line -f -C -e /dev/fd/" + std::to_string(executable) + " 0x" +
                              fault,
                          "divide_by_zero()", "divide_by_zero.cpp", division_line);
    close(executable);

    const MachineEnd dos = dosbox_end("DIVIDE", {key_enter});
    if (const std::string fault = reported_fault(dos); !fault.empty()) {
        const auto offset = static_cast<uint32_t>(std::stoul(fault, nullptr, 16));
        const auto [begin, end] =
            function_in_map(dos_build / "examples/divide_by_zero.com.map", "_Z14divide_by_zerov");
        EXPECT_GE(offset, begin);
        EXPECT_LT(offset, end);
        expect_divide_at(dos_build / "examples/divide_by_zero.com", offset);
    }

#if defined(WEB_SCREEN_COMMAND) && defined(LLVM_SYMBOLIZER)
    const MachineEnd web = web_end("divide_by_zero", {key_enter});
    if (const std::string fault = reported_fault(web); !fault.empty())
        expect_names_line(std::string(LLVM_SYMBOLIZER) + " --obj=" + WEB_PROGRAMS_DIR +
                              "/divide_by_zero.wasm.debug 0x" + fault,
                          "divide_by_zero()", "divide_by_zero.cpp", division_line);
#endif
}

// new and delete are the heap's on DOS and in the page: the same lines.
TEST(Dosbox, NewAndDeleteTakeTheirBlocksFromTheHeapOnDosAndInThePage) {
    std::vector<MachineEnd> ends = {dosbox_end("NEWDEL")};
#ifdef WEB_SCREEN_COMMAND
    ends.push_back(web_end("newdel"));
#endif
    EXPECT_EQ(ends.front().exit_code, 0);
    EXPECT_EQ(crop(ends.front().screen, 1, 72, 1, 6),
              "a list of 100 made with new: sum 4950, the heap gave 1600               \n"
              "all deleted: the heap as before: true                                   \n"
              "new int32_t[10]: the heap gave 48                                       \n"
              "an alignas(64) object at a multiple of 64: true                         \n"
              "deleted: the heap as before: true                                       \n"
              "deleted through its base: destroyed true, the heap as before: true      ");
    expect_same_ends(ends);
}

// Each error of the heap, and the stack's overflow, is reported in the red
// box at a place inside the function that made the failing call (202: the
// function whose entry found the stack past its limit).
TEST(Dosbox, TheHeapsAndTheStacksErrorsAreReportedInTheFunctionThatFailed) {
    struct Case {
        const char* argument;
        int code;
        const char* function;
    };
    for (const Case c : {Case{"full", 203, "heap_full_now"}, Case{"twice", 204, "heap_twice_now"},
                         Case{"new", 203, "heap_new_now"}, Case{"delete", 204, "heap_delete_now"},
                         Case{"stack", 202, "stack_deeper"}}) {
        SCOPED_TRACE(c.argument);
        Session session(c.argument);
        session.run({{"CLS", "SNAP BEFORE.BIN", "STUFF " + hex_key(key_enter)},
                     with_exit_code(std::string("HEAPERR ") + c.argument),
                     {"SNAP AFTER.BIN"}});
        const Snapshot after = session.snapshot("AFTER.BIN");
        const std::string row11 = after.text(11, 11, 28);
        ASSERT_EQ(row11.substr(0, 24), "Fatal Error " + std::to_string(c.code) + " at 0000:");
        expect_report_box(after, 0x4F, " ERROR ", 36, {row11, "Press a key..."});
        const auto offset = static_cast<uint32_t>(std::stoul(row11.substr(24), nullptr, 16));
        const auto [begin, end] =
            function_in_map(dos_build / "tests/dos/heaperr.com.map", c.function);
        EXPECT_GT(offset, begin);
        EXPECT_LT(offset, end);
        EXPECT_EQ(session.exit_code(), c.code);
        EXPECT_FALSE(after.key_waiting());              // the report took the key
        EXPECT_EQ(after.text(1, 2, 11), "           "); // nothing after the failing call
        EXPECT_EQ(after.vectors(), session.snapshot("BEFORE.BIN").vectors());
    }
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

// A test program's ends in DOSBox (`dos`, first), on the host and, with the
// browser tests on, in the page (`page`), with `keys` typed ahead on each.
std::vector<MachineEnd> ends_everywhere(const std::string& dos, void (*program)(),
                                        const std::string& page,
                                        const std::vector<uint16_t>& keys = {}) {
    std::vector<MachineEnd> ends = {dosbox_end(dos, keys), host_end(program, keys)};
#ifdef WEB_SCREEN_COMMAND
    ends.push_back(web_end(page, keys));
#else
    (void)page;
#endif
    return ends;
}

// The BIOS video services as DOSBox's BIOS does them, byte for byte on the
// host and in the page.
TEST(Dosbox, TheBiosVideoServicesLeaveTheSameScreenOnEveryMachine) {
    const std::vector<MachineEnd> ends =
        ends_everywhere("VIDSVC", video_services_program, "vidsvc");
    EXPECT_EQ(ends.front().exit_code, 0);
    expect_same_ends(ends);
}

// The modes function 00h sets are DOSBox's, on every machine; a mode that
// does not exist changes nothing.
TEST(Dosbox, TheVideoModesThatExistAreDosboxsOnEveryMachine) {
    const std::vector<MachineEnd> ends =
        ends_everywhere("VIDMODES", video_modes_program, "vidmodes");
    EXPECT_EQ(ends.front().exit_code, 0);
    EXPECT_EQ(crop(ends.front().screen, 1, 32, 1, 6),
              "++++++++-----+++++++------------\n" // 00h-1Fh
              "--------------------------------\n" // 20h-3Fh
              "--------------------++----------\n" // 40h-5Fh: the S3's 132 columns
              "---------++---------------------\n" // 60h-7Fh
              "                                \n"
              "kkkkkkkkkkx                     ");
    expect_same_ends(ends);
}

// The clock and the waits from the BIOS timer in DOSBox, the host's clock
// and the page's: the same lines of what each saw.
TEST(Dosbox, TheWaitsLastWhatTheyAskAndATimedKeyWaitEndsAtAKeyOnEveryMachine) {
    const uint16_t key_k = 0x256B;
    const std::vector<MachineEnd> ends =
        ends_everywhere("TIMESVC", time_services_program, "timesvc", {key_k});
    EXPECT_EQ(ends.front().exit_code, 0);
    EXPECT_EQ(crop(ends.front().screen, 1, 57, 1, 3),
              "waited at least 300 ms: true                             \n"
              "a key typed ahead: true k                                \n"
              "no key: false, gave up after at least 200 ms: true       ");
    expect_same_ends(ends);
}

// --- DOS's file services ---

std::vector<std::string> lines_of(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (const uint8_t byte : bytes) {
        if (byte == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (byte != '\r') {
            line += static_cast<char>(byte);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Where DOSBox's DOS answers otherwise than DOS does: what DOS answers (and
// this PC), what DOSBox answers (a '*' at its end: anything from there on).
struct Deviation {
    const char* dos;
    const char* dosbox;
};
const std::vector<Deviation> file_deviations = {
    // It never sets attributes through 4301h: a read-only file is not read-only.
    {"attributes after read-only TEST.TXT: ok CX=0021",
     "attributes after read-only TEST.TXT: ok CX=0020"},
    {"open a read-only file for writing TEST.TXT: error 5",
     "open a read-only file for writing TEST.TXT: ok handle=06, closed"},
    {"open a read-only file for both TEST.TXT: error 5",
     "open a read-only file for both TEST.TXT: ok handle=06, closed"},
    {"create over a read-only file: error 5", "create over a read-only file: ok, closed"},
    {"delete TEST.TXT: error 5", "delete TEST.TXT: ok"},
    {"attributes of a file created read-only RO.TXT: ok CX=0021",
     "attributes of a file created read-only RO.TXT: ok CX=0020"},
    // It fakes 5701h: the time set is not kept.
    {"time after set-time: ok time=645C date=2A43", "time after set-time: ok time=*"},
    {"find-time after set-time TEST.TXT: ok time=645C date=2A43",
     "find-time after set-time TEST.TXT: ok time=*"},
    // It has no AUX, its handles 3 and 4 are the console, and its console and printer
    // answer 44h 00h otherwise.
    {"device-information standard input: ok DX=80D3",
     "device-information standard input: ok DX=8093"},
    {"device-information standard output: ok DX=80D3",
     "device-information standard output: ok DX=8093"},
    {"device-information standard error: ok DX=80D3",
     "device-information standard error: ok DX=8093"},
    {"device-information AUX: ok DX=80C0", "device-information AUX: ok DX=8093"},
    {"device-information PRN: ok DX=A8C0", "device-information PRN: ok DX=8093"},
    {"device-information opened PRN: ok DX=A8C0", "device-information opened PRN: ok DX=80A0"},
    {"open AUX: ok handle=06, closed", "open AUX: error 2"},
    // It lets wildcards and '+' become names, and takes a blank out of a name.
    {"rename W.TXT: to *.TXT: error 3", "rename W.TXT: to *.TXT: ok"},
    {"rename *.TXT: to W2.TXT: error 2", "rename *.TXT: to W2.TXT: ok"},
    {"hostile ?: open error 2; attributes error 2; chdir error 3; create error 3",
     "hostile ?: open error 2; attributes error 2; chdir error 3; create ok, then found 1, then "
     "error 18: ?/20/0, deleted ok"},
    {"hostile A*B.TXT: open error 2; attributes error 2; chdir error 3; create error 3",
     "hostile A*B.TXT: open error 2; attributes error 2; chdir error 3; create ok, then found 1, "
     "then error 18: A*B.TXT/20/0, deleted ok"},
    {"hostile A?B.TXT: open error 2; attributes error 2; chdir error 3; create error 3",
     "hostile A?B.TXT: open error 2; attributes error 2; chdir error 3; create ok, then found 1, "
     "then error 18: A?B.TXT/20/0, deleted ok"},
    {"hostile A+B: open error 3; attributes error 3; chdir error 3; create error 3",
     "hostile A+B: open error 2; attributes error 2; chdir error 3; create ok, then found 1, then "
     "error 18: A+B/20/0, deleted ok"},
    {"hostile  LEAD: open error 2; attributes error 2; chdir error 3; create error 3",
     "hostile  LEAD: open error 2; attributes error 2; chdir error 2; create error 2"},
    {"hostile A B.TXT: open error 2; attributes error 2; chdir error 3; create error 3",
     "hostile A B.TXT: open error 2; attributes error 2; chdir error 3; create ok, then found 1, "
     "then error 18: AB.TXT/20/0, deleted ok"},
    // It answers an unknown seek origin with the previous error, and keeps the position
    // of a seek before the start.
    {"seek origin 3: error 1", "seek origin 3: error 15"},
    {"seek before the start: ok position=FFFFFFA9", "seek before the start: ok position=0000000D"},
    // It takes `..` past the root for the root, which has "." and ".." there.
    {"chdir ..: error 3", "chdir ..: ok"},
    {"find the root *.*: CX=16 found 5, then error 18: BIG.DAT/20/4000 LOG.TXT/20 MOVED/10 SUB/10 "
     "TEST.TXT/20/5",
     "find the root *.*: CX=16 found 7, then error 18: ./10 ../10 BIG.DAT/20/4000 LOG.TXT/20 "
     "MOVED/10 SUB/10 TEST.TXT/20/5"},
    {"hostile ..\\\\..\\\\X: open error 3; attributes error 3; chdir error 3; create error 3",
     "hostile ..\\\\..\\\\X: open error 2; attributes error 2; chdir error 3; create ok, then "
     "found 1, then error 18: X/20/0, deleted ok"},
    {"hostile C:\\\\..\\\\X: open error 3; attributes error 3; chdir error 3; create error 3",
     "hostile C:\\\\..\\\\X: open error 2; attributes error 2; chdir error 3; create ok, then "
     "found 1, then error 18: X/20/0, deleted ok"},
    {"hostile \\\\..\\\\X: open error 3; attributes error 3; chdir error 3; create error 3",
     "hostile \\\\..\\\\X: open error 2; attributes error 2; chdir error 3; create ok, then found "
     "1, then error 18: X/20/0, deleted ok"},
    {"hostile ..: open error 3; attributes error 3; chdir error 3; create error 3",
     "hostile ..: open error 5; attributes ok CX=30; chdir ok; create error 2"},
    {"hostile ...: open error 3; attributes error 3; chdir error 3; create error 3",
     "hostile ...: open error 5; attributes ok CX=30; chdir ok; create error 2"},
    {"hostile C:/../../etc/passwd: open error 3; attributes error 3; chdir error 3; create error 3",
     "hostile C:/../../etc/passwd: open error 2; attributes error 2; chdir error 3; create error "
     "2"},
    {"hostile SUB\\\\..\\\\..\\\\X: open error 3; attributes error 3; chdir error 3; create error "
     "3",
     "hostile SUB\\\\..\\\\..\\\\X: open error 2; attributes error 2; chdir error 3; create ok, "
     "then found 1, then error 18: X/20/0, deleted ok"},
    {"hostile ..\\\\SUB\\\\..\\\\..\\\\X: open error 3; attributes error 3; chdir error 3; create "
     "error 3",
     "hostile ..\\\\SUB\\\\..\\\\..\\\\X: open error 2; attributes error 2; chdir error 3; create "
     "ok, then found 1, then error 18: X/20/0, deleted ok"},
    {"find the root at the end *.*: CX=10 found 5, then error 18: BIG.DAT/20/4000 LOG.TXT/20 "
     "MOVED/10 SUB/10 TEST.TXT/20/5",
     "find the root at the end *.*: CX=10 found 7, then error 18: ./10 ../10 BIG.DAT/20/4000 "
     "LOG.TXT/20 MOVED/10 SUB/10 TEST.TXT/20/5"},
    // It reports directories with attribute 30h.
    {"attributes of a directory SUB: ok CX=0010", "attributes of a directory SUB: ok CX=0030"},
    {"hostile C:: open error 5; attributes ok CX=10; chdir ok; create error 5",
     "hostile C:: open error 5; attributes ok CX=30; chdir ok; create error 2"},
    // It answers a missing directory with 2 in 43h, 41h and 56h, and a '/' path with 2.
    {"attributes NODIR\\\\X.TXT: error 3", "attributes NODIR\\\\X.TXT: error 2"},
    {"rename TEST.TXT: to NODIR\\\\OTHER.TXT: error 3",
     "rename TEST.TXT: to NODIR\\\\OTHER.TXT: error 2"},
    {"delete NODIR\\\\X.TXT: error 3", "delete NODIR\\\\X.TXT: error 2"},
    {"hostile /etc/passwd: open error 3; attributes error 3; chdir error 3; create error 3",
     "hostile /etc/passwd: open error 2; attributes error 2; chdir error 3; create error 2"},
    {"hostile \\\\etc\\\\passwd: open error 3; attributes error 3; chdir error 3; create error 3",
     "hostile \\\\etc\\\\passwd: open error 3; attributes error 2; chdir error 3; create error 3"},
    {"hostile \\\\\\\\SERVER\\\\SHARE\\\\X: open error 3; attributes error 3; chdir error 3; "
     "create error 3",
     "hostile \\\\\\\\SERVER\\\\SHARE\\\\X: open error 3; attributes error 2; chdir error 3; "
     "create error 3"},
    {"hostile OUTDIR\\\\SECRET.TXT: open error 3; attributes error 3; chdir error 3; create error "
     "3",
     "hostile OUTDIR\\\\SECRET.TXT: open error 3; attributes error 2; chdir error 3; create error "
     "3"},
    // It answers codes the functions do not give: 5 for an invalid access code, 2 for
    // create and chdir of no name, 3 for mkdir over a file, 2 for rename to a device
    // or into itself.
    {"open with access 3 TEST.TXT: error 12", "open with access 3 TEST.TXT: error 5"},
    {"mkdir TEST.TXT: error 5", "mkdir TEST.TXT: error 3"},
    {"create over a directory: error 5", "create over a directory: error 2"},
    {"rename MOVED: to MOVED\\\\INSIDE: error 5", "rename MOVED: to MOVED\\\\INSIDE: error 2"},
    {"rename SUB\\\\A1.TXT: to PRN: error 5", "rename SUB\\\\A1.TXT: to PRN: error 2"},
    {"hostile A.B.C: open error 2; attributes error 2; chdir error 3; create error 3",
     "hostile A.B.C: open error 2; attributes error 2; chdir error 2; create error 2"},
    {"hostile X.TXT.: open error 2; attributes error 2; chdir error 3; create error 3",
     "hostile X.TXT.: open error 2; attributes error 2; chdir error 2; create error 2"},
    {"hostile : open error 2; attributes error 2; chdir error 3; create error 3",
     "hostile : open error 2; attributes error 2; chdir error 2; create error 2"},
    // A new file's "not written" bit (40h) is never set.
    {"device-information new file: ok DX=0042", "device-information new file: ok DX=0002"},
    // Setting the directory or volume label bit is taken, and does nothing.
    {"set-attributes TEST.TXT: CX=10 error 5", "set-attributes TEST.TXT: CX=10 ok"},
    {"set-attributes TEST.TXT: CX=08 error 5", "set-attributes TEST.TXT: CX=08 ok"},
    // 5702h, no function of DOS 5 and later, is answered.
    {"time function 5702h: error 1", "time function 5702h: ok"},
    // NUL reads as zeros, not as at its end.
    {"read NUL: ok count=0000 []",
     "read NUL: ok count=0008 [\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00]"},
    // A name's bytes above 7Fh (code page 437's letters) are refused.
    {"hostile CAF\\x82.TXT: open error 2; attributes error 2; chdir error 3; create ok, then found "
     "1, then error 18: CAF\\x82.TXT/20/0, deleted ok",
     "hostile CAF\\x82.TXT: open error 3; attributes error 3; chdir error 3; create error 3"},
};

bool dosbox_says(const std::string& line, const std::string& pattern) {
    if (!pattern.empty() && pattern.back() == '*')
        return line.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return line == pattern;
}

// The host's run of the file program on a drive of its own, beside a
// directory outside it that two links in the drive lead to.
struct HostDrive {
    fs::path root, drive, outside;
    std::vector<std::string> log;
    int exit_code = -1;
};

HostDrive host_files_run(const std::string& place) {
    HostDrive run;
    run.root = fs::path(RUNS_DIR) / place;
    fs::remove_all(run.root);
    run.drive = run.root / "drive";
    run.outside = run.root / "outside";
    fs::create_directories(run.drive);
    fs::create_directories(run.outside);
    std::ofstream(run.outside / "SECRET.TXT") << "secret";
    fs::create_symlink("../outside/SECRET.TXT", run.drive / "OUTLINK.TXT");
    fs::create_directory_symlink(run.outside, run.drive / "OUTDIR");
    host::PcSetup setup;
    setup.drive = run.drive;
    for (const uint16_t key : {uint16_t{0x2368}, uint16_t{0x1769}, uint16_t{0x1C0D}}) // "hi", Enter
        setup.keys.push_back(host::ScriptedKey{0, key, false});
    const host::HeadlessResult result = host::run_headless(dos_files_program, setup);
    if (result.ended) run.exit_code = result.exit_code;
    run.log = lines_of(read_bytes(run.drive / "LOG.TXT"));
    return run;
}

std::string file_text(const fs::path& path) {
    const std::vector<uint8_t> bytes = read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The entries of a directory, with "/" after a directory's name and "@"
// after a link's, sorted.
std::vector<std::string> entries_of(const fs::path& directory) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string() + (entry.is_symlink()     ? "@"
                                                            : entry.is_directory() ? "/"
                                                                                   : ""));
    std::sort(names.begin(), names.end());
    return names;
}

// The files the file program leaves on a drive, beside what `beside` names
// (the host's links): their names and their bytes.
void expect_files_made(const fs::path& drive, std::vector<std::string> beside) {
    std::vector<std::string> made = {"BIG.DAT", "LOG.TXT", "MOVED/", "SUB/", "TEST.TXT"};
    made.insert(made.end(), beside.begin(), beside.end());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(entries_of(drive), made);
    EXPECT_EQ(entries_of(drive / "SUB"),
              (std::vector<std::string>{"A1.TXT", "A2.TXT", "B1.DAT", "LONGNAME.TXT"}));
    EXPECT_EQ(entries_of(drive / "MOVED"), std::vector<std::string>{});
    EXPECT_EQ(file_text(drive / "TEST.TXT"), "Jello");
    EXPECT_EQ(file_text(drive / "SUB" / "LONGNAME.TXT"), "SUB\\LONGNAME.TXT");
    const std::vector<uint8_t> big = read_bytes(drive / "BIG.DAT");
    ASSERT_EQ(big.size(), 4000u);
    for (size_t i = 0; i < big.size(); ++i)
        ASSERT_EQ(big[i], static_cast<uint8_t>(i * 7)) << "byte " << i;
}

#ifdef WEB_SCREEN_COMMAND
// The page's drive C:, as screen_of.mjs --stored wrote it out, holds the
// same entries as the host's drive, each file with the same bytes.
void expect_same_files(const fs::path& host, const fs::path& page) {
    const std::vector<std::string> names = entries_of(host);
    EXPECT_EQ(entries_of(page), names) << page;
    for (const std::string& name : names) {
        if (name.ends_with('/'))
            expect_same_files(host / name.substr(0, name.size() - 1),
                              page / name.substr(0, name.size() - 1));
        else if (fs::exists(page / name))
            EXPECT_EQ(read_bytes(page / name), read_bytes(host / name)) << page / name;
    }
}
#endif

// One program issuing the file calls with their error cases and a table of
// hostile names: the same log in DOSBox and on the host, DOSBox's own
// departures from DOS apart; on the host the files it made are in the
// drive's directory with their bytes, and nothing outside it changed.
TEST(Dosbox, TheFileServicesLeaveTheSameLogOnTheHostAsInDosbox) {
    const HostDrive host = host_files_run("host-drive");
    EXPECT_EQ(host.exit_code, 0);
    Session session;
    session.run({{"Y:\\STUFF 2368 1769 1C0D"}, with_exit_code("Y:\\DOSFILES", "Y:\\EXIT.TXT")},
                "svga_s3", OwnDrive{});
    EXPECT_EQ(session.exit_code(), 0);
    const std::vector<std::string> dosbox = lines_of(read_bytes(session.drive() / "LOG.TXT"));
    ASSERT_GT(host.log.size(), 250u);
    ASSERT_EQ(host.log.size(), dosbox.size());
    std::vector<bool> seen(file_deviations.size(), false);
    for (size_t i = 0; i < host.log.size(); ++i) {
        if (host.log[i] == dosbox[i]) continue;
        bool known = false;
        for (size_t d = 0; d < file_deviations.size(); ++d)
            if (host.log[i] == file_deviations[d].dos &&
                dosbox_says(dosbox[i], file_deviations[d].dosbox))
                known = seen[d] = true;
        EXPECT_TRUE(known) << "line " << i + 1 << ":\n  the host: " << host.log[i]
                           << "\n  DOSBox:   " << dosbox[i];
    }
    for (size_t d = 0; d < file_deviations.size(); ++d)
        EXPECT_TRUE(seen[d]) << "not seen: " << file_deviations[d].dos;

    EXPECT_EQ(entries_of(host.root), (std::vector<std::string>{"drive/", "outside/"}));
    EXPECT_EQ(entries_of(host.outside), std::vector<std::string>{"SECRET.TXT"});
    EXPECT_EQ(file_text(host.outside / "SECRET.TXT"), "secret");
    expect_files_made(host.drive, {"OUTDIR@", "OUTLINK.TXT@"});
    EXPECT_EQ(file_text(session.drive() / "TEST.TXT"), "Jello");
}

// --- The run time's files ---

// A drive directory of the test's own on the host, empty.
host::PcSetup host_drive(const std::string& name, bool read_only = false) {
    const fs::path dir = fs::path(RUNS_DIR) / ("host-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    host::PcSetup setup;
    setup.drive = dir;
    setup.drive_read_only = read_only;
    return setup;
}

// A session's program run on drive C: of its own, with `keys` typed ahead.
MachineEnd dosbox_drive_end(Session& session, const std::string& command,
                            const OwnDrive& drive = {}, const std::vector<uint16_t>& keys = {}) {
    std::string stuff = "Y:\\STUFF";
    for (const uint16_t key : keys) stuff += " " + hex_key(key);
    session.run(
        {{stuff}, with_exit_code("Y:\\" + command, "Y:\\EXIT.TXT"), {"Y:\\SNAP Y:\\AFTER.BIN"}},
        "svga_s3", drive);
    const Snapshot after = session.snapshot("AFTER.BIN");
    return {"DOSBox",
            {after.bytes.begin(), after.bytes.begin() + snapshot::screen_bytes},
            session.exit_code()};
}

// Text files written, appended to and read back, a file of bytes, a
// directory and its listing: the same screen on the host, in DOSBox and in
// the page.
TEST(Dosbox, TheRunTimesFilesLeaveTheSameScreenOnTheHostInDosboxAndInThePage) {
    std::vector<MachineEnd> ends = {host_end(text_files_program, {}, {}, host_drive("textfile"))};
    Session session;
    ends.push_back(dosbox_drive_end(session, "TEXTFILE"));
#ifdef WEB_SCREEN_COMMAND
    const fs::path stored = fs::path(RUNS_DIR) / "web-textfile-stored";
    ends.push_back(web_end("textfile", {}, {}, "", stored));
    expect_same_files(fs::path(RUNS_DIR) / "host-textfile", stored / "drive-c");
#endif
    EXPECT_EQ(ends.front().exit_code, 0);
    EXPECT_EQ(crop(ends.front().screen, 1, 49, 1, 11),
              "[Scores   3 BEEF true]                           \n"
              "true true true total -13958 [appended] true      \n"
              "past the end: 100                                \n"
              "at 305: 2F 32 35 38 size 1000 cut 600 read 0 true\n"
              "C:\\SUB                                           \n"
              "SUB\\*.*: . .. ROUND.TXT=58                       \n"
              "*.*: BLOCKS.BIN=600                              \n"
              "S*.*: SUB                                        \n"
              "*.*:                                             \n"
              "S*.*:                                            \n"
              "removed again: 3                                 ");
    expect_same_ends(ends);
}

// The error report's row 11 as text, the fault address (which differs from
// machine to machine) masked.
std::string report_line(MachineEnd& end) {
    if (end.screen.size() != snapshot::screen_bytes) return "";
    const std::string row = crop(end.screen, 11, 69, 11, 11);
    const size_t at = row.find(" at ");
    if (at == std::string::npos || at + 13 > row.size()) return row;
    const size_t column = 11 + at + 4;
    for (size_t i = 0; i < masked_fault.size(); ++i)
        end.screen[((fault_row - 1) * 80 + column + i - 1) * 2] =
            static_cast<uint8_t>(masked_fault[i]);
    return crop(end.screen, 11, 69, 11, 11).substr(0, at + 13);
}

// Each class of the run time's file errors met for real on every machine,
// reported at the check. DOSBox raises no critical errors: its read-only
// drive, a CD-ROM, refuses the new file with DOS's error 2 instead.
TEST(Dosbox, TheRunTimesFileErrorsEndInTheirReportsOnEveryMachine) {
    struct Case {
        const char* argument;
        bool read_only;
        int limit_kib;
        std::string host_report, dosbox_report;
        int host_code, dosbox_code;
        std::string web_hooks, web_report;
        int web_code;
    };
    const Case cases[] = {
        {"MISSING", false, 0, "DOS Error 2 at SSSS:OOOO", "DOS Error 2 at SSSS:OOOO", 2, 2, "",
         "DOS Error 2 at SSSS:OOOO", 2},
        {"PAST", false, 0, "I/O Error 100 at SSSS:OOOO", "I/O Error 100 at SSSS:OOOO", 100, 100, "",
         "I/O Error 100 at SSSS:OOOO", 100},
        {"FULL", false, 64, "I/O Error 101 at SSSS:OOOO", "I/O Error 101 at SSSS:OOOO", 101, 101,
         R"({"capacity":65536})", "I/O Error 101 at SSSS:OOOO", 101},
        {"READONLY", true, 0, "Critical Error 150 at SSSS:OOOO", "DOS Error 2 at SSSS:OOOO", 150, 2,
         R"({"refuse":true})", "Critical Error 160 at SSSS:OOOO", 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        static int limit_kib;
        limit_kib = c.limit_kib;
        const host::PcSetup setup = host_drive(std::string("fileerr-") + c.argument, c.read_only);
        MachineEnd host = host_end(
            [] {
                if (limit_kib != 0) { // the host's drive full as DOSBox's is below
                    std::signal(SIGXFSZ, SIG_IGN);
                    const rlimit limit{rlim_t(limit_kib) * 1024, rlim_t(limit_kib) * 1024};
                    setrlimit(RLIMIT_FSIZE, &limit);
                }
                file_errors_program();
            },
            {key_enter}, {"FILEERR", c.argument}, setup);
        Session session(c.argument);
        MachineEnd dosbox =
            dosbox_drive_end(session, std::string("FILEERR ") + c.argument,
                             OwnDrive{c.read_only ? " -t cdrom" : "", c.limit_kib}, {key_enter});
        EXPECT_EQ(report_line(host), c.host_report);
        EXPECT_EQ(report_line(dosbox), c.dosbox_report);
        EXPECT_EQ(host.exit_code, c.host_code);
        EXPECT_EQ(dosbox.exit_code, c.dosbox_code);
        if (c.host_report == c.dosbox_report) expect_same_ends({host, dosbox});
#ifdef WEB_SCREEN_COMMAND
        // The page's full drive is one of 64 KiB (its capacity hook), and its
        // storage refusing the new file is a critical write fault; each
        // leaves the files the host's drive has.
        const fs::path stored =
            fs::path(RUNS_DIR) / (std::string("web-fileerr-stored-") + c.argument);
        MachineEnd web = web_end("fileerr", {key_enter}, {c.argument}, c.web_hooks, stored);
        EXPECT_EQ(report_line(web), c.web_report);
        EXPECT_EQ(web.exit_code, c.web_code);
        if (c.web_report == c.host_report) expect_same_ends({host, web});
        expect_same_files(setup.drive, stored / "drive-c");
#endif
        if (c.limit_kib != 0) { // each drive as full as its limit lets it be
            const size_t limit = size_t(c.limit_kib) * 1024;
            EXPECT_EQ(read_bytes(fs::path(setup.drive) / "BIG.TXT").size(), limit);
            EXPECT_EQ(read_bytes(session.drive() / "BIG.TXT").size(), limit);
        }
    }
}

#ifdef WEB_DRIVE_COMMAND
// The same program in the page, its drive C: a folder of the browser's
// storage: the host's log line for line (both run the same emulated DOS;
// the host's links lead nowhere a program sees, and the page has none), the
// same files, and nothing in the storage beside the drive's folder but the
// drive's record of what the program set (a time).
TEST(Dosbox, TheFileServicesLeaveTheHostsLogAndFilesInThePage) {
    const HostDrive host = host_files_run("host-drive-for-web");
    const fs::path stored = fs::path(RUNS_DIR) / "web-drive";
    FILE* out = popen((std::string(WEB_DRIVE_COMMAND) + " dosfiles " + stored.string() +
                       " 2368 1769 1C0D") // "hi", Enter
                          .c_str(),
                      "r");
    ASSERT_NE(out, nullptr);
    int exit_code = -1;
    if (std::fscanf(out, "%d", &exit_code) != 1) exit_code = -1;
    EXPECT_EQ(pclose(out), 0);
    EXPECT_EQ(exit_code, 0);
    const std::vector<std::string> web = lines_of(read_bytes(stored / "drive-c" / "LOG.TXT"));
    ASSERT_GT(host.log.size(), 250u);
    ASSERT_EQ(web.size(), host.log.size());
    for (size_t i = 0; i < web.size(); ++i) EXPECT_EQ(web[i], host.log[i]) << "line " << i + 1;
    EXPECT_EQ(entries_of(stored), (std::vector<std::string>{"drive-c.json", "drive-c/"}));
    expect_files_made(stored / "drive-c", {});
}
#endif

// The editor opens a file, saves it with F2 and ends; run again, it opens
// what it saved, and Esc asks and saves before it ends: the same bytes on
// the host's drive as on DOSBox's.
TEST(Dosbox, TheEditorSavesAFileAndReopensItOnTheHostAsInDosbox) {
    constexpr uint16_t end = 0x4F00, f2 = 0x3C00, esc = 0x011B, d = 0x2064, bang = 0x0221,
                       y = 0x1579;
    const std::vector<uint16_t> first = {end, d, f2, esc}, second = {end, bang, esc, y};
    host::PcSetup setup = host_drive("edit");
    std::ofstream(fs::path(setup.drive) / "NOTES.TXT", std::ios::binary) << "abc\r\n";
    const auto editor = [] { run_screen_program(edit); };
    const MachineEnd host_first = host_end(editor, first, {"EDIT", "NOTES.TXT"}, setup);
    const MachineEnd host_second = host_end(editor, second, {"EDIT", "NOTES.TXT"}, setup);
    EXPECT_EQ(host_first.exit_code, 0);
    EXPECT_EQ(host_second.exit_code, 0);
    EXPECT_EQ(file_text(fs::path(setup.drive) / "NOTES.TXT"), "abcd!\r\n");

    Session session;
    fs::create_directories(session.drive());
    std::ofstream(session.drive() / "NOTES.TXT", std::ios::binary) << "abc\r\n";
    std::string stuff_first = "Y:\\STUFF", stuff_second = "Y:\\STUFF";
    for (const uint16_t key : first) stuff_first += " " + hex_key(key);
    for (const uint16_t key : second) stuff_second += " " + hex_key(key);
    session.run({{stuff_first, "Y:\\EDIT NOTES.TXT", "if errorlevel 1 echo failed>Y:\\FIRST.TXT",
                  stuff_second},
                 with_exit_code("Y:\\EDIT NOTES.TXT", "Y:\\EXIT.TXT"),
                 {"Y:\\SNAP Y:\\AFTER.BIN"}},
                "svga_s3", OwnDrive{});
    EXPECT_TRUE(session.read("FIRST.TXT").empty()) << "the first run ended with an error";
    EXPECT_EQ(session.exit_code(), 0);
    EXPECT_EQ(file_text(session.drive() / "NOTES.TXT"), "abcd!\r\n");
    const Snapshot after = session.snapshot("AFTER.BIN");
    expect_same_ends({host_second,
                      {"DOSBox",
                       {after.bytes.begin(), after.bytes.begin() + snapshot::screen_bytes},
                       session.exit_code()}});
}

} // namespace
