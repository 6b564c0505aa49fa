// The run time's ending: the termination chain, the error line, exit codes.
#include <gtest/gtest.h>

#include <cstdio>

#include "console.h"
#include "harness.h"
#include "runtime.h"

using namespace harness;

namespace {

ExitHook first_saved, second_saved;

void note_state(const char* name) {
    char line[96];
    std::snprintf(line, sizeof line, "%s: exit_hook %s io_result %u exit_code %d", name,
                  exit_hook == nullptr ? "null" : "set", io_result, exit_code);
    headless_note(line);
}

void first_hook() {
    note_state("first");
    exit_hook = first_saved;
}

void second_hook() {
    note_state("second");
    io_result = 7; // left over: the run time clears it before the next hook
    exit_hook = second_saved;
}

void chain_two_hooks() {
    first_saved = exit_hook;
    exit_hook = first_hook;
    second_saved = exit_hook;
    exit_hook = second_hook;
}

TEST(Ending, RunsTheChainLatestFirstClearingTheSlotAndIoResultBeforeEachHook) {
    const auto result = run([] {
        runtime_startup();
        chain_two_hooks();
        io_result = 3;
        halt_program(300);
    });
    EXPECT_EQ(result.notes, "second: exit_hook null io_result 0 exit_code 300\n"
                            "first: exit_hook null io_result 0 exit_code 300\n");
    EXPECT_EQ(result.exit_code, 300 & 0xFF);
    EXPECT_EQ(dos_output(*result.state), "");
}

TEST(Ending, ExitCodeIsTheLowByte) {
    struct Case {
        int16_t code;
        int process_code;
    };
    static int16_t code;
    for (const Case c :
         {Case{0, 0}, Case{1, 1}, Case{255, 255}, Case{256, 0}, Case{300, 44}, Case{-1, 255}}) {
        code = c.code;
        const auto result = run([] {
            runtime_startup();
            halt_program(code);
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
    EXPECT_EQ(text_row(*result.state, 1).substr(0, 32), "Runtime error 002 at 0001:ABCD. ");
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
    const auto result = run([] {
        runtime_startup();
        check_io_result(); // 0: returns
        io_result = 103;
        check_io_result();
        headless_note("not reached");
    });
    EXPECT_EQ(result.exit_code, 103);
    const std::string line = dos_output(*result.state);
    EXPECT_EQ(line.substr(0, 21), "Runtime error 103 at ");
    EXPECT_NE(line.substr(21, 9), "0000:0000");
    EXPECT_EQ(result.notes, "");
}

TEST(Ending, AnEndingInsideAHookStartsAgainWithTheChainAsItStands) {
    const auto result = run([] {
        runtime_startup();
        first_saved = exit_hook;
        exit_hook = first_hook;
        second_saved = exit_hook; // first_hook
        exit_hook = [] {
            note_state("failing");
            exit_hook = second_saved; // put back, then fail: the chain goes on from here
            io_result = 5;
            check_io_result();
            headless_note("not resumed");
        };
        halt_program(1);
    });
    EXPECT_EQ(result.notes, "failing: exit_hook null io_result 0 exit_code 1\n"
                            "first: exit_hook null io_result 0 exit_code 5\n");
    EXPECT_EQ(result.exit_code, 5);
    EXPECT_EQ(dos_output(*result.state).substr(0, 21), "Runtime error 005 at ");
}

TEST(Ending, CtrlBreakEndsWith255AndNoFaultAddress) {
    const auto result = run([] {
        runtime_startup();
        chain_two_hooks();
        ServiceRegisters regs{};
        raise_interrupt(vector_ctrl_break, &regs);
        headless_note("not reached");
    });
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_EQ(result.notes, "second: exit_hook null io_result 0 exit_code 255\n"
                            "first: exit_hook null io_result 0 exit_code 255\n");
    EXPECT_EQ(dos_output(*result.state), "");
}

TEST(Ending, ACriticalErrorBecomesIoResult150PlusItsCode) {
    const auto result = run([] {
        runtime_startup();
        ServiceRegisters regs{};
        regs.di = 0x0002; // drive not ready
        raise_interrupt(vector_critical_error, &regs);
        headless_note(regs.al == 3 ? "fail" : "?");
        check_io_result();
    });
    EXPECT_EQ(result.notes, "fail\n");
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
    const auto result = run(
        [] {
            runtime_startup();
            seed_random_from_clock();
            headless_note(random_seed == 0x12345678u ? "seeded" : "?");
            halt_program(0);
        },
        setup);
    EXPECT_EQ(result.notes, "seeded\n");
}

} // namespace
