// The factory of cells by kind name: "标签", "竖标签", "形状", "位图",
// "栅格框", "栅格帽", "栅格", "大写金额", "备注" (GBK).
#pragma once

#include <memory>
#include <string>

#include "cells/Base_frame.h"

namespace quillo {

// A new cell of the kind on canvas with the box; null for a name that is no cell kind.
std::unique_ptr<TBase_Frame> CreateCell(const std::string& kindName, TCanvas* canvas, int left, int top, int right,
                                        int bottom);
bool IsCellKind(const std::string& kindName);

}  // namespace quillo
