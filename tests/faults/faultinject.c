#define _GNU_SOURCE
#include "faultinject.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

static char g_folder[4096];
static size_t g_folderLength;
static int g_kind = -1, g_nth, g_fired;
static int g_counts[kFaultKinds];
static int g_kill;                       // the armed call kills the process instead
static int g_torn;                       // ... after writing half of what it was given
static int g_fromEnvironment;            // armed so: only the armed kind is counted
static int g_flockError, g_fcntlError;  // every flock / fcntl lock under the folder fails so
static char g_hold[4096];                // the mark file of a held-back exclusive lock ("" for none)

// Armed from the environment in a program it is preloaded into (see faultinject.h).
__attribute__((constructor)) static void ArmFromEnvironment(void) {
  const char* folder = getenv("QUILLO_FAULT_FOLDER");
  if (!folder || !*folder) return;
  static const char* const kinds[kFaultKinds] = {"write", "sync", "close", "rename"};
  const char* kind = getenv("QUILLO_FAULT_KIND");
  const char* nth = getenv("QUILLO_FAULT_NTH");
  int k = -1;
  for (int i = 0; kind && i < kFaultKinds; ++i)
    if (strcmp(kind, kinds[i]) == 0) k = i;
  FaultArm(folder, k, nth ? atoi(nth) : 0);
  g_fromEnvironment = 1;
  const char* kill = getenv("QUILLO_FAULT_KILL");
  g_kill = kill && strcmp(kill, "1") == 0;
  const char* torn = getenv("QUILLO_FAULT_TORN");
  g_torn = g_kill && torn && strcmp(torn, "1") == 0;
  const char* flockError = getenv("QUILLO_FAULT_FLOCK");
  const char* fcntlError = getenv("QUILLO_FAULT_FCNTL_LOCK");
  g_flockError = flockError ? atoi(flockError) : 0;
  const char* hold = getenv("QUILLO_FAULT_HOLD");
  snprintf(g_hold, sizeof g_hold, "%s", hold ? hold : "");
  g_fcntlError = fcntlError ? atoi(fcntlError) : 0;
}

void FaultArm(const char* folder, int kind, int nth) {
  snprintf(g_folder, sizeof g_folder, "%s", folder);
  g_folderLength = strlen(g_folder);
  g_kind = kind;
  g_nth = nth;
  g_fired = 0;
  memset(g_counts, 0, sizeof g_counts);
}

void FaultDisarm(void) { g_folderLength = 0; }

int FaultCount(int kind) { return kind >= 0 && kind < kFaultKinds ? g_counts[kind] : 0; }

int FaultFired(void) { return g_fired; }

static int Under(const char* path) {
  return path && g_folderLength && strncmp(path, g_folder, g_folderLength) == 0 &&
         (path[g_folderLength] == '/' || path[g_folderLength] == '\0');
}

static int FdUnder(int fd) {
  if (!g_folderLength || fd < 0) return 0;
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  return Under(path);
}

// Whether calls of kind are looked at: every kind when armed through
// FaultArm (the test reads the counts), else the armed kind alone (finding
// a descriptor's file costs a system call, and libraries write in small
// pieces).
static int Watched(int kind) { return g_folderLength && (!g_fromEnvironment || kind == g_kind); }

// Counts a call of kind on a file under the folder; true when it is to fail.
static int Fails(int kind, int under) {
  if (!under) return 0;
  ++g_counts[kind];
  if (kind == g_kind && g_counts[kind] == g_nth) {
    if (g_kill && !(g_torn && kind == kFaultWrite)) raise(SIGKILL);
    g_fired = 1;
    return 1;
  }
  return 0;
}

#define REAL(name)                    \
  static __typeof__(&name) real_##name; \
  if (!real_##name) real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

ssize_t write(int fd, const void* buf, size_t n) {
  REAL(write);
  if (Watched(kFaultWrite) && Fails(kFaultWrite, FdUnder(fd))) {
    if (g_torn) {
      real_write(fd, buf, n / 2);
      raise(SIGKILL);
    }
    errno = ENOSPC;
    return -1;
  }
  return real_write(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  REAL(pwrite);
  if (Watched(kFaultWrite) && Fails(kFaultWrite, FdUnder(fd))) {
    if (g_torn) {
      real_pwrite(fd, buf, n / 2, at);
      raise(SIGKILL);
    }
    errno = ENOSPC;
    return -1;
  }
  return real_pwrite(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t at) {
  REAL(pwrite64);
  if (Watched(kFaultWrite) && Fails(kFaultWrite, FdUnder(fd))) {
    if (g_torn) {
      real_pwrite64(fd, buf, n / 2, at);
      raise(SIGKILL);
    }
    errno = ENOSPC;
    return -1;
  }
  return real_pwrite64(fd, buf, n, at);
}

size_t fwrite(const void* buf, size_t size, size_t count, FILE* f) {
  REAL(fwrite);
  if (Watched(kFaultWrite) && Fails(kFaultWrite, FdUnder(fileno(f)))) {
    if (g_torn) raise(SIGKILL);  // buffered: nothing of it is written yet
    errno = ENOSPC;
    return 0;
  }
  return real_fwrite(buf, size, count, f);
}

int fsync(int fd) {
  REAL(fsync);
  if (Watched(kFaultSync) && Fails(kFaultSync, FdUnder(fd))) {
    errno = EIO;
    return -1;
  }
  return real_fsync(fd);
}

int fdatasync(int fd) {
  REAL(fdatasync);
  if (Watched(kFaultSync) && Fails(kFaultSync, FdUnder(fd))) {
    errno = EIO;
    return -1;
  }
  return real_fdatasync(fd);
}

int close(int fd) {
  REAL(close);
  const int fails = Watched(kFaultClose) && Fails(kFaultClose, FdUnder(fd));
  const int rc = real_close(fd);
  if (fails) {
    errno = EIO;
    return -1;
  }
  return rc;
}

int fclose(FILE* f) {
  REAL(fclose);
  const int fails = Watched(kFaultClose) && Fails(kFaultClose, FdUnder(fileno(f)));
  const int rc = real_fclose(f);
  if (fails) {
    errno = EIO;
    return EOF;
  }
  return rc;
}

int rename(const char* from, const char* to) {
  REAL(rename);
  if (Watched(kFaultRename) && Fails(kFaultRename, Under(from) || Under(to))) {
    errno = EIO;
    return -1;
  }
  return real_rename(from, to);
}

// A name relative to a folder descriptor is under the folder when that folder is.
static int AtUnder(int dir, const char* name) { return name && name[0] != '/' ? FdUnder(dir) : Under(name); }

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  REAL(renameat);
  if (Watched(kFaultRename) && Fails(kFaultRename, AtUnder(fromDir, from) || AtUnder(toDir, to))) {
    errno = EIO;
    return -1;
  }
  return real_renameat(fromDir, from, toDir, to);
}

// QUILLO_FAULT_HOLD: the first exclusive flock under the folder makes the
// mark file and waits until the test has removed it (at most 120 s: a guard
// only, for a test that never does).
int flock(int fd, int op) {
  REAL(flock);
  if (g_hold[0] && (op & LOCK_EX) && FdUnder(fd)) {
    char mark[4096];
    snprintf(mark, sizeof mark, "%s", g_hold);
    g_hold[0] = '\0';
    const int made = open(mark, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (made >= 0) {
      close(made);
      for (int waited = 0; waited < 24000 && access(mark, F_OK) == 0; ++waited) usleep(5000);
    }
  }
  if (g_flockError && FdUnder(fd)) {
    errno = g_flockError;
    return -1;
  }
  return real_flock(fd, op);
}

static int IsLockCommand(int cmd) {
  return cmd == F_SETLK || cmd == F_SETLKW || cmd == F_GETLK || cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW ||
         cmd == F_OFD_GETLK;
}

// fcntl's third argument, whatever its type, passes as a pointer does.
#define FCNTL(name)                                       \
  int name(int fd, int cmd, ...) {                        \
    va_list ap;                                           \
    va_start(ap, cmd);                                    \
    void* arg = va_arg(ap, void*);                        \
    va_end(ap);                                           \
    REAL(name);                                           \
    if (g_fcntlError && IsLockCommand(cmd) && FdUnder(fd)) { \
      errno = g_fcntlError;                               \
      return -1;                                          \
    }                                                     \
    return real_##name(fd, cmd, arg);                     \
  }
FCNTL(fcntl)
FCNTL(fcntl64)
