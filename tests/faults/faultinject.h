// A fault injector for tests: a shared library that takes the place of the C
// library's write, pwrite, fwrite, fsync, fdatasync, close, fclose, rename and
// renameat for every library of the test program (it is linked in before the
// C library, the way LD_PRELOAD would load it). Armed with a folder, it counts
// the calls of each kind on files under that folder (a descriptor's file as
// /proc/self/fd names it) and makes the nth call of one kind fail as the
// system would: ENOSPC for a write, EIO for the others (close and fclose still
// close). Disarmed, every call goes straight through.
//
// Preloaded into another program (LD_PRELOAD), it is armed from that
// program's environment: QUILLO_FAULT_FOLDER (the folder), QUILLO_FAULT_KIND
// (write, sync, close or rename) and QUILLO_FAULT_NTH as FaultArm takes
// them; QUILLO_FAULT_KILL=1 makes the armed call kill the process (SIGKILL)
// instead of failing, and with QUILLO_FAULT_TORN=1 as well an armed write
// writes half of its bytes (a torn write) before it kills; QUILLO_FAULT_FLOCK=<errno> fails every flock on a
// file under the folder with that error, QUILLO_FAULT_FCNTL_LOCK=<errno>
// every fcntl lock command; QUILLO_FAULT_HOLD=<file> holds the first
// exclusive flock under the folder back: it makes that file and waits until
// it is removed.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum TFaultKind { kFaultWrite, kFaultSync, kFaultClose, kFaultRename, kFaultKinds };

// Counts calls on files under folder (an absolute path without links); the
// nth call (from 1) of kind fails, none when nth is 0.
void FaultArm(const char* folder, int kind, int nth);
void FaultDisarm(void);
// Calls of kind counted since armed.
int FaultCount(int kind);
// The armed failure happened.
int FaultFired(void);

#ifdef __cplusplus
}
#endif
