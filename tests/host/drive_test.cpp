// The host's drive C: as a program meets it through DOS's file services,
// where DOSBox cannot show it (tests/dos compares the rest with DOSBox):
// names of the host's that are no 8.3 names, links that lead out of the
// drive (with openat2 and without it), what is neither a file nor a
// directory, a write-protected drive, no drive at all, the critical-error
// handler's answers, the console as standard input, the places
// service_data gives, and reads and writes into video memory and across a
// segment's end.
#include "bios.h"
#include "drive.h"
#include "harness.h"
#include "runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

using namespace harness;
namespace fs = std::filesystem;

namespace {

// A fresh directory for the test, with a drive in it and a place outside;
// the process's own, as tests run side by side.
struct Place {
    fs::path root, drive, outside;
    explicit Place(const std::string& name) {
        root = fs::temp_directory_path() /
               ("textscreen-drive-test-" + name + "-" + std::to_string(getpid()));
        fs::remove_all(root);
        drive = root / "drive";
        outside = root / "outside";
        fs::create_directories(drive);
        fs::create_directories(outside);
    }
    ~Place() {
        std::error_code ignored;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root, ignored);
    }
    PcSetup setup(bool read_only = false) const {
        PcSetup setup;
        setup.drive = drive;
        setup.drive_read_only = read_only;
        return setup;
    }
};

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> entries_of(const fs::path& directory) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

template <size_t Size> FarAddress name(const char (&text)[Size]) {
    return service_data(text, Size);
}

// What a call answered: AX, or its error with the carry flag as 0x10000.
uint32_t answer(const ServiceRegisters& regs) {
    return (regs.flags & carry_flag) != 0 ? 0x10000u | regs.ax : regs.ax;
}
constexpr uint32_t error(uint16_t code) {
    return 0x10000u | code;
}

// Up to 8 names a search finds, in the order found, NAME.EXT each.
struct Listing {
    char names[8][13];
    int count;
};
template <size_t Size> Listing list(const char (&pattern)[Size], uint16_t attributes = 0) {
    Listing listing{};
    ServiceRegisters regs{};
    const FarAddress dta = dos_get_dta();
    dos_find_first(&regs, name(pattern), attributes);
    while ((regs.flags & carry_flag) == 0 && listing.count < 8) {
        uint8_t area[dta_bytes];
        service_result(area, dta, sizeof area);
        std::memcpy(listing.names[listing.count++], area + dta_name, 13);
        dos_find_next(&regs);
    }
    return listing;
}
std::vector<std::string> names_of(const Listing& listing) {
    std::vector<std::string> names(listing.names, listing.names + listing.count);
    std::sort(names.begin(), names.end());
    return names;
}

// Reads up to 15 bytes of the file named at `at` into `text`; the answer of the open.
uint32_t read_named(FarAddress at, char (&text)[16]) {
    ServiceRegisters regs{};
    dos_open_file(&regs, at, open_read);
    if ((regs.flags & carry_flag) != 0) return answer(regs);
    const uint16_t handle = regs.ax;
    const FarAddress where = service_data(text, 15);
    dos_read_file(&regs, handle, where, 15);
    service_result(text, where, regs.ax);
    dos_close_file(&regs, handle);
    return 0;
}

struct Names {
    Listing before, after;
    char long_text[16], lower_text[16];
    uint32_t long_open, lower_open;
};

// A name of the host's that is no 8.3 name is shown by an alias, which does
// not change when the directory does; a lower-case 8.3 name as itself.
TEST(Drive, NamesThatAreNo83NamesAreShownByAnAliasTheSameInEveryListing) {
    const Place place("names");
    write_file(place.drive / "readme.txt", "lower");
    write_file(place.drive / "My Long Document.text", "long");
    write_file(place.drive / "\xE6\x97\xA5\xE6\x9C\xAC.txt", "cjk"); // no code page 437 glyphs
    const auto result = run<Names>(
        [](Names& seen) {
            runtime_startup();
            seen.before = list("*.*");
            ServiceRegisters regs{};
            dos_create_file(&regs, name("AAA.TXT"));
            dos_close_file(&regs, regs.ax);
            seen.after = list("*.*");
            // Through the alias the search gave.
            for (int i = 0; i < seen.before.count; ++i)
                if (std::strncmp(seen.before.names[i], "MY", 2) == 0)
                    seen.long_open =
                        read_named(service_data(seen.before.names[i], 13), seen.long_text);
            seen.lower_open = read_named(name("README.TXT"), seen.lower_text);
            halt_program(0);
        },
        place.setup());
    const std::vector<std::string> before = names_of(result.seen.before);
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[2], "README.TXT");
    const std::string alias = before[1];
    EXPECT_EQ(alias.substr(0, 2), "MY");
    EXPECT_EQ(alias.substr(6), "~1.TEX");
    EXPECT_EQ(before[0].substr(6), "~1.TXT"); // no character it could keep: all hash
    std::vector<std::string> expected = {before[0], "AAA.TXT", alias, "README.TXT"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_of(result.seen.after), expected);
    EXPECT_EQ(result.seen.long_open, 0u);
    EXPECT_STREQ(result.seen.long_text, "long");
    EXPECT_EQ(result.seen.lower_open, 0u);
    EXPECT_STREQ(result.seen.lower_text, "lower");
}

struct Made {
    uint32_t answers[4];
};

// What a program makes is named by its DOS name, upper case, a code page
// 437 letter as its Unicode character; a device's name is no directory's.
TEST(Drive, WhatAProgramMakesGetsItsDosNameInUpperCase) {
    const Place place("made");
    const auto result = run<Made>(
        [](Made& seen) {
            runtime_startup();
            ServiceRegisters regs{};
            dos_create_file(&regs, name("new.txt"));
            dos_close_file(&regs, regs.ax);
            dos_make_directory(&regs, name("sub"));
            seen.answers[0] = answer(regs);
            dos_create_file(&regs, name("sub/caf\x82.txt"));
            dos_close_file(&regs, regs.ax);
            const FarAddress from = name("NEW.TXT");
            const FarAddress to = name("sub\\moved.dat");
            dos_rename_file(&regs, from, to);
            seen.answers[1] = answer(regs);
            dos_make_directory(&regs, name("CON"));
            seen.answers[2] = answer(regs);
            dos_make_directory(&regs, name("sub\\NUL.DIR"));
            seen.answers[3] = answer(regs);
            halt_program(0);
        },
        place.setup());
    EXPECT_EQ(result.seen.answers[0] & 0x10000, 0u);
    EXPECT_EQ(result.seen.answers[1] & 0x10000, 0u);
    EXPECT_EQ(result.seen.answers[2], error(dos_error_access_denied));
    EXPECT_EQ(result.seen.answers[3], error(dos_error_access_denied));
    EXPECT_EQ(entries_of(place.drive), std::vector<std::string>{"SUB"});
    EXPECT_EQ(entries_of(place.drive / "SUB"),
              (std::vector<std::string>{"CAF\xC3\xA9.TXT", "MOVED.DAT"}));
}

struct Links {
    Listing root;
    uint32_t answers[8];
    char inside[16];
};

class DriveLinks : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override { host::drive_walk_names(GetParam()); }
    void TearDown() override { host::drive_walk_names(false); }
};

// A link leading out of the drive is neither listed nor followed, and no
// name a program gives writes through it; one within the drive is followed
// by openat2 (with names walked one at a time, none is).
TEST_P(DriveLinks, ALinkLeadingOutIsNeitherListedNorFollowed) {
    const bool walking = GetParam();
    const Place place(walking ? "links-walked" : "links");
    write_file(place.outside / "SECRET.TXT", "secret");
    fs::create_directories(place.drive / "SUB");
    write_file(place.drive / "SUB" / "REAL.TXT", "real");
    fs::create_symlink("../outside/SECRET.TXT", place.drive / "OUT.TXT");
    fs::create_symlink(place.outside / "SECRET.TXT", place.drive / "ABS.TXT");
    fs::create_directory_symlink(place.outside, place.drive / "OUTDIR");
    fs::create_symlink("SUB/REAL.TXT", place.drive / "IN.TXT");
    fs::create_symlink("LOOP.TXT", place.drive / "LOOP.TXT");
    const auto result = run<Links>(
        [](Links& seen) {
            runtime_startup();
            seen.root = list("*.*", attribute_directory);
            ServiceRegisters regs{};
            dos_open_file(&regs, name("OUT.TXT"), open_read);
            seen.answers[0] = answer(regs);
            dos_create_file(&regs, name("OUT.TXT"));
            seen.answers[1] = answer(regs);
            dos_create_file(&regs, name("ABS.TXT"));
            seen.answers[2] = answer(regs);
            dos_make_directory(&regs, name("OUTDIR"));
            seen.answers[3] = answer(regs);
            dos_create_file(&regs, name("OUTDIR\\SECRET.TXT"));
            seen.answers[4] = answer(regs);
            const FarAddress from = name("SUB\\REAL.TXT");
            const FarAddress to = name("OUT.TXT");
            dos_rename_file(&regs, from, to);
            seen.answers[5] = answer(regs);
            dos_open_file(&regs, name("LOOP.TXT"), open_read);
            seen.answers[6] = answer(regs);
            seen.answers[7] = read_named(name("IN.TXT"), seen.inside);
            halt_program(0);
        },
        place.setup());
    if (walking) {
        EXPECT_EQ(names_of(result.seen.root), std::vector<std::string>{"SUB"});
        EXPECT_EQ(result.seen.answers[7], error(dos_error_file_not_found));
    } else {
        EXPECT_EQ(names_of(result.seen.root), (std::vector<std::string>{"IN.TXT", "SUB"}));
        EXPECT_EQ(result.seen.answers[7], 0u);
        EXPECT_STREQ(result.seen.inside, "real");
    }
    EXPECT_EQ(result.seen.answers[0], error(dos_error_file_not_found));
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(result.seen.answers[i], error(dos_error_access_denied)) << i;
    EXPECT_EQ(result.seen.answers[4], error(dos_error_path_not_found));
    EXPECT_EQ(result.seen.answers[5], error(dos_error_access_denied));
    EXPECT_EQ(result.seen.answers[6], error(dos_error_file_not_found));
    EXPECT_EQ(entries_of(place.outside), std::vector<std::string>{"SECRET.TXT"});
    EXPECT_EQ(read_file(place.outside / "SECRET.TXT"), "secret");
    EXPECT_EQ(read_file(place.drive / "SUB" / "REAL.TXT"), "real");
}

std::string opening_name(const testing::TestParamInfo<bool>& walked) {
    return walked.param ? "NameByName" : "Openat2";
}

INSTANTIATE_TEST_SUITE_P(OpenedBeneath, DriveLinks, testing::Values(false, true), opening_name);

struct Fifo {
    Listing root;
    uint32_t open;
};

TEST(Drive, AFifoIsNotListedAndNeverWaitedOn) {
    const Place place("fifo");
    ASSERT_EQ(mkfifo((place.drive / "PIPE").c_str(), 0600), 0);
    const auto result = run<Fifo>(
        [](Fifo& seen) {
            runtime_startup();
            seen.root = list("*.*");
            ServiceRegisters regs{};
            dos_open_file(&regs, name("PIPE"), open_read);
            seen.open = answer(regs);
            halt_program(0);
        },
        place.setup());
    EXPECT_EQ(result.seen.root.count, 0);
    EXPECT_EQ(result.seen.open, error(dos_error_file_not_found));
}

struct Protected {
    uint32_t answers[8];
    uint16_t io_results[8];
    char text[16];
};

// Every change to a write-protected drive is a critical error: the run
// time's handler records 150 (150 plus write-protected) and fails the call
// (83). Reading goes on.
TEST(Drive, AWriteProtectedDriveFailsEveryChangeAsACriticalError) {
    const Place place("protected");
    write_file(place.drive / "DATA.TXT", "data");
    const auto result = run<Protected>(
        [](Protected& seen) {
            runtime_startup();
            ServiceRegisters regs{};
            const auto note = [&](int i) {
                seen.answers[i] = answer(regs);
                seen.io_results[i] = io_result;
                io_result = 0;
            };
            dos_create_file(&regs, name("NEW.TXT"));
            note(0);
            dos_open_file(&regs, name("DATA.TXT"), open_read_write);
            note(1);
            const uint16_t handle = regs.ax;
            dos_write_file(&regs, handle, name("x"), 1);
            note(2);
            dos_write_file(&regs, handle, name(""), 0);
            note(3);
            dos_delete_file(&regs, name("DATA.TXT"));
            note(4);
            dos_make_directory(&regs, name("DIR"));
            note(5);
            dos_set_attributes(&regs, name("DATA.TXT"), attribute_read_only);
            note(6);
            dos_close_file(&regs, handle);
            seen.answers[7] = read_named(name("DATA.TXT"), seen.text);
            halt_program(0);
        },
        place.setup(true));
    for (const int i : {0, 2, 3, 4, 5, 6}) {
        EXPECT_EQ(result.seen.answers[i], error(dos_error_failed_critical)) << i;
        EXPECT_EQ(result.seen.io_results[i], 150) << i;
    }
    EXPECT_EQ(result.seen.answers[1] & 0x10000, 0u); // opening is no change
    EXPECT_EQ(result.seen.io_results[1], 0);
    EXPECT_STREQ(result.seen.text, "data");
    EXPECT_EQ(entries_of(place.drive), std::vector<std::string>{"DATA.TXT"});
    EXPECT_EQ(read_file(place.drive / "DATA.TXT"), "data");
}

struct NoDrive {
    uint32_t open, device;
    uint16_t io_result;
};

// A run given no drive meets a drive that is not ready (152); the devices are there.
TEST(Drive, WithoutADriveTheDriveIsNotReady) {
    const auto result = run<NoDrive>([](NoDrive& seen) {
        runtime_startup();
        ServiceRegisters regs{};
        dos_open_file(&regs, name("ANY.TXT"), open_read);
        seen.open = answer(regs);
        seen.io_result = io_result;
        dos_open_file(&regs, name("NUL"), open_write);
        seen.device = answer(regs);
        halt_program(0);
    });
    EXPECT_EQ(result.seen.open, error(dos_error_failed_critical));
    EXPECT_EQ(result.seen.io_result, 152);
    EXPECT_EQ(result.seen.device, 5u);
}

struct Handled {
    int calls;
    uint8_t ah, al, di;
    uint32_t create;
};
Handled* handled;
uint8_t handler_answer;

// A handler of the test's own: retries twice, then answers as the test says.
void counting_handler(InterruptContext* context) {
    ++handled->calls;
    handled->ah = context->regs.ah;
    handled->al = context->regs.al;
    handled->di = static_cast<uint8_t>(context->regs.di);
    context->regs.al = handled->calls < 3 ? critical_answer_retry : handler_answer;
}

class CriticalAnswers : public testing::TestWithParam<uint8_t> {};

// INT 24h is raised as DOS raises it for a disk write (AH: a write in the
// data area, fail and retry allowed; AL: C:; DI: the error); retry calls
// the drive again, fail fails the call, ignore (not allowed) fails it too,
// and abort ends the program through INT 23h, the run time's Ctrl-Break ending.
TEST_P(CriticalAnswers, TheHandlersAnswerIsTakenAsDosTakesIt) {
    const Place place("answers");
    handler_answer = GetParam();
    const auto result = run<Handled>(
        [](Handled& seen) {
            runtime_startup();
            handled = &seen;
            machine_install_handler(vector_critical_error, counting_handler);
            ServiceRegisters regs{};
            dos_create_file(&regs, name("NEW.TXT"));
            seen.create = answer(regs);
            halt_program(0);
        },
        place.setup(true));
    EXPECT_EQ(result.seen.calls, 3);
    EXPECT_EQ(result.seen.ah, 0x1F);
    EXPECT_EQ(result.seen.al, 2);
    EXPECT_EQ(result.seen.di, critical_write_protected);
    if (GetParam() == critical_answer_abort) {
        EXPECT_EQ(result.exit_code, 255);
    } else {
        EXPECT_EQ(result.seen.create, error(dos_error_failed_critical));
        EXPECT_EQ(result.exit_code, 0);
    }
}

std::string answer_name(const testing::TestParamInfo<uint8_t>& answered) {
    const char* const names[] = {"Ignore", "Retry", "Abort", "Fail"};
    return names[answered.param];
}

INSTANTIATE_TEST_SUITE_P(Answers, CriticalAnswers,
                         testing::Values(critical_answer_fail, critical_answer_ignore,
                                         critical_answer_abort),
                         answer_name);

struct ConsoleLine {
    char first[4], rest[4];
    uint16_t first_count, rest_count;
};

// Standard input is the console, read a line at a time as DOS cooks it:
// echoed, Backspace taking back, an extended key nothing, the rest of the
// line kept for the next read.
TEST(Drive, StandardInputReadsALineAsDosCooksIt) {
    const auto result = run<ConsoleLine>(
        [](ConsoleLine& seen) {
            runtime_startup();
            ServiceRegisters regs{};
            FarAddress where = service_data(seen.first, 3);
            dos_read_file(&regs, handle_standard_input, where, 3);
            seen.first_count = regs.ax;
            service_result(seen.first, where, regs.ax);
            where = service_data(seen.rest, 3);
            dos_read_file(&regs, handle_standard_input, where, 3);
            seen.rest_count = regs.ax;
            service_result(seen.rest, where, regs.ax);
            halt_program(0);
        },
        with_keys({typed(key('a')), typed(key('b')), typed(key('\b')), typed(extended_key(0x48)),
                   typed(key('c')), typed(key('\r'))}));
    EXPECT_EQ(result.seen.first_count, 3);
    EXPECT_EQ(std::string(result.seen.first, 3), "ac\r");
    EXPECT_EQ(result.seen.rest_count, 1);
    EXPECT_EQ(result.seen.rest[0], '\n');
    EXPECT_SCREEN(crop(*result.state, 1, 1, 3, 2), "ac \n   ");
}

struct Places {
    FarAddress first, second, after_call;
    char first_back[3], second_back[3];
};

// The calls before one service call take places one after the other; the
// first after a service call starts again.
TEST(Drive, ServiceDataGivesEachCallBeforeAServiceCallAPlaceOfItsOwn) {
    const auto result = run<Places>([](Places& seen) {
        runtime_startup();
        seen.first = service_data("ab", 3);
        seen.second = service_data("cd", 3);
        service_result(seen.first_back, seen.first, 3);
        service_result(seen.second_back, seen.second, 3);
        dos_current_drive();
        seen.after_call = service_data("ef", 3);
        halt_program(0);
    });
    EXPECT_STREQ(result.seen.first_back, "ab");
    EXPECT_STREQ(result.seen.second_back, "cd");
    EXPECT_FALSE(result.seen.first.segment == result.seen.second.segment &&
                 result.seen.first.offset == result.seen.second.offset);
    EXPECT_EQ(result.seen.after_call.segment, result.seen.first.segment);
    EXPECT_EQ(result.seen.after_call.offset, result.seen.first.offset);
}

// What a read left where it went, and what a write took from where it came.
struct Transfers {
    uint8_t wrapped_back[32]; // read at 2000:FFF0: 16 bytes there, 16 at 2000:0000
    uint16_t wrapped_read, video_read, written;
};

// Reads and writes go straight between the drive and the PC's memory where
// nothing else reads it, and by way of a copy into video memory (which the
// display reads) or across a segment's end (where the offset wraps).
TEST(Drive, ReadsAndWritesReachVideoMemoryAndWrapAtASegmentsEnd) {
    Place place("transfers");
    std::string bytes;
    for (int i = 0; i < 4000; ++i) bytes += static_cast<char>(i % 2 == 0 ? 'A' + i / 2 % 26 : 0x1E);
    write_file(place.drive / "SCREEN.BIN", bytes);
    const auto result = run<Transfers>(
        [](Transfers& seen) {
            runtime_startup();
            ServiceRegisters regs{};
            dos_open_file(&regs, name("SCREEN.BIN"), open_read);
            const uint16_t handle = regs.ax;
            dos_read_file(&regs, handle, FarAddress{0xB800, 0}, 4000);
            seen.video_read = regs.ax;
            dos_seek_file(&regs, handle, seek_from_start, 0);
            dos_read_file(&regs, handle, FarAddress{0x2000, 0xFFF0}, 32);
            seen.wrapped_read = regs.ax;
            service_result(seen.wrapped_back, FarAddress{0x2000, 0xFFF0}, 16);
            service_result(seen.wrapped_back + 16, FarAddress{0x2000, 0}, 16);
            dos_close_file(&regs, handle);
            dos_create_file(&regs, name("COPY.BIN"));
            const uint16_t copy = regs.ax;
            dos_write_file(&regs, copy, FarAddress{0x2000, 0xFFF0}, 32); // the wrapped bytes
            seen.written = regs.ax;
            dos_write_file(&regs, copy, FarAddress{0xB800, 0}, 8); // from video memory
            dos_close_file(&regs, copy);
            halt_program(0);
        },
        place.setup());
    EXPECT_EQ(result.seen.video_read, 4000);
    EXPECT_SCREEN(crop(*result.state, 1, 1, 26, 1), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(attribute_at(*result.state, 80, 25), 0x1E);
    EXPECT_EQ(result.seen.wrapped_read, 32);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(result.seen.wrapped_back), 32),
              bytes.substr(0, 32));
    EXPECT_EQ(result.seen.written, 32);
    EXPECT_EQ(read_file(place.drive / "COPY.BIN"), bytes.substr(0, 32) + bytes.substr(0, 8));
}

} // namespace
