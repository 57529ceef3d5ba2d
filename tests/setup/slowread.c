/* A slow medium for the installer's end-to-end test: preloaded into Setup, it
 * makes every stdio read take SLOW_READ_US_PER_KB microseconds longer per
 * kilobyte asked for (the archives are read through stdio), so that the
 * unpack dialog is on the screen long enough to be watched, while the medium
 * is checked and while it is unpacked. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

size_t fread(void* buffer, size_t size, size_t count, FILE* stream) {
  static size_t (*real)(void*, size_t, size_t, FILE*);
  static long perKb = -1;
  if (!real) real = (size_t (*)(void*, size_t, size_t, FILE*))dlsym(RTLD_NEXT, "fread");
  if (perKb < 0) {
    const char* v = getenv("SLOW_READ_US_PER_KB");
    perKb = v ? atol(v) : 0;
  }
  const long long us = (long long)perKb * (long long)(size * count) / 1024;
  if (us > 0) {
    struct timespec pause = {(time_t)(us / 1000000), (long)(us % 1000000) * 1000L};
    nanosleep(&pause, NULL);
  }
  return real(buffer, size, count, stream);
}
