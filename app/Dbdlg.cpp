/*
 * Runs a dialog that narrows down from database to table to column, and turns a worksheet into a
 * dBASE table. Each step fills the next list: opening a database lists its tables, and opening a
 * table lists its columns through Table1. The choices are kept in DatabaseName and TableName,
 * while the column is read from the list's selection on demand. A conversion measures the sheet in
 * one pass and writes it in a second, then makes the target's folder the current database, so the
 * new table can be picked at once. Strings are held in GBK and converted for Qt and for the
 * filesystem calls.
 */
#include "app/Dbdlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <filesystem>

#include "app/Fielddlg.h"
#include "app/Folderdlg.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/pictures.h"
#include "platform/base/paths.h"
#include "platform/base/qtext.h"
#include "platform/base/text.h"
#include "platform/data/tablewriter.h"

namespace quillo {

TFrmODBC* FrmODBC = nullptr;

namespace fs = std::filesystem;

namespace {

// An empty result means that no row is selected; the click handlers test for it before they use
// the name.
std::string SelectedText(const QListWidget* list) {
  const QList<QListWidgetItem*> items = list->selectedItems();
  return items.isEmpty() ? std::string() : FromQ(items.front()->text());
}

void Fill(QListWidget* list, const std::vector<std::string>& names) {
  list->clear();
  for (const std::string& n : names) list->addItem(ToQ(n));
}

// Cuts at the last dot only, so "a.b.dbf" gives "a.b"; a name whose only dot comes first, such as
// ".dbf", stays whole rather than becoming empty.
std::string WithoutExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The file name of a path without its folder, with the extension replaced.
std::string ChangedFileName(const std::string& gbkPath, const std::string& ext) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is kept.
  // Searching GBK bytes for '/' and '.' works because neither value occurs as the second byte of a
  // two-byte character. "/data/list.xlsx" with ".DBF" gives "list.DBF".
  std::string name = gbkPath.substr(gbkPath.find_last_of('/') + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  return name + ext;
}

}  // namespace

std::string ResolveDatabaseName(const std::string& databaseName, const std::string& programDir) {
  // Aliases are tested before any path, so an alias wins over a folder of the same name beside the
  // program.
  if (databaseName.empty() || AliasExists(databaseName)) return databaseName;
  const fs::path path(GbkToUtf8(databaseName));
  if (path.is_absolute() || programDir.empty()) return databaseName;
  const std::string inProgramDir = JoinPath(GbkToUtf8(programDir), path.string());
  // With the error_code overload a failing lookup does not throw; it counts as not found and the
  // name is returned unchanged.
  std::error_code ec;
  return fs::exists(inProgramDir, ec) ? Utf8ToGbk(inProgramDir) : databaseName;
}

const char* TFrmODBC::FolderEntry() { return "<存放数据表的目录>"; }

TFrmODBC::TFrmODBC(QWidget* parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("FrmODBC"));
  setWindowTitle(ToQ(G("配置数据库")));
  setWindowIcon(ToolIcon(TIconId::Field));
  resize(576, 406);
  setFont(FormFont(G("宋体"), 12));

  auto* grid = new QGridLayout;
  // Lists go into grid columns 0, 2 and 4 and the arrows into 1 and 3. Only the list columns get a
  // stretch, so a wider window widens the lists and not the arrows.
  auto addList = [&](const char* caption, int column, QLabel*& label, QListWidget*& list, const char* name) {
    label = PlainLabel(ToQ(G(caption)), this);
    list = new QListWidget(this);
    list->setObjectName(QLatin1String(name));
    grid->addWidget(label, 0, column);
    grid->addWidget(list, 1, column);
    grid->setColumnStretch(column, 1);
  };
  auto addArrow = [&](const char* hint, int column, const char* name) {
    auto* b = new QPushButton(QStringLiteral(">"), this);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(ToQ(G(hint)));
    b->setFixedWidth(28);
    grid->addWidget(b, 1, column, Qt::AlignVCenter);
    return b;
  };
  addList("数据库", 0, Label1, ListBox1, "ListBox1");
  Button1 = addArrow("打开数据库或目录", 1, "Button1");
  addList("表", 2, Label2, ListBox2, "ListBox2");
  Button2 = addArrow("打开表", 3, "Button2");
  addList("字段", 4, Label3, ListBox3, "ListBox3");

  Label5 = PlainLabel(ToQ(G("提示：如果是DBF格式文件，在\"数据表\"中选择<存放数据表的目录>")), this);
  Label4 = PlainLabel(ToQ(G("如果是Excel,首先将Excel转换成DBF格式文件")), this);
  Button5 = new QPushButton(ToQ(G("转换")), this);
  Button5->setObjectName(QStringLiteral("Button5"));
  Button5->setToolTip(ToQ(G("将Excel转换成DBF格式文件")));
  PBar = new QProgressBar(this);
  PBar->setObjectName(QStringLiteral("PBar"));
  PBar->setRange(0, 100);
  // Hidden until ConvertSheet shows it.
  PBar->hide();
  Button3 = new QPushButton(ToQ(G("确 定")), this);
  Button3->setObjectName(QStringLiteral("Button3"));
  SetButtonResult(Button3, mrOk);
  Button4 = new QPushButton(ToQ(G("取 消")), this);
  Button4->setObjectName(QStringLiteral("Button4"));
  SetButtonResult(Button4, mrCancel);

  auto* hints = new QVBoxLayout;
  hints->addWidget(Label5);
  auto* excel = new QHBoxLayout;
  excel->addWidget(Label4);
  excel->addWidget(Button5);
  excel->addStretch(1);
  hints->addLayout(excel);
  hints->addWidget(PBar);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(Button3);
  buttons->addWidget(Button4);
  auto* bottom = new QHBoxLayout;
  bottom->addLayout(hints, 1);
  bottom->addLayout(buttons);
  auto* all = new QVBoxLayout(this);
  all->addLayout(grid, 1);
  all->addLayout(bottom);

  // A double click in either of the first two lists does the same as the arrow beside it, so both
  // signals lead to one handler.
  connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(Button1); }));
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, Guarded([this] { Button1Click(ListBox1); }));
  connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(Button2); }));
  connect(ListBox2, &QListWidget::itemDoubleClicked, this, Guarded([this] { Button2Click(ListBox2); }));
  connect(ListBox3, &QListWidget::itemDoubleClicked, this, Guarded([this] { ListBox3DblClick(ListBox3); }));
  connect(Button5, &QPushButton::clicked, this, Guarded([this] { Button5Click(Button5); }));

  OpenDialog1.DefaultExt = "XLS";
  OpenDialog1.Filter = G("Excel文件(*.xls;*.xlsx)|*.xls;*.xlsx|所有文件(*.*)|*.*");
  SaveDialog1.DefaultExt = "DBF";
  SaveDialog1.Filter = G("DBF格式文件(*.dbf)|*.dbf|所有文件(*.*)|*.*");
  // The conversion replaces an existing table of the chosen name, so the question has to come
  // here, before any work starts.
  SaveDialog1.OverwritePrompt = true;
}

TFrmODBC::~TFrmODBC() = default;

void TFrmODBC::showEvent(QShowEvent* event) {
  CenterOnScreen();
  TModalForm::showEvent(event);
  // Listing the aliases may fail, and an exception must not travel through Qt's event dispatch,
  // hence the guarded call.
  RunGuarded([this] { FormShow(this); });
}

void TFrmODBC::FormShow(QObject*) {
  // The aliases are listed on the first showing only; later showings keep the lists and their
  // selections, while the title is worked out anew each time.
  if (!AliasesListed) {
    AliasesListed = true;
    Fill(ListBox1, GetAliasNames());
    ListBox1->addItem(ToQ(G(FolderEntry())));
  }
  const bool chosen = !DatabaseName.empty() && !TableName.empty();
  // The parts are joined in GBK and converted once, as DatabaseName is GBK already: "data" and
  // "list" give "已配置数据库[data-list]".
  setWindowTitle(ToQ(chosen ? G("已配置数据库[") + DatabaseName + "-" + TableName + "]" : G("配置数据库")));
}

void TFrmODBC::Button1Click(QObject*) {
  const std::string entry = SelectedText(ListBox1);
  if (entry.empty()) {
    MessageBox(G("未选数据库名！"));
    return;
  }
  DatabaseName = entry;
  // FolderEntry() is UTF-8 while the list's text comes back as GBK, so the constant is converted
  // before comparing.
  if (entry == G(FolderEntry())) {
    if (FrmSelectDir && FrmSelectDir->ShowModal() == mrOk) {
      DatabaseName = FrmSelectDir->Dir->Directory();
      ListTableFiles(DatabaseName, ListBox2);
    }
    return;
  }
  TDatabase db(entry);
  db.Open();
  std::vector<std::string> names = db.GetTableNames();
  // An alias can stand for a folder, whose tables are files; they are shown here without
  // extension, whereas ListTableFiles shows the names as it gets them.
  if (db.IsFolder())
    for (std::string& n : names) n = WithoutExtension(n);
  Fill(ListBox2, names);
}

void TFrmODBC::Button2Click(QObject*) {
  if (DatabaseName.empty()) return;
  const std::string table = SelectedText(ListBox2);
  if (table.empty()) {
    MessageBox(G("未选表名！"));
    return;
  }
  TableName = table;
  Table1.Close();
  // Only Table1 gets the resolved path. DatabaseName keeps the name as chosen, so a relative name
  // stays relative for the caller.
  Table1.DatabaseName = ResolveDatabaseName(DatabaseName, ProgramDir);
  Table1.TableName = TableName;
  Table1.Open();
  Fill(ListBox3, Table1.GetFieldNames());
  // The column list is all the dialog needs: the table file is not kept open.
  Table1.Close();
}

// Double-clicking a column confirms the dialog; SelectedField then finds that row still selected.
void TFrmODBC::ListBox3DblClick(QObject*) { SetModalResult(mrOk); }

std::string TFrmODBC::SelectedField() const { return SelectedText(ListBox3); }

void TFrmODBC::ListTableFiles(const std::string& folder, QListWidget* list) {
  // Cleared before the folder is read, so that a failure leaves an empty list and not the tables
  // of the previous folder.
  list->clear();
  TDatabase db(folder);
  Fill(list, db.GetTableNames());
}

void TFrmODBC::Button5Click(QObject*) {
  if (!OpenDialog1.Execute()) return;
  SaveDialog1.FileName = ChangedFileName(OpenDialog1.FileName, ".DBF");
  if (!SaveDialog1.Execute()) return;
  const std::string target = SaveDialog1.FileName;

  // A failed conversion leaves no workbook open and no progress shown.
  struct TCleanUp {
    TFrmODBC* f;
    ~TCleanUp() {
      // Sheet points into the workbook, so it is reset before the workbook is destroyed. The
      // destructor runs on a normal return as well as on an exception.
      f->Sheet = nullptr;
      f->WorkBook.reset();
      f->PBar->hide();
    }
  } cleanUp{this};
  WorkBook = OpenWorkbook(OpenDialog1.FileName);
  Sheet = &WorkBook->Sheet();
  ConvertSheet(*Sheet, target);
  WorkBook->Close();

  MessageBox(G("转换完毕！"));
  PBar->hide();

  fs::path folder = fs::path(GbkToUtf8(target)).parent_path();
  std::error_code ec;
  // A bare file name has no parent path, so the current folder stands in for it. Normalising
  // "/home/u/." leaves "/home/u/"; the loop below strips that slash but stops at one character,
  // which keeps the root "/".
  folder = fs::absolute(folder.empty() ? fs::path(".") : folder, ec).lexically_normal();
  std::string dir = folder.string();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  DatabaseName = Utf8ToGbk(dir);
  ListTableFiles(DatabaseName, ListBox2);
}

void TFrmODBC::ConvertSheet(const TSheetSource& sheet, const std::string& path) {
  // An empty sheet's used range is its first cell.
  ColCount = std::min(std::max(1, sheet.ColCount()), kMaxColumns);
  // With a single row both passes find nothing to read, and the table gets its columns but no
  // records.
  RowCount = std::max(1, sheet.RowCount());
  // The work runs in slices of about kSliceCells cells, the window
  // answering between them; its controls wait meanwhile.
  constexpr int kSliceCells = 512;
  // A sheet of 5 columns is read 102 rows at a time, one of 180 columns 2 rows at a time.
  const int rowsPerSlice = std::max(1, kSliceCells / ColCount);
  struct TControlsOff {
    std::vector<QWidget*> off;
    explicit TControlsOff(std::vector<QWidget*> widgets) {
      for (QWidget* w : widgets)
        if (w->isEnabled()) {
          w->setEnabled(false);
          // Only widgets disabled here are remembered, so one that was already disabled stays so
          // afterwards.
          off.push_back(w);
        }
    }
    ~TControlsOff() {
      for (QWidget* w : off) w->setEnabled(true);
    }
  } controlsOff({ListBox1, Button1, ListBox2, Button2, ListBox3, Button3, Button4, Button5});
  TWaitCursor wait;  // after the controls: showing it runs the event loop
  // Both passes share one bar, the second continuing where the first ended: with 10 rows the first
  // pass stops at 9 and the second counts on from there.
  PBar->setRange(0, 2 * RowCount);
  PBar->setValue(0);
  PBar->show();
  // Starting at 1 gives a column without any text a field one byte wide. Slot 0 is unused, since
  // columns count from 1.
  for (int i = 0; i <= ColCount; ++i) ColWidths[static_cast<size_t>(i)] = 1;

  // First pass: the widths (bytes of the GBK text); row 1 is not read.
  int row = 2;
  RunInSlices([&] {
    // row lives outside the lambda and carries the position from one slice to the next. With 1000
    // rows and 5 columns the first slice covers rows 2 to 103.
    for (const int end = std::min(RowCount + 1, row + rowsPerSlice); row < end; ++row)
      for (int col = 1; col <= ColCount; ++col) {
        const int length = static_cast<int>(sheet.CellText(row, col).size());
        if (length > ColWidths[static_cast<size_t>(col)]) ColWidths[static_cast<size_t>(col)] = length;
      }
    PBar->setValue(row - 2);  // one step a row read
    return row <= RowCount;
  });
  for (int i = 0; i <= ColCount; ++i)
    ColWidths[static_cast<size_t>(i)] = std::min(ColWidths[static_cast<size_t>(i)], kMaxWidth);

  std::vector<TFieldDef> defs;
  for (int col = 1; col <= ColCount; ++col) {
    TFieldDef d;
    d.Name = SheetColumnName(col);
    d.DataType = ftString;
    d.Size = ColWidths[static_cast<size_t>(col)];
    defs.push_back(d);
  }
  // Second pass: one record per row, written as it is read into a new file
  // beside the table; it replaces one of that name only when every row is
  // done: a failure part way leaves the old table (or none).
  TDbaseTableWriter table(path, defs);
  // One buffer serves all rows; every slot is overwritten before each Append, so no text is left
  // over from the row before.
  std::vector<std::string> texts(static_cast<size_t>(ColCount));
  row = 2;
  RunInSlices([&] {
    for (const int end = std::min(RowCount + 1, row + rowsPerSlice); row < end; ++row) {
      for (int col = 1; col <= ColCount; ++col) texts[static_cast<size_t>(col - 1)] = sheet.CellText(row, col);
      table.Append(texts);
    }
    PBar->setValue(RowCount - 1 + row - 2);
    return row <= RowCount;
  });
  table.Commit();
}

}  // namespace quillo
