/* A slow medium for the installer's end-to-end test: preloaded into Setup, it
 * makes every stdio read take SLOW_READ_MS milliseconds longer (the archives
 * are read through stdio), so that the unpack dialog is on the screen long
 * enough to be watched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

size_t fread(void* buffer, size_t size, size_t count, FILE* stream) {
  static size_t (*real)(void*, size_t, size_t, FILE*);
  static long delayMs = -1;
  if (!real) real = (size_t (*)(void*, size_t, size_t, FILE*))dlsym(RTLD_NEXT, "fread");
  if (delayMs < 0) {
    const char* v = getenv("SLOW_READ_MS");
    delayMs = v ? atol(v) : 0;
  }
  if (delayMs > 0) {
    struct timespec pause = {delayMs / 1000, (delayMs % 1000) * 1000000L};
    nanosleep(&pause, NULL);
  }
  return real(buffer, size, count, stream);
}
