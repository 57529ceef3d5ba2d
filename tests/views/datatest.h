// Helpers of the view data tests: a SQLite database file made per test, the
// rows of a statement read back through the dataset layer as texts, template
// files loaded into a view, and grid values put in as an editor would leave
// them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cells/Mgrid.h"
#include "common/numformat.h"
#include "platform/data/dataset.h"
#include "platform/base/text.h"
#include "views/Viewbase.h"
#include "viewtest.h"

namespace quillo::testing_views {

// A fresh SQLite database file under the private HOME, named after the test.
inline std::string NewDatabase(const std::string& utf8Statements) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "-" + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  const std::string path = std::string(std::getenv("HOME")) + "/" + name + ".sqlite";
  std::filesystem::remove(path);
  TDatabase::CreateDatabaseFile(path);
  TDatabase db(path);
  db.ExecSQL(G(utf8Statements));
  return path;
}

inline void Exec(const std::string& database, const std::string& utf8Statements) {
  TDatabase db(database);
  db.ExecSQL(G(utf8Statements));
}

// The rows of a SELECT (UTF-8 statement), each value as its text in UTF-8;
// NULL reads as "<null>".
inline std::vector<std::vector<std::string>> Rows(const std::string& database, const std::string& utf8Select) {
  TQuery q;
  q.DatabaseName = database;
  q.SQL = G(utf8Select);
  q.Open();
  std::vector<std::vector<std::string>> out;
  for (q.First(); !q.Eof(); q.Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < q.FieldCount(); ++i)
      row.push_back(q.Fields(i)->IsNull() ? "<null>" : GbkToUtf8(q.Fields(i)->AsString()));
    out.push_back(row);
  }
  return out;
}

using TRows = std::vector<std::vector<std::string>>;

// Loads the template text into the view through a template file.
inline void LoadTemplate(TViewBase& view, const Tpl& tpl) {
  TempDir dir;
  view.OpenFile(dir.File("view.tpl", tpl.WithEnd()));
}

// A grid cell's value as an editor leaves it (texts UTF-8), the grid marked
// changed and its used rows extended.
inline void PutText(TMGrid& grid, int col, int row, const std::string& utf8) {
  GridCellContent& cell = *grid.CellAt(col, row);
  cell.InputText = cell.DisplayText = G(utf8);
  grid.Modified = true;
  grid.UsedRows = std::max(grid.UsedRows, row + 1);
}
inline void PutNumber(TMGrid& grid, int col, int row, double v) {
  GridCellContent& cell = *grid.CellAt(col, row);
  cell.Number = v;
  cell.InputText = cell.DisplayText = FormatDecimal(v, grid.Columns[static_cast<size_t>(col)].Dot);
  grid.Modified = true;
  grid.UsedRows = std::max(grid.UsedRows, row + 1);
}
inline void PutDate(TMGrid& grid, int col, int row, TDateTime d) {
  GridCellContent& cell = *grid.CellAt(col, row);
  cell.Date = d;
  cell.DisplayText = FormatDateStyle(d, 0);
  grid.Modified = true;
  grid.UsedRows = std::max(grid.UsedRows, row + 1);
}

// A small bill template: number, client and amount cells, a grid of code
// and quantity (two decimals).
enum { kBillNo, kBillClient, kBillAmount, kBillGrid };
enum { cBillCode, cBillNum };
inline Tpl SmallBillTemplate() {
  Tpl t;
  t.Cell("标签", 10, 40, 200, 60, {"Field=i_bno", "Alias=单号"})
      .Cell("标签", 10, 70, 200, 90, {"Field=i_client", "Alias=客户"})
      .Cell("标签", 210, 70, 400, 90, {"Field=i_amount", "Att=1", "Dot=2", "Alias=金额"})
      .Grid(10, 200, 510, 450, 25,
            {{"Alias=编号", "Field=i_code", "Formula=INVALID=NULL"}, {"Alias=数量", "Field=I_NUM", "Att=1", "Dot=2"}});
  return t;
}

// UTF-8 of a GBK text, for readable failures.
inline std::string U(const std::string& gbk) { return GbkToUtf8(gbk); }

}  // namespace quillo::testing_views
