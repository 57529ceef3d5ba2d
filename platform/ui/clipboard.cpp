/*
 * Routes clipboard access through one process-wide pointer: null selects the QClipboard object,
 * and a scope object can swap in another and later put the earlier value back. Text is cut at its
 * first NUL on the way in by both implementations. The Qt one also converts between GBK and
 * Unicode and looks up the application on each call.
 */
#include "platform/ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "platform/draw/qtcanvas.h"
#include "platform/base/qtext.h"

namespace quillo {

namespace {

// The system's text format ends at the first NUL.
std::string UpToNul(const std::string& text) {
  const size_t nul = text.find('\0');
  return nul == std::string::npos ? text : text.substr(0, nul);
}

// The clipboard over QClipboard. Without a running Gui application there is
// no clipboard: it reads empty and ignores writes.
class TQtClipboard : public TClipboard {
 public:
  bool HasText() override {
    const QMimeData* m = Data();
    return m && m->hasText();
  }
  std::string AsText() override {
    QClipboard* c = Board();
    return c ? FromQ(c->text()) : std::string();
  }
  void SetAsText(const std::string& gbk) override {
    if (QClipboard* c = Board()) c->setText(ToQ(UpToNul(gbk)));
  }
  bool TextBeginsWith(const std::string& ascii) override {
    QClipboard* c = Board();
    // The comparison runs on the Unicode text, which works without a GBK conversion because the
    // prefix is plain ASCII.
    return c && c->text().startsWith(QLatin1String(ascii.data(), static_cast<qsizetype>(ascii.size())));
  }
  bool HasBitmap() override {
    const QMimeData* m = Data();
    return m && m->hasImage();
  }
  bool GetBitmap(TBitmap& out) override {
    QClipboard* c = Board();
    if (!c) return false;
    const QImage image = c->image();
    if (image.isNull()) return false;
    out = BitmapFromImage(image);
    return true;
  }
  void SetBitmap(const TBitmap& bitmap) override {
    if (QClipboard* c = Board()) c->setImage(ImageOf(bitmap));
  }
  void Clear() override {
    if (QClipboard* c = Board()) c->clear();
  }

 private:
  static QClipboard* Board() {
    // The cast gives null both when no application object exists and when it is a QCoreApplication
    // without a Gui.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
  }
  static const QMimeData* Data() {
    // The returned data belongs to the clipboard, so callers query it at once and do not keep or
    // delete it.
    QClipboard* c = Board();
    return c ? c->mimeData() : nullptr;
  }
};

// Not owned. Null means that no replacement is in force.
TClipboard* g_current = nullptr;

}  // namespace

// ---------------------------------------------------------------- in memory

void TMemoryClipboard::SetAsText(const std::string& gbk) {
  Clear();
  text_ = UpToNul(gbk);
  hasText_ = true;
}

bool TMemoryClipboard::GetBitmap(TBitmap& out) {
  if (!hasBitmap_) return false;
  out = bitmap_;
  return true;
}

void TMemoryClipboard::SetBitmap(const TBitmap& bitmap) {
  Clear();
  bitmap_ = bitmap;
  hasBitmap_ = true;
}

void TMemoryClipboard::Clear() {
  hasText_ = hasBitmap_ = false;
  text_.clear();
  bitmap_ = TBitmap();
}

void TMemoryClipboard::SetBoth(const std::string& gbk, const TBitmap& bitmap) {
  // SetAsText has to run first: it clears everything, so a bitmap stored before it would be lost.
  SetAsText(gbk);
  bitmap_ = bitmap;
  hasBitmap_ = true;
}

// ---------------------------------------------------------------- the process clipboard

TClipboard* SystemClipboard() {
  static TQtClipboard system;
  return &system;
}

TClipboard* Clipboard() { return g_current ? g_current : SystemClipboard(); }

// Scopes must end in the reverse order of their creation, since each one restores the pointer it
// found. The given clipboard is not owned and must outlive the scope.
TScopedClipboard::TScopedClipboard(TClipboard* clipboard) : previous_(g_current) { g_current = clipboard; }
TScopedClipboard::~TScopedClipboard() { g_current = previous_; }

}  // namespace quillo
