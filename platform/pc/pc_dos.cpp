// The emulated PC's DOS: the INT 21h services (pc_core.h), routed to their
// parts: the console, the keyboard, the clock and Ctrl-Break checking here,
// the buffered input in pc_dos_input.cpp,
// the handles in pc_files.cpp, the names and directories in
// pc_directories.cpp; the process ends through the machine.
#include "pc_internal.h"

namespace textscreen {

using namespace pc;

// DOS writes on the console through the BIOS's teletype, which keeps each
// cell's attribute.
void pc::console_output(uint8_t character) {
    if (core.machine->dos_output != nullptr) core.machine->dos_output(character);
    teletype(character, false, 0);
}

void pc::dos_services(ServiceRegisters* regs) {
    switch (regs->ah) {
    case int21_direct_console:
        if (regs->dl == direct_console_input) { // no wait
            count_poll();
            if (pc_key_waiting()) {
                regs->al = static_cast<uint8_t>(wait_for_key());
                regs->flags = static_cast<uint16_t>(regs->flags & ~zero_flag);
            } else {
                regs->al = 0;
                regs->flags |= zero_flag;
            }
            break;
        }
        console_output(regs->dl);
        regs->al = regs->dl;
        break;
    case int21_buffered_input: buffered_input(regs); break;
    case int21_flush_keyboard: // only the flush itself, not the input function in AL
        flush_keyboard_ring();
        if (core.machine->discard_outside_keys != nullptr) core.machine->discard_outside_keys();
        regs->al = 0;
        break;
    case int21_get_time: {
        const uint32_t time = core.machine->time_of_day();
        regs->cx = static_cast<uint16_t>(time >> 16);
        regs->dx = static_cast<uint16_t>(time);
        break;
    }
    case int21_break_checking:
        if (regs->al == break_checking_get) regs->dl = core.break_checking ? 1 : 0;
        if (regs->al == break_checking_set) core.break_checking = regs->dl != 0;
        break;
    case int21_end_process: machine_end_process(regs->al);
    case int21_open_file:
    case int21_create_file:
    case int21_create_new_file:
    case int21_close_file:
    case int21_read_file:
    case int21_write_file:
    case int21_seek_file:
    case int21_device_control:
    case int21_file_time: file_services(regs); break;
    case int21_select_drive:
    case int21_current_drive:
    case int21_set_dta:
    case int21_get_dta:
    case int21_free_space:
    case int21_make_directory:
    case int21_remove_directory:
    case int21_change_directory:
    case int21_current_directory:
    case int21_delete_file:
    case int21_file_attributes:
    case int21_rename_file:
    case int21_find_first:
    case int21_find_next: directory_services(regs); break;
    default: break;
    }
}

} // namespace textscreen
