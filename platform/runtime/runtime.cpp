// The run time (runtime.h): its state, the ending every way a program ends
// takes, the refusal of a library used the wrong way (runtime_internal.h),
// and the checked calls of the machine's services, over the machine seam.
#include <textscreen/runtime.h>

#include "files_internal.h"
#include "machine.h"
#include "runtime_internal.h"
#include <textscreen/bios.h>

namespace textscreen {

ExitHook exit_hook;
int16_t exit_code;
FarAddress fault_address;
uint16_t io_result;
AllocationFailureHook allocation_failure_hook;
uint32_t random_seed;
detail::StandardFile detail::standard_input;
detail::StandardFile detail::standard_output;

using namespace detail;

namespace {

bool started; // runtime_startup has run
bool ending;  // the program's ending (or a refusal) has begun

int16_t default_allocation_answer(uint32_t) {
    return 0;
}

// Output of the run time's own line goes straight to DOS, one character at a
// time (a call each); not through dos_service, whose check would refuse
// again an ending that began before runtime_startup.
void dos_put(uint8_t character) {
    dos_direct_output<machine_dos_service>(character);
}

void dos_put_hex(uint16_t value) {
    for (int shift = 12; shift >= 0; shift -= 4) {
        const uint8_t digit = static_cast<uint8_t>((value >> shift) & 0x0F);
        dos_put(static_cast<uint8_t>(digit < 10 ? '0' + digit : 'A' + digit - 10));
    }
}

void write_runtime_error_line() {
    for (const char* p = "Runtime error "; *p != 0; ++p) dos_put(static_cast<uint8_t>(*p));
    const uint8_t number = static_cast<uint8_t>(exit_code);
    dos_put(static_cast<uint8_t>('0' + number / 100));
    dos_put(static_cast<uint8_t>('0' + number / 10 % 10));
    dos_put(static_cast<uint8_t>('0' + number % 10));
    for (const char* p = " at "; *p != 0; ++p) dos_put(static_cast<uint8_t>(*p));
    dos_put_hex(fault_address.segment);
    dos_put(':');
    dos_put_hex(fault_address.offset);
    dos_put('.');
    dos_put('\r');
    dos_put('\n');
}

// Each file is closed once: the slot is emptied before its owner runs, so an
// ending that starts inside a close does not close it again.
void close_file(StandardFile& file) {
    void (*const close)() = file.close;
    file.close = nullptr;
    if (close != nullptr) close();
}

[[noreturn]] void run_ending(int16_t code, FarAddress location) {
    if (!started) refuse_before("ending the program", "runtime_startup");
    ending = true;
    exit_code = code;
    fault_address = location;
    // The files' lines are on the disk before any hook runs (a report that
    // waits for a key, a hang-up then); the files close after the hooks,
    // which may still write to them.
    flush_open_files();
    while (exit_hook != nullptr) {
        const ExitHook hook = exit_hook;
        exit_hook = nullptr;
        io_result = 0;
        hook();
    }
    close_open_files();
    close_file(standard_input);
    close_file(standard_output);
    machine_restore_vectors();
    if (!is_null(fault_address)) write_runtime_error_line();
    machine_end_process(static_cast<uint8_t>(exit_code));
}

void on_divide_error(InterruptContext* context) {
    run_ending(200, context->return_address);
}

void on_stack_overflow(FarAddress location) {
    run_ending(202, location);
}

void on_ctrl_break(InterruptContext*) {
    run_ending(255, FarAddress{0, 0});
}

// The end asked from outside (a hang-up) runs the ending as a halt with the
// machine's code; during an ending it returns, and the machine ends the
// process without the chain starting again.
void on_end_from_outside(uint8_t code) {
    if (!ending) run_ending(code, FarAddress{0, 0});
}

// DOS asks what to do about a failed device: fail the call, and let the next
// I/O check report it as 150 plus DOS's error code.
void on_critical_error(InterruptContext* context) {
    io_result = static_cast<uint16_t>(150 + (context->regs.di & 0xFF));
    context->regs.al = 3;
}

} // namespace

void runtime_startup() {
    started = true;
    ending = false;
    exit_hook = nullptr;
    exit_code = 0;
    fault_address = FarAddress{0, 0};
    io_result = 0;
    allocation_failure_hook = default_allocation_answer;
    standard_input.close = nullptr;
    standard_output.close = nullptr;
    files_reset();
    heap_startup();
    machine_install_handler(vector_divide_error, on_divide_error);
    machine_install_handler(vector_ctrl_break, on_ctrl_break);
    machine_install_handler(vector_critical_error, on_critical_error);
    machine_install_end_handler(on_end_from_outside);
    machine_install_stack_overflow_handler(on_stack_overflow);
}

void halt_program(int16_t code) {
    run_ending(code, FarAddress{0, 0});
}

void run_time_error(int16_t code, FarAddress location) {
    run_ending(code, location);
}

// Not inlined: its return address is the place the error is reported at.
__attribute__((noinline)) void check_io_result() {
    if (io_result == 0) return;
    run_ending(static_cast<int16_t>(io_result), MACHINE_RETURN_LOCATION());
}

uint16_t take_io_result() {
    const uint16_t result = io_result;
    io_result = 0;
    return result;
}

uint16_t random_below(uint16_t n) {
    random_seed = random_next(random_seed);
    return random_draw(random_seed, n);
}

void seed_random_from_clock() {
    random_seed = dos_get_time();
}

uint8_t program_argument_count() {
    return machine_argument_count();
}

String255 program_argument(uint8_t index) {
    String255 result{};
    if (index <= machine_argument_count())
        result.length = machine_argument(index, result.text, sizeof result.text);
    return result;
}

void raise_interrupt(uint8_t number, ServiceRegisters* block) {
    if (!started) refuse_before("raise_interrupt", "runtime_startup");
    if (block == nullptr) refuse("raise_interrupt without a register block (a null pointer)");
    machine_raise_interrupt(number, block);
}

void dos_service(ServiceRegisters* block) {
    if (!started) refuse_before("dos_service", "runtime_startup");
    if (block == nullptr) refuse("dos_service without a register block (a null pointer)");
    machine_dos_service(block);
}

FarAddress service_data(const void* bytes, uint16_t size) {
    if (bytes == nullptr && size != 0) refuse("service_data of a null pointer");
    return machine_service_data(bytes, size);
}

void service_result(void* bytes, FarAddress address, uint16_t size) {
    if (bytes == nullptr && size != 0) refuse("service_result into a null pointer");
    machine_service_result(bytes, address, size);
}

uint32_t elapsed_milliseconds() {
    if (!started) refuse_before("elapsed_milliseconds", "runtime_startup");
    return machine_elapsed_milliseconds();
}

void wait_milliseconds(uint32_t milliseconds) {
    if (!started) refuse_before("wait_milliseconds", "runtime_startup");
    machine_wait_milliseconds(milliseconds);
}

bool detail::runtime_has_started() {
    return started;
}

void detail::refuse(const char* what, const char* more, const char* rest, const char* tail) {
    uint8_t line[240];
    size_t length = 0;
    const char* const parts[] = {"textscreen: ", what, more, rest, tail};
    for (const char* part : parts)
        for (; *part != 0 && length < sizeof line; ++part)
            line[length++] = static_cast<uint8_t>(*part);
    ending = true;
    machine_restore_vectors();
    machine_show_refusal(line, length);
    machine_end_process(misuse_status);
}

void detail::refuse_before(const char* operation, const char* step) {
    refuse(operation, " before ", step,
           " (SCREEN_PROGRAM_MAIN runs runtime_startup, console_startup and screen_unit_startup,"
           " in this order)");
}

} // namespace textscreen
