// The installation medium is made from fixed inputs: two makings from the
// same build give the same files, byte for byte.

#include "endtoend.h"

using namespace endtoend;

TEST_F(EndToEnd, TheSameBuildMakesTheSameMediumByteForByte) {
  TTempDir again;
  const fs::path second = again.Path() / "medium";
  ASSERT_TRUE(MakeMedium(second));
  const auto first = FilesBelow(medium_);
  const auto made = FilesBelow(second);
  ASSERT_EQ(first.size(), 2u);
  for (const auto& [name, bytes] : first) {
    ASSERT_TRUE(made.count(name)) << name;
    EXPECT_TRUE(made.at(name) == bytes) << name << " differs";
  }
  EXPECT_EQ(made.size(), first.size());
}
