// Remova killed just before each of its changes (a sample; all with
// QUILLO_KILL_ALL=1), then Setup or Remova again (killmoments.h).
#include "killmoments.h"

using namespace killmoments;

TEST(KillChild, Runs) { RunChild(); }

TEST_F(KillMoments, Removal) { Run(TStart::Installed, TKilled::Remova, "KillChild.Runs"); }
