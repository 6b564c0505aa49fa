// The headless library as a program's own tests use it: only the installed
// headers, <textscreen/headless.h> and its GoogleTest expectations.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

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

} // namespace
