// The clock and the waits on the host's PC. Headless with the fixed clock,
// time moves only when the program waits, by exactly what it waits, and a
// timed key wait counts as one keyboard poll, so a script decides which wait
// a key ends; with the host's own clock the waits really wait.
#include "bios.h"
#include "console.h"
#include "harness.h"
#include "runtime.h"

#include <gtest/gtest.h>

using namespace harness;

namespace {

PcSetup fixed_clock(std::vector<ScriptedKey> keys = {}) {
    PcSetup setup = with_keys(std::move(keys));
    setup.fixed_clock = true;
    setup.hour = 23;
    setup.minute = 59;
    setup.second = 59;
    setup.hundredths = 50;
    return setup;
}

struct Clock {
    uint32_t elapsed[3];
    uint16_t time_cx, time_dx; // INT 21h function 2Ch after the waits
};

TEST(Time, AFixedClockMovesByWhatTheProgramWaitsAndOnPastMidnight) {
    const auto result = run<Clock>(
        [](Clock& seen) {
            runtime_startup();
            seen.elapsed[0] = elapsed_milliseconds();
            wait_milliseconds(250);
            seen.elapsed[1] = elapsed_milliseconds();
            wait_milliseconds(0);
            wait_milliseconds(1000);
            seen.elapsed[2] = elapsed_milliseconds();
            ServiceRegisters regs{};
            dos_get_time(&regs);
            seen.time_cx = regs.cx;
            seen.time_dx = regs.dx;
            halt_program(0);
        },
        fixed_clock());
    EXPECT_EQ(result.seen.elapsed[0], 0u);
    EXPECT_EQ(result.seen.elapsed[1], 250u);
    EXPECT_EQ(result.seen.elapsed[2], 1250u);
    EXPECT_EQ(result.seen.time_cx, 0x0000); // 23:59:59.50 + 1.25 s = 00:00:00.75
    EXPECT_EQ(result.seen.time_dx, 0x004B);
}

struct KeyWaits {
    bool found[4];
    uint32_t elapsed[4];
    uint8_t key;
};

// Four waits of 100 ms; the script's keys arrive at the waits' polls.
void four_timed_waits(KeyWaits& seen) {
    runtime_startup();
    console_startup();
    for (int i = 0; i < 4; ++i) {
        seen.found[i] = console_wait_key_within(100);
        seen.elapsed[i] = elapsed_milliseconds();
    }
    seen.key = console_wait_key();
    halt_program(0);
}

TEST(Time, ATimedKeyWaitGivesUpAfterItsTimeAndFindsAKeyWithoutTakingIt) {
    const auto result = run<KeyWaits>(four_timed_waits, fixed_clock({typed(key('q', 0x10), 3)}));
    // Two waits time out; the third finds the key, and so does the fourth:
    // it is still there. Finding one takes no time.
    EXPECT_EQ(std::vector<bool>(result.seen.found, result.seen.found + 4),
              (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(std::vector<uint32_t>(result.seen.elapsed, result.seen.elapsed + 4),
              (std::vector<uint32_t>{100, 200, 200, 200}));
    EXPECT_EQ(result.seen.key, 'q');
    EXPECT_EQ(result.state->keys_left_count, 0);
}

TEST(Time, ATimedKeyWaitWithNoKeyEverComingIsNoStuckProgram) {
    const auto result = run<KeyWaits>(
        [](KeyWaits& seen) {
            runtime_startup();
            console_startup();
            seen.found[0] = console_wait_key_within(60000);
            seen.elapsed[0] = elapsed_milliseconds();
            halt_program(3);
        },
        fixed_clock());
    EXPECT_FALSE(result.seen.found[0]);
    EXPECT_EQ(result.seen.elapsed[0], 60000u);
    EXPECT_EQ(result.exit_code, 3);
}

TEST(Time, TheSecondHalfOfAnExtendedKeyIsAKeyThatWaits) {
    const auto result =
        run<KeyWaits>(four_timed_waits, fixed_clock({typed(extended_key(0x48)), typed('x')}));
    EXPECT_TRUE(result.seen.found[0]);
    EXPECT_EQ(result.seen.elapsed[3], 0u);
    EXPECT_EQ(result.seen.key, 0); // the extended key's first half
}

TEST(Time, ACtrlBreakDuringATimedKeyWaitEndsTheProgramAsAfterAKeyWait) {
    const auto result = run<KeyWaits>(four_timed_waits, fixed_clock({ctrl_break(2)}));
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_TRUE(result.seen.elapsed[0] == 100u && result.seen.elapsed[1] == 0u)
        << "ended in the second wait";
    EXPECT_SCREEN(crop(*result.state, 1, 1, 2, 1), "^C");
}

TEST(Time, OnTheHostsOwnClockAWaitLastsAtLeastWhatItAsks) {
    const auto result = run<Clock>([](Clock& seen) {
        runtime_startup();
        const uint32_t start = elapsed_milliseconds();
        wait_milliseconds(30);
        seen.elapsed[0] = elapsed_milliseconds() - start;
        halt_program(0);
    });
    EXPECT_GE(result.seen.elapsed[0], 30u);
}

} // namespace
