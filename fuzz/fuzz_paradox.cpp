// Paradox tables through the dataset layer: the input is a .db file in a
// folder database; every field of the first records is read.
#include <algorithm>

#include "fuzz/fuzzenv.h"
#include "platform/data/dataset.h"
#include "platform/base/text.h"

using namespace quillo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TFuzzEnvironment& env = fuzz::Env();
  env.ClearWork();
  env.WriteFile("t.db", fuzz::Bytes(data, size));
  TTable t;
  t.DatabaseName = Utf8ToGbk(env.Work());
  t.TableName = "t.db";
  try {
    t.Open();
  } catch (const EDatabaseError&) {
    return 0;  // a file that is no table is refused
  }
  int read = 0;
  for (t.First(); !t.Eof() && read < 2000; t.Next(), ++read) {
    for (int i = 0; i < t.FieldCount(); ++i) {
      TField* f = t.Fields(i);
      f->AsString();
      f->AsBytes();
      f->AsFloat();
      f->AsDateTime();
    }
  }
  return 0;
}
