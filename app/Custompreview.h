// TCustomPreview: the page of the preview window. It owns a page bitmap that
// callers size (SetSize), clear (PrePaint) and draw on once at 96 dpi; the
// control shows it stretched to the zoom ScaleNum / ScaleDen inside a
// one-pixel black frame, so zooming never draws the label again.
#pragma once

#include "platform/draw/canvas.h"
#include "platform/ui/control.h"

namespace quillo {

class TCustomPreview : public TCustomControl {
 public:
  // Largest page bitmap side in pixels (over two metres at 96 dpi): a sheet
  // of many labels cannot make the preview allocate without bound.
  static constexpr int MaxPageSide = 8192;
  // Largest area of the zoomed control in pixels; beyond it the control is
  // shown smaller than the zoom asks (the window image is kept in memory).
  static constexpr long long MaxControlArea = 32LL * 1024 * 1024;

  explicit TCustomPreview(TCustomControl* parent = nullptr);

  TBitmap Bitmap;    // the page image; callers draw on Bitmap.Canvas()
  int ScaleNum = 1;  // zoom numerator
  int ScaleDen = 1;  // zoom denominator

  // Sets the page bitmap to width x height (each within 0..MaxPageSide; the
  // overlapping picture is kept) and sizes the control to the zoomed page
  // plus its frame. Neither clears nor repaints.
  void SetSize(int width, int height);
  // Stores the zoom, sizes the control from the bitmap as SetSize does and
  // paints it at once. A denominator below 1 counts as 1, a numerator below
  // 1 as 1.
  void SetScale(int numerator, int denominator);
  // Fills the page white and lets text drawn afterwards leave the background
  // as it is (clear brush). No repaint.
  void PrePaint();
  // The frame, then the page stretched into the frame's inside.
  void Paint() override;

  // The control's extent for a bitmap extent at the current zoom (with the
  // two frame pixels), before the area limit.
  int ZoomedExtent(int bitmapExtent) const;

 private:
  void FitControl();
};

}  // namespace quillo
