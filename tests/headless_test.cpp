// The headless library as a program's own tests use it: only the installed
// headers, <textscreen/headless.h> and its GoogleTest expectations.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <textscreen/bios.h>
#include <textscreen/console.h>
#include <textscreen/frame.h>
#include <textscreen/headless_gtest.h>
#include <textscreen/runtime.h>
#include <textscreen/screen_unit.h>

using namespace textscreen;
using namespace textscreen::headless;

namespace {

// A blue frame with a title at columns 3-12, rows 2-5, then halts with 7.
void framed_body() {
    set_colours(15, 1);
    console_set_window(3, 2, 12, 5);
    console_clear_window();
    draw_frame(1, 1, 10, 4);
    centre_title(" Hi ", 1);
    console_move_cursor(3, 2);
    console_write("ok");
    halt_program(7);
}

TEST(HeadlessRun, GivesTheScreenTheExitCodeAndTheCursorTheProgramLeft) {
    const Result result = run(framed_body);
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.exit_code, 7);
    EXPECT_TRUE(result.error.empty());
    EXPECT_SCREEN(crop(result.screen, 2, 1, 13, 6), "            \n"
                                                    " ╔═ Hi ═══╗ \n"
                                                    " ║ ok     ║ \n"
                                                    " ║        ║ \n"
                                                    " ╚════════╝ \n"
                                                    "            ");
    EXPECT_SCREEN(attribute_crop(result.screen, 2, 2, 13, 2, {{0x07, '.'}, {0x1F, 'B'}}),
                  ".BBBBBBBBBB.");
    // The halt report draws over the middle rows; the crop above is clear of it.
    EXPECT_EQ(result.screen.character(5, 3), 'o');
    EXPECT_EQ(result.screen.attribute(5, 3), 0x1F);
}

TEST(HeadlessRun, CellsOutsideTheScreenAreBlankInCropsAndZeroWhenRead) {
    const Result result = run([] { console_write("ab"); });
    EXPECT_SCREEN(crop(result.screen, 79, 25, 82, 26), "    \n    ");
    EXPECT_SCREEN(crop(result.screen, 0, 1, 3, 1), " ab ");
    EXPECT_SCREEN(attribute_crop(result.screen, 0, 1, 2, 1, {{0x07, '.'}}), " ..");
    for (const auto& [column, row] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}})
        EXPECT_EQ(result.screen.character(column, row), 0) << column << "," << row;
    EXPECT_EQ(row(result.screen, 1).text, "ab" + std::string(78, ' '));
    EXPECT_EQ(whole_screen(result.screen).text.size(), 25u * 80 + 24); // and 24 line ends
}

// A Screen is plain data a test may set: sizes past its cells count as its
// largest, and nothing past the cells is read.
TEST(HeadlessRun, AScreenSetPastItsSizesIsReadOnlyWithinItsCells) {
    Screen screen;
    for (int i = 0; i < Screen::max_columns * Screen::max_rows; ++i) screen.cells[i * 2] = '.';
    screen.cells[(Screen::max_columns * Screen::max_rows - 1) * 2] = 'z'; // column 80, row 50
    const struct {
        int columns, rows;
        const char* corner; // columns 79-81 of rows 49-51
        uint8_t last;       // the character at column 80, row 50
    } cases[] = {{80, 60, ".. \n.z \n   ", 'z'},  {80, 100000, ".. \n.z \n   ", 'z'},
                 {200, 50, ".. \n.z \n   ", 'z'}, {80, 25, "   \n   \n   ", 0},
                 {-5, 25, "   \n   \n   ", 0},    {80, -1, "   \n   \n   ", 0}};
    for (const auto& c : cases) {
        screen.columns = c.columns;
        screen.rows = c.rows;
        const std::string size = std::to_string(c.columns) + "x" + std::to_string(c.rows);
        EXPECT_EQ(crop(screen, 79, 49, 81, 51).text, c.corner) << size;
        EXPECT_EQ(attribute_crop(screen, 80, 50, 80, 50, {{0, 'o'}}).text, c.last ? "o" : " ")
            << size;
        EXPECT_EQ(screen.character(80, 50), c.last) << size;
        EXPECT_EQ(screen.character(80, 51), 0) << size;
        EXPECT_LE(whole_screen(screen).text.size(), 50u * 81) << size;
    }
}

// The script: keys at polls, keys for a wait, Ctrl-Break, and no key at all.
struct Polled {
    uint64_t polls_before_key;
    uint8_t key, second;
};

TEST(HeadlessRun, KeysArriveAtTheirPollsOrAtOnceForAWait) {
    const auto poll_for_key = [](Polled& seen) {
        while (!console_key_waiting()) ++seen.polls_before_key;
        seen.key = console_wait_key();
        seen.second = console_wait_key();
    };
    Options setup;
    setup.keys = {typed('a', 500), extended(72, 500)}; // Up: 0 then 72
    const auto at_poll = run_with_record<Polled>(poll_for_key, setup);
    EXPECT_TRUE(at_poll.ended);
    EXPECT_EQ(at_poll.seen.polls_before_key, 499u);
    EXPECT_EQ(at_poll.seen.key, 'a');
    EXPECT_EQ(at_poll.seen.second, 0);
    EXPECT_GE(at_poll.key_polls, 500u);

    Options waiting;
    waiting.keys = {typed('x', 1000000), typed('\r', 2000000)};
    const auto waited = run_with_record<Polled>(
        [](Polled& seen) {
            seen.key = console_wait_key(); // long before poll 1000000
            seen.second = console_wait_key();
        },
        waiting);
    EXPECT_EQ(waited.seen.key, 'x');
    EXPECT_EQ(waited.seen.second, '\r');

    const Result stuck = run([] { console_wait_key(); });
    EXPECT_FALSE(stuck.ended);
    EXPECT_TRUE(stuck.stuck);

    Options broken;
    broken.keys = {ctrl_break(3)};
    const Result on_break = run(
        [] {
            for (;;) {
                console_key_waiting();
                console_write('.'); // a write takes the break
            }
        },
        broken);
    EXPECT_TRUE(on_break.ended);
    EXPECT_EQ(on_break.exit_code, 255);
}

// A scripted mouse event moves the mouse driver's pointer (INT 33h) as keys
// come: here at once, the program waiting for a key before its poll.
TEST(HeadlessRun, MouseEventsComeToTheMouseDriverAsKeysCome) {
    struct Seen {
        uint16_t buttons, x, y;
    };
    Options setup;
    setup.keys = {mouse(11, 6, mouse_left_button, 1000), typed('q', 2000)};
    const auto result = run_with_record<Seen>(
        [](Seen& seen) {
            mouse_reset();
            mouse_show();
            console_wait_key();
            ServiceRegisters regs{};
            mouse_get_position(&regs);
            seen = Seen{regs.bx, regs.cx, regs.dx};
        },
        setup);
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.seen.buttons, mouse_left_button);
    EXPECT_EQ(result.seen.x, 80);
    EXPECT_EQ(result.seen.y, 40);
    EXPECT_SCREEN(attribute_crop(result.screen, 10, 6, 12, 6, {{0x07, '.'}, {0x70, 'P'}}), ".P.");
}

TEST(HeadlessRun, TheArgumentsAreThoseOfTheSetupInCodePage437) {
    Options setup;
    setup.arguments = {"one", "Grüße ╔", "€"};
    setup.program_name = "mine";
    const Result result = run(
        [] {
            for (uint8_t i = 0; i <= program_argument_count(); ++i)
                console_write('<', program_argument(i), '>');
        },
        setup);
    EXPECT_SCREEN(crop(result.screen, 1, 1, 26, 1), "<mine><one><Grüße ╔><?>   ");
    EXPECT_SCREEN(crop(run([] { console_write(program_argument_count()); }).screen, 1, 1, 2, 1),
                  "0 ");
}

TEST(HeadlessRun, TheFixedClockMakesRandomNumbersRepeat) {
    const auto draws = [](uint32_t& seen) {
        seed_random_from_clock();
        seen = random_below(60000) * 65536u + random_below(60000);
    };
    Options noon, later;
    later.hour = 13;
    later.hundredths = 5;
    const uint32_t first = run_with_record<uint32_t>(draws, noon).seen;
    EXPECT_EQ(run_with_record<uint32_t>(draws, noon).seen, first);
    EXPECT_NE(run_with_record<uint32_t>(draws, later).seen, first);
}

TEST(HeadlessRun, TheCheckpointIsTheScreenWhereTheProgramTookIt) {
    const Result result = run([] {
        console_write("before");
        headless_checkpoint();
        console_clear_window();
        console_write("after");
    });
    ASSERT_TRUE(result.checkpoint.has_value());
    EXPECT_SCREEN(crop(*result.checkpoint, 1, 1, 6, 1), "before");
    EXPECT_SCREEN(crop(result.screen, 1, 1, 6, 1), "after ");
    EXPECT_FALSE(run([] {}).checkpoint.has_value());
    headless_checkpoint(); // outside a headless run: nothing happens
}

TEST(HeadlessRun, AProgramThatDiesIsReportedWithItsSignal) {
    const Result result = run([] { std::raise(SIGKILL); });
    EXPECT_FALSE(result.ended);
    EXPECT_FALSE(result.stuck);
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_EQ(result.exit_code, -1);
}

TEST(HeadlessRun, RunProgramLeavesTheStartOrderToTheProgram) {
    // Here without the screen unit, whose exit handler draws the halt report.
    const Result whole = run_program([] {
        runtime_startup();
        console_startup();
        console_write("mine");
        halt_program(4);
    });
    EXPECT_EQ(whole.exit_code, 4);
    EXPECT_SCREEN(crop(whole.screen, 1, 1, 4, 1), "mine");
    EXPECT_SCREEN(crop(whole.screen, 11, 11, 23, 11), "             ");
    const Result body = run([] {
        console_write("mine");
        halt_program(4);
    });
    EXPECT_SCREEN(crop(body.screen, 11, 11, 23, 11), "Exit Code = 4");
}

// Bodies that misbehave: each hands back how it ended and the screen it
// left, and the caller's own code runs in the caller alone.
__attribute__((no_sanitize("address", "undefined"))) void store_to_bad_address() {
    volatile uintptr_t bad_address = 16;
    *reinterpret_cast<volatile int*>(bad_address) = 1;
}

volatile bool recurse_on = true;
int recurse(int depth) {
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    return recurse_on ? recurse(depth + 1) + frame[0] : 0;
}

// A run whose child never comes back into the caller's code: a child that
// does leaves at once, with a status no run gives.
Result run_in_child_only(void (*body)(), const Options& options) {
    const pid_t caller = getpid();
    try {
        const Result result = run(body, options);
        if (getpid() != caller) _exit(99);
        return result;
    } catch (...) {
        if (getpid() != caller) _exit(99);
        throw;
    }
}

TEST(HeadlessMisbehaviour, EachBodyHandsBackHowItEndedAndTheScreenItLeft) {
    struct Case {
        const char* what;
        void (*body)();
        uint64_t most_milliseconds;
        bool ended, gave_up;
        int exit_code, signal;
        const char* thrown;
        const char* shown; // row 1, columns 1-8
    };
    const Case cases[] = {
        {"throws a std::exception",
         [] {
             console_write("threw");
             throw std::runtime_error("out of the body");
         },
         0, false, false, -1, 0, "std::runtime_error: out of the body", "threw   "},
        {"throws something else",
         [] {
             console_write("threw");
             throw 42;
         },
         0, false, false, -1, 0, "int", "threw   "},
        {"calls exit",
         [] {
             console_write("exited");
             std::exit(3);
         },
         0, true, false, 3, 0, "", "exited  "},
        {"forks a process that runs on to the program's end",
         [] {
             const pid_t other = fork();
             if (other == 0) {
                 console_write("theirs");
                 return;
             }
             waitpid(other, nullptr, 0);
             console_write("ours");
         },
         0, true, false, 0, 0, "", "ours    "},
        {"stores through a bad pointer",
         [] {
             console_write("crashed");
             store_to_bad_address();
         },
         0, false, false, -1, SIGSEGV, "", "crashed "},
        {"overflows its stack",
         [] {
             console_write("deep");
             recurse(0);
         },
         0, false, false, -1, SIGSEGV, "", "deep    "},
        {"aborts",
         [] {
             console_write("aborted");
             std::abort();
         },
         0, false, false, -1, SIGABRT, "", "aborted "},
        // Zero-length waits move the fixed clock too, a little: the limit comes.
        // (Ten million rounds are far more than it takes.)
        {"waits no time for a key, for ever",
         [] {
             for (uint32_t i = 0; i < 10000000; ++i) console_wait_key_within(0);
             console_write("spun");
         },
         100, false, true, -1, 0, "", "        "},
        {"sleeps no time, for ever",
         [] {
             for (uint32_t i = 0; i < 10000000; ++i) wait_milliseconds(0);
             console_write("spun");
         },
         100, false, true, -1, 0, "", "        "},
    };
    for (const Case& c : cases) {
        Options options;
        options.most_milliseconds = c.most_milliseconds;
        const Result result = run_in_child_only(c.body, options);
        EXPECT_EQ(result.ended, c.ended) << c.what;
        EXPECT_EQ(result.gave_up, c.gave_up) << c.what;
        EXPECT_FALSE(result.stuck) << c.what;
        EXPECT_EQ(result.exit_code, c.exit_code) << c.what;
        EXPECT_EQ(result.signal, c.signal) << c.what;
        EXPECT_EQ(result.thrown, c.thrown) << c.what;
        EXPECT_TRUE(result.error.empty()) << c.what;
        EXPECT_SCREEN(crop(result.screen, 1, 1, 8, 1), c.shown) << c.what;
    }
}

// What a crash keeps: the screen then, the last checkpoint and the frames
// taken before it, each frame and the checkpoint as they were.
TEST(HeadlessMisbehaviour, ACrashKeepsTheLastScreenTheCheckpointAndTheFrames) {
    Options options;
    options.frame_every_polls = 1;
    const Result result = run(
        [] {
            console_write("one");
            console_key_waiting();
            headless_checkpoint();
            console_write(" two");
            console_key_waiting();
            console_write(" three");
            store_to_bad_address();
        },
        options);
    EXPECT_EQ(result.signal, SIGSEGV);
    EXPECT_SCREEN(crop(result.screen, 1, 1, 14, 1), "one two three ");
    ASSERT_TRUE(result.checkpoint.has_value());
    EXPECT_SCREEN(crop(*result.checkpoint, 1, 1, 14, 1), "one           ");
    ASSERT_EQ(result.frames.size(), 3u); // polls 1 and 2, and the screen at the crash
    EXPECT_SCREEN(crop(result.frames[0], 1, 1, 14, 1), "one           ");
    EXPECT_SCREEN(crop(result.frames[1], 1, 1, 14, 1), "one two       ");
    EXPECT_EQ(result.frames[2], result.screen);
}

// A process the body starts ends with the run, whether the body ends or
// crashes; the caller does not wait for it.
struct Started {
    pid_t pid;
    bool woke; // the process slept its whole sleep
};

int pidfd_of(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// Whether the process `pid` ends within 10 s (or has already gone).
bool ends_soon(pid_t pid) {
    const int pidfd = pidfd_of(pid);
    if (pidfd < 0) return errno == ESRCH;
    pollfd ended{pidfd, POLLIN, 0};
    const bool gone = poll(&ended, 1, 10000) == 1;
    close(pidfd);
    return gone;
}

TEST(HeadlessMisbehaviour, TheProcessesABodyStartsEndWithTheRun) {
    struct Case {
        const char* what;
        void (*body)(Started&);
        int signal;
    };
    const Case cases[] = {
        {"forks a sleeper, then aborts",
         [](Started& seen) {
             const pid_t sleeper = fork();
             if (sleeper == 0) {
                 sleep(30);
                 seen.woke = true;
                 _exit(0);
             }
             seen.pid = sleeper;
             std::abort();
         },
         SIGABRT},
        {"spawns a sleep, then ends",
         [](Started& seen) {
             char sleep_name[] = "sleep", thirty[] = "30";
             char* arguments[] = {sleep_name, thirty, nullptr};
             if (posix_spawnp(&seen.pid, "sleep", nullptr, nullptr, arguments, environ) != 0)
                 seen.pid = 0;
         },
         0},
    };
    for (const Case& c : cases) {
        const auto result = run_with_record<Started>(c.body);
        EXPECT_EQ(result.signal, c.signal) << c.what;
        ASSERT_GT(result.seen.pid, 0) << c.what;
        EXPECT_FALSE(result.seen.woke) << c.what << ": the run waited for its sleep";
        EXPECT_TRUE(ends_soon(result.seen.pid)) << c.what << ": it outlived the run";
        kill(result.seen.pid, SIGKILL); // should the test fail
    }
}

// A caller killed in the middle of a run takes the run's process with it,
// even one that computes for ever.
TEST(HeadlessMisbehaviour, TheRunEndsWithACallerThatIsKilled) {
    const SharedMemory shared(sizeof(std::atomic<pid_t>));
    auto* running = ::new (shared.data) std::atomic<pid_t>{0};
    const pid_t caller = fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        run([running] {
            running->store(getpid());
            for (volatile uint64_t round = 0;;) round = round + 1;
        });
        _exit(0);
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (running->load() == 0 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const pid_t computing = running->load();
    ASSERT_GT(computing, 0) << "the run never started";
    const int pidfd = pidfd_of(computing);
    ASSERT_GE(pidfd, 0);
    kill(caller, SIGKILL);
    waitpid(caller, nullptr, 0);
    pollfd ended{pidfd, POLLIN, 0};
    EXPECT_EQ(poll(&ended, 1, 10000), 1) << "the run computes on without its caller";
    close(pidfd);
    kill(computing, SIGKILL); // should the test fail
}

// What the body prints to standard output reaches a file or a pipe, though
// the child ends without returning to the caller.
TEST(HeadlessMisbehaviour, WhatTheBodyPrintsReachesAFileOrAPipe) {
    const auto printed_through = [](int out) {
        std::fflush(stdout);
        const int saved = dup(STDOUT_FILENO);
        dup2(out, STDOUT_FILENO);
        const Result result = run([] {
            std::printf("printed by the body\n");
            std::fputs("and no line end", stdout);
        });
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        return result.ended;
    };
    const auto text_of = [](int in) {
        std::string text;
        char buf[256];
        for (ssize_t n; (n = read(in, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
        return text;
    };
    const std::string expected = "printed by the body\nand no line end";

    const std::string path = testing::TempDir() + "headless_printed.txt";
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    EXPECT_TRUE(printed_through(file));
    lseek(file, 0, SEEK_SET);
    EXPECT_EQ(text_of(file), expected) << "to a file";
    close(file);

    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    EXPECT_TRUE(printed_through(pipe_ends[1]));
    close(pipe_ends[1]);
    EXPECT_EQ(text_of(pipe_ends[0]), expected) << "to a pipe";
    close(pipe_ends[0]);
}

// Frames: the screen at every N-th poll, and the end.
TEST(HeadlessFrames, AreTakenAtEveryNthPollAndEndWithTheLastScreen) {
    const auto counting = [] {
        for (int i = 0; i < 35; ++i) {
            console_write(char('a' + i % 26)); // cell i+1, then poll i+1
            console_key_waiting();
        }
    };
    Options setup;
    setup.frame_every_polls = 10;
    const Result result = run(counting, setup);
    ASSERT_EQ(result.frames.size(), 4u);
    EXPECT_FALSE(result.frames_cut);
    const char* const shown[] = {
        "abcdefghij                         ",
        "abcdefghijklmnopqrst               ",
        "abcdefghijklmnopqrstuvwxyzabcd     ",
        "abcdefghijklmnopqrstuvwxyzabcdefghi",
    };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_SCREEN(crop(result.frames[i], 1, 1, 35, 1), shown[i]) << "frame " << i;
    EXPECT_EQ(result.frames.back(), result.screen);

    setup.max_frames = 2;
    const Result cut = run(counting, setup);
    EXPECT_TRUE(cut.frames_cut);
    ASSERT_EQ(cut.frames.size(), 3u); // two, and the end
    EXPECT_SCREEN(crop(cut.frames[1], 1, 1, 21, 1), "abcdefghijklmnopqrst ");

    EXPECT_TRUE(run(counting).frames.empty());
}

TEST(HeadlessFrames, CountTheKeyboardServicesPollsAndLetScriptedKeysThrough) {
    Options setup;
    setup.frame_every_polls = 3;
    setup.keys = {typed('q', 7)};
    const Result result = run(
        [] {
            for (char c = '1';; ++c) {
                console_write(c);
                ServiceRegisters registers{};
                bios_peek_key(&registers);
                if (!(registers.flags & zero_flag)) break; // zero flag clear: a key
            }
        },
        setup);
    EXPECT_TRUE(result.ended);
    ASSERT_EQ(result.frames.size(), 3u); // polls 3 and 6, and the end
    EXPECT_SCREEN(crop(result.frames[0], 1, 1, 8, 1), "123     ");
    EXPECT_SCREEN(crop(result.frames[1], 1, 1, 8, 1), "123456  ");
    EXPECT_SCREEN(crop(result.frames[2], 1, 1, 8, 1), "1234567 ");
}

TEST(HeadlessFrames, AreTakenEveryNMillisecondsTheProgramWaitsOnTheFixedClock) {
    Options options;
    options.frame_every_milliseconds = 100;
    const auto waits = [] {
        console_write('a');
        wait_milliseconds(150); // to 150: the frame at 100
        console_write('b');
        wait_milliseconds(250); // to 400: 200, 300 and 400, each the same screen
        console_write('c');
        wait_milliseconds(50); // to 450: none
        console_write(elapsed_milliseconds());
    };
    const Result result = run(waits, options);
    ASSERT_EQ(result.frames.size(), 5u);
    const char* const shown[] = {"a     ", "ab    ", "ab    ", "ab    ", "abc450"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_SCREEN(crop(result.frames[i], 1, 1, 6, 1), shown[i]) << "frame " << i;

    // An hour's wait at a frame a millisecond: the frames kept, and no more work.
    options.frame_every_milliseconds = 1;
    options.max_frames = 10;
    const Result long_wait = run([] { wait_milliseconds(3600000); }, options);
    EXPECT_TRUE(long_wait.ended);
    EXPECT_TRUE(long_wait.frames_cut);
    EXPECT_EQ(long_wait.frames.size(), 11u);
}

// Runs that would go on for ever end at their limits, with the screen of then.
uint32_t rounds = 0; // in the child: each run starts from its own copy
void count_a_round() {
    console_move_cursor(1, 1);
    console_write(rounds++);
}

TEST(HeadlessLimits, EndALoopAtItsPollsOrItsWaitedTime) {
    struct Case {
        const char* what;
        void (*body)();
        uint64_t most_polls, most_milliseconds;
        const char* shown; // row 1, columns 1-12
        bool gave_up;
    };
    const Case cases[] = {
        {"polls flat out",
         [] {
             while (!console_key_waiting()) count_a_round();
         },
         1000, 0, "998         ", true},
        {"polls through the keyboard service",
         [] {
             for (;;) {
                 count_a_round();
                 ServiceRegisters registers{};
                 bios_peek_key(&registers);
             }
         },
         50, 0, "49          ", true},
        {"waits for keys that never come",
         [] {
             while (!console_wait_key_within(100)) count_a_round();
         },
         0, 1000, "8           ", true},
        {"waits on the clock",
         [] {
             for (;;) {
                 count_a_round();
                 wait_milliseconds(250);
             }
         },
         1000000, 1000, "3           ", true},
        {"ends within its limits",
         [] {
             wait_milliseconds(999);
             console_write("done");
         },
         10, 1000, "done        ", false},
    };
    for (const Case& c : cases) {
        Options options;
        options.most_polls = c.most_polls;
        options.most_milliseconds = c.most_milliseconds;
        const Result result = run(c.body, options);
        EXPECT_EQ(result.gave_up, c.gave_up) << c.what;
        EXPECT_EQ(result.ended, !c.gave_up) << c.what;
        EXPECT_FALSE(result.stuck) << c.what;
        EXPECT_SCREEN(crop(result.screen, 1, 1, 12, 1), c.shown) << c.what;
    }
}

// What a failed screen expectation says and leaves.
TEST(HeadlessExpectation, ShowsTheRowsThatDifferAndLeavesAPictureNamedAfterTheTest) {
    const Result result = run([] { console_write("\xC9\xCD\xBB"); });
    const std::string picture = std::filesystem::absolute(
        "screen-failures/"
        "HeadlessExpectation.ShowsTheRowsThatDifferAndLeavesAPictureNamedAfterTheTest"
        ".png");
    std::filesystem::remove(picture);
    std::filesystem::remove(picture.substr(0, picture.size() - 4) + ".2.png");
    EXPECT_NONFATAL_FAILURE(EXPECT_SCREEN(crop(result.screen, 1, 1, 3, 2), "╔═╗\n # "),
                            "The screen from column 1, each row under its number, and the "
                            "expected row under '≠' where they differ:\n"
                            "   1 |╔═╗|\n"
                            "   2 |   |\n"
                            "   ≠ | # |\n"
                            "The whole screen as a picture: " +
                                picture);
    EXPECT_NONFATAL_FAILURE(EXPECT_SCREEN(crop(result.screen, 2, 1, 3, 1), "══\n══"),
                            "   1 |═╗|\n   ≠ |══|\n   2 (no row)\n   ≠ |══|\n");
    EXPECT_TRUE(std::filesystem::exists(picture));
    EXPECT_TRUE(std::filesystem::exists(picture.substr(0, picture.size() - 4) + ".2.png"));
    EXPECT_EQ(screen_mismatch(crop(result.screen, 1, 1, 3, 1), "╔═╗", "unused"), "");
    EXPECT_EQ(screen_mismatch(crop(result.screen, 1, 1, 1, 1), "x").find("picture"),
              std::string::npos)
        << "no name, no picture";
}

// PNG and GIF files start with their signatures; the pictures themselves are
// checked where they are drawn.
std::string file_start(const std::string& path, size_t count) {
    std::ifstream file(path, std::ios::binary);
    std::string start(count, '\0');
    file.read(start.data(), static_cast<std::streamsize>(count));
    return file ? start : "";
}

TEST(HeadlessPictures, AreWrittenAsPngAndAnimatedGifOrSayWhyNot) {
    Options setup;
    setup.frame_every_polls = 2;
    const Result result = run(
        [] {
            for (int i = 0; i < 6; ++i) {
                console_write('#');
                console_key_waiting();
            }
        },
        setup);
    const std::string png = testing::TempDir() + "headless_screen.png";
    const std::string gif = testing::TempDir() + "headless_run.gif";
    std::string error;
    EXPECT_TRUE(write_png(result.screen, png, &error)) << error;
    EXPECT_EQ(file_start(png, 4), "\x89PNG");
    EXPECT_TRUE(write_animation(result.frames, gif, 200, &error)) << error;
    EXPECT_EQ(file_start(gif, 6), "GIF89a");

    EXPECT_FALSE(write_animation({}, gif, 100, &error));
    EXPECT_NE(error.find("frames"), std::string::npos) << error;
    EXPECT_FALSE(write_png(result.screen, "/nonexistent/dir/x.png", &error));
    EXPECT_NE(error.find("/nonexistent/dir/x.png"), std::string::npos) << error;
    EXPECT_FALSE(write_animation(result.frames, "/nonexistent/dir/x.gif", 100, &error));
    EXPECT_NE(error.find("/nonexistent/dir/x.gif"), std::string::npos) << error;
}

// A figure of /proc/self/status, in kB; -1 if there is none.
long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field))
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    return -1;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
constexpr bool address_sanitizer = __has_feature(address_sanitizer);
#else
constexpr bool address_sanitizer = false;
#endif

// An animation of the most frames a run keeps, each a picture of a megabyte
// or two, is written frame by frame: the memory it takes (measured as the
// growth of the peak resident size, in a child of its own) does not grow
// with the frames.
TEST(HeadlessPictures, AnAnimationOfTheMostFramesIsWrittenInMemoryOfAFewFrames) {
    constexpr long most_kb = 64 * 1024;
    const std::string gif = testing::TempDir() + "headless_long.gif";
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        close(report[0]);
        std::vector<Screen> frames(10000);
        for (size_t i = 0; i < frames.size(); ++i) {
            const std::string count = std::to_string(i / 100); // a new picture every 100 frames
            for (size_t k = 0; k < count.size(); ++k) frames[i].cells[k * 2] = uint8_t(count[k]);
            if (i == 5000) frames[i].rows = 50; // and one taller: every frame as tall
        }
        if (!address_sanitizer) { // which maps far more than it uses
            // Should the frames be held whole, they fail here, not the machine.
            const rlim_t room = rlim_t(status_kb("VmSize:") + 512 * 1024) * 1024;
            const rlimit limit{room, room};
            setrlimit(RLIMIT_AS, &limit);
        }
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak from here on
        const long before = status_kb("VmRSS:");
        bool written = false;
        try {
            written = write_animation(frames, gif, 100);
        } catch (...) { // never back into the suite's own code
        }
        const long grown = written && before >= 0 ? status_kb("VmHWM:") - before : -1;
        [[maybe_unused]] const ssize_t sent = write(report[1], &grown, sizeof grown);
        _exit(written ? 0 : 1);
    }
    close(report[1]);
    long grown = -1;
    const bool reported = read(report[0], &grown, sizeof grown) == sizeof grown;
    close(report[0]);
    int status = 0;
    waitpid(writer, &status, 0);
    ASSERT_TRUE(reported && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the animation was not written (status " << status << ")";
    EXPECT_GE(grown, 0);
    EXPECT_LT(grown, most_kb) << "kB taken while writing";
    RecordProperty("peak_growth_kb", std::to_string(grown));
    EXPECT_EQ(file_start(gif, 6), "GIF89a");
}

} // namespace
