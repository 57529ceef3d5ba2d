// Shared helpers of the view tests: templates written line by line, a
// recording printer installed for the whole test (every template load asks
// the printer for its paper), and the drawing calls of printed pages.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "cells/Base_frame.h"
#include "platform/draw/canvas.h"
#include "platform/print/printer.h"
#include "platform/base/stream.h"
#include "platform/base/text.h"

namespace quillo::testing_views {

using Op = TRecordingTarget::Op;

// A template text: page keys and cell blocks, lines ended by CR LF (texts in
// UTF-8 here, stored as GBK).
class Tpl {
 public:
  Tpl& Key(const std::string& name, const std::string& value) {
    text_ += G(name) + "=" + G(value) + "\r\n";
    return *this;
  }
  Tpl& Line(const std::string& raw) {
    text_ += G(raw) + "\r\n";
    return *this;
  }
  // A cell block of the kind with the bounds and further lines.
  Tpl& Cell(const std::string& kind, int left, int top, int right, int bottom,
            std::initializer_list<std::string> lines = {}) {
    Key("UnitName", kind);
    Key("Left", std::to_string(left)).Key("Top", std::to_string(top));
    Key("Right", std::to_string(right)).Key("Bottom", std::to_string(bottom));
    for (const std::string& l : lines) Line(l);
    return Line("UnitEnd=End");
  }
  // A grid with rows of rowHeight and columns given as lines after
  // "ItemCol=n" (each column: its own list of lines).
  Tpl& Grid(int left, int top, int right, int bottom, int rowHeight,
            std::initializer_list<std::initializer_list<std::string>> columns,
            std::initializer_list<std::string> cellLines = {}) {
    Key("UnitName", "栅格");
    Key("Left", std::to_string(left)).Key("Top", std::to_string(top));
    Key("Right", std::to_string(right)).Key("Bottom", std::to_string(bottom));
    for (const std::string& l : cellLines) Line(l);
    Key("RowHeight", std::to_string(rowHeight));
    int c = 0;
    for (const auto& col : columns) {
      Key("ItemCol", std::to_string(c++));
      for (const std::string& l : col) Line(l);
    }
    return Line("UnitEnd=End");
  }
  std::string Text() const { return text_; }
  std::string WithEnd() const { return text_ + "End=\r\n"; }

 private:
  std::string text_;
};

// A recording printer installed while the object lives.
struct PrinterScope {
  TRecordingPrinter printer;
  TPrinterOverride scope{printer};
  explicit PrinterScope(int dpi = 96) : printer(dpi, dpi, 8000, 11000) {}
};

inline std::vector<Op> OfKind(const std::vector<Op>& ops, const std::string& kind) {
  std::vector<Op> out;
  for (const Op& op : ops)
    if (op.Kind == kind) out.push_back(op);
  return out;
}

inline std::vector<std::string> Texts(const std::vector<Op>& ops) {
  std::vector<std::string> out;
  for (const Op& op : ops)
    if (op.Kind == "TextOut") out.push_back(op.Text);
  return out;
}

// The first TextOut of that text (UTF-8), or nullptr.
inline const Op* FindText(const std::vector<Op>& ops, const std::string& utf8) {
  const std::string gbk = G(utf8);
  for (const Op& op : ops)
    if (op.Kind == "TextOut" && op.Text == gbk) return &op;
  return nullptr;
}

// A temporary folder removed with the object.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    path = std::filesystem::temp_directory_path() /
           ("quillo-views-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "-" +
            std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string File(const std::string& name, const std::string& bytes) const {
    const std::string p = (path / name).string();
    SaveFileAtomically(p, bytes);
    return p;
  }
};

}  // namespace quillo::testing_views
