// Writes the sample member table samples/data/members.dbf (GBK names, EAN-13
// member codes, points, balances, joining dates, a VIP flag) through the
// dataset layer: make_sample_members <folder>.
#include <cstdio>
#include <string>

#include "platform/data/dataset.h"
#include "platform/base/datetime.h"
#include "platform/base/text.h"

using namespace quillo;

namespace {

// The twelve digits followed by their EAN-13 check digit.
std::string Ean13(const std::string& twelve) {
  int sum = 0;
  // Digits at even indexes weigh 1 and those at odd indexes 3, so the argument must hold at least
  // twelve digits.
  for (size_t i = 0; i < 12; ++i) sum += (twelve[i] - '0') * (i % 2 ? 3 : 1);
  // The outer % 10 turns a 10 into 0 when the sum is already a multiple of ten. For 690123456789
  // the sum is 26 + 3 * 34 = 128, so the check digit is 2.
  return twelve + static_cast<char>('0' + (10 - sum % 10) % 10);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_members <folder>\n");
    return 2;
  }
  struct Member {
    const char* name;
    // Twelve digits without the check digit, which Ean13 appends when the record is filled.
    const char* code;
    int points;
    double balance;
    int y, m, d;
    bool vip;
  } members[] = {
      {"张伟", "690123456789", 1200, 1234.56, 2003, 5, 7, true},
      {"王芳", "690123456790", 350, 88, 2010, 11, 20, false},
      {"李娜", "690123456791", 0, 0, 2015, 1, 1, false},
      {"刘洋", "690123456792", 98765, 20000.5, 1999, 12, 31, true},
      {"陈静", "690123456793", 15, 3.7, 2021, 6, 18, false},
      {"欧阳明月", "690123456794", 4321, 512.25, 2008, 8, 8, true},
  };
  try {
    TTable t;
    // The argument is taken as UTF-8 and handed to the table in GBK.
    t.DatabaseName = Utf8ToGbk(argv[1]);
    t.TableName = "members.dbf";
    t.FieldDefs.Add("NAME", ftString, 12);
    // Thirteen holds the twelve digits and the check digit.
    t.FieldDefs.Add("CODE", ftString, 13);
    t.FieldDefs.Add("POINTS", ftInteger);
    // Built as a whole definition because it also sets Precision, which the calls with name, type
    // and size do not pass.
    TFieldDef balance;
    balance.Name = "BALANCE";
    balance.DataType = ftFloat;
    balance.Size = 10;
    balance.Precision = 2;
    t.FieldDefs.Add(balance);
    t.FieldDefs.Add("JOINED", ftDate);
    t.FieldDefs.Add("VIP", ftBoolean);
    // Every field must be defined by now, since the table is created from FieldDefs.
    t.CreateTable();
    t.Open();
    for (const Member& m : members) {
      t.Append();
      t.FieldByName("NAME")->SetAsString(G(m.name));
      t.FieldByName("CODE")->SetAsString(Ean13(m.code));
      t.FieldByName("POINTS")->SetAsInteger(m.points);
      t.FieldByName("BALANCE")->SetAsFloat(m.balance);
      t.FieldByName("JOINED")->SetAsDateTime(EncodeDate(m.y, m.m, m.d));
      t.FieldByName("VIP")->SetAsBoolean(m.vip);
      t.Post();
    }
  } catch (const EDatabaseError& e) {
    // The message comes in GBK and is turned into UTF-8 for the terminal.
    std::fprintf(stderr, "%s\n", GbkToUtf8(e.what()).c_str());
    return 1;
  }
  return 0;
}
