// Standard error while the screen is up, when it is the terminal the screen
// is shown on: what is written to it would land in the picture and be drawn
// over, so the front keeps it and writes it below the picture at the
// hand-back, in order and in whole writes.
//
// While the screen is up descriptor 2 is a pipe, which a thread of the front
// drains into memory (a memfd, however large). The hand-back writes what was
// kept, then what came since, with descriptor 2 still the pipe and the
// stream `stderr` locked, so that nothing written meanwhile (another
// thread's line) lands in the middle or ahead of it; then descriptor 2 is the
// terminal's again, and what still came through the pipe goes after. If a
// process the program started holds the pipe still (a helper that shares
// its standard error), a small process of the front's own copies what it
// writes to the terminal until every such writer has closed the pipe, so
// that it reaches the terminal as if written there. A terminal that takes
// nothing of it for closing_wait loses the rest.
#pragma once

namespace textscreen::host {

// Keeps standard error if it is the terminal the screen is shown on (else
// changes nothing), starting the thread that drains it.
void errors_keep();

// The hand-back of what was kept (the front's program or display thread,
// the terminal in its own modes): see above. Standard error is the
// terminal's again after it. Does nothing when nothing is kept.
void errors_show();

// From the crash handler, async-signal-safe: what was kept, then what came
// since, the drain thread stopped first. Descriptor 2 stays the pipe: what
// other threads write from then on, as the process dies, is lost, so that
// nothing comes out of order.
void errors_show_in_crash();

// Closes what errors_keep opened (errors_show having run, or the front not
// having opened).
void errors_close();

} // namespace textscreen::host
