// dBASE tables through the dataset layer: the input is a .dbf file in a
// folder database. Every record is read; then one record is appended and the
// table opened again. An append grows the file by about one record, never to
// a position a lying header claims, and the appended record is there.
#include <algorithm>
#include <filesystem>

#include "fuzz/fuzzenv.h"
#include "platform/data/dataset.h"
#include "platform/base/text.h"

using namespace quillo;

namespace fs = std::filesystem;

namespace {

constexpr int kMaxRecordsRead = 2000;
constexpr int64_t kMaxRecordBytes = 65536;  // a dBASE record's length is a 16-bit number

// Reads every field of the first records through the cursor and the grid's access.
void ReadAll(TTable& t) {
  int read = 0;
  for (t.First(); !t.Eof() && read < kMaxRecordsRead; t.Next(), ++read) {
    for (int i = 0; i < t.FieldCount(); ++i) {
      TField* f = t.Fields(i);
      f->AsString();
      f->AsFloat();
      f->AsBoolean();
      f->IsNull();
    }
  }
  const int shown = std::min(t.RecordCount(), 20);
  for (int r = 1; r <= shown; ++r)
    for (int i = 0; i < t.FieldCount(); ++i) t.FieldTextAt(r, i);
}

// A value for every field of the record being appended.
void FillRecord(TTable& t) {
  for (int i = 0; i < t.FieldCount(); ++i) {
    TField* f = t.Fields(i);
    switch (f->DataType) {
      case ftString: f->SetAsString("FUZZ"); break;
      case ftBoolean: f->SetAsBoolean(true); break;
      case ftDate: f->SetAsDateTime(EncodeDate(2003, 5, 7)); break;
      case ftSmallint: case ftInteger: case ftWord: case ftLargeint: f->SetAsInteger(7); break;
      case ftFloat: case ftCurrency: case ftBCD: f->SetAsFloat(2.5); break;
      default: break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TFuzzEnvironment& env = fuzz::Env();
  env.ClearWork();
  const std::string path = env.WriteFile("t.dbf", fuzz::Bytes(data, size));
  TTable t;
  t.DatabaseName = Utf8ToGbk(env.Work());
  t.TableName = "t.dbf";
  try {
    t.Open();
  } catch (const EDatabaseError&) {
    return 0;  // a file that is no table is refused
  }
  ReadAll(t);
  const int before = t.RecordCount();
  const int64_t sizeBefore = static_cast<int64_t>(fs::file_size(path));
  bool appended = false;
  try {
    t.Append();
    FillRecord(t);
    t.Post();
    appended = true;
  } catch (const EDatabaseError&) {
    t.Cancel();
  }
  t.Close();
  const int64_t sizeAfter = static_cast<int64_t>(fs::file_size(path));
  fuzz::Require(sizeAfter <= sizeBefore + kMaxRecordBytes, "an append adds about one record to the file");

  TTable again;
  again.DatabaseName = t.DatabaseName;
  again.TableName = t.TableName;
  again.Open();
  ReadAll(again);
  if (appended) fuzz::Require(again.RecordCount() == before + 1, "the appended record is read back");
  return 0;
}
