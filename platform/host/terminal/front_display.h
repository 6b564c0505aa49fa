// The terminal front's output: the display thread, which draws frames as
// the PC's screen changes, and the hand-back of the terminal's screen.
//
// Frames go out at most 60 a second, through a non-blocking descriptor of
// the display's own, so a terminal that reads slowly stalls nothing: frames
// are skipped until it has taken the last one. Every hand-back (an ending, a
// stop) leaves the terminal's cursor at column 1 below the picture
// (render_hand_back), so the shell's prompt covers none of it, and never
// part of a sequence, however long the terminal has stalled.
//
// The display thread also acts on the signals it is woken for
// (front_signals.h): it stops the process on Ctrl-Z, redraws after a stop or
// a resize, and ends a program that does not end soon after an end was asked.
// It turns the terminal's mouse reports on and off, between frames.
#pragma once

#include "renderer.h"

#include <chrono>
#include <optional>

namespace textscreen::host {

// How long an ending (or a stop) waits, once it has given up the frame, for
// the terminal to take the few bytes that finish the sequence in flight and
// put the terminal right; and how long standard error as the front kept it
// waits for a terminal that takes nothing of it (front_errors.h).
constexpr std::chrono::seconds closing_wait{60};

// Resets the module and opens its descriptor of the terminal, with `caps`
// for the renderer; false (errno set) when it cannot. display_close closes
// it, the thread having stopped.
bool display_open(const TerminalCaps& caps);
void display_close();
int display_fd();

// Starts the display thread; display_stop stops it and waits for it.
void display_start();
void display_stop();

// The program's thread waits for a key (or no longer does): while it waits
// the screen cannot change, and the thread draws it once and sleeps.
void display_program_waits(bool waiting);

// Whether the process has the terminal (not a job in the background).
bool display_foreground();

// The terminal's mouse reports as the program wants them, sent between
// frames while the process has the terminal; every hand-back of the screen
// turns them off (the crash's too, front_signals.h), and after a stop they
// are sent again. display_reports_mouse: whether the terminal can report.
bool display_reports_mouse();
void display_report_mouse(MouseReporting reporting);

// The hand-back of the screen, on the display thread or once it has stopped:
// what is on its way, the last frame exactly, then the terminal's own
// colours and the cursor below the picture, shown. A terminal that takes
// nothing for 2 seconds loses the frames, but not the end of the sequence in
// flight nor what puts it right, which it gets for a minute more.
void display_finish();

// The last time the screen did not fit: the terminal's size and the screen's.
struct TooSmall {
    int columns, rows;
    int needed_columns, needed_rows;
};
std::optional<TooSmall> display_too_small();

} // namespace textscreen::host
