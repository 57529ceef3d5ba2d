// The conversion of a workbook of 200,000 x 20 numbers in bounded memory:
// run in a child process of this program whose address space is limited
// to what it held at the start and 320 MB more (the conversion that held
// the table as per-cell objects until the commit needed some 540 MB), it
// makes the right table, as shapelib reads it.
#include <gtest/gtest.h>
#include <shapefil.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/Dbdlg.h"
#include "sheets/Xlsconvert.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

constexpr int kRows = 200000, kCols = 20;
constexpr long long kBudget = 320LL << 20;  // bytes of address space over the child's start

double Number(int row, int col) { return row * 0.25 + col * 1000; }  // row 1.., col 0..

// Bytes of the process's address space now.
long long AddressSpace() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::atoll(line.c_str() + 7) * 1024;
  return 0;
}

// The child: converts the workbook QUILLO_CONVERT_BOOK into QUILLO_CONVERT_TABLE
// under the bound; started by the test below, skipped otherwise.
TEST(ConversionMemoryChild, ConvertsUnderTheBound) {
  const char* book = std::getenv("QUILLO_CONVERT_BOOK");
  const char* table = std::getenv("QUILLO_CONVERT_TABLE");
  if (!book || !table) GTEST_SKIP() << "run by ConversionMemory";
  const rlimit bound{static_cast<rlim_t>(AddressSpace() + kBudget), static_cast<rlim_t>(AddressSpace() + kBudget)};
  ASSERT_EQ(setrlimit(RLIMIT_AS, &bound), 0);
  TScopedUiHooks ui;
  TFrmODBC dlg;
  dlg.ConvertSheet(OpenWorkbook(G(book))->Sheet(), G(table));
}

TEST(ConversionMemory, LargeWorkbookConvertsInBoundedMemory) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's shadow memory takes no address space limit";
#endif
  const fs::path dir = fs::path(std::getenv("HOME")) / "convert-memory";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string book = (dir / "numbers.xlsx").string(), table = (dir / "NUMBERS.DBF").string();
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt(book.c_str(), &options);
  ASSERT_NE(wb, nullptr);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "S");
  for (int c = 0; c < kCols; ++c)
    worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), ("N" + std::to_string(c)).c_str(), nullptr);
  for (int r = 1; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c)
      worksheet_write_number(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), Number(r, c), nullptr);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

  const pid_t child = fork();
  if (child == 0) {
    setenv("QUILLO_CONVERT_BOOK", book.c_str(), 1);
    setenv("QUILLO_CONVERT_TABLE", table.c_str(), 1);
    execl("/proc/self/exe", "test_conversionmemory", "--gtest_filter=ConversionMemoryChild.*", nullptr);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  std::printf("the child's peak resident set: %ld MB\n", usage.ru_maxrss / 1024);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the conversion failed under the bound";

  DBFHandle h = DBFOpen(table.c_str(), "rb");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(DBFGetRecordCount(h), kRows - 1);  // rows 2..kRows of the sheet
  EXPECT_EQ(DBFGetFieldCount(h), kCols);
  for (int record : {0, 1, 54321, kRows - 2}) {
    for (int c : {0, 7, kCols - 1}) {
      SCOPED_TRACE(std::to_string(record) + "," + std::to_string(c));
      char text[32];
      std::snprintf(text, sizeof text, "%.15g", Number(record + 1, c));
      EXPECT_EQ(std::string(DBFReadStringAttribute(h, record, c)), text);
    }
  }
  DBFClose(h);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quillo
