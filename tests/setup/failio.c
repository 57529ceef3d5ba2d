/* A fault injector for the installer's tests: preloaded into a test process,
 * it makes every call of one kind (FAIL_IO_CALL: write, fsync, close or
 * rename, renameat) on a file below one folder (FAIL_IO_BELOW) fail with EIO. A failed
 * close still releases its descriptor, as the kernel's does. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int Armed(const char* call) {
  const char* which = getenv("FAIL_IO_CALL");
  return which && strcmp(which, call) == 0;
}

static int Below(const char* path) {
  const char* folder = getenv("FAIL_IO_BELOW");
  if (!folder || !*folder || !path) return 0;
  const size_t n = strlen(folder);
  return strncmp(path, folder, n) == 0 && (path[n] == '/' || path[n] == 0);
}

static int FdBelow(int fd) {
  char link[64], path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = 0;
  return Below(path);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  static ssize_t (*real)(int, const void*, size_t);
  if (!real) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  if (Armed("write") && FdBelow(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, buffer, count);
}

int fsync(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  if (Armed("fsync") && FdBelow(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

int close(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "close");
  const int fail = Armed("close") && FdBelow(fd);
  const int rc = real(fd);
  if (fail) {
    errno = EIO;
    return -1;
  }
  return rc;
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  if (Armed("rename") && Below(to)) {
    errno = EIO;
    return -1;
  }
  return real(from, to);
}

/* renameat into a folder below, the folder given by its descriptor. */
int renameat(int fromFd, const char* from, int toFd, const char* to) {
  static int (*real)(int, const char*, int, const char*);
  if (!real) real = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
  if (Armed("rename") && (to[0] == '/' ? Below(to) : (toFd == AT_FDCWD ? 0 : FdBelow(toFd)))) {
    errno = EIO;
    return -1;
  }
  return real(fromFd, from, toFd, to);
}
