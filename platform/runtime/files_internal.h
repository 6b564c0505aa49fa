// What the run time's start-up and ending need of its files (files.cpp):
// the chain of open files, emptied at start-up, flushed before the
// termination chain and closed after it.
#pragma once

namespace textscreen::detail {

void files_reset();      // no file is open
void flush_open_files(); // every open text file's buffer handed to DOS
// Flushes and closes every open file, once each: a file leaves the chain
// before DOS closes it, so an ending that starts inside goes on with the rest.
void close_open_files();

} // namespace textscreen::detail
