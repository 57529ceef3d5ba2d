// TClipboard: the system clipboard as the model code sees it: a plain text
// (GBK bytes; converted to Unicode for the system) and a bitmap. Setting a
// text or a bitmap replaces everything the clipboard held. The text format
// ends at the first NUL byte, as the system's text format does.
//
// Clipboard() is the process clipboard over QClipboard. Tests put an
// in-memory one in its place with TScopedClipboard.
#pragma once

#include <string>

#include "platform/draw/canvas.h"

namespace quillo {

class TClipboard {
 public:
  virtual ~TClipboard() = default;
  virtual bool HasText() = 0;
  // The text as GBK bytes; empty when the clipboard holds none.
  virtual std::string AsText() = 0;
  virtual void SetAsText(const std::string& gbk) = 0;
  // Whether the text begins with the ASCII bytes (without converting a long
  // text: the main window asks this to enable its paste command).
  virtual bool TextBeginsWith(const std::string& ascii) { return AsText().compare(0, ascii.size(), ascii) == 0; }
  virtual bool HasBitmap() = 0;
  // The clipboard's bitmap; false (out unchanged) when it holds none.
  virtual bool GetBitmap(TBitmap& out) = 0;
  virtual void SetBitmap(const TBitmap& bitmap) = 0;
  // Empties the clipboard.
  virtual void Clear() = 0;
};

// An in-memory clipboard holding one text and/or one bitmap. Set* replace
// both, as on the system clipboard; SetBoth puts a text and a bitmap at once
// (what another program may offer).
class TMemoryClipboard : public TClipboard {
 public:
  bool HasText() override { return hasText_; }
  std::string AsText() override { return hasText_ ? text_ : std::string(); }
  void SetAsText(const std::string& gbk) override;
  bool HasBitmap() override { return hasBitmap_; }
  bool GetBitmap(TBitmap& out) override;
  void SetBitmap(const TBitmap& bitmap) override;
  void Clear() override;
  void SetBoth(const std::string& gbk, const TBitmap& bitmap);

 private:
  bool hasText_ = false, hasBitmap_ = false;
  std::string text_;
  TBitmap bitmap_;
};

// The process clipboard (the QClipboard one unless a test replaced it).
TClipboard* Clipboard();
// The clipboard over QClipboard, whatever the seam holds.
TClipboard* SystemClipboard();

// Puts a clipboard in place of the process clipboard for its lifetime.
class TScopedClipboard {
 public:
  explicit TScopedClipboard(TClipboard* clipboard);
  ~TScopedClipboard();
  TScopedClipboard(const TScopedClipboard&) = delete;
  TScopedClipboard& operator=(const TScopedClipboard&) = delete;

 private:
  TClipboard* previous_;
};

}  // namespace quillo
