// A division by zero is caught by the processor, reported by the exit handler
// as run-time error 200 at a code address that addr2line turns into the line.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "harness.h"
#include "runtime.h"
#include <unistd.h>

using namespace harness;

namespace {

volatile int32_t zero = 0;

// The sanitizer's own divide check would stop the program before the processor does.
__attribute__((noinline, no_sanitize("integer-divide-by-zero"))) int32_t divide(int32_t value) {
    return value / zero; // the faulting line
}
constexpr int faulting_line = __LINE__ - 2;

void divide_by_zero() {
    start_up();
    const volatile int32_t result = divide(7);
    (void)result;
    halt_program(0);
}

std::string run_command(const std::string& command) {
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::array<char, 256> buffer{};
    while (pipe && fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr)
        output += buffer.data();
    return output;
}

TEST(DivideByZero, ShowsFatalError200AtTheFaultingInstruction) {
    const auto result = run(divide_by_zero, with_keys({typed(key('k', 0x25))}));
    EXPECT_EQ(result.exit_code, 200);
    EXPECT_EQ(result.state->keys_left_count, 0);
    EXPECT_EQ(dos_output(*result.state), "");
    ASSERT_SCREEN(crop(*result.state, 11, 11, 29, 11), "Fatal Error 200 at ");
    ASSERT_SCREEN(crop(*result.state, 34, 11, 34, 11), ":");
    const std::string address =
        crop(*result.state, 30, 11, 33, 11).text + crop(*result.state, 35, 11, 38, 11).text;
    EXPECT_NE(address, "00000000");

    const std::string where =
        run_command("addr2line -e /proc/" + std::to_string(getpid()) + "/exe 0x" + address);
    EXPECT_NE(where.find("divide_test.cpp:" + std::to_string(faulting_line)), std::string::npos)
        << where;
}

} // namespace
