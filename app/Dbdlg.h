// TFrmODBC: the database dialog. It chooses where a label's data comes from
// (an alias of the dataset layer, or a folder of dBASE and Paradox tables),
// one table of it and optionally one of its columns; and it converts the
// active worksheet of an Excel workbook (.xls or .xlsx) into a new dBASE table whose
// character columns are named A, B, C ... like the sheet's columns. The
// caller reads DatabaseName, TableName and SelectedField after mrOk.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "sheets/Xlsconvert.h"
#include "platform/data/dataset.h"
#include "platform/ui/qtui.h"
#include "platform/ui/ui.h"

namespace quillo {

class TFrmODBC;
extern TFrmODBC* FrmODBC;

// A database name as the data side opens it: an alias or an absolute path
// stays as it is; a relative name is a folder or file in the program folder
// when it is there (labels may name "data" beside the program), else it is
// taken from the current folder.
std::string ResolveDatabaseName(const std::string& databaseName, const std::string& programDir);

class TFrmODBC : public TModalForm {
 public:
  explicit TFrmODBC(QWidget* parent = nullptr);
  ~TFrmODBC() override;

  QLabel* Label1;         // "数据库"
  QListWidget* ListBox1;  // aliases, then "<存放数据表的目录>"
  QPushButton* Button1;   // ">": open the database or folder
  QLabel* Label2;         // "表"
  QListWidget* ListBox2;  // tables of the database
  QPushButton* Button2;   // ">": open the table
  QLabel* Label3;         // "字段"
  QListWidget* ListBox3;  // columns of the table
  QPushButton* Button3;   // "确 定": mrOk
  QPushButton* Button4;   // "取 消": mrCancel
  QLabel* Label5;
  QLabel* Label4;
  QPushButton* Button5;  // "转换": spreadsheet conversion
  QProgressBar* PBar;
  TFileDialog OpenDialog1{TFileDialog::Open};
  TFileDialog SaveDialog1{TFileDialog::Save};
  TTable Table1;  // reads the column list of the chosen table

  std::string DatabaseName;  // GBK: an alias, or a folder without a trailing slash
  std::string TableName;
  bool AliasesListed = false;
  std::string ProgramDir;  // relative database names are looked for here first

  // The conversion's workbook and its sheet, while a conversion runs.
  std::unique_ptr<TWorkbookReader> WorkBook;
  const TSheetSource* Sheet = nullptr;
  int RowCount = 0, ColCount = 0;
  std::array<int, 200> ColWidths{};  // character-field width per column, 1-based

  static constexpr int kMaxColumns = 180;
  static constexpr int kMaxWidth = 245;
  static const char* FolderEntry();  // "<存放数据表的目录>" (UTF-8)

  void FormShow(QObject* Sender);
  void Button1Click(QObject* Sender);
  void Button2Click(QObject* Sender);
  void ListBox3DblClick(QObject* Sender);
  void Button5Click(QObject* Sender);
  // The folder's table files: its .db files, then its .dbf files, by name
  // (hidden and unwritable files left out).
  void ListTableFiles(const std::string& folder, QListWidget* list);
  std::string SelectedField() const;

  // The converted sheet as a dBASE table at path (GBK): every column a
  // character field as wide as its longest text (1..245), rows 2.. as
  // records; row 1 is not read. Runs in slices (the window answers, a wait
  // cursor shown, the dialog's controls disabled) and steps the progress bar
  // through both passes; the table is written as it is read.
  void ConvertSheet(const TSheetSource& sheet, const std::string& path);

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace quillo
