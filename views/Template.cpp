// Templates kept in database columns: a BLOB or memo column of a record found
// by name, or the "note" column of a table selected through a query.
#include "views/Viewbase.h"

#include "platform/base/text.h"

namespace quillo {

bool TViewBase::hasName(TDataSet* dataset, const std::string& keyColumn, const std::string& value) {
  if (!dataset) return false;
  // The whole value, ASCII letters without regard to case; the cursor only
  // moves when a record is found.
  TField* key = dataset->FieldByName(keyColumn);
  if (dataset->IsEmpty()) return false;
  const int start = dataset->RecNo();
  dataset->First();
  while (!dataset->Eof()) {
    if (SameTextAscii(key->AsString(), value)) return true;
    dataset->Next();
  }
  if (start > 0) dataset->SetRecNo(start);
  return false;
}

bool TViewBase::LoadTemplateField(TDataSet* dataset, const std::string& keyColumn, const std::string& value,
                                  const std::string& templateColumn) {
  if (!hasName(dataset, keyColumn, value)) return false;
  TField* field = dataset->FieldByName(templateColumn);  // raises before anything changes
  TMemoryStream stream(field->AsBytes());
  stream.SetPosition(0);
  LoadTemplate(&stream);
  return true;
}

void TViewBase::LoadTemplateQuery(TQuery* query, const std::string& table, const std::string& name) {
  if (!query) return;
  query->Close();
  query->Params.Clear();
  query->SQL = "SELECT * FROM " + QuoteIdentifier(table) + " WHERE Name = :Name";
  query->ParamByName("Name").SetAsString(name);
  query->Open();  // a failing statement raises; the view is unchanged
  TField* note = query->FieldByName("note");
  TMemoryStream stream(query->IsEmpty() ? std::string() : note->AsBytes());
  stream.SetPosition(0);
  LoadTemplate(&stream);
}

}  // namespace quillo
