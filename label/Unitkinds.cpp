/*
 * Turns a kind name into a new label object by a linear search through a constant table. Each
 * entry pairs a name with a small function that builds one concrete class and returns it as a
 * TBaseUnit. CreateUnit looks the entry up and passes its arguments on, so a new kind needs only a
 * table entry and its include.
 */
#include "label/Unitkinds.h"

#include "label/Bbar.h"
#include "label/Bbitmap.h"
#include "label/Blabel.h"
#include "label/Bline.h"
#include "label/Bshape.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

using TCreate = std::unique_ptr<TBaseUnit> (*)(const std::string& name, TCanvas* canvas, int l, int t, int r,
                                               int b, int shapeType);

// The name is kept in UTF-8 and converted with G at each comparison, since callers pass GBK names.
struct TKindEntry {
  const char* Utf8Name;
  TCreate Create;
};

// One line per kind. The kinds are listed explicitly (no self-registration),
// so none is lost when the static library is linked.
const TKindEntry kKinds[] = {
    {"标签", [](const std::string& n, TCanvas* c, int l, int t, int r, int b, int) -> std::unique_ptr<TBaseUnit> {
       return std::make_unique<TBLabel>(n, c, l, t, r, b);
     }},
    {"条码", [](const std::string& n, TCanvas* c, int l, int t, int r, int b, int) -> std::unique_ptr<TBaseUnit> {
       return std::make_unique<TBBar>(n, c, l, t, r, b);
     }},
    {"位图", [](const std::string& n, TCanvas* c, int l, int t, int r, int b, int) -> std::unique_ptr<TBaseUnit> {
       return std::make_unique<TBBitmap>(n, c, l, t, r, b);
     }},
    {"形状", [](const std::string& n, TCanvas* c, int l, int t, int r, int b, int s) -> std::unique_ptr<TBaseUnit> {
       // The only entry that passes the shape type on; the others leave that parameter unnamed.
       return std::make_unique<TBShape>(n, c, l, t, r, b, s);
     }},
    {"直线", [](const std::string& n, TCanvas* c, int l, int t, int r, int b, int) -> std::unique_ptr<TBaseUnit> {
       return std::make_unique<TBLine>(n, c, l, t, r, b);
     }},
};

const TKindEntry* Find(const std::string& kindName) {
  for (const TKindEntry& k : kKinds)
    if (kindName == G(k.Utf8Name)) return &k;
  return nullptr;
}

}  // namespace

std::unique_ptr<TBaseUnit> CreateUnit(const std::string& kindName, TCanvas* canvas, int left, int top, int right,
                                      int bottom, int shapeType) {
  const TKindEntry* k = Find(kindName);
  // An unknown name is an ordinary result, so callers must test for null.
  if (!k) return nullptr;
  return k->Create(kindName, canvas, left, top, right, bottom, shapeType);
}

}  // namespace quillo
