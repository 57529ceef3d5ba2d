// Arming the fault injector from the environment, for a program that loads it
// with LD_PRELOAD (a real second process): QUILLO_FAULT="kind nth folder",
// kind one of write, sync, close, rename; the folder an absolute path.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "faultinject.h"

__attribute__((constructor)) static void ArmFromEnvironment(void) {
  const char* arming = getenv("QUILLO_FAULT");
  if (!arming) return;
  static const char* const kinds[kFaultKinds] = {"write", "sync", "close", "rename"};
  char kind[16], folder[4096];
  int nth = 0;
  if (sscanf(arming, "%15s %d %4095[^\n]", kind, &nth, folder) != 3) return;
  for (int k = 0; k < kFaultKinds; ++k)
    if (strcmp(kind, kinds[k]) == 0) FaultArm(folder, k, nth);
}
