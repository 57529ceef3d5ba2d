// The label file: the page block followed by one record per object, back to
// front, as Name=Value lines. The same dispatcher (SetNameValue) reads label
// files, clipboard texts and undo snapshots.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

#include "common/namevalue.h"
#include "label/design/Bardesign.h"
#include "label/Unitkinds.h"
#include "platform/base/numtext.h"
#include "platform/draw/picturebounds.h"
#include "platform/print/printer.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

// Kind name to the placing code of PlaceNewUnitB; 0 for another name.
int PlacingCode(const std::string& kindName) {
  static const struct {
    std::string Name;
    int Code;
  } kCodes[] = {{G("标签"), 1}, {G("条码"), 2}, {G("位图"), 3}, {G("形状"), 4}, {G("直线"), 6}};
  for (const auto& c : kCodes)
    if (c.Name == kindName) return c.Code;
  return 0;
}

// A page value in millimetres: a value beyond the double range counts as
// absent (the current value stays); the rest is clamped to 100 m either way,
// far beyond any paper, so that sheet sums and device coordinates stay in range.
constexpr double kMaxPageMM = 100000;
std::optional<double> ReadPageMM(const std::string& value) {
  const auto mm = ReadFiniteNumber(value);
  if (!mm) return std::nullopt;
  return std::clamp(*mm, -kMaxPageMM, kMaxPageMM);
}

// A page value as written: one that is not finite (no reader takes it) is left
// out, so that the reader keeps its current value.
void WritePageMM(TStream* s, const char* name, double mm) {
  if (std::isfinite(mm)) WriteNameValue(s, name, FormatGeneral(mm));
}

}  // namespace

// ---------------------------------------------------------------- reading

void TBarDesign::OpenFile(const std::string& path) {
  const std::string utf8 = GbkToUtf8(path);
  std::error_code ec;
  if (!std::filesystem::exists(utf8, ec)) return;
  // The whole file is read and judged before the surface changes: a file
  // that cannot be read, or holds bytes but nothing of a label, raises here
  // and leaves the label as it is. An empty file is a label without objects
  // whose page values stay as they are. A folder, FIFO or device, or a file
  // larger than any label, is no label file (it is never waited on).
  std::string bytes;
  try {
    bytes = LoadFile(utf8, kMaxLabelFile);
  } catch (const TNotReadableFile&) {
    throw ENotLabelFile(G("不是标签文件：") + path);
  }
  TMemoryStream stream(std::move(bytes));
  if (!stream.Bytes().empty() && !IsLabelData(stream.Bytes())) throw ENotLabelFile(G("不是标签文件：") + path);
  DatabaseName.clear();
  TableName.clear();
  DeleteAllUnit();
  Read(&stream);
  if (OnAskDatabase) OnAskDatabase(this);
  // The page block may have changed the control's size: the buffer follows
  // it before the repaint.
  ReSize();
  Modified = false;
  ResetUndo();
}

bool TBarDesign::IsLabelData(const std::string& bytes) {
  static const char* const kPageKeys[] = {"TagWidth",     "TagHeight", "TagLeft",     "TagTop",
                                          "TagRowHeight", "TagColWidth", "TagRows",   "TagCols",
                                          "PrintOrient",  "DatabaseName", "TableName"};
  TMemoryStream stream(bytes);
  // The same line pairs as Read walks, up to where Read stops.
  for (;;) {
    const std::string name = ReadName(&stream);
    const std::string value = ReadValue(&stream);
    if (name.empty() || name == "End") return false;
    if (name == "UnitName" && PlacingCode(value) != 0) return true;
    for (const char* key : kPageKeys)
      if (name == key) return true;
  }
}

void TBarDesign::Read(TStream* stream) {
  // The pictures of one label, paste or undo snapshot are bounded together.
  TPictureBudget pictures;
  for (;;) {
    const std::string name = ReadName(stream);
    const std::string value = ReadValue(stream);
    if (name.empty() || name == "End") break;
    SetNameValue(stream, name, value);
  }
}

void TBarDesign::SetNameValue(TStream* stream, const std::string& name, const std::string& value) {
  if (name == "UnitName") {
    SetUnit(stream, value);
  } else if (name == "TagWidth") {
    if (const auto mm = ReadPageMM(value)) {
      TagWidth = *mm > 0 ? *mm : DefaultTagWidth;
      SetBounds(Left(), Top(), ControlExtent(TagWidth), Height());
    }
  } else if (name == "TagHeight") {
    if (const auto mm = ReadPageMM(value)) {
      TagHeight = *mm > 0 ? *mm : DefaultTagHeight;
      SetBounds(Left(), Top(), Width(), ControlExtent(TagHeight));
    }
  } else if (name == "TagLeft") {
    if (const auto mm = ReadPageMM(value)) TagLeft = *mm;
  } else if (name == "TagTop") {
    if (const auto mm = ReadPageMM(value)) TagTop = *mm;
  } else if (name == "TagRowHeight") {
    if (const auto mm = ReadPageMM(value)) TagRowHeight = *mm;
  } else if (name == "TagColWidth") {
    if (const auto mm = ReadPageMM(value)) TagColWidth = *mm;
  } else if (name == "TagRows") {
    const int n = ReadLeadingInt(value);
    if (n > 0) TagRows = n;
  } else if (name == "TagCols") {
    const int n = ReadLeadingInt(value);
    if (n > 0) TagCols = n;
  } else if (name == "PrintOrient") {
    PrintOrient = ReadLeadingInt(value);
    SetPaperOrient(PrintOrient);
  } else if (name == "DatabaseName") {
    DatabaseName = value;
  } else if (name == "TableName") {
    TableName = value;
  }
}

void TBarDesign::SetUnit(TStream* stream, const std::string& kindName) {
  const int code = PlacingCode(kindName);
  if (code == 0) return;
  const bool clipForm = Pasting && code == 3;
  if (UnitCount >= MaxUnits) {
    // The surface is full: the record is still read whole by an object of its
    // kind (picture bytes included), then dropped.
    std::unique_ptr<TBaseUnit> spare = CreateUnit(kindName, &bufferCanvas_, 10, 10, 60, 60);
    if (!spare) return;
    if (clipForm)
      spare->ReadUnitClip(stream);
    else
      spare->ReadUnit(stream);
    return;
  }
  if (!PlaceNewUnitB(code, 10, 10)) return;
  TBaseUnit* u = Units[UnitCount - 1];
  if (clipForm)
    u->ReadUnitClip(stream);
  else
    u->ReadUnit(stream);
}

void TBarDesign::SetPaperOrient(int orient) {
  try {
    Printer()->SetOrientation(orient == 1 ? TPrinterOrientation::poLandscape : TPrinterOrientation::poPortrait);
  } catch (...) {
    // No printer, or one that is busy: the orientation is set again before printing.
  }
}

// ---------------------------------------------------------------- writing

void TBarDesign::WriteBase(TStream* s) {
  WritePageMM(s, "TagWidth", TagWidth);
  WritePageMM(s, "TagHeight", TagHeight);
  WritePageMM(s, "TagLeft", TagLeft);
  WritePageMM(s, "TagTop", TagTop);
  WritePageMM(s, "TagRowHeight", TagRowHeight);
  WritePageMM(s, "TagColWidth", TagColWidth);
  WriteNameValue(s, "TagRows", IntToStr(TagRows));
  WriteNameValue(s, "TagCols", IntToStr(TagCols));
  WriteNameValue(s, "PrintOrient", IntToStr(PrintOrient));
  if (!DatabaseName.empty()) WriteNameValue(s, "DatabaseName", OneLineText(DatabaseName));
  if (!TableName.empty()) WriteNameValue(s, "TableName", OneLineText(TableName));
}

void TBarDesign::WriteUnits(TStream* stream) {
  for (int k = 0; k < UnitCount; ++k) {
    TBaseUnit* u = UnitAtZ(k);
    if (u->IsOnPaper(Width(), Height()) && u->WriteUnit(stream)) WriteNameValue(stream, "UnitEnd", "End");
  }
}

void TBarDesign::SaveToFile(const std::string& path) {
  TMemoryStream stream;
  WriteBase(&stream);
  WriteUnits(&stream);
  // A temporary file renamed over the target: a failed write leaves the old
  // file whole (and raises before anything here changes).
  SaveFileAtomically(GbkToUtf8(path), stream.Bytes());
  Modified = false;
  ResetUndo();
}

}  // namespace quillo
