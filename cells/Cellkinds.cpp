/*
 * Maps a kind name to a function that builds the matching cell class. CreateCell and IsCellKind
 * both go through Find, so a name is creatable exactly when it is recognised. A new kind needs one
 * row in kKinds, whose maker must have the TMaker signature.
 */
#include "cells/Cellkinds.h"

#include <utility>
#include <vector>

#include "cells/Mbignum.h"
#include "cells/Mbitmap.h"
#include "cells/Mgrid.h"
#include "cells/Mgridcap.h"
#include "cells/Mlabel.h"
#include "cells/Mlabelv.h"
#include "cells/Mmemo.h"
#include "cells/Mshape.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

using TMaker = std::unique_ptr<TBase_Frame> (*)(const std::string&, TCanvas*, int, int, int, int);

template <class T>
std::unique_ptr<TBase_Frame> Make(const std::string& kind, TCanvas* c, int l, int t, int r, int b) {
  return std::make_unique<T>(kind, c, l, t, r, b);
}

// Mode is a template argument because a TMaker has no parameter for it: kinds 0 and 1 become two
// plain functions over one class.
template <int Mode>
std::unique_ptr<TBase_Frame> MakeGridCap(const std::string& kind, TCanvas* c, int l, int t, int r, int b) {
  return std::make_unique<TMGridCap>(kind, Mode, c, l, t, r, b);
}

struct TKind {
  const char* name;
  TMaker make;
};

const TKind kKinds[] = {
    {"标签", Make<TMLabel>},        {"竖标签", Make<TMLabelV>},   {"形状", Make<TMShape>},
    {"位图", Make<TMBitmap>},       {"栅格框", MakeGridCap<0>},   {"栅格帽", MakeGridCap<1>},
    {"栅格", Make<TMGrid>},         {"大写金额", Make<TMBigNum>}, {"备注", Make<TMMemo>},
};

TMaker Find(const std::string& kindName) {
  // Built at the first lookup and then reused, so G converts each name once; kindName is compared
  // byte for byte with the converted names.
  static const std::vector<std::pair<std::string, TMaker>> kinds = [] {
    std::vector<std::pair<std::string, TMaker>> v;
    for (const TKind& k : kKinds) v.emplace_back(G(k.name), k.make);
    return v;
  }();
  for (const auto& [name, make] : kinds)
    if (name == kindName) return make;
  return nullptr;
}

}  // namespace

std::unique_ptr<TBase_Frame> CreateCell(const std::string& kindName, TCanvas* canvas, int left, int top, int right,
                                        int bottom) {
  const TMaker make = Find(kindName);
  return make ? make(kindName, canvas, left, top, right, bottom) : nullptr;
}

bool IsCellKind(const std::string& kindName) { return Find(kindName) != nullptr; }

}  // namespace quillo
