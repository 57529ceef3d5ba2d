// Ending a program the way a desktop session ends it.
#pragma once

namespace quillo {

// From now on SIGTERM, SIGINT and SIGHUP ask every window to close, as if the
// user had closed it (a modified label still asks to be saved), and the
// program then ends normally, writing what it writes at exit. Call once, after
// the application object exists.
void CloseWindowsOnTermination();

}  // namespace quillo
