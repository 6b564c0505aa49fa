// The host's drive C: for the emulated PC (the PcDrive record of
// pc_drive.h) over a directory of the host: the current directory, or the
// one TEXTSCREEN_DRIVE names; with TEXTSCREEN_DRIVE_READONLY=1 every change
// is a critical error (write-protected). Nothing a program names reaches
// outside that directory: every path is opened beneath a descriptor of it
// with openat2 (RESOLVE_BENEATH, RESOLVE_NO_MAGICLINKS), or where openat2 is
// missing one name at a time without following any link. A link that leads
// out, and anything that is neither a file nor a directory, is not listed.
#pragma once

#include <string>

#include "pc_drive.h"

namespace textscreen::host {

struct DriveSetup {
    std::string directory; // empty: no drive (never ready)
    bool read_only = false;
};

// The terminal's drive: TEXTSCREEN_DRIVE, else the current directory, and
// TEXTSCREEN_DRIVE_READONLY=1.
DriveSetup drive_from_environment();

// Closes what the last run left open and opens `setup`'s directory; one
// that cannot be opened leaves a drive that is never ready.
void drive_reset(const DriveSetup& setup);

extern const PcDrive host_drive;

// For tests: walk paths one name at a time, never following a link, as
// where the kernel has no openat2; takes effect at the next drive_reset.
void drive_walk_names(bool walk);

} // namespace textscreen::host
