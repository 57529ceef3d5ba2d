// The data panel of the main window: the bound table in the live query
// Query1, shown in the grid DBGrid1 with the record search below it; the
// database configuration, the field and format choosers, arming a column for
// placing, and the picture-column editor.
#include "app/Datapanel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Dbdlg.h"
#include "app/Fielddlg.h"
#include "app/Formatdlg.h"
#include "app/Mform.h"
#include "app/Picfielddlg.h"
#include "platform/base/qtext.h"
#include "platform/base/text.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"

namespace quillo {

// ---------------------------------------------------------------- the data source

TDataSource::TDataSource(QObject* parent) : QAbstractTableModel(parent) {}

TDataSource::~TDataSource() {
  // The dataset may already be gone (it is often destroyed before its view):
  // the listener only goes quiet, the dataset is not touched.
  *alive_ = false;
}

// Setting the same dataset again does nothing, so views keep their current cell. When another one
// is set, the old dataset must still exist, because the listener is removed from it here. The swap
// lies inside the model reset, so a view never pairs indexes of the old rows with the new dataset.
void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  beginResetModel();
  if (dataSet_ && listener_) dataSet_->RemoveDataListener(listener_);
  dataSet_ = dataSet;
  listener_ = 0;
  if (dataSet_) {
    // The listener holds the flag weakly: a dataset that outlives this model finds it expired or
    // false and returns before using the dangling this.
    std::weak_ptr<bool> alive = alive_;
    listener_ = dataSet_->AddDataListener([this, alive](TDataSet*, TDataEvent e) {
      const auto a = alive.lock();
      if (a && *a) DataEvent(e);
    });
  }
  endResetModel();
}

// Turns dataset events into model signals. RecNo counts from 1 and rows from 0, hence the - 1
// throughout. After a reset OnScroll must come last: the reset drops the view's current cell, and
// OnScroll lets the grid select the dataset's record again.
void TDataSource::DataEvent(TDataEvent event) {
  switch (event) {
    case TDataEvent::deLayoutChange:
    case TDataEvent::deDataSetChange:
      beginResetModel();
      endResetModel();
      if (OnScroll) OnScroll(dataSet_->RecNo() - 1);
      break;
    case TDataEvent::deDataSetScroll:
      if (OnScroll) OnScroll(dataSet_->RecNo() - 1);
      break;
    case TDataEvent::deRecordChange:
    case TDataEvent::deUpdateState: {
      const int row = dataSet_->RecNo() - 1;
      // With no current record RecNo 0 gives row -1, and there is nothing to repaint. Record 5
      // repaints row 4, across all its columns.
      if (row >= 0 && row < rowCount() && columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
      break;
    }
  }
}

int TDataSource::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !dataSet_ ? 0 : dataSet_->RecordCount();
}

// A valid parent is a cell, and cells of a table have no children. A closed dataset shows no
// columns, whatever fields it may still hold.
int TDataSource::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || !dataSet_ || !dataSet_->Active() ? 0 : dataSet_->FieldCount();
}

// Memo, graphic and other blob columns show a fixed word, so painting the grid does not ask for
// their contents. Memo and graphic are matched before IsBlob to get their own word. The rest is
// read by record number, row + 1, without moving the dataset's cursor here.
std::string TDataSource::CellText(int row, int column) const {
  if (!dataSet_) return "";
  const TField* f = dataSet_->Fields(column);
  if (!f) return "";
  switch (f->DataType) {
    case ftMemo:
    case ftFmtMemo: return "(MEMO)";
    case ftGraphic: return "(GRAPHIC)";
    default:
      if (f->IsBlob()) return "(BLOB)";
      return dataSet_->FieldTextAt(row + 1, column);
  }
}

// The edit role gets the same text as the display role, so an editor opens with what the cell
// shows, and setData can compare against that text.
QVariant TDataSource::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  return ToQ(CellText(index.row(), index.column()));
}

QVariant TDataSource::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  const TField* f = dataSet_ ? dataSet_->Fields(section) : nullptr;
  return f ? ToQ(f->FieldName) : QVariant();
}

// Editing follows the dataset: when it cannot be modified the view opens no editor, and so no
// ellipsis button either.
Qt::ItemFlags TDataSource::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.isValid() && dataSet_ && dataSet_->CanModify()) f |= Qt::ItemIsEditable;
  return f;
}

// Writes a cell's text into the record without posting it; the post comes when the record is left
// or before the query is reopened. Unchanged text answers false early, so merely opening and
// closing an editor does not put the record into edit state. Blob columns are refused, because
// their cell text is only a placeholder.
bool TDataSource::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole || !dataSet_) return false;
  TField* f = dataSet_->Fields(index.column());
  if (!f || f->IsBlob()) return false;
  const std::string text = FromQ(value.toString());
  if (text == dataSet_->FieldTextAt(index.row() + 1, index.column())) return false;
  const bool done = RunGuarded([&] {
    // Edit works on the current record, so the cursor has to be on the edited row first. Moving it
    // may post another record and fail, which is why the move is inside the guard as well.
    if (dataSet_->RecNo() != index.row() + 1) dataSet_->SetRecNo(index.row() + 1);
    dataSet_->Edit();
    f->SetAsString(text);
  });
  if (done && OnEdited) OnEdited();
  return done;
}

// ---------------------------------------------------------------- the grid

namespace {

// The editor of a column with an ellipsis button: the button alone, at the
// right of the cell.
class TGridDelegate : public QStyledItemDelegate {
 public:
  explicit TGridDelegate(TDBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    if (!Ellipsis(index)) return QStyledItemDelegate::createEditor(parent, option, index);
    auto* editor = new QWidget(parent);
    auto* lay = new QHBoxLayout(editor);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addStretch(1);
    auto* button = new QToolButton(editor);
    button->setObjectName(QStringLiteral("EllipsisButton"));
    button->setText(QStringLiteral("..."));
    lay->addWidget(button);
    // The lambda takes the grid itself, not the delegate, and the grid is also the connection's
    // context, so the connection ends with it.
    TDBGrid* grid = grid_;
    QObject::connect(button, &QToolButton::clicked, grid, Guarded([grid] {
                       if (grid->OnEditButtonClick) grid->OnEditButtonClick(grid);
                     }));
    return editor;
  }
  // The button editor carries no value, so nothing is loaded into it here or written back in
  // setModelData. A picture reaches the record through StoreImageToField instead.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (!Ellipsis(index)) QStyledItemDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (!Ellipsis(index)) QStyledItemDelegate::setModelData(editor, model, index);
  }

 private:
  // The grid rebuilds Columns separately from the model and empties it for a closed dataset, so
  // the index is checked against its size before use.
  bool Ellipsis(const QModelIndex& index) const {
    const int c = index.column();
    return c >= 0 && c < static_cast<int>(grid_->Columns.size()) &&
           grid_->Columns[static_cast<size_t>(c)].ButtonStyle == TColumnButtonStyle::cbsEllipsis;
  }
  TDBGrid* grid_;
};

}  // namespace

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent) {
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  // The view does not take ownership of a delegate; the grid as its parent deletes it.
  setItemDelegate(new TGridDelegate(this));
  verticalHeader()->setDefaultSectionSize(20);
}

// Ties the grid to the model in both directions: a model reset rebuilds Columns, and a dataset
// scroll moves the current cell. OnScroll holds one handler, so a source follows with one grid at
// a time. The final rebuild covers a dataset that was open before the source was attached, for
// which no reset arrives.
void TDBGrid::SetDataSource(TDataSource* source) {
  source_ = source;
  setModel(source);
  if (!source) return;
  connect(source, &QAbstractItemModel::modelReset, this, [this] { RebuildColumns(); });
  source->OnScroll = [this](int row) { FollowDataSet(row); };
  RebuildColumns();
}

// Each model reset, and so each post, makes the column list anew. A column with the same name and
// type keeps its button style; a name that returns with another type starts at cbsAuto. A closed
// dataset leaves the list empty and the styles forgotten, so MarkBlobColumns has to run after
// every open.
void TDBGrid::RebuildColumns() {
  std::vector<TColumn> before;
  before.swap(Columns);
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return;
  for (int i = 0; i < ds->FieldCount(); ++i) {
    const TField* f = ds->Fields(i);
    TColumn column{f->FieldName, TColumnButtonStyle::cbsAuto, f->DataType};
    for (const TColumn& old : before)
      if (old.FieldName == column.FieldName && old.DataType == column.DataType) column.ButtonStyle = old.ButtonStyle;
    Columns.push_back(column);
  }
}

// After a reset there may be no current cell; the column last used then stands in, or -1 if the
// table now has fewer columns.
int TDBGrid::SelectedIndex() const {
  if (currentIndex().isValid()) return currentIndex().column();
  return source_ && column_ < source_->columnCount() ? column_ : -1;
}

TField* TDBGrid::SelectedField() const {
  TDataSet* ds = DataSet();
  return ds ? ds->Fields(SelectedIndex()) : nullptr;
}

// Holds nest. While one is in place, scrolls of the dataset only mark the grid as behind, so a
// long run over the records does not move the selection at each step.
void TDBGrid::HoldFollowing() { ++holds_; }

// Only the last release catches up, and a release without a hold is ignored, so the count cannot
// go negative.
void TDBGrid::ReleaseFollowing() {
  if (holds_ > 0 && --holds_ == 0 && behind_) CatchUp();
}

// Moves to where the dataset stands now, not to the row that set the mark: a run from record 1 to
// 500 ends in one jump to row 499. The mark is cleared first, so a queued call that comes after a
// release finds nothing to do. A queued call does not look at the holds, so the grid catches up
// during a long one whenever the event loop runs.
void TDBGrid::CatchUp() {
  if (!behind_) return;
  behind_ = false;
  TDataSet* ds = DataSet();
  if (source_ && !following_ && ds && ds->Active()) MoveCurrentTo(ds->RecNo() - 1);
}

// The following_ test breaks the circle between grid and dataset: without it a move made by one
// side would come back as a request from the other.
void TDBGrid::FollowDataSet(int row) {
  if (!source_ || following_) return;
  if (holds_ > 0) {
    // Once behind, a catch-up is queued on the event loop already.
    if (!behind_) {
      behind_ = true;
      QTimer::singleShot(0, this, [this] { CatchUp(); });
    }
    return;
  }
  MoveCurrentTo(row);
}

// Selects a row on the dataset's behalf; following_ keeps currentChanged from sending the move
// back as SetRecNo. A row outside the model leaves the selection as it is.
void TDBGrid::MoveCurrentTo(int row) {
  following_ = true;
  if (row >= 0 && row < source_->rowCount()) {
    // A reset of the rows (after a post) keeps the column the user was in.
    const int column = currentIndex().isValid() ? currentIndex().column() : std::max(0, column_);
    // A cell already in the right row is left alone. The column is limited to the last one, as the
    // new table may be narrower: column 7 becomes 3 in a table of four.
    if (currentIndex().row() != row || !currentIndex().isValid())
      selectionModel()->setCurrentIndex(source_->index(row, std::min(column, source_->columnCount() - 1)),
                                        QItemSelectionModel::ClearAndSelect);
  }
  following_ = false;
}

// Carries a move by the user to the dataset. The column is remembered before the early returns, so
// moves made while following count too, and a later reset can return to it.
void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (current.isValid()) column_ = current.column();
  TDataSet* ds = DataSet();
  if (following_ || !ds || !ds->Active() || !current.isValid()) return;
  // A move within the current record needs no SetRecNo. During an insert the row number may match
  // although the new record is being left, so the move goes through and the insert is settled.
  if (current.row() == ds->RecNo() - 1 && ds->State() != TDataSetState::dsInsert) return;
  // Leaving a record posts its edit; when that fails the grid returns to it.
  following_ = true;
  // The flag is set around this call so that scroll events raised by it do not move the grid
  // half-way; the check below then aligns the two.
  RunGuarded([&] { ds->SetRecNo(current.row() + 1); });
  following_ = false;
  // A post resets the rows (and with them the current cell).
  if (!currentIndex().isValid() || currentIndex().row() != ds->RecNo() - 1) FollowDataSet(ds->RecNo() - 1);
}

// ---------------------------------------------------------------- the main window's side

namespace {

// Bytes are compared as unsigned, since the lead bytes of GBK text would be negative as signed
// char and be cut off as blanks. Text of blanks alone gives an empty string.
std::string TrimControls(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

}  // namespace

// Memo fields are left out although they are blobs. This one test decides the ellipsis button, the
// placing tool and whether picture bytes are read or written.
bool TForm1::IsPictureField(const TField* field) {
  return field && (field->DataType == ftBlob || field->DataType == ftGraphic);
}

// Runs once, after the form's panels, splitter, actions and Paper exist. The query must not be
// opened earlier, because its open and scroll handlers use DBGrid1 and Paper. The model gets the
// query before the grid gets the model. Paper keeps a plain pointer to the query, which the form
// owns.
void TForm1::BuildDataPanel() {
  Query1 = std::make_unique<TQuery>();
  Query1->RequestLive = true;
  Query1->FetchOnDemand = true;  // a large table opens at once: the grid and the label read the rows they show
  Query1->AfterOpen = [this](TDataSet* d) { Query1AfterOpen(d); };
  Query1->AfterScroll = [this](TDataSet* d) { Query1AfterScroll(d); };
  Query1->BeforePost = [this](TDataSet* d) { Query1BeforePost(d); };
  DataSource1 = new TDataSource(this);
  DataSource1->setObjectName(QStringLiteral("DataSource1"));
  DataSource1->SetDataSet(Query1.get());
  // The label shows a confirmed cell edit at once, before the record is posted.
  DataSource1->OnEdited = [this] { Paper->SetTableData(); };

  auto* lay = new QVBoxLayout(PnDB);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(2);
  DBGrid1 = new TDBGrid(PnDB);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->SetDataSource(DataSource1);
  DBGrid1->OnEditButtonClick = [this](TDBGrid* g) { DBGrid1EditButtonClick(g); };
  lay->addWidget(DBGrid1, 1);

  PnSeek = new QWidget(PnDB);
  PnSeek->setObjectName(QStringLiteral("PnSeek"));
  auto* seek = new QGridLayout(PnSeek);
  seek->setContentsMargins(4, 2, 4, 4);
  Label1 = PlainLabel(ToQ(G("字段名")), PnSeek);
  CBFields = new QComboBox(PnSeek);
  CBFields->setObjectName(QStringLiteral("CBFields"));
  CBFields->setEditable(true);
  Label2 = PlainLabel(ToQ(G("关键词")), PnSeek);
  EdKey = new QLineEdit(PnSeek);
  EdKey->setObjectName(QStringLiteral("EdKey"));
  BnSeekChg = new QPushButton(ToQ(G("查找")), PnSeek);
  BnSeekChg->setObjectName(QStringLiteral("BnSeekChg"));
  seek->addWidget(Label1, 0, 0);
  seek->addWidget(CBFields, 0, 1);
  seek->addWidget(Label2, 1, 0);
  seek->addWidget(EdKey, 1, 1);
  seek->addWidget(BnSeekChg, 0, 2, 2, 1);
  seek->setColumnStretch(1, 1);
  lay->addWidget(PnSeek);
  connect(BnSeekChg, &QPushButton::clicked, this, Guarded([this] { BnSeekChgClick(BnSeekChg); }));
  connect(EdKey, &QLineEdit::returnPressed, this, Guarded([this] {
            char key = 13;
            EdKeyKeyPress(EdKey, key);
          }));

  // A splitter's handle belongs to the widget after it, so this one is hidden and shown together
  // with the panel.
  DBSplit = Splitter1->handle(Splitter1->indexOf(PnDB));
  if (DBSplit) DBSplit->hide();
  PnDB->hide();

  connect(N19, &QAction::triggered, this, Guarded([this] { N19Click(N19); }));
  connect(NFormat, &QAction::triggered, this, Guarded([this] { NFormatClick(NFormat); }));
  connect(TBSelField, &QToolButton::clicked, this, Guarded([this] { TBSelFieldClick(TBSelField); }));
  Paper->OnAskDatabase = [this](TBarDesign* s) { PaperAskDatabase(s); };
  Paper->Table = Query1.get();
}

// Opens a whole table in Query1 and shows the panel. A database error while opening is reported
// here and answered with false, leaving the query closed. The pending record is posted outside the
// try: if that fails, the exception goes to the caller and the old table stays open with its edit.
bool TForm1::OpenTable(const std::string& database, const std::string& table) {
  PostPendingRecord();  // the query is closed below: a confirmed edit is not dropped
  try {
    Query1->Close();
    Query1->DatabaseName = ResolveDatabaseName(database, ProgramDir);
    Query1->SQL = "SELECT * FROM " + QuoteIdentifier(table);
    // An earlier search leaves its key parameter behind, which this statement does not have.
    Query1->Params.Clear();
    const TWaitCursor wait;
    Query1->Open();
  } catch (const EDatabaseError&) {
    Query1->Close();
    MessageBox(G("打开数据库错误！"));
    return false;
  }
  if (!PnDB->isVisible()) {
    PnDB->show();
    if (DBSplit) DBSplit->show();
    // The panel takes its width from the surface's area.
    QList<int> sizes = Splitter1->sizes();
    const int panel = Splitter1->indexOf(PnDB);
    if (panel > 0 && panel < sizes.size() && sizes[panel] < 120) {
      // The surface keeps at least 200 pixels. Sizes of 700 and 0 become 400 and 300; 350 and 0
      // become 200 and 150. A surface already below 200 gives nothing.
      const int want = 300, from = std::min(want, std::max(0, sizes[panel - 1] - 200));
      sizes[panel - 1] -= from;
      sizes[panel] += from;
      Splitter1->setSizes(sizes);
    }
  }
  return true;
}

// Edit state alone does not count: a record opened for editing but not changed has nothing to save
// or ask about.
bool TForm1::RecordPending() const {
  if (!Query1->Active() || !Query1->Modified()) return false;
  const TDataSetState state = Query1->State();
  return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
}

void TForm1::PostPendingRecord() {
  if (RecordPending()) Query1->Post();  // a failure raises: the query stays open with the edit
}

// Answers 0 when there was nothing to ask, otherwise the button pressed. On mrCancel the edit is
// neither posted nor dropped, so the caller has to give up what it was about to do.
int TForm1::AskPostRecord() {
  if (!RecordPending()) return 0;
  const int answer = MessageBox(G("数据表的记录已经修改，是否保存？"), G("提示"), TMsgButtons::YesNoCancel,
                                TMsgIcon::Question);
  if (answer == mrYes)
    Query1->Post();  // a failure raises: the caller's guard reports it and nothing closes
  else if (answer == mrNo)
    Query1->Cancel();
  return answer;
}

void TForm1::CloseDataPanel() {
  PnDB->hide();
  if (DBSplit) DBSplit->hide();
  Query1->Close();
}

// The field dialog and the search box get the same names, and the first column becomes the one
// searched. SearchRecords does not come through here, so the user's chosen column survives a
// search. Signals are blocked because clearing and refilling the box would report each change.
void TForm1::FillFieldLists() {
  const std::vector<std::string> names = Query1->GetFieldNames();
  if (FrmSelectField) FrmSelectField->SetFieldNames(names);
  const QSignalBlocker block(CBFields);
  CBFields->clear();
  for (const std::string& n : names) CBFields->addItem(ToQ(n));
  if (!names.empty()) CBFields->setCurrentText(ToQ(names.front()));
}

// Brings the panel in line with the names held by Paper. Both names empty means no table, and a
// table that fails to open ends the same way, with the panel closed; Paper's names are kept in
// either case. The chooser gets the names first, so it starts from this table.
void TForm1::PaperAskDatabase(TBarDesign*) {
  if (FrmODBC) {
    FrmODBC->DatabaseName = Paper->DatabaseName;
    FrmODBC->TableName = Paper->TableName;
  }
  if (Paper->DatabaseName.empty() && Paper->TableName.empty()) {
    CloseDataPanel();
    return;
  }
  if (!OpenTable(Paper->DatabaseName, Paper->TableName)) {
    CloseDataPanel();
    return;
  }
  FillFieldLists();
}

void TForm1::N19Click(QObject*) {
  if (!FrmODBC) return;
  FrmODBC->ProgramDir = ProgramDir;
  if (FrmODBC->ShowModal() != mrOk) return;
  const std::string database = FrmODBC->DatabaseName, table = FrmODBC->TableName;
  const std::string field = FrmODBC->SelectedField();
  // Choosing a column of the table already open does not reopen it, which keeps the current record
  // and any search result. Otherwise Paper takes the new names only once the table has opened.
  if (Query1->Active() && database == Paper->DatabaseName && table == Paper->TableName) {
    ArmFieldPlacement(field);
  } else if (OpenTable(database, table)) {
    FillFieldLists();
    Paper->DatabaseName = database;
    Paper->TableName = table;
    ArmFieldPlacement(field);
  }
  Paper->Modified = true;
  UpdateToolState();
}

// Prepares the next placement on the label: a picture column arms tool 3, any other tool 1.
// ToolCursors counts from 0, so tool 3 takes entry 2. The name stored is the field's own, not the
// spelling passed in.
void TForm1::ArmFieldPlacement(const std::string& column) {
  if (column.empty()) return;
  const TField* field = Query1->FindField(column);
  if (!field) return;  // not a column of the open table: nothing to place
  ArmedField = field->FieldName;
  const int tool = IsPictureField(field) ? 3 : 1;
  CurrentTool = tool;
  Paper->ToolCursor = static_cast<int16_t>(ToolCursors[static_cast<size_t>(tool - 1)]);
  FieldArmed = true;
}

// mrClear unbinds the field by setting an empty name; any other way of closing the dialog changes
// nothing.
void TForm1::TBSelFieldClick(QObject*) {
  if (!FrmSelectField) return;
  const int answer = FrmSelectField->ShowModal();
  if (answer == mrOk)
    Paper->SetField(FrmSelectField->SelectedField());
  else if (answer == mrClear)
    Paper->SetField("");
  else
    return;
  UpdateToolState();
}

void TForm1::NFormatClick(QObject*) {
  if (!FrmFormat) return;
  const int answer = FrmFormat->ShowModal();
  if (answer == mrOk)
    Paper->SetFormat(FrmFormat->SelectedFormat());
  else if (answer == mrClear)
    Paper->SetFormat("");
}

// Replaces the open query with one filtered on the chosen column. The names go into the statement
// as quoted identifiers, since a parameter can stand only for a value; the key is bound. A key of
// " ab " becomes %ab%, and an empty one %%, which matches every value but null. Errors are not
// caught here as in OpenTable: they reach the guard around the button or key handler.
void TForm1::SearchRecords() {
  PostPendingRecord();
  Query1->Close();
  const std::string key = TrimControls(FromQ(EdKey->text()));
  Query1->SQL = "SELECT * FROM " + QuoteIdentifier(Paper->TableName) + " WHERE " +
                QuoteIdentifier(FromQ(CBFields->currentText())) + " LIKE :key";
  Query1->Params.Clear();
  Query1->ParamByName("key").SetAsString("%" + key + "%");
  const TWaitCursor wait;
  Query1->Open();
}

void TForm1::BnSeekChgClick(QObject*) { SearchRecords(); }

void TForm1::EdKeyKeyPress(QObject*, char& Key) {
  if (Key == 13) SearchRecords();
}

void TForm1::Query1AfterOpen(TDataSet*) { MarkBlobColumns(); }

// Reads Columns, so the grid must have rebuilt them for the query just opened. It runs for
// searches too, since they also open the query.
void TForm1::MarkBlobColumns() {
  for (size_t i = 0; i < DBGrid1->Columns.size(); ++i)
    if (IsPictureField(Query1->FindField(DBGrid1->Columns[i].FieldName)))
      DBGrid1->Columns[i].ButtonStyle = TColumnButtonStyle::cbsEllipsis;
}

void TForm1::Query1AfterScroll(TDataSet*) { Paper->SetTableData(); }

void TForm1::Query1BeforePost(TDataSet*) { Paper->SetTableData(); }

// The column goes on by name and is looked up again for loading and storing, so no field pointer
// is held while the dialog runs. The record is touched only after OK with a changed picture.
void TForm1::DBGrid1EditButtonClick(QObject*) {
  const TField* field = DBGrid1->SelectedField();
  TDataSet* dataset = DBGrid1->DataSet();
  if (!field || !dataset || !FrmBmpFieldEdit) return;
  const std::string column = field->FieldName;
  LoadImageFromField(FrmBmpFieldEdit->Img, dataset, column);
  if (FrmBmpFieldEdit->ShowModal() == mrOk && FrmBmpFieldEdit->Modified)
    StoreImageToField(FrmBmpFieldEdit->Img, dataset, column);
}

// The image is set in every case, so a record without a usable picture clears the one shown
// before.
void TForm1::LoadImageFromField(TImage* image, TDataSet* dataset, const std::string& column) {
  const TField* field = dataset->FieldByName(column);
  TBitmap picture;
  if (IsPictureField(field)) {
    // Only a Windows bitmap file is a picture here.
    const std::string bytes = field->AsBytes();
    // The size is tested before the two signature bytes are read. If loading fails, a fresh empty
    // bitmap replaces whatever the attempt left.
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M' && !picture.LoadFromBytes(bytes)) picture = TBitmap();
  }
  image->SetPicture(picture);
}

// An empty picture stores an empty value, which is how a picture is removed from the record.
// Columns that hold no pictures are left untouched. Post saves the whole record, so edits pending
// in its other fields are saved along with the picture.
void TForm1::StoreImageToField(TImage* image, TDataSet* dataset, const std::string& column) {
  TField* field = dataset->FieldByName(column);
  std::string value;
  if (!image->Picture().Empty() && image->width() > 0 && image->height() > 0)
    value = image->Picture().SaveToBmpBytes();
  if (!IsPictureField(field)) return;
  dataset->Edit();
  field->SetAsBytes(value);
  dataset->Post();
}

}  // namespace quillo
