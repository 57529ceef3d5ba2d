// Helpers of the help renderer's tests: measures through the renderer's
// fixed-metric target, a renderer drawing on a recording target with the
// texts it drew, and the event loop run until a renderer's layout is whole.
#pragma once

#include <QCoreApplication>
#include <string>
#include <vector>

#include "app/Customhelp.h"
#include "formhelpers.h"
#include "platform/draw/qtcanvas.h"

namespace formtest {

// Measures through the same fixed-metric target the renderer draws on.
struct TMetrics {
  TRecordingTarget probe;
  TCanvas canvas;
  TMetrics() { canvas.Bind(&probe); }
  ~TMetrics() { canvas.Unbind(); }
  int Width(int points, const std::string& gbk) {
    canvas.SetFontSize(points);
    return canvas.TextWidth(gbk);
  }
  int Height(int points) {
    canvas.SetFontSize(points);
    return canvas.TextHeight(G("中"));
  }
  int FontHeight(int points) {
    canvas.SetFontSize(points);
    return canvas.Font.Height;
  }
};

struct TDrawn {
  std::string Text;
  int X, Y;
  int FontHeight;
  TColor Color;
};

// A renderer of a given width with the recording target bound to its canvas.
struct TRender {
  TCustomHelp help;
  TRecordingTarget rec;
  explicit TRender(int width = 1000) { help.SetBounds(0, 0, width, 100); }

  std::vector<TDrawn> Paint(const std::string& text) {
    help.Caption = text;
    return Repaint();
  }
  std::vector<TDrawn> Repaint() {
    rec.Ops.clear();
    {
      TCanvasBinding bind(*help.Canvas(), rec);
      help.Paint();
    }
    return Texts();
  }
  std::vector<TDrawn> Texts() const {
    std::vector<TDrawn> out;
    for (const auto& op : rec.Ops)
      if (op.Kind == "TextOut") out.push_back({op.Text, op.Rect.Left, op.Rect.Top, op.Font.Height, op.Font.Color});
    return out;
  }
};

// Lets the event loop run the renderer's layout parts until the layout is
// whole (a pass may run more than one); answers the passes, 0 when passes
// beyond any need did not end it.
inline int LaidOut(TCustomHelp& help) {
  const size_t enough = help.Caption.size() / TCustomHelp::kPartChars + 10;
  for (size_t pass = 1; pass <= enough; ++pass) {
    if (!help.LayingOut()) return static_cast<int>(pass);
    QCoreApplication::processEvents();
  }
  return 0;
}

inline std::string Joined(const std::vector<TDrawn>& drawn) {
  std::string s;
  for (const TDrawn& d : drawn) s += d.Text;
  return s;
}

}  // namespace formtest
