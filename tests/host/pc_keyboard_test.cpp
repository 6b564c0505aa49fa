// Keyboard polls for as long as a program runs: the PC's count of polls
// wraps, and no wrap may be taken for a key. Each run starts its count just
// below a wrap (PcSetup::first_poll) and polls past it.
#include "console.h"
#include "demo.h"
#include "harness.h"
#include "machine.h"
#include "runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/wait.h>
#include <unistd.h>

using namespace textscreen;

namespace {

using host::PcSetup;
using host::ScriptedKey;

constexpr uint64_t below(uint64_t wrap) {
    return wrap - 1000; // the thousandth poll wraps the count
}

struct Start {
    const char* name;
    uint64_t first_poll;
};
constexpr Start starts[] = {
    {"at zero", 0},
    {"below the 32-bit wrap", below(uint64_t{1} << 32)},
    {"below the 64-bit wrap", below(0)},
};

constexpr uint32_t polls_to_make = 3000;

// How many polls found a key, and the first that did.
struct Found {
    uint32_t polls, first;
};

// Polls `polls_to_make` times.
void poll_and_count(Found& found) {
    for (uint32_t poll = 1; poll <= polls_to_make; ++poll)
        if (console_key_waiting() && found.polls++ == 0) found.first = poll;
    machine_end_process(0);
}

PcSetup starting_at(uint64_t first_poll, std::vector<ScriptedKey> keys = {}) {
    PcSetup setup;
    setup.first_poll = first_poll;
    setup.keys = std::move(keys);
    return setup;
}

TEST(PcKeyboard, NoPollFindsAKeyThatNobodyTyped) {
    for (const Start& start : starts) {
        const auto result = harness::run<Found>(poll_and_count, starting_at(start.first_poll));
        ASSERT_TRUE(result.ended) << start.name;
        EXPECT_EQ(result.seen.polls, 0u) << start.name;
        EXPECT_EQ(result.seen.first, 0u) << start.name;
        EXPECT_EQ(result.state->key_polls, polls_to_make) << start.name;
    }
}

TEST(PcKeyboard, AKeyScriptedForAfterTheWrapArrivesAtItsPoll) {
    for (const Start& start : starts) {
        const ScriptedKey key{2000, 0x1071, false};
        const auto result =
            harness::run<Found>(poll_and_count, starting_at(start.first_poll, {key}));
        ASSERT_TRUE(result.ended) << start.name;
        // Found at its poll and at every poll after: nothing takes it.
        EXPECT_EQ(result.seen.polls, 1001u) << start.name;
        EXPECT_EQ(result.seen.first, 2000u) << start.name;
        ASSERT_EQ(result.state->keys_left_count, 1) << start.name;
        EXPECT_EQ(result.state->keys_left[0], 0x1071) << start.name;
    }
}

TEST(PcKeyboard, TheDemoGoesOnPastTheWrapUntilItsKeyIsDue) {
    for (const Start& start : starts) {
        const ScriptedKey key{5000, 0x1071, false};
        const auto result = host::run_headless(demo_program, starting_at(start.first_poll, {key}));
        ASSERT_TRUE(result.ended) << start.name;
        EXPECT_EQ(result.exit_code, 0) << start.name;
        EXPECT_EQ(result.state->key_polls, 5000u) << start.name; // the loop's last poll found it
        ASSERT_EQ(result.state->keys_left_count, 1) << start.name;
        EXPECT_EQ(result.state->keys_left[0], 0x1071) << start.name;
    }
}

// The PC of a terminal (no front open: no key ever waits on it) polled past
// the wrap. The exit status is the number of polls that found a key.
void poll_on_terminal_pc() {
    uint8_t yes = 0;
    for (uint32_t poll = 1; poll <= polls_to_make; ++poll)
        if (console_key_waiting() && yes < 255) ++yes;
    machine_end_process(yes);
}

TEST(PcKeyboard, TheTerminalsPcFindsNoKeyAcrossTheWrapEither) {
    for (const Start& start : starts) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            host::pc_reset(starting_at(start.first_poll), false);
            host::pc_run(poll_on_terminal_pc);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << start.name;
        EXPECT_EQ(WEXITSTATUS(status), 0) << start.name;
    }
}

} // namespace
