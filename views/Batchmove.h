// TBatchMove: copies the records of a source dataset into a destination
// table, field by field after a mapping list.
//
// Mappings: one line per destination field, "dest=source", or one name for
// the same name on both sides; an empty list maps every source field to a
// field of its own name. batCopy (re)creates the destination table from the
// mapped source fields (their types and sizes; the first mapping of a
// destination name defines and fills it, later ones of that name are
// ignored) and then appends the records, as one unit: a failure leaves the
// old table (or none) as it was; batAppend appends to the table as it is. Both read the source from its first record and leave it at its end.
// Every failure (a missing field, a table that cannot be made) raises
// EDatabaseError.
#pragma once

#include <string>
#include <vector>

#include "platform/data/dataset.h"

namespace quillo {

enum TBatchMode { batAppend, batCopy };

class TBatchMove {
 public:
  TDataSet* Source = nullptr;     // not owned
  TTable* Destination = nullptr;  // not owned
  std::vector<std::string> Mappings;  // GBK lines
  TBatchMode Mode = batAppend;
  int MovedCount = 0;  // records written by the last Execute

  void Execute();
};

}  // namespace quillo
