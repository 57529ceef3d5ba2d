// The containers the spreadsheet readers open through libgsf: zip archives
// (.xlsx) and compound files (.xls). Names inside either are found without
// regard to case (compound files and packages both compare names that way);
// members are read up to a bound, never trusting the size they state.
#pragma once

#include <gsf/gsf-infile.h>
#include <gsf/gsf-input.h>

#include <cstddef>
#include <string>

namespace quillo {

// libgsf set up once for the process.
void InitGsf();

// The child of a container by its name, exact or else in another case; null
// when there is none. The caller unrefs it.
GsfInput* ChildNoCase(GsfInfile* parent, const char* name);

// The member at a path of names separated by '/' ("xl/workbook.xml"),
// each name found as ChildNoCase finds it; null when missing.
GsfInput* MemberByPath(GsfInfile* root, const std::string& path);

// The rest of in appended to out; false when it cannot be read or holds
// more than limit bytes (reading stops there).
bool ReadAll(GsfInput* in, size_t limit, std::string& out);

}  // namespace quillo
