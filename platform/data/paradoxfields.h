// Field values of Paradox records, for the Paradox table module: a field's
// type and size, its declared SQL type, and its values as pxlib gives and
// takes them.
#pragma once

extern "C" {
#include <paradox.h>
}

#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/base/datetime.h"

namespace quillo::paradoxfields {

struct TPxField {
  std::string name;  // GBK
  int type = pxfAlpha;
  int length = 0;
  int decimals = 0;
};

// The SQL type the field is declared as in the virtual table.
std::string DeclOf(const TPxField& f);
// A value pxlib read as ours (NULL for an empty field).
TDbValue Convert(const TPxField& f, const pxval_t* v);
// Frees a record pxlib read: its values and their texts.
void FreeRecord(const std::vector<TPxField>& fields, pxval_t** vals);
bool IsBlobField(int type);
bool IsTextBlob(int type);
// Fields whose bytes are kept as read (blobs, BCD): an unchanged one is
// written back byte for byte.
bool KeepsBytes(int type);
bool AnyKeepsBytes(const std::vector<TPxField>& fields);
// A value into a field's stored form; false with a message when it does not fit.
bool Store(const TPxField& f, const TDbValue& v, TDbValue& out, std::string& error);
// Days from 1 January of year 1 (pxlib's count) of a date.
long DaysOf(TDateTime t);

}  // namespace quillo::paradoxfields
