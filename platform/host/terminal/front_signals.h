// The terminal front's signals. While the front is open it takes the signals
// of its job; their handlers only record and wake the thread that acts,
// through a pipe:
//   SIGINT (Ctrl-C)           the PC's Ctrl-Break (pc_ask_break)
//   SIGTERM, SIGHUP, SIGQUIT  pc_ask_end; the PC ends at its next service
//                             call (after SIGHUP, its exit hooks run). A
//                             program that makes none for a second (pure
//                             computation), or whose ending takes longer,
//                             is ended by the display thread (front_display.h)
//   SIGTSTP (Ctrl-Z)          the display thread hands the terminal back and
//                             stops the process by SIGTSTP's default action;
//                             on SIGCONT raw mode and the whole picture return
//   SIGWINCH                  the display thread redraws at the new size
// Crash signals (SIGSEGV, SIGBUS, SIGILL, SIGABRT) hand the terminal back with
// async-signal-safe calls, from what crash_prepare laid out for them (the
// mouse's reports turned off too, by bytes made in advance), and the process
// dies of the same signal.
#pragma once

#include "renderer.h"

#include <string_view>
#include <termios.h>
#include <thread>

namespace textscreen::host {

// Resets the module and makes its wake pipes; false (errno set) when they
// cannot be made.
bool signals_open();
// Closes what signals_open and crash_prepare opened. The handlers must be
// gone (signals_restore).
void signals_close();

// Installs the handlers; signals_restore puts back the actions they replaced.
void signals_take();
void signals_restore();

// What the crash handler hands back, prepared once the terminal is in raw
// mode and before the handler is armed: the terminal's own `modes`, the
// sequences of `caps` that put it right and move the cursor below the
// picture, the display thread's descriptor (silenced in a crash, so that
// nothing comes after the hand-back) and the keyboard's (kept from reading
// what the crash gives back to the terminal's input). Standard error as the
// front keeps it follows (errors_show_in_crash of front_errors.h).
struct CrashSetup {
    const termios* modes;
    const TerminalCaps* caps;
    int display_fd;
    int input_fd;
};
void crash_prepare(const CrashSetup& setup);
// From the start of an orderly hand-back on, a crash puts nothing back.
void crash_disarm();
// Where the last frame drawn hands the terminal back (the display thread).
void crash_note_hand_back(const HandBack& at);
// The terminal has been asked to report the mouse: a crash from then on turns
// the reports off, and keeps them out of what it gives back.
void crash_note_mouse();
// The bytes typed that no key taken by the program used, in order: given back
// to the terminal's input in a crash (the keyboard, as they change). At most
// crash_unread_room of them are kept.
constexpr size_t crash_unread_room = 64;
void crash_note_unread(std::string_view bytes);

// A thread that leaves the job's signals to the program's thread; a crash of
// its own still reaches the crash handler.
std::thread signal_free_thread(void (*body)());

// The pipes the handlers wake through: the program's key wait and the
// display thread. Readable once woken until drained.
int program_wake_fd();
int display_wake_fd();
void wake_program();
void wake_display();
void drain(int fd);

// What the display thread's signals recorded since it last asked, each
// taken once: Ctrl-Z (suspend), a continue after any stop (resumed, which
// the display thread also notes for itself) and a new size (resized).
bool take_suspend_request();
bool take_resumed();
void note_resumed();
bool take_resized();

} // namespace textscreen::host
