// The factory of label objects by kind name ("标签", "条码", "位图", "形状",
// "直线"). Each kind has one entry in the table in Unitkinds.cpp.
#pragma once

#include <memory>
#include <string>

#include "label/Baseunit.h"

namespace quillo {

// A new object of the kind (GBK kind name) on canvas with the box; shapeType
// is used by the shape kind only. Null for a kind name without an entry.
std::unique_ptr<TBaseUnit> CreateUnit(const std::string& kindName, TCanvas* canvas, int left, int top, int right,
                                      int bottom, int shapeType = 0);

}  // namespace quillo
