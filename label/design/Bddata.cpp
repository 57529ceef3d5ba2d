// Data binding: text, barcode and picture objects bound to a column of the
// label's table show the current record of the surface's dataset. Numbers and
// dates become text through the display format the object names.
#include "common/capitals.h"
#include "common/numformat.h"
#include "label/design/Bardesign.h"
#include "label/Bbitmap.h"
#include "platform/data/dataset.h"
#include "platform/base/numtext.h"
#include "platform/base/text.h"

namespace quillo {

// Turns the current record of Table into what bound objects show. The surface-wide SetTableData
// refills and repaints, or only notes that the surface is stale while outputWalks_ is positive.
// The one for a single object checks the binding, then takes the text or the picture path by
// UnitName. Text comes from GetTableDataString, which chooses by column type and hands numbers and
// dates to the two format helpers.
bool TBarDesign::TableValid() {
  return !DatabaseName.empty() && !TableName.empty() && Table && Table->Active();
}

bool TBarDesign::isTableBottom() { return TableValid() && Table->Eof(); }

std::string TBarDesign::GetFormatStr(TBaseUnit* unit, double x, const std::string& digits) {
  // The digits passed for a whole number replace the text made from x, since a double cannot hold
  // a value such as 9007199254740993.
  const std::string plain = digits.empty() ? FormatGeneral(x) : digits;
  const std::string& f = unit->Format;
  // Format is compared as a whole, bracketed sample included; an empty or unknown one falls
  // through to the plain text.
  if (f == G("千分位[1,234.56]")) return FormatThousands(x, 2);
  if (f == G("人民币[￥1,234.56]")) return FormatMoney(x, 2);
  if (f == G("人民币[￥1,234.56元]")) return FormatMoney(x, 2) + G("元");
  if (f == G("人民币[1234元]")) return plain + G("元");
  if (f == G("百分比[20%]")) return FormatPercent(x);
  if (f == G("大写人民币[壹佰贰拾元整]")) return AmountToCapitals(x);
  return plain;
}

std::string TBarDesign::GetDateFormatStr(TBaseUnit* unit, TDateTime t) {
  const std::string& f = unit->Format;
  // Style 5 stays for a format that matches none of the names below.
  int style = 5;
  if (f == G("日期型[XXXX年XX月XX日]")) style = 1;
  else if (f == G("日期型[XXXX/XX/XX]")) style = 2;
  else if (f == G("日期型[XX/XX]")) style = 3;
  else if (f == G("日期型[XX月XX日]")) style = 4;
  return FormatDateStyle(t, style);
}

std::string TBarDesign::GetTableDataString(TBaseUnit* unit) {
  if (!Table || !Table->Active()) return "";
  TField* field = Table->FindField(unit->Field);
  if (!field) return "";
  // A date column without a value shows nothing (rather than day 0, 1899-12-30).
  const bool empty = field->IsNull();
  // A column of whole numbers shows every digit (a double keeps 15 to 17).
  if (IsIntegerType(field->DataType) && !empty)
    return GetFormatStr(unit, field->AsFloat(), IntToStr(field->AsLargeInt()));
  if (IsNumericType(field->DataType)) return GetFormatStr(unit, field->AsFloat());
  switch (field->DataType) {
    case ftString: return field->AsString();
    case ftBoolean: return field->AsBoolean() ? G("真") : G("假");
    case ftDate:
      if (empty) return "";
      return unit->Format.empty() ? DateToStr(field->AsDateTime()) : GetDateFormatStr(unit, field->AsDateTime());
    case ftTime:
      return empty ? "" : TimeToStr(field->AsDateTime());
    case ftDateTime:
      if (empty) return "";
      return unit->Format.empty() ? DateTimeToStr(field->AsDateTime())
                                  : GetDateFormatStr(unit, field->AsDateTime());
    // Other column types, pictures among them, give empty text.
    default:
      return "";
  }
}

void TBarDesign::GetTableDataBmp(const std::string& fieldName, TBBitmap* picture) {
  if (!picture || !Table || !Table->Active()) return;
  TField* field = Table->FindField(fieldName);
  if (!field || (field->DataType != ftBlob && field->DataType != ftGraphic)) return;
  // Bytes that do not load clear the picture, so the previous record's picture does not stay on
  // show.
  if (!picture->LoadPictureBytes(field->AsBytes())) picture->ClearPicture();
}

void TBarDesign::SetTableData(TBaseUnit* unit) {
  // Without a binding or an open, named table the object keeps its present content.
  if (!unit || unit->Field.empty() || !TableValid()) return;
  static const std::string kLabel = G("标签"), kBarcode = G("条码"), kPicture = G("位图");
  if (unit->UnitName == kLabel || unit->UnitName == kBarcode) {
    unit->SetCaptionText(GetTableDataString(unit));
  } else if (unit->UnitName == kPicture) {
    // The cast gives null for an object of another class, and GetTableDataBmp returns on null.
    GetTableDataBmp(unit->Field, dynamic_cast<TBBitmap*>(unit));
  }
}

void TBarDesign::SetTableData() {
  // During an output walk the objects are left untouched; only the flag records that they are due
  // for a refresh.
  if (outputWalks_ > 0) {
    surfaceStale_ = true;
    return;
  }
  FillBoundUnits();
  PrePaint();
}

}  // namespace quillo
