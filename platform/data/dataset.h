// The dataset layer: tables and query results as cursors over rows, with
// fields by name, typed values, blobs and editing (Edit/Append/Post/Delete).
//
// A database is named by an alias (kept in the registry store) or by a path:
// a folder of dBASE (.dbf) and Paradox (.db) tables, or a SQLite database file.
// Every dataset runs on SQLite: a folder appears as a database whose tables are
// its table files, so queries with bound parameters work on folders too. dBASE
// tables are read and written through a new copy of the file renamed over
// the old one when a statement or transaction commits (their text stays GBK
// bytes on disk). Paradox tables are written the same way through pxlib when
// they have no primary index, and are read only otherwise; their blob and BCD
// fields are written by the layer itself.
//
// Names, SQL texts and text values are GBK here; the layer converts them to and
// from the UTF-8 that SQLite holds. Values read never raise a conversion error
// (a text that is no number reads as 0); values written are checked and raise
// EDatabaseError. Every database failure raises EDatabaseError with a GBK message.
//
// Rows are read in full when a dataset opens, or, with FetchOnDemand on a
// live "SELECT * FROM" of a dBASE or SQLite table, only the records' row ids
// (the rows read in blocks as they are shown or walked). An open dataset is "live" when
// its columns come from one table (a TTable always, a TQuery with RequestLive):
// posting a changed record updates the one stored row that still holds the old
// values of the key columns and the changed columns (of every column when the
// result holds no primary key); a row no longer found raises EDatabaseError.
//
// Field types come from the declared column types (the first word, letter case
// aside): VARCHAR(n) CHAR TEXT ftString; SMALLINT; INTEGER INT; WORD; BIGINT
// LARGEINT ftLargeint; AUTOINC, and INTEGER PRIMARY KEY AUTOINCREMENT, ftAutoInc;
// BOOLEAN; FLOAT REAL DOUBLE; CURRENCY MONEY; BCD DECIMAL NUMERIC ftBCD; DATE;
// TIME; DATETIME TIMESTAMP; BYTES; VARBYTES; BLOB; MEMO CLOB ftMemo; GRAPHIC
// IMAGE PICTURE ftGraphic; FMTMEMO; PARADOXOLE; DBASEOLE OLE; TYPEDBINARY; other
// names by SQLite's affinity rules, columns without a type by their values.
// Dates, times and date-times are stored as ISO texts ("2003-05-07 14:03:00").
// dBASE fields: C ftString, N/F with no decimals and up to 9 digits ftInteger,
// 10 to 20 digits ftLargeint, other N/F ftFloat (a whole number in a field
// without decimals reads and writes digit for digit), D ftDate, L ftBoolean, M ftMemo, B ftBlob, G ftDBaseOle,
// P ftGraphic; memos are kept in the table's dBASE III or IV memo file (.dbt).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/fields.h"
#include "platform/data/recordstore.h"

namespace quillo {

// Data events for views that follow a dataset (a grid).
enum class TDataEvent {
  deLayoutChange,   // opened or closed: fields changed
  deDataSetChange,  // rows changed (post, delete, refresh)
  deDataSetScroll,  // another current record
  deRecordChange,   // a field of the current record was written
  deUpdateState,    // state changed (edit, insert, browse)
};

class TDataSet {
 public:
  TDataSet();
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  // ---- opening
  void Open();
  void Close();  // a pending edit is cancelled
  bool Active() const { return state_ != TDataSetState::dsInactive; }
  TDataSetState State() const { return state_; }

  // ---- the cursor
  // First sets Bof, Last sets Eof. Next on the last record stays and sets Eof;
  // Prior on the first stays and sets Bof. MoveBy(n) moves up to n records
  // (backward for n < 0), does nothing forward while Eof or backward while
  // Bof, clears both flags otherwise and sets the one of the end it ran into;
  // it returns the number of records moved. A pending edit is posted first.
  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int distance);
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  int RecNo() const;  // 1-based; 0 when there is no current record or while inserting
  void SetRecNo(int recNo);
  int RecordCount() const;
  bool IsEmpty() const { return RecordCount() == 0; }

  // ---- fields
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField* Fields(int index) const;       // nullptr out of range
  TField* FindField(const std::string& name) const;  // ASCII letters without regard to case
  TField* FieldByName(const std::string& name) const;  // raises EDatabaseError when missing
  std::vector<std::string> GetFieldNames() const;
  // For views that show every record (a grid): field index of record recNo
  // (1-based) as AsString gives it, without moving the cursor; the record
  // being edited shows its pending values. "" out of range.
  std::string FieldTextAt(int recNo, int index) const;
  TFieldDefs FieldDefs;  // the columns of the open dataset (TTable: also those to create)

  // ---- editing
  bool CanModify() const { return Active() && canModify_; }
  void Edit();    // on an empty dataset: Insert
  void Append();  // a new record after the last
  void Insert();  // a new record before the current one
  void Post();    // writes the record; on failure the state stays
  void Cancel();
  void Delete();
  bool Modified() const { return modified_; }

  // ---- events
  using TDataSetNotify = std::function<void(TDataSet*)>;
  TDataSetNotify BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeScroll, AfterScroll,
      BeforeEdit, AfterEdit, BeforeInsert, AfterInsert, BeforePost, AfterPost, BeforeCancel,
      AfterCancel, BeforeDelete, AfterDelete;
  // Listeners for views; the id removes it again.
  int AddDataListener(std::function<void(TDataSet*, TDataEvent)> listener);
  void RemoveDataListener(int id);

  using TRow = std::vector<TDbValue>;

 protected:
  struct TOpenResult {
    std::vector<TFieldDef> defs;
    std::vector<TRow> rows;
    bool canModify = false;
    bool keyed = false;          // rows left empty: keys, the rows by InternalFetch
    std::deque<int64_t> keys;  // in blocks: no doubling vector's spare room
  };
  // The backend: read the columns and rows; write one record; delete one.
  // InternalPost gets the stored row (nullptr when inserting), the new values
  // and which columns were assigned; it returns the row as now stored.
  virtual TOpenResult InternalOpen() = 0;
  virtual void InternalClose() {}
  virtual TRow InternalPost(const TRow* old, const TRow& now, const std::vector<bool>& assigned) = 0;
  virtual void InternalDelete(const TRow& row) = 0;
  // For a keyed result: the rows of the given keys (see TRecordStore::TFetch),
  // and posts and deletes told the record's key (0 when inserting); the post
  // sets key to the stored row's.
  virtual void InternalFetch(const std::vector<int64_t>& keys, std::vector<TRow>& rows);
  virtual TRow InternalPostAt(int64_t& key, const TRow* old, const TRow& now, const std::vector<bool>& assigned);
  virtual void InternalDeleteAt(int64_t key, const TRow& row);
  // Closes without events (for destructors of derived datasets).
  void CloseQuietly();

 private:
  friend class TField;
  const TDbValue& CurrentValue(int index) const;
  void WriteValue(int index, TDbValue value);
  void CheckActive() const;
  void CheckBrowseMode();  // posts a modified edit, cancels an unmodified one
  void Notify(const TDataSetNotify& handler);
  void DataEvent(TDataEvent event);
  void SetState(TDataSetState state);
  void BuildFields(const std::vector<TFieldDef>& defs);
  void BeginInsert(bool append);

  TDataSetState state_ = TDataSetState::dsInactive;
  std::vector<std::unique_ptr<TField>> fields_;
  mutable TRecordStore rows_;
  int cur_ = 0;
  bool eof_ = true, bof_ = true;
  bool canModify_ = false;
  TRow buffer_;                // the record being edited or inserted
  std::vector<bool> assigned_;  // columns written since Edit/Insert
  bool modified_ = false;
  int insertAt_ = 0;            // row index the inserted record takes
  int beforeInsert_ = 0;        // current row before Insert/Append
  std::vector<std::pair<int, std::function<void(TDataSet*, TDataEvent)>>> listeners_;
  int nextListener_ = 1;
  mutable int peek_ = -1;  // row that FieldTextAt reads through the field, -1: none
};

// ---- databases

struct TConnection;  // an open SQLite connection (platform only)

// A database by name: an alias, a folder of dBASE/Paradox tables, or a SQLite file.
class TDatabase {
 public:
  TDatabase();
  explicit TDatabase(const std::string& databaseName);
  ~TDatabase();
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;

  std::string DatabaseName;  // GBK: alias or path

  void Open();  // raises EDatabaseError when the name names no database
  void Close();
  bool IsFolder() const;  // after Open
  std::string Path() const;  // the folder or file (GBK) after Open

  // Folder: its .db table files, then its .dbf table files (with extension,
  // each group by name; hidden and unwritable files left out). SQLite file:
  // its tables and views by name, without SQLite's own.
  std::vector<std::string> GetTableNames();

  // Runs statements (several separated by ";" allowed) without results.
  void ExecSQL(const std::string& sql);

  // One unit of work: what the statements on this database write between
  // StartTransaction and Commit takes effect together. Rollback, or a Commit
  // that fails (and raises EDatabaseError), leaves every table as it was, the
  // table files of a folder included. Datasets join through Database.
  void StartTransaction();  // opens the database; raises when one is running
  void Commit();
  void Rollback();  // never raises
  bool InTransaction() const;

  // A new, empty SQLite database file (GBK path); an existing file is refused.
  static void CreateDatabaseFile(const std::string& path);

  std::shared_ptr<TConnection> Connection() const { return conn_; }

 private:
  std::shared_ptr<TConnection> conn_;
};

// What a database name resolves to: the alias's path when it is an alias,
// else the name itself; kind tells folder or SQLite file (raises EDatabaseError
// when neither exists).
std::string ResolveDatabasePath(const std::string& databaseName, bool* isFolder = nullptr);

// Aliases: name -> folder or SQLite file, in the registry store under
// HKEY_LOCAL_MACHINE "\Software\Borland\Database Engine\Settings\DATABASES\<alias>\DB INFO"
// (values "PATH", and "TYPE": "STANDARD" for a folder, "SQLITE" for a file).
std::vector<std::string> GetAliasNames();  // by name, ASCII letters without regard to case
bool AliasExists(const std::string& alias);
std::string GetAliasPath(const std::string& alias);  // "" when none
void AddAlias(const std::string& alias, const std::string& path);  // replaces an old one
bool DeleteAlias(const std::string& alias);

// An identifier for SQL text: in double quotes, an inner double quote doubled.
std::string QuoteIdentifier(const std::string& name);

// ---- datasets on a database

// A dataset on a database named by DatabaseName, or on Database when set.
class TDBDataSet : public TDataSet {
 public:
  TDBDataSet();
  ~TDBDataSet() override;
  std::string DatabaseName;        // GBK: alias or path
  TDatabase* Database = nullptr;   // shares its connection when set (not owned)
  // Rows read as they are needed where the result allows it (see above);
  // a row is then read as the table holds it when it is first shown.
  bool FetchOnDemand = false;

 protected:
  // The connection to Database, else to the named database (kept until Close).
  std::shared_ptr<TConnection> Connect(const std::string& databaseName);
  void ReleaseConnection();
  // Opens one SELECT (UTF-8 text); live makes the result editable when its
  // columns come from one table.
  TOpenResult OpenSelect(const std::string& databaseName, const std::string& utf8Sql,
                         TParams* params, bool live);
  TRow InternalPost(const TRow* old, const TRow& now, const std::vector<bool>& assigned) override;
  void InternalDelete(const TRow& row) override;
  void InternalFetch(const std::vector<int64_t>& keys, std::vector<TRow>& rows) override;
  TRow InternalPostAt(int64_t& key, const TRow* old, const TRow& now, const std::vector<bool>& assigned) override;
  void InternalDeleteAt(int64_t key, const TRow& row) override;
  void InternalClose() override;

 private:
  struct TLiveInfo;
  std::shared_ptr<TConnection> conn_;
  std::string connName_;
  std::unique_ptr<TLiveInfo> live_;
};

class TQuery : public TDBDataSet {
 public:
  std::string SQL;  // GBK
  TParams Params;
  bool RequestLive = false;

  TParam& ParamByName(const std::string& name) { return Params.ParamByName(name); }
  // Runs the SQL (statements separated by ";") without opening a result;
  // raises EDatabaseError when a statement fails.
  void ExecSQL();
  // Rows the last ExecSQL changed; -1 before the first and after one that failed.
  int RowsAffected() const { return rowsAffected_; }

 protected:
  TOpenResult InternalOpen() override;

 private:
  int rowsAffected_ = -1;
};

// A table by name: a SQLite table of a database file, or a table file of a
// folder ("members.dbf"; without extension a .db file is tried first, then a
// .dbf file; letter case of file names is not significant). With an empty
// DatabaseName a TableName holding "/" is a path: its folder is the database.
class TTable : public TDBDataSet {
 public:
  std::string TableName;  // GBK

  // Creates the table from FieldDefs, replacing one of that name. In a folder
  // a dBASE file (".dbf" added when the name has no extension): ftString
  // (Size 1..254, default 20), ftSmallint, ftInteger, ftAutoInc, ftWord,
  // ftLargeint, ftFloat, ftCurrency, ftBCD, ftBoolean, ftDate, and in a memo
  // file beside it (dBASE IV) ftMemo, ftFmtMemo, ftBlob, ftGraphic and
  // ftTypedBinary; other types are refused. In a SQLite file every type.
  void CreateTable();
  // CreateTable, then fill on the new table open, as one unit: the table of
  // that name is replaced only when fill returns. When anything raises, the
  // old table (or none) stays as it was and the exception goes on. A
  // read-only table file is refused.
  void CreateTableFilled(const std::function<void(TTable& table)>& fill);
  bool Exists();

 protected:
  TOpenResult InternalOpen() override;

 private:
  // The database and the table name within it.
  void Locate(std::string& database, std::string& table) const;
};

}  // namespace quillo
