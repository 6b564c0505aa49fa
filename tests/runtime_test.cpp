// The run time: its ending (the termination chain, the error line, exit
// codes), its random numbers and the fixed clock it reads on a headless PC.
#include <gtest/gtest.h>

#include <ostream>

#include "bios.h"
#include "console.h"
#include "harness.h"
#include "runtime.h"

using namespace harness;

namespace {

// What each hook of the chain found when it ran, in the order they ran.
enum Hook : uint8_t { first, second, failing };
struct HookCall {
    Hook hook;
    bool slot_cleared;
    uint16_t io_result;
    int16_t exit_code;
    bool operator==(const HookCall&) const = default;
};
std::ostream& operator<<(std::ostream& out, const HookCall& call) {
    return out << "{hook " << int(call.hook) << ", slot_cleared " << call.slot_cleared
               << ", io_result " << call.io_result << ", exit_code " << call.exit_code << "}";
}
struct Chain {
    int calls_made;
    HookCall calls[4];
    bool resumed; // set by code behind an ending, which never runs
};

// The hooks are plain function pointers: they reach the run's record through this.
Chain* chain;
ExitHook first_saved, second_saved;

void note_call(Hook hook) {
    if (chain->calls_made < 4)
        chain->calls[chain->calls_made] =
            HookCall{hook, exit_hook == nullptr, io_result, exit_code};
    ++chain->calls_made;
}

void first_hook() {
    note_call(first);
    exit_hook = first_saved;
}

void second_hook() {
    note_call(second);
    io_result = 7; // left over: the run time clears it before the next hook
    exit_hook = second_saved;
}

void chain_two_hooks(Chain& seen) {
    chain = &seen;
    first_saved = exit_hook;
    exit_hook = first_hook;
    second_saved = exit_hook;
    exit_hook = second_hook;
}

TEST(Ending, RunsTheChainLatestFirstClearingTheSlotAndIoResultBeforeEachHook) {
    const auto result = run<Chain>([](Chain& seen) {
        runtime_startup();
        chain_two_hooks(seen);
        io_result = 3;
        halt_program(300);
    });
    ASSERT_EQ(result.seen.calls_made, 2);
    EXPECT_EQ(result.seen.calls[0], (HookCall{second, true, 0, 300}));
    EXPECT_EQ(result.seen.calls[1], (HookCall{first, true, 0, 300}));
    EXPECT_EQ(result.exit_code, 300 & 0xFF);
    EXPECT_EQ(dos_output(*result.state), "");
}

TEST(Ending, ExitCodeIsTheLowByte) {
    struct Case {
        int16_t code;
        int process_code;
    };
    for (const Case c :
         {Case{0, 0}, Case{1, 1}, Case{255, 255}, Case{256, 0}, Case{300, 44}, Case{-1, 255}}) {
        const auto result = run([c] {
            runtime_startup();
            halt_program(c.code);
        });
        EXPECT_EQ(result.exit_code, c.process_code) << c.code;
    }
}

TEST(Ending, ARunTimeErrorWritesItsLineThroughDos) {
    const auto result = run([] {
        runtime_startup();
        run_time_error(2, FarAddress{0x0001, 0xABCD});
    });
    EXPECT_EQ(dos_output(*result.state), "Runtime error 002 at 0001:ABCD.\r\n");
    EXPECT_SCREEN(crop(*result.state, 1, 1, 32, 2), "Runtime error 002 at 0001:ABCD. \n"
                                                    "                                ");
    EXPECT_EQ(result.exit_code, 2);
}

TEST(Ending, AHookThatClearsTheFaultAddressSuppressesTheLine) {
    const auto result = run([] {
        runtime_startup();
        first_saved = exit_hook;
        exit_hook = [] {
            fault_address = FarAddress{0, 0};
            exit_hook = first_saved;
        };
        run_time_error(201, FarAddress{0x0000, 0x0010});
    });
    EXPECT_EQ(dos_output(*result.state), "");
    EXPECT_EQ(result.exit_code, 201);
}

TEST(Ending, CheckIoResultReportsTheErrorJustBehindItsCall) {
    const auto result = run<bool>([](bool& returned) {
        runtime_startup();
        check_io_result(); // 0: returns
        io_result = 103;
        check_io_result();
        returned = true;
    });
    EXPECT_EQ(result.exit_code, 103);
    const std::string line = dos_output(*result.state);
    EXPECT_EQ(line.substr(0, 21), "Runtime error 103 at ");
    EXPECT_NE(line.substr(21, 9), "0000:0000");
    EXPECT_FALSE(result.seen);
}

TEST(Ending, AnEndingInsideAHookStartsAgainWithTheChainAsItStands) {
    const auto result = run<Chain>([](Chain& seen) {
        runtime_startup();
        chain = &seen;
        first_saved = exit_hook;
        exit_hook = first_hook;
        second_saved = exit_hook; // first_hook
        exit_hook = [] {
            note_call(failing);
            exit_hook = second_saved; // put back, then fail: the chain goes on from here
            io_result = 5;
            check_io_result();
            chain->resumed = true;
        };
        halt_program(1);
    });
    ASSERT_EQ(result.seen.calls_made, 2);
    EXPECT_EQ(result.seen.calls[0], (HookCall{failing, true, 0, 1}));
    EXPECT_EQ(result.seen.calls[1], (HookCall{first, true, 0, 5}));
    EXPECT_FALSE(result.seen.resumed);
    EXPECT_EQ(result.exit_code, 5);
    EXPECT_EQ(dos_output(*result.state).substr(0, 21), "Runtime error 005 at ");
}

TEST(Ending, CtrlBreakEndsWith255AndNoFaultAddress) {
    const auto result = run<Chain>([](Chain& seen) {
        runtime_startup();
        chain_two_hooks(seen);
        ServiceRegisters regs{};
        raise_interrupt(vector_ctrl_break, &regs);
        seen.resumed = true;
    });
    EXPECT_EQ(result.exit_code, 255);
    ASSERT_EQ(result.seen.calls_made, 2);
    EXPECT_EQ(result.seen.calls[0], (HookCall{second, true, 0, 255}));
    EXPECT_EQ(result.seen.calls[1], (HookCall{first, true, 0, 255}));
    EXPECT_FALSE(result.seen.resumed);
    EXPECT_EQ(dos_output(*result.state), "");
}

TEST(Ending, ACriticalErrorBecomesIoResult150PlusItsCode) {
    const auto result = run<uint8_t>([](uint8_t& action) {
        runtime_startup();
        ServiceRegisters regs{};
        regs.di = 0x0002; // drive not ready
        raise_interrupt(vector_critical_error, &regs);
        action = regs.al;
        check_io_result();
    });
    EXPECT_EQ(result.seen, 3); // fail the call
    EXPECT_EQ(result.exit_code, 152);
}

TEST(Random, StaysBelowTheBoundAndAnswersZeroForZero) {
    random_seed = 12345;
    for (uint16_t n : {uint16_t{1}, uint16_t{15}, uint16_t{80}, uint16_t{65535}})
        for (int i = 0; i < 1000; ++i) ASSERT_LT(random_below(n), n);
    EXPECT_EQ(random_below(0), 0);
}

TEST(Random, SeedsFromTheDosClock) {
    PcSetup setup;
    setup.fixed_clock = true;
    setup.hour = 0x12;
    setup.minute = 0x34;
    setup.second = 0x56;
    setup.hundredths = 0x78;
    const auto result = run<uint32_t>(
        [](uint32_t& seed) {
            runtime_startup();
            seed_random_from_clock();
            seed = random_seed;
            halt_program(0);
        },
        setup);
    EXPECT_EQ(result.seen, 0x12345678u);
}

// The elapsed count wraps after 49 days, as the machines' do; the time of
// day goes on through the wrap.
TEST(Clock, TheFixedClocksTimeOfDayGoesOnWhenTheElapsedCountWraps) {
    PcSetup setup;
    setup.fixed_clock = true;
    setup.hour = 12;
    struct Seen {
        uint32_t before, after, elapsed;
    };
    const auto result = run<Seen>(
        [](Seen& seen) {
            runtime_startup();
            wait_milliseconds(0xFFFFFFFF); // 49 days, 17:02:47.295
            seen.before = dos_get_time();
            wait_milliseconds(20);
            seen.after = dos_get_time();
            seen.elapsed = elapsed_milliseconds();
            halt_program(0);
        },
        setup);
    EXPECT_EQ(result.seen.before, 0x05022F1Du); // 05:02:47.29
    EXPECT_EQ(result.seen.after, 0x05022F1Fu);  // 05:02:47.31, not 12:00:00.01
    EXPECT_EQ(result.seen.elapsed, 19u);
}

} // namespace
