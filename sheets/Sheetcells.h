// What a spreadsheet cell's number shows, shared by the .xls and .xlsx
// readers so that both formats turn the same cell into the same text: number
// formats classed as date, time or date-and-time formats, day numbers as the
// system's date and time texts, other numbers in their general text.
#pragma once

#include <string>

namespace quillo {

// Elapsed: a duration ([h], [mm], [ss] with no date part), not a point in time.
enum class TDateKind { None, Date, Time, DateTime, Elapsed };

// The kind of a number format: by its code when the workbook defines one for
// the id, else by the built-in id (14-22, 27-36, 45-47, 50-58).
TDateKind KindOfFormat(int id, const std::string& code);

// A number cell's text (GBK): a day number under a date kind as the system's
// date, time or date-and-time text (counted from 1899-12-30, or from 1904-01-01
// in a workbook of the 1904 system; a time kind leaves out only a date part
// of day zero, an elapsed time shows as the time of its last day); a whole number below 1e15 as digits;
// anything else in its general text.
std::string NumberCellText(double value, TDateKind kind, bool date1904);

// A cell holding an ISO 8601 date ("2024-01-15", "2024-01-15T06:30:00") as the
// same text as its day number under the kind; false when it is no such date.
bool IsoCellText(const std::string& iso, TDateKind kind, std::string& gbk);

}  // namespace quillo
