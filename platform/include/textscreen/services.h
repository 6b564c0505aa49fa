// What a program sees of the PC it runs on: far addresses and the register
// block of a BIOS or DOS service call (see raise_interrupt in runtime.h).
#pragma once

#include <textscreen/version.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

namespace textscreen {

// A real-mode (segment, offset) address; null when both words are 0.
struct FarAddress {
    uint16_t segment;
    uint16_t offset;
};

inline bool is_null(FarAddress address) {
    return address.segment == 0 && address.offset == 0;
}

// The register block of a BIOS or DOS call. The byte halves alias the low and
// high bytes of ax to dx, as on the processor (both targets are little-endian).
// The halves are anonymous structs, an extension every target's compiler has;
// __extension__ keeps -Wpedantic quiet about them in a program's own build
// (pkg-config hands these headers over with -I, not as system headers).
struct ServiceRegisters {
    __extension__ union {
        uint16_t ax;
        struct {
            uint8_t al, ah;
        };
    };
    __extension__ union {
        uint16_t bx;
        struct {
            uint8_t bl, bh;
        };
    };
    __extension__ union {
        uint16_t cx;
        struct {
            uint8_t cl, ch;
        };
    };
    __extension__ union {
        uint16_t dx;
        struct {
            uint8_t dl, dh;
        };
    };
    uint16_t bp, si, di, ds, es, flags;
};

constexpr uint16_t carry_flag = 0x0001;
constexpr uint16_t zero_flag = 0x0040;

// The vectors the run time and the console take over.
constexpr uint8_t vector_divide_error = 0x00;
constexpr uint8_t vector_keyboard_break = 0x1B; // BIOS: Ctrl-Break pressed
constexpr uint8_t vector_ctrl_break = 0x23;     // DOS: Ctrl-Break exit address
constexpr uint8_t vector_critical_error = 0x24; // DOS: critical error handler

} // namespace textscreen
