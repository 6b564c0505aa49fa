// The file the snapshot tool writes in DOSBox and the tests read on the host:
// the 4000 bytes of the text screen (from B000h in mode 7, else B800h), then
// the machine state a test checks after a program ends. Plain bytes, little
// endian, so that both builds agree on it without any C++ library.
#pragma once

#include <stdint.h>

namespace snapshot {

constexpr uint16_t screen_bytes = 4000;

// Byte offsets into the file.
constexpr uint16_t video_mode = screen_bytes;     // INT 10h function 0Fh, AL
constexpr uint16_t key_waiting = video_mode + 1;  // 1 when INT 16h function 01h found a key
constexpr uint16_t waiting_key = key_waiting + 1; // its BIOS word (2 bytes)
constexpr uint16_t break_state = waiting_key + 2; // INT 21h function 3300h, DL
constexpr uint16_t vectors = break_state + 1;     // offset and segment of each vector below
constexpr uint8_t vector_numbers[4] = {0x00, 0x1B, 0x23, 0x24};
constexpr uint16_t file_bytes = vectors + 4 * 4;

} // namespace snapshot
