// Field values of dBASE records, for the dBASE table module: a field's
// place in the record, its declared SQL type, and its bytes as a value.
#pragma once

#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/dbt.h"

namespace quillo::dbffields {

struct TDbfField {
  std::string name;  // GBK
  char type = 'C';
  int width = 0, decimals = 0, offset = 0;
  bool operator==(const TDbfField& o) const {
    return name == o.name && type == o.type && width == o.width && decimals == o.decimals &&
           offset == o.offset;
  }
};

// The SQL type the field is declared as in the virtual table.
std::string DeclOf(const TDbfField& f);
// Memo, binary, OLE and picture fields: their bytes name a block of the memo file.
bool IsMemoField(const TDbfField& f);
// The field's value in a record (NULL for a blank character field); memo
// fields are read from memo, when there is one.
TDbValue Decode(const TDbfField& f, const std::string& record, const TDbtMemo* memo);
// Blanks the memo fields of record whose block is no memo in memo (none
// when there is no memo file): a memo file restored from an older copy
// leaves such pointers, which a memo appended later would answer.
void ClearDanglingMemos(const std::vector<TDbfField>& fields, const TDbtMemo* memo, std::string& record);
// The GBK text cut to at most n bytes without splitting a character.
std::string CutGbk(const std::string& s, size_t n);
// Encodes v into the field's bytes of record; false with a message when the
// value does not fit the field.
bool Encode(const TDbfField& f, const TDbValue& v, std::string& record, std::string& error, TDbtMemo* memo);

}  // namespace quillo::dbffields
