// An installation into a new folder below a new parent, then Remova from the
// menu: the parent Setup made goes with the installation, once the script
// has removed the installation folder; a parent that was there stays.
#include "endtoend.h"

using namespace endtoend;

TEST_F(EndToEnd, TheEmptyParentsSetupMadeGoWithTheInstallation) {
  TTempDir tmp;
  TSandbox sandbox(tmp.Path() / "sandbox");
  ClearRegistry();
  fs::create_directories(sandbox.Root() / "Apps");  // there before: stays
  const TListing before = ListTree(sandbox.Root());
  const fs::path inst = sandbox.Root() / "Apps" / "我的 软件" / "条码 打印";
  const TInstallRun run = Install(medium_, QString::fromStdString(inst.string()));
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages[0].first, "系统已安装，欢迎使用！");
  ASSERT_TRUE(Exists(inst / "Quillo"));
  EXPECT_EQ(Uninstall(inst), std::vector<std::string>{});
  EXPECT_FALSE(Exists(inst.parent_path()));
  EXPECT_TRUE(Exists(sandbox.Root() / "Apps"));
  ExpectSameListing(before, ListTree(sandbox.Root()));
}
