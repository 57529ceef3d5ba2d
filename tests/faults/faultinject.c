#define _GNU_SOURCE
#include "faultinject.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static char g_folder[4096];
static size_t g_folderLength;
static int g_kind = -1, g_nth, g_fired;
static int g_counts[kFaultKinds];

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

// Counts a call of kind on a file under the folder; true when it is to fail.
static int Fails(int kind, int under) {
  if (!under) return 0;
  ++g_counts[kind];
  if (kind == g_kind && g_counts[kind] == g_nth) {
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
  if (Fails(kFaultWrite, FdUnder(fd))) {
    errno = ENOSPC;
    return -1;
  }
  return real_write(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  REAL(pwrite);
  if (Fails(kFaultWrite, FdUnder(fd))) {
    errno = ENOSPC;
    return -1;
  }
  return real_pwrite(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t at) {
  REAL(pwrite64);
  if (Fails(kFaultWrite, FdUnder(fd))) {
    errno = ENOSPC;
    return -1;
  }
  return real_pwrite64(fd, buf, n, at);
}

size_t fwrite(const void* buf, size_t size, size_t count, FILE* f) {
  REAL(fwrite);
  if (Fails(kFaultWrite, FdUnder(fileno(f)))) {
    errno = ENOSPC;
    return 0;
  }
  return real_fwrite(buf, size, count, f);
}

int fsync(int fd) {
  REAL(fsync);
  if (Fails(kFaultSync, FdUnder(fd))) {
    errno = EIO;
    return -1;
  }
  return real_fsync(fd);
}

int fdatasync(int fd) {
  REAL(fdatasync);
  if (Fails(kFaultSync, FdUnder(fd))) {
    errno = EIO;
    return -1;
  }
  return real_fdatasync(fd);
}

int close(int fd) {
  REAL(close);
  const int fails = Fails(kFaultClose, FdUnder(fd));
  const int rc = real_close(fd);
  if (fails) {
    errno = EIO;
    return -1;
  }
  return rc;
}

int fclose(FILE* f) {
  REAL(fclose);
  const int fails = Fails(kFaultClose, FdUnder(fileno(f)));
  const int rc = real_fclose(f);
  if (fails) {
    errno = EIO;
    return EOF;
  }
  return rc;
}

int rename(const char* from, const char* to) {
  REAL(rename);
  if (Fails(kFaultRename, Under(from) || Under(to))) {
    errno = EIO;
    return -1;
  }
  return real_rename(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  REAL(renameat);
  if (Fails(kFaultRename, Under(from) || Under(to))) {
    errno = EIO;
    return -1;
  }
  return real_renameat(fromDir, from, toDir, to);
}
