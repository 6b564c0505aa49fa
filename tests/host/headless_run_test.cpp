// A headless run that cannot start says so, with the system's reason,
// instead of passing for a program's result.
#include "machine.h"
#include "runs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace textscreen;

namespace {

void ends_at_once() {
    machine_end_process(0);
}

// Runs with no descriptor free above the lowest one in use; says why the run
// could not start, and exits with 0 if it left no result of a program.
[[noreturn]] void run_with_no_descriptor_left() {
    const int lowest_free = fcntl(0, F_DUPFD, 0);
    const rlimit limit{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
    close(lowest_free);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(2);
    const auto result = host::run_headless(ends_at_once);
    std::fprintf(stderr, "%s\n", result.not_run.c_str());
    std::_Exit(result.ended || result.state ? 1 : 0);
}

TEST(HeadlessRun, WithNoDescriptorLeftTheResultSaysItCouldNotRun) {
    EXPECT_EXIT(run_with_no_descriptor_left(), testing::ExitedWithCode(0),
                "cannot make the run.s record: Too many open files");
}

TEST(HeadlessRun, ARunThatStartsSaysNothingOfIt) {
    const auto result = host::run_headless(ends_at_once);
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.not_run, "");
}

} // namespace
