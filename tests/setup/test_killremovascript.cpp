// Remova's last changes and its self-deleting script, killed at the start of
// each of their steps (the script's session killed as a logout would), then
// Setup or Remova again (killmoments.h): each moment ends as a clean run,
// with nothing left.
#include "killmoments.h"

using namespace killmoments;

TEST(KillChild, Runs) { RunChild(); }

TEST_F(KillMoments, RemovalsLastChangesAndItsScript) {
  Run(TStart::Installed, TKilled::Remova, "KillChild.Runs", /*children=*/true, /*lastMoments=*/16);
}
