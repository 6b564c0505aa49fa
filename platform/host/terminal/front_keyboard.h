// The terminal front's keyboard and mouse: front_take_key, front_peek_key,
// front_discard_keys and the front_mouse_* operations of front.h, and the
// keyboard watcher thread.
//
// The watcher reads the terminal's input as it comes, a byte at a time, and
// decodes it (KeyDecoder) until it holds one key; it reads no further until
// the program has taken that key. A program waiting for a key reads and
// decodes the same way on its own thread, whichever comes first. Bytes that
// make no key (an unknown or overlong sequence, a focus report, invalid
// UTF-8) are dropped on the way, so a held key is what a keyboard poll sees:
// the front tells the PC (pc_note_terminal_key), which a poll reads in one
// load, and INT 16h function 01h names it. Mouse reports become the mouse's
// events once the program has reset the mouse (dropped before): held for the
// PC, which is told (pc_note_mouse_event), and given to it as it takes them.
//
// What was read and not taken (the held key, a sequence begun) stays the
// terminal's: every hand-back (an ending, a stop, a crash) gives those bytes
// back to the terminal's input, in order (ioctl TIOCSTI), so that whatever
// reads the terminal next gets them; mouse reports among them stay out. A kernel that refuses
// TIOCSTI (Linux with dev.tty.legacy_tiocsti = 0, a terminal that is not the process's controlling
// one) loses them.
//
// Input that comes while the job is in the background is the shell's: the
// watcher leaves it and waits for the foreground (keyboard_unpark). A
// terminal that hangs up ends the program (terminal_hang_up).
#pragma once

#include "key_decoder.h"

#include <memory>

namespace textscreen::host {

// Resets the module with the terminal's decoder and opens its descriptors;
// false (errno set) when it cannot. keyboard_close closes them, the watcher
// having stopped.
bool keyboard_open(std::unique_ptr<KeyDecoder> decoder);
void keyboard_close();
// The descriptor the keyboard reads the terminal through (the crash handler
// silences it).
int keyboard_fd();

// Starts the watcher; keyboard_stop stops it and waits for it.
void keyboard_start();
void keyboard_stop();

// Gives the bytes read and not taken back to the terminal's input, forgets
// them and reads nothing more until keyboard_unpark: the hand-back.
void keyboard_give_back();

// The process has the terminal again: the watcher reads its input again.
void keyboard_unpark();

} // namespace textscreen::host
