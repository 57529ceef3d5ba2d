// Ending a program the way a desktop session ends it.
#pragma once

namespace quillo {

// From now on SIGTERM, SIGINT and SIGHUP ask every window to close as a close
// that does not save (what would ask is answered No without a box) and end
// every event loop, a dialog's too; the program then ends normally, writing
// what it writes at exit. When the event loop does not take the signal within
// a grace time (the program is held in a read), or a second signal comes
// first, the program ends at once. Call once, after the application object
// exists.
void CloseWindowsOnTermination();

// True once such a signal has asked the program to end: what is shown at
// exit then goes to the error output, never into a box nobody answers.
bool TerminationRequested();

}  // namespace quillo
