// A new dBASE table of text fields written record by record, in bounded
// memory (a buffer of a few MB), into a file beside the table it is to
// replace; the table takes its place only when Commit succeeds, all or
// nothing, the way a commit of the dataset layer puts a table in place.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/data/fields.h"

namespace quillo {

class TDbaseTableWriter {
 public:
  // The table path names (GBK; ".dbf" added when it has no extension, an
  // existing file of that name in any ASCII letter case taken), of text
  // fields defs (ftString, their sizes the widths). Raises EDatabaseError
  // when the table is read-only, is a Paradox table or cannot be begun.
  TDbaseTableWriter(const std::string& gbkPath, const std::vector<TFieldDef>& defs);
  ~TDbaseTableWriter();  // not committed: nothing is left behind
  TDbaseTableWriter(const TDbaseTableWriter&) = delete;
  TDbaseTableWriter& operator=(const TDbaseTableWriter&) = delete;

  // Appends a record of texts (GBK, one per field, cut to its width the way
  // a posted record's are; missing ones empty). Raises EDatabaseError when
  // the file cannot be written (a full disk named).
  void Append(const std::vector<std::string>& gbkTexts);
  int RecordCount() const;
  // Puts the table in place. Raises EDatabaseError when that fails: the
  // old table (or none) is then as it was.
  void Commit();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace quillo
