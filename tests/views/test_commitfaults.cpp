// A bill saved into two dBASE tables (main and detail) with each write,
// sync, close and rename of the table files failing in turn (the fault
// injector): every table file stays byte for byte what it was and the view
// shows "操作未获成功，建议重试一次!" with the bill kept on screen, or the
// whole bill is in and no failure is shown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cells/Mgrid.h"
#include "faultinject.h"
#include "foldersnapshot.h"
#include "platform/data/dataset.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"
#include "views/Customtable.h"
#include "datatest.h"
#include "viewtest.h"

namespace quillo {
namespace {

using namespace testing_views;
using namespace quillo::testing_faults;
namespace fs = std::filesystem;

const char* const kFailed = "操作未获成功，建议重试一次!";

class BillCommitFaults : public ::testing::Test {
 public:
  void SetUp() override {
    // A folder in memory where there is one: every run syncs the files it writes.
    char pattern[] = "/dev/shm/quillo-bill-XXXXXX";
    if (::access("/dev/shm", W_OK) == 0 && mkdtemp(pattern)) shm = pattern;
    scope = shm.empty() ? fs::canonical(std::getenv("HOME")) / "bill-faults" : fs::path(shm);
    dir = scope / "tables";
    fs::create_directories(dir);
    fs::create_directories(scope / "tmp");
    setenv("TMPDIR", (scope / "tmp").c_str(), 1);
    database = dir.string();
    MakeDbaseTable(database, "billmain.dbf", {{"i_btype", ftString, 10}, {"i_bno", ftString, 20}, {"i_client", ftString, 20},
                                    {"i_amount", ftFloat, 12, 2}, {"i_chk", ftString, 10}, {"i_rec", ftString, 2}});
    MakeDbaseTable(database, "billdetail.dbf", {{"i_btype", ftString, 10}, {"i_bno", ftString, 20}, {"i_sno", ftInteger, 0},
                                      {"i_code", ftString, 10}, {"I_NUM", ftFloat, 4, 0}});
    Exec(database,
         "INSERT INTO billmain (i_btype, i_bno, i_client, i_amount) VALUES ('入库', 'OLD', '旧客户', 12.5);"
         "INSERT INTO billdetail (i_btype, i_bno, i_sno, i_code, I_NUM) VALUES ('入库', 'OLD', 0, 'A', 1);"
         "INSERT INTO billdetail (i_btype, i_bno, i_sno, i_code, I_NUM) VALUES ('入库', 'OLD', 1, 'B', 2);");
    start = Snapshot(dir);
  }
  void TearDown() override {
    FaultDisarm();
    unsetenv("TMPDIR");
    std::error_code ec;
    fs::remove_all(scope, ec);
  }

  // The bill OLD edited on a fresh view (client, a changed and an added
  // row), then saved with the faults armed: true when the save reports success.
  bool EditAndSave(int kind, int nth) {
    TCustomTable view;
    LoadTemplate(view, SmallBillTemplate());
    view.SetDatabase(G("入库"), database, "billmain", "billdetail");
    view.GetFrom("OLD");
    EXPECT_EQ(view.CurBillNo, "OLD");
    view.Units[kBillClient]->SetInputText(G("改了"));
    PutNumber(*view.MainGrid(), cBillNum, 1, 7);
    PutText(*view.MainGrid(), cBillCode, 2, "C");
    PutNumber(*view.MainGrid(), cBillNum, 2, 3);
    FaultArm(scope.c_str(), kind, nth);
    const bool ok = view.InsertIntoTable();
    FaultDisarm();
    if (!ok) {
      // The bill stays on screen as it was entered.
      EXPECT_EQ(U(view.Units[kBillClient]->InputText), "改了");
      EXPECT_EQ(view.CurBillNo, "OLD");
    }
    return ok;
  }

  std::string shm;
  fs::path scope, dir;
  std::string database;
  TSnapshot start;
  PrinterScope printer;
};

TEST_F(BillCommitFaults, EveryFaultLeavesTheTablesAsTheyWereOrTheWholeBillIn) {
  static const char* const kinds[] = {"write", "sync", "close", "rename"};
  std::vector<int> counts(kFaultKinds);
  {
    TScopedUiHooks ui;
    ASSERT_TRUE(EditAndSave(-1, 0));
    for (int k = 0; k < kFaultKinds; ++k) counts[static_cast<size_t>(k)] = FaultCount(k);
    for (const auto& m : ui.Messages) EXPECT_NE(U(m.Text), kFailed);
  }
  const TSnapshot saved = Snapshot(dir);
  ASSERT_NE(saved, start);
  EXPECT_EQ(Rows(database, "SELECT i_code, I_NUM FROM billdetail WHERE i_bno = 'OLD' ORDER BY i_sno"),
            (TRows{{"A", "1"}, {"B", "7"}, {"C", "3"}}));
  int failures = 0;
  for (int kind = 0; kind < kFaultKinds; ++kind) {
    EXPECT_GT(counts[static_cast<size_t>(kind)], 0) << kinds[kind];
    for (int nth = 1; nth <= counts[static_cast<size_t>(kind)]; ++nth) {
      SCOPED_TRACE(std::string(kinds[kind]) + " #" + std::to_string(nth));
      Restore(dir, start);
      TScopedUiHooks ui;
      const bool ok = EditAndSave(kind, nth);
      const bool fired = FaultFired();
      bool failureShown = false;
      for (const auto& m : ui.Messages) failureShown = failureShown || U(m.Text) == kFailed;
      EXPECT_EQ(failureShown, !ok);
      if (ok) {
        EXPECT_EQ(Snapshot(dir), saved);
      } else {
        ++failures;
        EXPECT_TRUE(fired);
        EXPECT_EQ(Snapshot(dir), start);
      }
      EXPECT_TRUE(fs::is_empty(scope / "tmp"));
    }
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace quillo
