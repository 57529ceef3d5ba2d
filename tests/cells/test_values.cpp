// Values of a cell (text, number, date, amount), display format codes, the
// formula item list, system values and the INVALID check.
#include "cellhelpers.h"
#include "cells/Mlabel.h"
#include "common/numformat.h"
#include "platform/base/datetime.h"

namespace quillo::testing_cells {
namespace {

// The tests drive a TMLabel through tables of rows: a row gets a fresh cell, its public fields are
// set directly, one setter or reader runs, and the stored value and texts are compared. The fields
// come first because SetInputText works out Number and DisplayText at once from the Att, Dot and
// Format it finds. Formula rows do the same with the item list that the look-ups, the system
// values and the INVALID check read.
void MakeNumberCell(TBase_Frame& c, int dot, const std::string& format) {
  c.Att = TBase_Frame::attNumber;
  c.Dot = dot;
  c.Format = format;
}

TEST(CellValues, NumberTextByDisplayFormat) {
  struct Case {
    const char* text;
    int dot;
    std::string format;
    double number;
    std::string display;
  } cases[] = {
      {"12.345", 2, ",", 12.35, "12.35"},
      {"12.345", 2, "%", 12.35, "1235%"},
      {"0.85", 2, "&", 0.85, "1.5" + G("折")},
      {"1234567.891", 1, ",", 1234567.9, "1,234,567.9"},
      {"-1234.5", 2, ",", -1234.5, "-1,234.50"},
      {"1234.5", 0, G("￥"), 1235, G("￥") + "1,235.00"},  // the money format has two decimals
      {"1.005", 2, "", 1.01, "1.01"},                     // 1e-8 before rounding
      {"abc", 2, "", 0, ""},                               // no digits read as 0, shown as ""
      {"3.5kg", 0, "x", 4, "4"},                           // an unknown code: plain decimals
      {"0", 2, ",", 0, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    TMLabel c(G("标签"), nullptr, 0, 0, 100, 30);
    MakeNumberCell(c, k.dot, k.format);
    EXPECT_TRUE(c.SetInputText(k.text));
    EXPECT_TRUE(c.Modified);
    // Number holds the value already rounded to Dot, and the display is made from that: "12.345"
    // with Dot 2 is stored as 12.35, so "%" shows 1235% and not 1234.5%. For "&" the text is (1 -
    // 0.85) * 10 = 1.5.
    EXPECT_DOUBLE_EQ(c.Number, k.number);
    // The text stays as entered even where the number differs from it: "3.5kg" is kept whole while
    // Number becomes 4.
    EXPECT_EQ(c.InputText, k.text);
    EXPECT_EQ(c.DisplayText, k.display);
  }
}

TEST(CellValues, SettersAnswerWhetherTheValueChanged) {
  TMLabel c(G("标签"), nullptr, 0, 0, 100, 30);
  MakeNumberCell(c, 2, ",");
  EXPECT_TRUE(c.SetInputText("5"));
  // The setter has raised the flag, so it is cleared by hand; otherwise the equal second call
  // could not show that it leaves Modified alone.
  c.Modified = false;
  EXPECT_FALSE(c.SetInputText("5"));
  EXPECT_FALSE(c.Modified);

  // SetNumber: not rounded, plain decimals, no display format.
  EXPECT_TRUE(c.SetNumber(1234.567));
  EXPECT_EQ(c.Number, 1234.567);
  EXPECT_EQ(c.InputText, "1234.57");
  EXPECT_EQ(c.DisplayText, "1234.57");
  c.Modified = false;
  // This holds because Number kept all its decimals: a stored 1234.57 would differ from the
  // argument and count as a change.
  EXPECT_FALSE(c.SetNumber(1234.567));
  EXPECT_FALSE(c.Modified);
  EXPECT_TRUE(c.SetNumber(0));
  EXPECT_EQ(c.InputText, "");
  EXPECT_EQ(c.DisplayText, "");

  // An amount-digits cell stores the text only.
  TMLabel a(G("标签"), nullptr, 0, 0, 100, 30);
  a.Att = TBase_Frame::attAmount;
  // 7 is a marker that parsing "12.5" could not produce, so finding it afterwards proves that
  // Number was not written.
  a.Number = 7;
  EXPECT_TRUE(a.SetInputText("12.5"));
  EXPECT_EQ(a.Number, 7);
  EXPECT_EQ(a.DisplayText, "12.5");

  // Dates: the 年月日 text, "" for day 0; InputText untouched.
  TMLabel d(G("标签"), nullptr, 0, 0, 100, 30);
  d.Att = TBase_Frame::attDate;
  d.InputText = "kept";
  EXPECT_TRUE(d.SetDate(EncodeDate(2024, 3, 9)));
  EXPECT_EQ(d.DisplayText, "2024" + G("年") + "3" + G("月") + "9" + G("日"));
  EXPECT_EQ(d.InputText, "kept");
  EXPECT_FALSE(d.SetDate(EncodeDate(2024, 3, 9)));
  // Going back to day 0 is a change and empties the display, yet GetValueText writes the same zero
  // date as 1899-12-30.
  EXPECT_TRUE(d.SetDate(0));
  EXPECT_EQ(d.DisplayText, "");
}

// Att picks the field that GetValueText reads: Number for numbers and amounts, Date for dates,
// InputText for text and memo. The "x" in the numeric and date rows would show up if the wrong
// field were read. Blanks and control characters go from both ends only, and month and day get no
// leading zero.
TEST(CellValues, ValueTextAsStored) {
  struct Case {
    int att;
    double number;
    TDateTime date;
    std::string input;
    int dot;
    std::string expected;
  } cases[] = {
      {TBase_Frame::attNumber, 12.5, 0, "x", 2, "12.50"},
      {TBase_Frame::attNumber, 0, 0, "x", 2, ""},
      {TBase_Frame::attAmount, -3, 0, "x", 1, "-3.0"},
      {TBase_Frame::attDate, 0, 0, "x", 0, "1899-12-30"},
      {TBase_Frame::attDate, 0, EncodeDate(2001, 12, 5), "x", 0, "2001-12-5"},
      {TBase_Frame::attText, 0, 0, " \t" + G("中文") + " a \r\n", 0, G("中文") + " a"},
      {TBase_Frame::attMemo, 0, 0, "\x01line\x1f", 0, "line"},
  };
  for (const Case& k : cases) {
    TMLabel c(G("标签"), nullptr, 0, 0, 100, 30);
    c.Att = k.att;
    c.Number = k.number;
    c.Date = k.date;
    c.InputText = k.input;
    c.Dot = k.dot;
    EXPECT_EQ(c.GetValueText(), k.expected) << k.att;
  }
}

TEST(FormulaItems, ListLookups) {
  struct Case {
    const char* list;
    const char* name;
    bool found;
    const char* value;
  } cases[] = {
      {"A=1,B=2", "B", true, "2"},
      {"A=1,,B=2", "B", false, ""},  // an empty item ends the list
      {",A=1", "A", false, ""},
      {"A=1,", "A", true, "1"},
      {"A=x=y", "A", true, "x=y"},
      {"A", "A", true, ""},
      {" A=1", "A", false, ""},  // no blanks are removed
      {"a=1", "A", false, ""},
      {"", "A", false, ""},
      {"A=1,A=2", "A", true, "1"},  // the first item counts
      {"SYS=OPERATOR,PAGE=N/M", "PAGE", true, "N/M"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.list) + " / " + k.name);
    TMLabel c(G("标签"), nullptr, 0, 0, 100, 30);
    c.Formula = k.list;
    EXPECT_EQ(c.HasFormulaItem(k.name), k.found);
    // The value runs from the first "=" to the next comma, so "A=x=y" gives "x=y". A missing item
    // and a bare "A" both give "", and only HasFormulaItem tells them apart.
    EXPECT_EQ(c.GetFormulaItem(k.name), k.value);
    EXPECT_EQ(c.HasListItem(k.name, k.list), k.found);
  }
}

// The name passed in is the Chinese word, not the code in the formula: SYS=PERIOD answers to 期间
// and ignores "PERIOD".
TEST(FormulaItems, SystemValues) {
  struct Case {
    std::string formula, name;
    bool shown;
  } cases[] = {
      {"SYS=ORIGANIZATION", G("单位"), true},
      {"SYS=OPERATOR", G("操作员"), true},
      {"SYS=PERIOD", G("期间"), true},
      {"SYS=OPERATOR", G("单位"), false},
      {"SYS=PERIOD", "PERIOD", false},
      {"", G("期间"), false},
  };
  for (const Case& k : cases) {
    TMLabel c(G("标签"), nullptr, 0, 0, 100, 30);
    c.Formula = k.formula;
    // Both texts start non-empty, so a call that wrongly cleared one of them would be noticed.
    c.DisplayText = "old";
    c.InputText = "in";
    c.SetSystemValue(k.name, G("值"));
    EXPECT_EQ(c.DisplayText, k.shown ? G("值") : "old") << k.formula;
    EXPECT_EQ(c.InputText, "in");
    // A system value changes the display alone and must not make the cell count as edited.
    EXPECT_FALSE(c.Modified);
  }
}

// What INVALID is compared with depends on Att. For 0 it is the untrimmed text, NULL meaning
// empty, so " " is valid; for 1 and 1010 it is Number, where 0.5 does not match 0; for 2 a zero
// Date is invalid whatever the item says. Att 8 stays valid even when empty, and so does a cell
// without the item.
TEST(FormulaItems, InvalidCells) {
  struct Case {
    int att;
    std::string formula, input;
    double number;
    TDateTime date;
    bool invalid;
  } cases[] = {
      {0, "INVALID=NULL", "", 0, 0, true},
      {0, "INVALID=NULL", " ", 0, 0, false},
      {0, "INVALID=-", "-", 0, 0, true},
      {0, "INVALID=-", "x", 0, 0, false},
      {1, "INVALID=0", "", 0, 0, true},
      {1, "INVALID=0", "", 0.5, 0, false},
      {1010, "INVALID=2.5", "", 2.5, 0, true},
      {2, "INVALID=whatever", "", 0, 0, true},
      {2, "INVALID=whatever", "", 0, 45000, false},
      {8, "INVALID=NULL", "", 0, 0, false},
      {0, "OTHER=1", "", 0, 0, false},
  };
  for (const Case& k : cases) {
    TMLabel c(G("标签"), nullptr, 0, 0, 100, 30);
    c.Att = k.att;
    c.Formula = k.formula;
    c.InputText = k.input;
    c.Number = k.number;
    c.Date = k.date;
    EXPECT_EQ(c.IsInvalid(), k.invalid) << k.att << " " << k.formula << " '" << k.input << "'";
  }
}

}  // namespace
}  // namespace quillo::testing_cells
