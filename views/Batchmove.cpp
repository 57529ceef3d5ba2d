// The batch move: mapping lines resolved against the source's fields, the
// destination made (batCopy) or opened, then one appended record per source
// record.
#include "views/Batchmove.h"

#include <utility>

#include "platform/base/text.h"

namespace quillo {

namespace {

bool IsTextField(TFieldType t) {
  return t == ftString || t == ftMemo || t == ftFmtMemo || t == ftFixedChar || t == ftWideString;
}
bool IsFloatField(TFieldType t) { return IsNumericType(t) && !IsIntegerType(t); }
bool IsDateField(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime; }

// The value of one source field into one destination field, by the
// destination's type.
void CopyValue(const TField& from, TField& to) {
  if (from.IsNull()) return to.Clear();
  const TFieldType t = to.DataType;
  if (IsTextField(t)) return to.SetAsString(from.AsString());
  if (IsIntegerType(t)) return to.SetAsInteger(from.AsLargeInt());
  if (IsFloatField(t)) return to.SetAsFloat(from.AsFloat());
  if (IsDateField(t)) return to.SetAsDateTime(from.AsDateTime());
  if (t == ftBoolean) return to.SetAsBoolean(from.AsBoolean());
  if (to.IsBlob() || t == ftBytes || t == ftVarBytes) return to.SetAsBytes(from.AsBytes());
  to.SetAsString(from.AsString());
}

// The definition a copied field gets: the source column's own, an
// auto-increment column as a plain integer (its values are copied).
TFieldDef DefinitionOf(TDataSet& source, const TField& field, const std::string& name) {
  TFieldDef def;
  const int i = source.FieldDefs.IndexOf(field.FieldName);
  if (i >= 0) def = source.FieldDefs[i];
  else {
    def.DataType = field.DataType;
    def.Size = field.Size;
  }
  def.Name = name;
  def.Required = false;
  if (def.DataType == ftAutoInc) def.DataType = ftInteger;
  if (def.DataType != ftString && def.DataType != ftFixedChar && def.DataType != ftWideString &&
      def.DataType != ftBytes && def.DataType != ftVarBytes && !IsFloatField(def.DataType))
    def.Size = 0;
  return def;
}

}  // namespace

void TBatchMove::Execute() {
  if (!Source) throw EDatabaseError(G("批移动没有源数据集"));
  if (!Destination) throw EDatabaseError(G("批移动没有目标表"));
  MovedCount = 0;
  if (!Source->Active()) Source->Open();

  // (destination name, source field), one per destination name.
  std::vector<std::pair<std::string, TField*>> pairs;
  auto add = [&](const std::string& dest, TField* field) {
    for (const auto& p : pairs)
      if (SameTextAscii(p.first, dest)) return;
    pairs.emplace_back(dest, field);
  };
  if (Mappings.empty()) {
    for (int i = 0; i < Source->FieldCount(); ++i) add(Source->Fields(i)->FieldName, Source->Fields(i));
  } else {
    for (const std::string& line : Mappings) {
      if (line.empty()) continue;
      const size_t eq = line.find('=');
      const std::string dest = eq == std::string::npos ? line : line.substr(0, eq);
      const std::string from = eq == std::string::npos ? line : line.substr(eq + 1);
      TField* field = Source->FindField(from);
      if (!field) throw EDatabaseError(G("找不到字段：") + from);
      add(dest, field);
    }
  }

  // The records after the mapping, appended to the open destination.
  auto copyRecords = [&](TTable& destination) {
    std::vector<TField*> targets;
    for (const auto& p : pairs) {
      TField* field = destination.FindField(p.first);
      if (!field) throw EDatabaseError(G("找不到字段：") + p.first);
      targets.push_back(field);
    }
    for (Source->First(); !Source->Eof(); Source->Next()) {
      destination.Append();
      for (size_t k = 0; k < pairs.size(); ++k) CopyValue(*pairs[k].second, *targets[k]);
      destination.Post();
      ++MovedCount;
    }
  };

  if (Mode == batCopy) {
    // The new table replaces the old one only when every record is in.
    Destination->Close();
    Destination->FieldDefs.Clear();
    for (const auto& [dest, field] : pairs) Destination->FieldDefs.Add(DefinitionOf(*Source, *field, dest));
    try {
      Destination->CreateTableFilled(copyRecords);
    } catch (...) {
      MovedCount = 0;
      throw;
    }
    return;
  }
  const bool wasActive = Destination->Active();
  if (!wasActive) Destination->Open();
  try {
    copyRecords(*Destination);
  } catch (...) {
    Destination->Cancel();
    if (!wasActive) Destination->Close();
    throw;
  }
  if (!wasActive) Destination->Close();
}

}  // namespace quillo
