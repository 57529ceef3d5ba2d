// The main window's data side: opening a table through the database dialog
// (a SQLite database by alias, a folder of dBASE tables), the live grid and
// the bound objects following its records, editing in the grid, the record
// search, the field and format choosers, arming a column for placing, the
// picture-column editor, and the table a label names when it is read.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/Datapanel.h"
#include "app/Dbdlg.h"
#include "app/Fielddlg.h"
#include "app/Folderdlg.h"
#include "app/Formatdlg.h"
#include "app/Picfielddlg.h"
#include "app/Printdlg.h"
#include "formhelpers.h"
#include "label/Bbitmap.h"
#include "platform/ui/clipboard.h"
#include "platform/data/dataset.h"
#include "platform/print/printer.h"

using namespace formtest;

namespace {

struct TPerson {
  const char* Name;  // UTF-8
  const char* City;  // nullptr: NULL
  int Age;
};
const TPerson kPeople[] = {
    {"张三", "北京", 30}, {"O'Brien", "Dublin", 41}, {"李四", nullptr, 25}, {"Obrien Jr", "Cork", 7}};

// An 8 x 6 picture of one colour as BMP bytes.
std::string BmpBytes(TColor colour) { return TBitmap(8, 6, colour).SaveToBmpBytes(); }

// people(ID, NAME, CITY, AGE, PHOTO) in a SQLite database file; only the
// first person has a photo (red).
void MakeSqlite(const std::string& gbkPath) {
  TDatabase::CreateDatabaseFile(gbkPath);
  TDatabase db(gbkPath);
  db.ExecSQL(
      "CREATE TABLE people (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), CITY VARCHAR(20), AGE INTEGER, "
      "PHOTO GRAPHIC)");
  TQuery q;
  q.DatabaseName = gbkPath;
  q.SQL = "INSERT INTO people (NAME, CITY, AGE, PHOTO) VALUES (:n, :c, :a, :p)";
  bool first = true;
  for (const TPerson& p : kPeople) {
    q.ParamByName("n").SetAsString(G(p.Name));
    if (p.City) q.ParamByName("c").SetAsString(G(p.City));
    else q.ParamByName("c").Clear();
    q.ParamByName("a").SetAsInteger(p.Age);
    if (first) q.ParamByName("p").SetAsBytes(BmpBytes(clRed));
    else q.ParamByName("p").Clear();
    first = false;
    q.ExecSQL();
  }
}

// members.dbf (NAME, CODE) in a folder.
void MakeDbf(const fs::path& folder) {
  TTable t;
  t.DatabaseName = Utf8ToGbk(folder.string());
  t.TableName = "members.dbf";
  t.FieldDefs.Add("NAME", ftString, 12);
  t.FieldDefs.Add("CODE", ftString, 13);
  t.CreateTable();
  t.Open();
  for (const auto& [name, code] : {std::pair{"王芳", "6901234567892"}, std::pair{"刘洋", "6901234567908"}}) {
    t.Append();
    t.FieldByName("NAME")->SetAsString(G(name));
    t.FieldByName("CODE")->SetAsString(code);
    t.Post();
  }
}

// A label naming a database and table, with one text object bound to field.
void WriteBoundLabel(const fs::path& path, const std::string& database, const std::string& table,
                     const std::string& field) {
  TBarDesign d;
  d.DatabaseName = database;
  d.TableName = table;
  d.PlaceNewUnit(1, 10, 10);
  if (!field.empty()) d.SetField(field);
  d.SaveToFile(Utf8ToGbk(path.string()));
}

std::vector<std::string> Entries(const QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(FromQ(list->item(i)->text()));
  return out;
}
std::vector<std::string> Items(const QComboBox* box) {
  std::vector<std::string> out;
  for (int i = 0; i < box->count(); ++i) out.push_back(FromQ(box->itemText(i)));
  return out;
}
void Select(QListWidget* list, const std::string& gbk) {
  const auto found = list->findItems(ToQ(gbk), Qt::MatchExactly);
  ASSERT_FALSE(found.isEmpty()) << GbkToUtf8(gbk);
  list->setCurrentItem(found.front());
}

// One column of the grid, as it shows it.
std::vector<std::string> GridColumn(TForm1& f, int column) {
  std::vector<std::string> out;
  for (int r = 0; r < f.DataSource1->rowCount(); ++r) out.push_back(f.DataSource1->CellText(r, column));
  return out;
}

// The main window, shown, over a program folder holding people.sqlite (alias
// PEOPLE) and the folder dbf/ with members.dbf.
struct TWindow {
  TProgram program;
  TForm1& f;
  std::map<const QDialog*, std::function<int(QDialog&)>> Answers;
  std::vector<std::string> Shown;  // object names of the dialogs shown

  TWindow() : f(program.Start()) {
    f.resize(1000, 700);
    f.show();
    Pump();
    MakeSqlite(Db());
    fs::create_directory(program.folder.Path() / "dbf");
    MakeDbf(program.folder.Path() / "dbf");
    AddAlias("PEOPLE", Db());
    UiHooks().ShowModal = [this](QDialog& d) {
      Shown.push_back(d.objectName().toStdString());
      const auto it = Answers.find(&d);
      return it == Answers.end() ? mrCancel : it->second(d);
    };
  }
  ~TWindow() { DeleteAlias("PEOPLE"); }
  std::string Db() const { return program.folder.Gbk("people.sqlite"); }
  TBarDesign& d() { return *f.Paper; }
  TBaseUnit* Last() { return d().Units[d().UnitCount - 1]; }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const TMessageRecord& m : program.ui.Messages) texts.push_back(m.Text);
    return texts;
  }
  // Opens a bound label through the file command.
  void OpenLabel(const std::string& database, const std::string& table, const std::string& field = "NAME") {
    WriteBoundLabel(program.folder.Path() / "bound.tag", database, table, field);
    f.FileName = program.folder.Gbk("bound.tag");
    f.OpenLabelFile(f.FileName);
  }
  // The database dialog answers: database entry, table, column (may be "").
  void AnswerDatabaseDialog(const std::string& database, const std::string& table, const std::string& column,
                            const std::string& folder = "") {
    Answers[FrmODBC] = [=, this](QDialog&) {
      Select(FrmODBC->ListBox1, database);
      Answers[FrmSelectDir] = [=](QDialog&) {
        FrmSelectDir->Dir->SetDirectory(folder);
        return mrOk;
      };
      FrmODBC->Button1->click();
      Select(FrmODBC->ListBox2, table);
      FrmODBC->Button2->click();
      if (!column.empty()) Select(FrmODBC->ListBox3, column);
      FrmODBC->Button3->click();
      return FrmODBC->result();
    };
  }
};

}  // namespace

// ---------------------------------------------------------------- the database dialog

TEST(DataPanel, OpensASqliteTableByAliasThroughTheDialog) {
  TWindow w;
  EXPECT_FALSE(w.f.PnDB->isVisible());
  EXPECT_TRUE(w.f.N19->isEnabled());
  w.AnswerDatabaseDialog("PEOPLE", "people", "NAME");
  w.f.N19->trigger();
  EXPECT_TRUE(w.Messages().empty());
  EXPECT_TRUE(w.f.PnDB->isVisible());
  EXPECT_TRUE(w.f.DBSplit->isVisible());
  EXPECT_EQ(w.d().DatabaseName, "PEOPLE");
  EXPECT_EQ(w.d().TableName, "people");
  EXPECT_TRUE(w.d().Modified);
  EXPECT_EQ(w.d().Table, w.f.Query1.get());
  const std::vector<std::string> columns = {"ID", "NAME", "CITY", "AGE", "PHOTO"};
  EXPECT_EQ(Items(w.f.CBFields), columns);
  EXPECT_EQ(FromQ(w.f.CBFields->currentText()), "ID");
  EXPECT_EQ(Entries(FrmSelectField->ListBox1), columns);

  // The grid shows every record; the picture column as (GRAPHIC), with an ellipsis button.
  ASSERT_EQ(w.f.DataSource1->columnCount(), 5);
  EXPECT_EQ(GridColumn(w.f, 1), (std::vector<std::string>{G("张三"), "O'Brien", G("李四"), "Obrien Jr"}));
  EXPECT_EQ(GridColumn(w.f, 2), (std::vector<std::string>{G("北京"), "Dublin", "", "Cork"}));
  EXPECT_EQ(GridColumn(w.f, 3), (std::vector<std::string>{"30", "41", "25", "7"}));
  EXPECT_EQ(w.f.DataSource1->CellText(0, 4), "(GRAPHIC)");
  EXPECT_EQ(FromQ(w.f.DataSource1->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString()), "NAME");
  ASSERT_EQ(w.f.DBGrid1->Columns.size(), 5u);
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(w.f.DBGrid1->Columns[i].ButtonStyle == TColumnButtonStyle::cbsEllipsis, i == 4) << i;

  // The chosen text column is armed: the next press places a bound text object.
  EXPECT_TRUE(w.f.FieldArmed);
  EXPECT_EQ(w.f.CurrentTool, 1);
  EXPECT_EQ(w.d().ToolCursor, 20);
  EXPECT_FALSE(w.f.TBUnit[1]->isChecked());
  w.f.PaperMouseDown(nullptr, TMouseButton::mbLeft, 0, 40, 40);
  EXPECT_FALSE(w.f.FieldArmed);
  EXPECT_EQ(w.Last()->UnitName, G("标签"));
  EXPECT_EQ(w.Last()->Field, "NAME");
}

TEST(DataPanel, OpensADbaseFolderThroughTheFolderChooser) {
  TWindow w;
  const std::string folder = w.program.folder.Gbk("dbf");
  w.AnswerDatabaseDialog(G("<存放数据表的目录>"), "members.dbf", "", folder);
  w.f.N19->trigger();
  EXPECT_EQ(w.Shown, (std::vector<std::string>{"FrmODBC", "FrmSelectDir"}));
  EXPECT_EQ(Entries(FrmODBC->ListBox2), std::vector<std::string>{"members.dbf"});
  EXPECT_EQ(w.d().DatabaseName, folder);
  EXPECT_EQ(w.d().TableName, "members.dbf");
  EXPECT_TRUE(w.f.PnDB->isVisible());
  EXPECT_EQ(GridColumn(w.f, 0), (std::vector<std::string>{G("王芳"), G("刘洋")}));
  EXPECT_EQ(GridColumn(w.f, 1), (std::vector<std::string>{"6901234567892", "6901234567908"}));
  // No column chosen: nothing is armed.
  EXPECT_FALSE(w.f.FieldArmed);
  EXPECT_EQ(w.f.CurrentTool, 0);
  // The field chooser and the format command are enabled for a text object now.
  w.d().PlaceNewUnit(1, 20, 20);
  w.f.UpdateToolState();
  EXPECT_TRUE(w.f.TBSelField->isEnabled());
  EXPECT_TRUE(w.f.NFormat->isEnabled());
}

TEST(DataPanel, ThePictureColumnArmsThePictureTool) {
  TWindow w;
  w.AnswerDatabaseDialog("PEOPLE", "people", "PHOTO");
  w.f.N19->trigger();
  EXPECT_EQ(w.f.CurrentTool, 3);
  EXPECT_EQ(w.d().ToolCursor, 22);
  w.f.PaperMouseDown(nullptr, TMouseButton::mbLeft, 0, 40, 40);
  EXPECT_EQ(w.Last()->UnitName, G("位图"));
  EXPECT_EQ(w.Last()->Field, "PHOTO");
}

TEST(DataPanel, TheLabelsOwnTableIsNotOpenedAgain) {
  TWindow w;
  w.AnswerDatabaseDialog("PEOPLE", "people", "");
  w.f.N19->trigger();
  w.f.Query1->SetRecNo(3);
  w.d().Modified = false;
  w.AnswerDatabaseDialog("PEOPLE", "people", "AGE");
  w.f.N19->trigger();
  EXPECT_EQ(w.f.Query1->RecNo(), 3);  // the query kept its place
  EXPECT_TRUE(w.d().Modified);
  EXPECT_TRUE(w.f.FieldArmed);
  EXPECT_EQ(w.f.ArmedField, "AGE");

  // A different letter case is another table: it is opened again.
  w.Answers[FrmODBC] = [&](QDialog&) {
    FrmODBC->TableName = "PEOPLE";
    return mrOk;
  };
  w.f.N19->trigger();
  EXPECT_EQ(w.d().TableName, "PEOPLE");
  EXPECT_EQ(w.f.Query1->RecNo(), 1);
}

TEST(DataPanel, ATableThatCannotBeOpenedLeavesTheBindingAndThePanel) {
  TWindow w;
  w.AnswerDatabaseDialog("PEOPLE", "people", "");
  w.f.N19->trigger();
  w.d().Modified = false;
  // The dialog offers a table that is gone by the time the window opens it.
  w.Answers[FrmODBC] = [&](QDialog&) {
    FrmODBC->DatabaseName = "PEOPLE";
    FrmODBC->TableName = "vanished";
    return mrOk;
  };
  w.f.N19->trigger();
  EXPECT_EQ(w.Messages(), std::vector<std::string>{G("打开数据库错误！")});
  EXPECT_EQ(w.program.ui.Messages[0].Caption, G("提示"));
  EXPECT_EQ(w.d().TableName, "people");
  EXPECT_TRUE(w.f.PnDB->isVisible());
  EXPECT_FALSE(w.f.Query1->Active());
  EXPECT_TRUE(w.d().Modified);
  // A cancelled dialog changes nothing.
  w.d().Modified = false;
  w.Answers.erase(FrmODBC);
  w.f.N19->trigger();
  EXPECT_FALSE(w.d().Modified);
}

// ---------------------------------------------------------------- the label's table

TEST(DataPanel, ALabelNamingATableOpensIt) {
  TWindow w;
  w.OpenLabel("PEOPLE", "people");
  EXPECT_TRUE(w.Messages().empty());
  EXPECT_TRUE(w.f.PnDB->isVisible());
  EXPECT_TRUE(w.f.Query1->Active());
  EXPECT_EQ(FromQ(w.f.CBFields->currentText()), "ID");
  EXPECT_EQ(FrmODBC->DatabaseName, "PEOPLE");
  EXPECT_EQ(FrmODBC->TableName, "people");
  EXPECT_EQ(w.Last()->Caption, G("张三"));  // the first record
  EXPECT_FALSE(w.d().Modified);

  // A label without a table hides the panel and closes the query.
  WriteBoundLabel(w.program.folder.Path() / "plain.tag", "", "", "");
  w.f.OpenLabelFile(w.program.folder.Gbk("plain.tag"));
  EXPECT_FALSE(w.f.PnDB->isVisible());
  EXPECT_FALSE(w.f.Query1->Active());
  EXPECT_EQ(FrmODBC->DatabaseName, "");
  EXPECT_TRUE(w.Messages().empty());
}

TEST(DataPanel, ALabelWhoseTableCannotBeOpened) {
  struct Case {
    const char* What;
    std::string Database, Table;
  };
  TWindow w;
  const Case cases[] = {
      {"missing table", "PEOPLE", "nobody"},
      {"missing database", w.program.folder.Gbk("gone.sqlite"), "people"},
      {"not a database", w.program.folder.Gbk("bound.tag"), "people"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    w.OpenLabel("PEOPLE", "people");
    ASSERT_TRUE(w.f.PnDB->isVisible());
    w.program.ui.Messages.clear();
    w.OpenLabel(c.Database, c.Table);
    EXPECT_EQ(w.Messages(), std::vector<std::string>{G("打开数据库错误！")});
    EXPECT_FALSE(w.f.PnDB->isVisible());
    EXPECT_FALSE(w.f.Query1->Active());
    EXPECT_EQ(w.d().TableName, c.Table);  // the label keeps its binding
  }
}

TEST(DataPanel, ARelativeDatabaseIsTheFolderBesideTheProgram) {
  TWindow w;
  // The current folder is not the program folder; "dbf" is found in the latter.
  ASSERT_NE(fs::current_path(), w.program.folder.Path());
  w.OpenLabel("dbf", "members.dbf");
  EXPECT_TRUE(w.Messages().empty());
  EXPECT_EQ(w.d().DatabaseName, "dbf");
  EXPECT_EQ(w.Last()->Caption, G("王芳"));
}

// ---------------------------------------------------------------- following the records

TEST(DataPanel, BoundObjectsFollowTheCurrentRecord) {
  TWindow w;
  w.OpenLabel("PEOPLE", "people");
  TBaseUnit* name = w.Last();
  w.d().PlaceNewUnit(1, 10, 60);
  w.d().SetField("AGE");
  w.d().SetFormat(G("人民币[1234元]"));
  TBaseUnit* age = w.Last();
  w.d().Modified = false;
  // A row chosen in the grid is the current record; the surface shows it.
  w.f.DBGrid1->setCurrentIndex(w.f.DataSource1->index(1, 2));
  EXPECT_EQ(w.f.Query1->RecNo(), 2);
  EXPECT_EQ(name->Caption, "O'Brien");
  EXPECT_EQ(age->Caption, G("41元"));
  // Moving the query moves the grid.
  w.f.Query1->Last();
  EXPECT_EQ(w.f.DBGrid1->currentIndex().row(), 3);
  EXPECT_EQ(w.f.DBGrid1->SelectedIndex(), 2);
  EXPECT_EQ(name->Caption, "Obrien Jr");
  EXPECT_EQ(age->Caption, G("7元"));
  EXPECT_FALSE(w.d().Modified);
}

TEST(DataPanel, EditsInTheGridArePostedWhenTheRecordIsLeft) {
  TWindow w;
  w.OpenLabel("PEOPLE", "people");
  TBaseUnit* name = w.Last();
  TDataSource* source = w.f.DataSource1;
  EXPECT_TRUE(source->flags(source->index(0, 1)) & Qt::ItemIsEditable);
  ASSERT_TRUE(source->setData(source->index(0, 1), ToQ(G("王五")), Qt::EditRole));
  EXPECT_EQ(w.f.Query1->State(), TDataSetState::dsEdit);
  EXPECT_EQ(source->CellText(0, 1), G("王五"));
  EXPECT_EQ(name->Caption, G("王五"));  // the label follows at once, before the post
  // Posting fills the surface from the edited record first.
  std::string filledBeforePost;
  auto before = w.f.Query1->BeforePost;
  w.f.Query1->BeforePost = [&](TDataSet* ds) {
    before(ds);
    filledBeforePost = name->Caption;
  };
  w.f.DBGrid1->setCurrentIndex(source->index(2, 1));
  EXPECT_EQ(filledBeforePost, G("王五"));
  EXPECT_EQ(w.f.Query1->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(w.f.Query1->RecNo(), 3);
  EXPECT_EQ(w.f.DBGrid1->currentIndex(), source->index(2, 1));
  EXPECT_EQ(name->Caption, G("李四"));
  TQuery check;
  check.DatabaseName = w.Db();
  check.SQL = "SELECT NAME FROM people WHERE ID = 1";
  check.Open();
  EXPECT_EQ(check.Fields(0)->AsString(), G("王五"));
  // A text that is no number for a number column reaches the exception box.
  EXPECT_FALSE(source->setData(source->index(2, 3), QStringLiteral("many"), Qt::EditRole));
  EXPECT_EQ(w.Messages().size(), 1u);
}

// A cell edit confirmed in the grid and never left: closing the program asks
// about it instead of dropping it.
TEST(DataPanel, AConfirmedEditIsAskedAboutWhenTheProgramCloses) {
  struct Case {
    const char* why;
    int answer;
    bool closes;
    const char* stored;  // NAME of the first record afterwards (UTF-8)
  } cases[] = {
      {"kept: posted, then the program closes", mrYes, true, "王芳芳"},
      {"dropped: the program closes, the table unchanged", mrNo, true, "王芳"},
      {"cancelled: the program stays with the edit pending", mrCancel, false, "王芳"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TWindow w;
    w.OpenLabel("dbf", "members.dbf");
    TBaseUnit* name = w.Last();
    w.d().Modified = false;  // only the record is pending
    TDataSource* source = w.f.DataSource1;
    ASSERT_TRUE(source->setData(source->index(0, 0), ToQ(G("王芳芳")), Qt::EditRole));
    EXPECT_EQ(name->Caption, G("王芳芳"));  // the label shows the edit at once
    w.program.ui.Answers = {c.answer};
    bool canClose = false;
    w.f.FormCloseQuery(&w.f, canClose);
    ASSERT_EQ(w.program.ui.Messages.size(), 1u);
    EXPECT_EQ(w.program.ui.Messages[0].Buttons, TMsgButtons::YesNoCancel);
    EXPECT_EQ(canClose, c.closes);
    EXPECT_EQ(w.f.Query1->State(), c.closes ? TDataSetState::dsBrowse : TDataSetState::dsEdit);
    // The table on disk, read by a dataset of its own.
    TTable check;
    check.DatabaseName = w.program.folder.Gbk("dbf");
    check.TableName = "members.dbf";
    check.Open();
    EXPECT_EQ(GbkToUtf8(check.FieldByName("NAME")->AsString()), c.stored);
    check.Close();
    if (!c.closes) w.f.Query1->Cancel();
  }
}

TEST(DataPanel, AConfirmedEditIsPostedBeforeASearch) {
  TWindow w;
  w.OpenLabel("dbf", "members.dbf");
  TDataSource* source = w.f.DataSource1;
  ASSERT_TRUE(source->setData(source->index(1, 0), ToQ(G("刘洋洋")), Qt::EditRole));
  w.f.EdKey->setText(ToQ(G("洋")));
  w.f.BnSeekChg->click();
  EXPECT_EQ(GridColumn(w.f, 0), (std::vector<std::string>{G("刘洋洋")}));
  EXPECT_TRUE(w.Messages().empty());
}

// ---------------------------------------------------------------- the search

TEST(DataPanel, SearchingKeepsTheRowsWhoseColumnHoldsTheKey) {
  TWindow w;
  w.OpenLabel("PEOPLE", "people");
  struct Case {
    const char* Field;
    const char* Key;
    std::vector<std::string> Names;
  };
  const Case cases[] = {
      {"NAME", "O'Brien", {"O'Brien"}},
      {"name", "o'b", {"O'Brien"}},
      {"NAME", "  ", {G("张三"), "O'Brien", G("李四"), "Obrien Jr"}},  // an empty key
      {"CITY", "", {G("张三"), "O'Brien", "Obrien Jr"}},            // NULL is left out
      {"CITY", " 北 京 ", {}},
      {"CITY", "北京", {G("张三")}},
      {"NAME", "'; DROP TABLE people; --", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Field) + " " + c.Key);
    w.f.CBFields->setCurrentText(ToQ(G(c.Field)));
    w.f.EdKey->setText(ToQ(G(c.Key)));
    w.f.BnSeekChg->click();
    ASSERT_TRUE(w.f.Query1->Active());
    EXPECT_EQ(GridColumn(w.f, 1), c.Names);
    EXPECT_EQ(w.f.Query1->DatabaseName, "PEOPLE");
  }
  EXPECT_TRUE(w.Messages().empty());
  // Enter in the key edit searches too; the surface sees only the result.
  w.f.CBFields->setCurrentText("NAME");
  w.f.EdKey->setText(QStringLiteral("Jr"));
  QTest::keyClick(w.f.EdKey, Qt::Key_Return);
  EXPECT_EQ(GridColumn(w.f, 1), std::vector<std::string>{"Obrien Jr"});
  EXPECT_EQ(w.Last()->Caption, "Obrien Jr");
  EXPECT_EQ(w.d().Table->RecordCount(), 1);
  // A column the table lacks: the exception box, the query closed.
  w.f.CBFields->setCurrentText("NOPE");
  w.f.BnSeekChg->click();
  ASSERT_EQ(w.program.ui.Messages.size(), 1u);
  EXPECT_EQ(w.program.ui.Messages[0].Icon, TMsgIcon::Error);
  EXPECT_FALSE(w.f.Query1->Active());
}

// ---------------------------------------------------------------- the choosers

TEST(DataPanel, TheFieldChooserBindsClearsOrLeavesTheSelection) {
  TWindow w;
  w.OpenLabel("PEOPLE", "people", "");
  TBaseUnit* text = w.Last();
  w.d().SelectAll();
  w.f.UpdateToolState();
  ASSERT_TRUE(w.f.TBSelField->isEnabled());
  struct Case {
    const char* What;
    const char* Select;
    QPushButton* TFrmSelectField::*Button;
    const char* Field;  // afterwards
    const char* Panel;  // caption of the edit panel afterwards
  };
  const Case cases[] = {
      {"OK", "CITY", &TFrmSelectField::Button1, "CITY", "字段"},
      {"cancel", "AGE", &TFrmSelectField::Button2, "CITY", "字段"},
      {"clear", "AGE", &TFrmSelectField::Button3, "", "编辑"},
      {"OK", "NAME", &TFrmSelectField::Button1, "NAME", "字段"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    w.Answers[FrmSelectField] = [&](QDialog&) {
      Select(FrmSelectField->ListBox1, c.Select);
      (FrmSelectField->*c.Button)->click();
      return FrmSelectField->result();
    };
    w.f.TBSelField->click();
    EXPECT_EQ(text->Field, c.Field);
    EXPECT_EQ(FromQ(w.f.PnEditCaption->text()).find(G(c.Panel)) != std::string::npos, true);
  }
}

TEST(DataPanel, TheFormatChooserSetsOrRemovesTheFormat) {
  TWindow w;
  w.OpenLabel("PEOPLE", "people", "AGE");
  TBaseUnit* text = w.Last();
  w.d().SelectAll();
  w.f.UpdateToolState();
  ASSERT_TRUE(w.f.NFormat->isEnabled());
  struct Case {
    const char* Format;
    QPushButton* TFrmFormat::*Button;
    const char* Expected;
    const char* Caption;
  };
  const Case cases[] = {
      {"人民币[￥1,234.56元]", &TFrmFormat::Button1, "人民币[￥1,234.56元]", "￥30.00元"},
      {"百分比[20%]", &TFrmFormat::Button3, "人民币[￥1,234.56元]", "￥30.00元"},
      {"百分比[20%]", &TFrmFormat::Button2, "", "30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Format);
    w.Answers[FrmFormat] = [&](QDialog&) {
      Select(FrmFormat->ListBox1, G(c.Format));
      (FrmFormat->*c.Button)->click();
      return FrmFormat->result();
    };
    w.f.NFormat->trigger();
    EXPECT_EQ(text->Format, G(c.Expected));
    w.d().SetTableData();
    EXPECT_EQ(text->Caption, G(c.Caption));
  }
}

// ---------------------------------------------------------------- the picture column

TEST(DataPanel, ThePictureEditorLoadsAndStoresTheColumn) {
  TWindow w;
  TMemoryClipboard clip;
  TScopedClipboard scope(&clip);
  w.OpenLabel("PEOPLE", "people", "PHOTO");
  // A picture object bound to the column shows the record's picture.
  w.d().PlaceNewUnit(3, 100, 100);
  w.d().SetField("PHOTO");
  auto* picture = dynamic_cast<TBBitmap*>(w.Last());
  ASSERT_NE(picture, nullptr);
  w.d().SetTableData();
  ASSERT_TRUE(picture->HasPicture());
  EXPECT_EQ(picture->Picture().Pixel(1, 1), clRed);

  auto stored = [&] {
    TQuery q;
    q.DatabaseName = w.Db();
    q.SQL = "SELECT PHOTO FROM people WHERE ID = 1";
    q.Open();
    return q.Fields(0)->AsBytes();
  };
  w.f.DBGrid1->setCurrentIndex(w.f.DataSource1->index(0, 4));
  ASSERT_EQ(w.f.DBGrid1->SelectedField()->FieldName, "PHOTO");
  struct Case {
    const char* What;
    std::function<void()> Act;
    int Result;
    bool Stores;
  };
  const Case cases[] = {
      {"copy and cancel", [] { FrmBmpFieldEdit->Button3->click(); }, mrCancel, false},
      {"nothing changed", [] {}, mrOk, false},
      {"paste and cancel", [&] { clip.SetBitmap(TBitmap(5, 5, clBlue)); FrmBmpFieldEdit->Button4->click(); }, mrCancel,
       false},
      {"paste and confirm", [&] { clip.SetBitmap(TBitmap(5, 5, clBlue)); FrmBmpFieldEdit->Button4->click(); }, mrOk,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string before = stored();
    w.Answers[FrmBmpFieldEdit] = [&](QDialog&) {
      // The editor shows the column's picture.
      EXPECT_EQ(FrmBmpFieldEdit->Img->Picture().Pixel(1, 1), clRed);
      c.Act();
      return c.Result;
    };
    w.f.DBGrid1EditButtonClick(w.f.DBGrid1);
    if (c.Stores) {
      EXPECT_NE(stored(), before);
      EXPECT_EQ(w.f.Query1->State(), TDataSetState::dsBrowse);
      EXPECT_EQ(picture->Picture().Pixel(1, 1), clBlue);  // filled before the post
      EXPECT_EQ(picture->Picture().Width(), 5);
    } else {
      EXPECT_EQ(stored(), before);
    }
  }

  // Cutting and confirming stores an empty picture; the editor then shows none.
  w.Answers[FrmBmpFieldEdit] = [&](QDialog&) {
    FrmBmpFieldEdit->Button2->click();
    return mrOk;
  };
  w.f.DBGrid1EditButtonClick(w.f.DBGrid1);
  EXPECT_EQ(stored(), "");
  EXPECT_FALSE(picture->HasPicture());
  w.Answers[FrmBmpFieldEdit] = [&](QDialog&) {
    EXPECT_TRUE(FrmBmpFieldEdit->Img->Picture().Empty());
    return mrCancel;
  };
  w.f.DBGrid1EditButtonClick(w.f.DBGrid1);
  EXPECT_EQ(w.Shown.size(), 6u);
  EXPECT_TRUE(w.Messages().empty());
}

TEST(DataPanel, TheEllipsisButtonOfThePictureColumnOpensTheEditor) {
  TWindow w;
  w.OpenLabel("PEOPLE", "people");
  const QModelIndex photo = w.f.DataSource1->index(1, 4);
  w.f.DBGrid1->setCurrentIndex(photo);
  w.f.DBGrid1->edit(photo);
  Pump();
  auto* button = w.f.DBGrid1->findChild<QToolButton*>("EllipsisButton");
  ASSERT_NE(button, nullptr);
  bool empty = false;
  w.Answers[FrmBmpFieldEdit] = [&](QDialog&) {
    empty = FrmBmpFieldEdit->Img->Picture().Empty();  // the second person has no photo
    return mrCancel;
  };
  button->click();
  EXPECT_EQ(w.Shown, std::vector<std::string>{"FrmBmpFieldEdit"});
  EXPECT_TRUE(empty);
}

// Storing a picture posts the record, which resets the grid's rows: the
// picture column keeps its ellipsis button, so a second record's picture is
// reached the same way. Both pictures are read back from the table.
TEST(DataPanel, PicturesForTwoRecordsThroughTheEllipsisButton) {
  TWindow w;
  TMemoryClipboard clip;
  TScopedClipboard scope(&clip);
  w.OpenLabel("PEOPLE", "people");
  const TColor colours[] = {clBlue, clLime};
  for (int row : {1, 2}) {
    SCOPED_TRACE(row);
    const QModelIndex photo = w.f.DataSource1->index(row, 4);
    w.f.DBGrid1->setCurrentIndex(photo);
    w.f.DBGrid1->edit(photo);
    Pump();
    auto* button = w.f.DBGrid1->findChild<QToolButton*>("EllipsisButton");
    ASSERT_NE(button, nullptr);
    w.Answers[FrmBmpFieldEdit] = [&](QDialog&) {
      clip.SetBitmap(TBitmap(5, 5, colours[row - 1]));
      FrmBmpFieldEdit->Button4->click();  // paste
      return mrOk;
    };
    button->click();
    Pump();
    EXPECT_EQ(w.f.DBGrid1->Columns[4].ButtonStyle, TColumnButtonStyle::cbsEllipsis);
  }
  TQuery q;
  q.DatabaseName = w.Db();
  q.SQL = "SELECT PHOTO FROM people ORDER BY ID";
  q.Open();
  std::vector<TColor> stored;
  for (; !q.Eof(); q.Next()) {
    TBitmap b;
    const std::string bytes = q.Fields(0)->AsBytes();
    stored.push_back(!bytes.empty() && b.LoadFromBytes(bytes) ? b.Pixel(1, 1) : clWhite);
  }
  EXPECT_EQ(stored, (std::vector<TColor>{clRed, clBlue, clLime, clWhite}));
  EXPECT_TRUE(w.Messages().empty());
}

// A print walks the table; the grid's current cell does not follow it record
// by record: it catches up only when the event loop runs between pages (at
// most once a page), and ends on the record the print left current.
TEST(DataPanel, TheGridCatchesUpOnceAfterAPrint) {
  TWindow w;
  w.OpenLabel("PEOPLE", "people");
  TRecordingPrinter printer;
  TPrinterOverride use(printer);
  w.f.DBGrid1->setCurrentIndex(w.f.DataSource1->index(0, 1));
  int moves = 0;
  QObject::connect(w.f.DBGrid1->selectionModel(), &QItemSelectionModel::currentChanged, [&] { ++moves; });
  int recordsSeen = 0;
  w.f.Query1->AddDataListener([&](TDataSet*, TDataEvent e) { recordsSeen += e == TDataEvent::deDataSetScroll; });
  w.Answers[FrmPrintDlg] = [&](QDialog&) {
    FrmPrintDlg->CSPages->SetValue(4);
    return mrOk;
  };
  w.f.TBPrintClick(nullptr);
  ASSERT_EQ(printer.JobsFinished, 1);
  EXPECT_GE(recordsSeen, 3);  // the print walked the four records
  EXPECT_LE(moves, 4);        // four pages
  const int afterPrint = moves;
  Pump();
  EXPECT_LE(moves, afterPrint + 1);
  EXPECT_EQ(w.f.DBGrid1->currentIndex().row(), w.f.Query1->RecNo() - 1);
  EXPECT_EQ(w.f.DBGrid1->currentIndex().column(), 1);
}

// While a hold lasts the grid stays; it catches up when the event loop runs
// in between and when the hold ends.
TEST(DataPanel, TheGridCatchesUpWhenTheEventLoopRunsDuringAHold) {
  TWindow w;
  w.OpenLabel("PEOPLE", "people");
  TDBGrid& grid = *w.f.DBGrid1;
  w.f.Query1->First();
  ASSERT_EQ(grid.currentIndex().row(), 0);
  {
    const TGridHold hold(&grid);
    w.f.Query1->MoveBy(2);
    EXPECT_EQ(grid.currentIndex().row(), 0);
    Pump();
    EXPECT_EQ(grid.currentIndex().row(), 2);
    w.f.Query1->Next();
    EXPECT_EQ(grid.currentIndex().row(), 2);
  }
  EXPECT_EQ(grid.currentIndex().row(), 3);
  w.f.Query1->First();
  EXPECT_EQ(grid.currentIndex().row(), 0);  // no hold: at once
}
