// The dataset layer: the cursor and edit buffer of TDataSet.
#include "platform/data/dataset.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/data/dbengine.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo {

// ---------------------------------------------------------------- the dataset

TDataSet::TDataSet() = default;
TDataSet::~TDataSet() = default;

void TDataSet::Notify(const TDataSetNotify& handler) {
  if (handler) handler(this);
}

// Calls the listeners from a copy of the list, so one added during the round first hears the next
// event.
void TDataSet::DataEvent(TDataEvent event) {
  const auto copy = listeners_;  // a listener may remove itself
  for (const auto& [id, fn] : copy)
    if (fn) fn(this, event);
}

// Ids count up and are not handed out again after a removal, so a stale id passed to
// RemoveDataListener matches nothing.
int TDataSet::AddDataListener(std::function<void(TDataSet*, TDataEvent)> listener) {
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void TDataSet::RemoveDataListener(int id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void TDataSet::SetState(TDataSetState state) {
  if (state_ == state) return;
  state_ = state;
  DataEvent(TDataEvent::deUpdateState);
}

void TDataSet::CheckActive() const {
  if (!Active()) ThrowDb(G("数据集没有打开"));
}

// Replaces all fields, so TField pointers taken before are dead afterwards. FieldNo counts from 1
// and index_ from 0: the first definition gets FieldNo 1 and index_ 0.
void TDataSet::BuildFields(const std::vector<TFieldDef>& defs) {
  fields_.clear();
  FieldDefs.Clear();
  for (size_t i = 0; i < defs.size(); ++i) {
    auto f = std::make_unique<TField>();
    f->FieldName = defs[i].Name;
    f->DataType = defs[i].DataType;
    f->Size = defs[i].Size;
    f->FieldNo = static_cast<int>(i) + 1;
    f->dataSet_ = this;
    f->index_ = static_cast<int>(i);
    fields_.push_back(std::move(f));
    FieldDefs.Add(defs[i]);
  }
}

// InternalOpen runs before any cursor or field state changes, so a failed opening leaves those as
// they were and the exception goes on to the caller.
void TDataSet::Open() {
  if (Active()) return;
  Notify(BeforeOpen);
  TOpenResult r;
  try {
    r = InternalOpen();
  } catch (...) {
    InternalClose();  // releases what the failed opening took
    throw;
  }
  BuildFields(r.defs);
  // A keyed result brings keys instead of rows; the rows are then obtained through InternalFetch
  // by way of the callback.
  if (r.keyed)
    rows_.HoldKeys(std::move(r.keys), fields_.size(),
                   [this](const std::vector<int64_t>& keys, std::vector<TRow>& rows) { InternalFetch(keys, rows); });
  else
    rows_.Hold(std::move(r.rows), fields_.size());
  canModify_ = r.canModify;
  cur_ = 0;
  bof_ = true;
  eof_ = rows_.Empty();
  modified_ = false;
  // Assigned directly rather than through SetState: listeners get one deLayoutChange for the whole
  // opening and no deUpdateState.
  state_ = TDataSetState::dsBrowse;
  DataEvent(TDataEvent::deLayoutChange);
  Notify(AfterOpen);
  if (!rows_.Empty()) Notify(AfterScroll);
}

// Closes without handlers or events. An edit in progress is dropped, neither posted nor cancelled;
// Close adds the notifications around this.
void TDataSet::CloseQuietly() {
  if (!Active()) return;
  InternalClose();
  fields_.clear();
  rows_.Clear();
  buffer_.clear();
  state_ = TDataSetState::dsInactive;
  cur_ = 0;
  eof_ = bof_ = true;
  modified_ = false;
}

void TDataSet::Close() {
  if (!Active()) return;
  Notify(BeforeClose);
  CloseQuietly();
  DataEvent(TDataEvent::deLayoutChange);
  Notify(AfterClose);
}

// Settles a pending edit before the cursor moves: with a field assigned it is posted, untouched it
// is cancelled. When Post throws, the exception also stops the move that asked for this.
void TDataSet::CheckBrowseMode() {
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
    if (modified_)
      Post();
    else
      Cancel();
  }
}

void TDataSet::First() {
  CheckActive();
  CheckBrowseMode();
  Notify(BeforeScroll);
  cur_ = 0;
  bof_ = true;
  eof_ = rows_.Empty();
  DataEvent(TDataEvent::deDataSetScroll);
  Notify(AfterScroll);
}

void TDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  Notify(BeforeScroll);
  cur_ = rows_.Empty() ? 0 : static_cast<int>(rows_.Size()) - 1;
  eof_ = true;
  bof_ = rows_.Empty();
  DataEvent(TDataEvent::deDataSetScroll);
  Notify(AfterScroll);
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

// Returns the signed number of rows really moved. With 10 rows and cur_ 7, a distance of 5 aims at
// 12, so cur_ becomes 9, eof_ is set and 2 is returned.
int TDataSet::MoveBy(int distance) {
  CheckActive();
  CheckBrowseMode();
  // At an edge already reached in that direction nothing happens, not even a scroll notification;
  // a distance of 0 ends here too.
  if (!((distance > 0 && !eof_) || (distance < 0 && !bof_))) return 0;
  Notify(BeforeScroll);
  int moved = 0;
  eof_ = bof_ = false;
  const int n = static_cast<int>(rows_.Size());
  if (n == 0) {
    eof_ = bof_ = true;
  } else {
    // Added in 64 bits, since cur_ plus a large distance could overflow an int.
    const int64_t target = static_cast<int64_t>(cur_) + distance;
    // Landing on the last row does not set eof_; the step beyond it does. From row index 9 of 10,
    // Next moves 0 rows and sets eof_, so a loop until eof_ still visits the last row.
    if (target >= n) {
      moved = n - 1 - cur_;
      cur_ = n - 1;
      eof_ = true;
    } else if (target < 0) {
      moved = -cur_;
      cur_ = 0;
      bof_ = true;
    } else {
      moved = distance;
      cur_ = static_cast<int>(target);
    }
  }
  DataEvent(TDataEvent::deDataSetScroll);
  Notify(AfterScroll);
  return moved;
}

// Counts from 1; 0 means no stored record is current, which includes a new row not yet posted.
int TDataSet::RecNo() const {
  if (!Active() || rows_.Empty() || state_ == TDataSetState::dsInsert) return 0;
  return cur_ + 1;
}

void TDataSet::SetRecNo(int recNo) {
  CheckActive();
  CheckBrowseMode();
  // Must come before the clamp, whose upper bound would otherwise be 0, below its lower bound of
  // 1.
  if (rows_.Empty()) return;
  const int target = std::clamp(recNo, 1, static_cast<int>(rows_.Size())) - 1;
  // The current row still counts as a move while eof_ or bof_ is set, because the call has to
  // clear them: SetRecNo(1) right after Open clears bof_.
  if (target == cur_ && !eof_ && !bof_) return;
  Notify(BeforeScroll);
  cur_ = target;
  eof_ = bof_ = false;
  DataEvent(TDataEvent::deDataSetScroll);
  Notify(AfterScroll);
}

int TDataSet::RecordCount() const { return Active() ? static_cast<int>(rows_.Size()) : 0; }

TField* TDataSet::Fields(int index) const {
  if (index < 0 || index >= FieldCount()) return nullptr;
  return fields_[static_cast<size_t>(index)].get();
}

// Ignores the case of ASCII letters; among duplicate names the first in field order wins.
TField* TDataSet::FindField(const std::string& name) const {
  for (const auto& f : fields_)
    if (SameTextAscii(f->FieldName, name)) return f.get();
  return nullptr;
}

TField* TDataSet::FieldByName(const std::string& name) const {
  if (TField* f = FindField(name)) return f;
  ThrowDb(G("找不到字段：") + name);
}

std::vector<std::string> TDataSet::GetFieldNames() const {
  std::vector<std::string> names;
  for (const auto& f : fields_) names.push_back(f->FieldName);
  return names;
}

// Reads a field of another row without moving the cursor or raising scroll events: while peek_ is
// set, CurrentValue answers from that row. A recNo or index out of range gives an empty text.
std::string TDataSet::FieldTextAt(int recNo, int index) const {
  const TField* f = Fields(index);
  if (!f || recNo < 1 || recNo > RecordCount()) return "";
  // The row being edited is shown from the edit buffer, with its unposted changes, so peek_ stays
  // unset.
  if (state_ == TDataSetState::dsEdit && recNo == cur_ + 1) return f->AsString();
  peek_ = recNo - 1;
  // Resets peek_ in a destructor so that an exception from AsString cannot leave later reads on
  // the wrong row.
  struct TReset {
    int& row;
    ~TReset() { row = -1; }
  } reset{peek_};
  return f->AsString();
}

// Picks the source in a fixed order: the peeked row, then the buffer while editing or inserting,
// then the row at the cursor. A row shorter than index reads as null. The result is a reference,
// so it should not be kept across a post, scroll or close.
const TDbValue& TDataSet::CurrentValue(int index) const {
  static const TDbValue kNull;
  if (peek_ >= 0 && peek_ < static_cast<int>(rows_.Size())) {
    const TRow& row = rows_.At(static_cast<size_t>(peek_), static_cast<size_t>(cur_));
    return index < static_cast<int>(row.size()) ? row[static_cast<size_t>(index)] : kNull;
  }
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
    return index < static_cast<int>(buffer_.size()) ? buffer_[static_cast<size_t>(index)] : kNull;
  if (!Active() || rows_.Empty()) return kNull;
  const TRow& row = rows_.At(static_cast<size_t>(cur_), static_cast<size_t>(cur_));
  return index < static_cast<int>(row.size()) ? row[static_cast<size_t>(index)] : kNull;
}

// Changes the buffer alone; the stored row stays as it is until Post. assigned_ records which
// fields were set, so that InternalPostAt can tell them from untouched ones. index must lie within
// the buffer.
void TDataSet::WriteValue(int index, TDbValue value) {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
    ThrowDb(G("数据集不在编辑或插入状态"));
  buffer_[static_cast<size_t>(index)] = std::move(value);
  assigned_[static_cast<size_t>(index)] = true;
  modified_ = true;
  DataEvent(TDataEvent::deRecordChange);
}

void TDataSet::Edit() {
  CheckActive();
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
  // With no row to edit, editing turns into inserting a first one.
  if (rows_.Empty()) return Insert();
  if (!canModify_) ThrowDb(G("数据集是只读的，不能修改"));
  Notify(BeforeEdit);
  buffer_ = rows_.At(static_cast<size_t>(cur_), static_cast<size_t>(cur_));
  assigned_.assign(fields_.size(), false);
  modified_ = false;
  SetState(TDataSetState::dsEdit);
  Notify(AfterEdit);
}

void TDataSet::BeginInsert(bool append) {
  CheckActive();
  // Must precede the position arithmetic below: posting a pending insert changes both cur_ and the
  // number of rows.
  CheckBrowseMode();
  if (!canModify_) ThrowDb(G("数据集是只读的，不能修改"));
  Notify(BeforeInsert);
  Notify(BeforeScroll);
  beforeInsert_ = cur_;
  // Insert puts the new row at the cursor and pushes the current one down; with cur_ 3 it becomes
  // index 3. Append, or an empty set, takes the index after the last row.
  insertAt_ = (append || rows_.Empty()) ? static_cast<int>(rows_.Size()) : cur_;
  buffer_.assign(fields_.size(), TDbValue());
  assigned_.assign(fields_.size(), false);
  modified_ = false;
  eof_ = bof_ = false;
  SetState(TDataSetState::dsInsert);
  DataEvent(TDataEvent::deDataSetScroll);
  Notify(AfterInsert);
  Notify(AfterScroll);
}

void TDataSet::Append() { BeginInsert(true); }
void TDataSet::Insert() { BeginInsert(false); }

// Stores through InternalPostAt first and touches the held rows and buffer afterwards. If that
// throws, the state and the buffer are still there for another try or a Cancel.
void TDataSet::Post() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  Notify(BeforePost);
  if (state_ == TDataSetState::dsEdit) {
    const size_t at = static_cast<size_t>(cur_);
    int64_t key = rows_.KeyAt(at);
    const TRow old = rows_.At(at, at);
    // The row kept is the one InternalPostAt returns, not the buffer, and the key goes by
    // reference so that it can be changed. A null old row, as below, marks an insert.
    TRow stored = InternalPostAt(key, &old, buffer_, assigned_);
    rows_.Set(at, std::move(stored), key);
  } else {
    int64_t key = 0;
    TRow stored = InternalPostAt(key, nullptr, buffer_, assigned_);
    rows_.Insert(static_cast<size_t>(insertAt_), std::move(stored), key);
    cur_ = insertAt_;
  }
  buffer_.clear();
  modified_ = false;
  eof_ = bof_ = false;
  SetState(TDataSetState::dsBrowse);
  DataEvent(TDataEvent::deDataSetChange);
  Notify(AfterPost);
}

// Cancelling an insert also counts as a scroll, back to the row that was current before;
// cancelling an edit keeps the position and the edge flags.
void TDataSet::Cancel() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  const bool inserting = state_ == TDataSetState::dsInsert;
  Notify(BeforeCancel);
  if (inserting) Notify(BeforeScroll);
  buffer_.clear();
  modified_ = false;
  if (inserting) {
    cur_ = rows_.Empty() ? 0 : std::min<int>(beforeInsert_, static_cast<int>(rows_.Size()) - 1);
    eof_ = bof_ = rows_.Empty();
  }
  SetState(TDataSetState::dsBrowse);
  DataEvent(TDataEvent::deDataSetChange);
  Notify(AfterCancel);
  if (inserting) Notify(AfterScroll);
}

void TDataSet::Delete() {
  CheckActive();
  // A row being inserted is not stored yet, so dropping it is a plain Cancel.
  if (state_ == TDataSetState::dsInsert) return Cancel();
  if (rows_.Empty()) ThrowDb(G("数据集是空的，没有可删除的记录"));
  if (!canModify_) ThrowDb(G("数据集是只读的，不能修改"));
  Notify(BeforeDelete);
  Notify(BeforeScroll);
  {
    const size_t at = static_cast<size_t>(cur_);
    const TRow row = rows_.At(at, at);
    // Deletes at the source before the held row is erased: a throw here leaves the row in place.
    InternalDeleteAt(rows_.KeyAt(at), row);
    rows_.Erase(at);
  }
  // The cursor keeps its index and so lands on the following row. After deleting the last of 5
  // rows, cur_ 4 becomes 3; once the set is empty it is 0.
  if (cur_ >= static_cast<int>(rows_.Size())) cur_ = std::max(0, static_cast<int>(rows_.Size()) - 1);
  buffer_.clear();
  modified_ = false;
  eof_ = bof_ = rows_.Empty();
  SetState(TDataSetState::dsBrowse);
  DataEvent(TDataEvent::deDataSetChange);
  Notify(AfterDelete);
  Notify(AfterScroll);
}

// Default for sets without keyed rows: one empty row per key, whose fields CurrentValue reads as
// null.
void TDataSet::InternalFetch(const std::vector<int64_t>& keys, std::vector<TRow>& rows) {
  rows.assign(keys.size(), TRow());
}

// Default that ignores the key, leaving it as Post passed it: 0 for an insert.
TDataSet::TRow TDataSet::InternalPostAt(int64_t&, const TRow* old, const TRow& now, const std::vector<bool>& assigned) {
  return InternalPost(old, now, assigned);
}

void TDataSet::InternalDeleteAt(int64_t, const TRow& row) { InternalDelete(row); }

// Doubles embedded quotes as SQL requires, so that a quote in the name does not end the
// identifier: a"b becomes "a""b".
std::string QuoteIdentifier(const std::string& name) {
  std::string q = "\"";
  for (char c : name) {
    q += c;
    if (c == '"') q += '"';
  }
  return q + "\"";
}

}  // namespace quillo
