// What the mixed runs of the table writer put in a record's memo: the
// record's value, line after line, to at least the length the writer drew.
#pragma once

#include <string>

namespace quillo::testing_tables {

inline std::string NoteOf(const std::string& val, unsigned length) {
  std::string note;
  while (note.size() < length) note += val + " 备注\r\n";
  return note;
}

}  // namespace quillo::testing_tables
