// Ending a program the way a desktop session ends it.
#pragma once

namespace quillo {

// From now on SIGTERM, SIGINT and SIGHUP ask every window to close, as if the
// user had closed it (a modified label still asks to be saved), and the
// program then ends normally, writing what it writes at exit. Call once, after
// the application object exists.
void CloseWindowsOnTermination();

// True once such a signal has asked the program to end: what is shown at
// exit then goes to the error output, never into a box nobody answers.
bool TerminationRequested();

}  // namespace quillo
