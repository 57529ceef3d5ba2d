/*
 * Builds menu labels and pictures from a stream of name and value pairs and gives them their mouse
 * behaviour. Both Read methods run the same loop, which hands each pair to the control's
 * SetNameValue; that tries the keys common to both controls first and then its own. Mouse moves
 * and presses do nothing while Key is 0. With a key, a move switches to the hover look and calls
 * OnSelect, and the look stays until ClearSelect is called, as no leave event is handled here.
 * Presses go through one shared routine.
 */
#include "views/Face.h"

#include <QMouseEvent>
#include <QPalette>

#include "common/namevalue.h"
#include "platform/base/numtext.h"
#include "platform/draw/qtcanvas.h"
#include "platform/ui/pictures.h"
#include "platform/base/qtext.h"
#include "platform/ui/plaintext.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

// The system value names, in the order of SysKind 1..4.
const std::array<std::string, 4>& SysNames() {
  static const std::array<std::string, 4> names{G("单位"), G("操作员"), G("期间"), G("日期")};
  return names;
}

int SysKindOf(const std::string& name) {
  for (int i = 0; i < 4; ++i) {
    // The result is the position plus one, so 期间 at index 2 gives 3; callers subtract 1 again to
    // index SysTexts, and 0 stays free for "no system value".
    if (SysNames()[i] == name) return i + 1;
  }
  return 0;
}

// A whole decimal integer (leading blanks, a sign, digits and nothing else);
// 0 when the text is not one.
int WholeInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  size_t j = i;
  if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
  const size_t digits = j;
  while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
  // Rejects text without digits and text with anything after them: " -5" passes, while "+" and "5
  // " give 0.
  if (j == digits || j != text.size()) return 0;
  return ReadLeadingInt(text);
}

// Reads pairs until an empty name or "End"; each other pair goes to the
// control with its name in capitals.
template <class Control>
void ReadFace(Control* control, TStream* stream) {
  for (;;) {
    const std::string name = ReadName(stream);
    // The closing word is tested before a value is read and before the name is put in capitals, so
    // it must be spelled exactly "End".
    if (name.empty() || name == "End") break;
    const std::string value = ReadValue(stream);
    // The answer is ignored: an unknown name is skipped, and since its value has already been read
    // the next pair still starts in the right place.
    control->SetNameValue(stream, UpperAscii(name), value);
  }
}

// The keys both face controls take: LEFT, TOP, KEY (a keyed control shows
// the hand cursor) and HINT; false for any other name.
template <class Control>
bool SetFaceKey(Control* control, const std::string& name, const std::string& value) {
  if (name == "LEFT") {
    // Only one coordinate changes, so LEFT and TOP may come in either order.
    control->move(ReadLeadingInt(value), control->y());
  } else if (name == "TOP") {
    control->move(control->x(), ReadLeadingInt(value));
  } else if (name == "KEY") {
    control->Key = ReadLeadingInt(value);
    control->setCursor(Qt::PointingHandCursor);
  } else if (name == "HINT") {
    SetPlainToolTip(control, ToQ(value));
    control->ShowHint = true;
  } else {
    return false;
  }
  return true;
}

// A press on a keyed face control: OnMainClick in the main part (SelectY
// 1), OnDetailClick elsewhere.
template <class Control>
void PressFace(Control* control) {
  if (control->Key == 0) return;
  // SelectY alone picks the handler; a main part control without OnMainClick does not fall back to
  // OnDetailClick.
  if (control->SelectY == 1) {
    if (control->OnMainClick) control->OnMainClick(control->Key);
  } else if (control->OnDetailClick) {
    control->OnDetailClick(control->Key);
  }
}

}  // namespace

// ---------------------------------------------------------------- TFaceLabel

TFaceLabel::TFaceLabel(QWidget* parent) : QLabel(parent) {
  MakePlain(this);  // a face's text is shown as it stands
  // Without tracking, Qt sends move events only while a button is held, and hovering would go
  // unnoticed.
  setMouseTracking(true);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  fontName_ = DefaultFontName();
  ApplyFont();
  SetTransparent(true);
  Fit();
}

void TFaceLabel::ApplyFont() {
  TFont f;
  f.Name = fontName_;
  // Points become pixels at a fixed 96 per inch: the default size 9 gives 9 * 96 / 72 = 12, stored
  // as -12.
  f.Height = -MulDiv(fontSize_, 96, 72);
  setFont(ToQFont(f));
  Fit();
}

void TFaceLabel::Fit() {
  // Runs after each caption or font change; once automatic sizing is off the label keeps its size.
  if (autoSize_) adjustSize();
}

std::string TFaceLabel::Caption() const { return FromQ(text()); }

void TFaceLabel::SetCaption(const std::string& gbk) {
  setText(ToQ(gbk));
  Fit();
}

void TFaceLabel::SetTransparent(bool transparent) {
  setAutoFillBackground(!transparent);
  update();
}

void TFaceLabel::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  Fit();
}

TColor TFaceLabel::BackColor() const { return FromQColor(palette().color(QPalette::Window)); }

TColor TFaceLabel::FontColor() const { return FromQColor(palette().color(QPalette::WindowText)); }

TColor TFaceLabel::GetColor(const std::string& text) {
  // Red is in the lowest byte and blue in the third, so RED is 255 and BLUE is 255 * 65536 =
  // 16711680.
  static const std::pair<const char*, TColor> kNames[] = {
      {"RED", 255},          {"AQUA", 16776960},    {"BLUE", 16711680}, {"DKGRAY", 8421504},
      {"FUCHSIA", 16711935}, {"GRAY", 8421504},     {"GREEN", 32768},   {"LIME", 65280},
      {"LTGRAY", 12632256},  {"MAROON", 128},       {"NAVY", 8388608},  {"OLIVE", 32896},
      {"PURPLE", 8388736},   {"SILVER", 12632256},  {"TEAL", 8421376},  {"WHITE", 16777215},
      {"YELLOW", 65535},
  };
  for (const auto& [name, color] : kNames) {
    if (text == name) return color;
  }
  // r,g,b; a missing part is 0.
  std::string parts[3];
  const size_t c1 = text.find(',');
  // Without a comma the whole text counts as red, so "128" is a dark red and an unlisted name such
  // as "PINK" ends as 0,0,0.
  if (c1 == std::string::npos) {
    parts[0] = text;
  } else {
    parts[0] = text.substr(0, c1);
    const size_t c2 = text.find(',', c1 + 1);
    if (c2 == std::string::npos) {
      parts[1] = text.substr(c1 + 1);
    } else {
      parts[1] = text.substr(c1 + 1, c2 - c1 - 1);
      // The third part takes all the rest: in "1,2,3,4" it is "3,4", which is no whole number and
      // so counts as 0.
      parts[2] = text.substr(c2 + 1);
    }
  }
  return RGBColor(WholeInt(parts[0]), WholeInt(parts[1]), WholeInt(parts[2]));
}

void TFaceLabel::Read(TStream* stream) { ReadFace(this, stream); }

bool TFaceLabel::SetNameValue(TStream*, const std::string& name, const std::string& value) {
  if (SetFaceKey(this, name, value)) return true;
  if (name == "CAPTION") {
    SetCaption(value);
  } else if (name == "FONTNAME") {
    fontName_ = value;
    ApplyFont();
  } else if (name == "FONTCOLOR") {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, ToQColor(GetColor(UpperAscii(value))));
    setPalette(p);
  } else if (name == "COLOR") {
    HoverColor = GetColor(UpperAscii(value));
  } else if (name == "BOXCOLOR") {
    BoxColor = GetColor(UpperAscii(value));
  } else if (name == "FONTSIZE") {
    fontSize_ = ReadLeadingInt(value);
    ApplyFont();
  } else if (name == "SYS") {
    SysKind = SysKindOf(value);
    // Shows what SysTexts already holds for this kind; an unknown name leaves the caption alone.
    if (SysKind != 0) SetCaption(SysTexts[SysKind - 1]);
  } else if (name == "WIDTH") {
    // Must come before the resize, or the next caption or font change would fit the label to its
    // text and lose the width.
    SetAutoSize(false);
    resize(ReadLeadingInt(value), height());
  } else if (name == "ALIGN") {
    const std::string a = UpperAscii(value);
    // Any value other than LEFT and RIGHT centres the text.
    const Qt::Alignment h = a == "LEFT" ? Qt::AlignLeft : a == "RIGHT" ? Qt::AlignRight : Qt::AlignHCenter;
    setAlignment(h | Qt::AlignTop);
  } else {
    return false;
  }
  return true;
}

void TFaceLabel::SetSysString(const std::string& name, const std::string& value) {
  const int kind = SysKindOf(name);
  // A value for another kind is dropped, not stored, so the SYS line has to be read before values
  // are passed in.
  if (kind == 0 || kind != SysKind) return;
  SysTexts[kind - 1] = value;
  SetCaption(value);
}

void TFaceLabel::ClearSelect() {
  if (!Transparent()) SetTransparent(true);
}

void TFaceLabel::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (Key == 0) return;
  QPalette p = palette();
  p.setColor(QPalette::Window, ToQColor(HoverColor));
  setPalette(p);
  // The fill flag is what makes the hover colour visible. There is no "already lit" test, so
  // OnSelect is called on every move over a keyed label.
  SetTransparent(false);
  if (OnSelect) OnSelect(SelectX, SelectY, 0, G("标签"));
}

void TFaceLabel::mousePressEvent(QMouseEvent* event) {
  event->accept();
  PressFace(this);
}

void TFaceLabel::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

// ---------------------------------------------------------------- TFaceImage

TFaceImage::TFaceImage(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

std::string TFaceImage::PicturePath(const std::string& name) const {
  // Converted to UTF-8 before the separators are replaced: the second byte of a GBK character can
  // equal "\", and replacing it there would damage the name. BaseDir is used as it stands now, so
  // it must be set before Read.
  std::string path = GbkToUtf8(BaseDir) + "/" + GbkToUtf8(name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

void TFaceImage::ShowPicture(const TBitmap& bitmap) {
  Picture = bitmap;
  // An empty bitmap leaves the size alone. The hover picture comes through here too, so the
  // control can change size under the mouse.
  if (AutoSize && !Picture.Empty()) resize(Picture.Width(), Picture.Height());
  update();
}

namespace {

// Largest picture file a template names.
constexpr int64_t kMaxPictureFile = 512LL * 1024 * 1024;

// The picture of a file; false when it cannot be read or decoded. Only a
// regular file is read: a template naming a FIFO or a device must not block
// the view that opens it.
bool LoadPictureFile(const std::string& path, TBitmap& out) {
  std::string bytes;
  return LoadRegularFile(path, kMaxPictureFile, &bytes) && out.LoadFromBytes(bytes);
}

}  // namespace

void TFaceImage::Read(TStream* stream) { ReadFace(this, stream); }

bool TFaceImage::SetNameValue(TStream*, const std::string& name, const std::string& value) {
  if (SetFaceKey(this, name, value)) return true;
  if (name == "BMPFILE") {
    // If loading fails, the picture on show stays.
    if (LoadPictureFile(PicturePath(value), NormalPicture)) ShowPicture(NormalPicture);
  } else if (name == "BKBMPFILE") {
    // Only stored here; HasHover lets the mouse handler swap it in.
    if (LoadPictureFile(PicturePath(value), HoverPicture)) HasHover = true;
  } else if (name == "TRANSPARENT") {
    // Other values leave the flag as it was; they do not turn it off.
    if (UpperAscii(value) == "TRUE") {
      Transparent = true;
      update();
    }
  } else {
    return false;
  }
  return true;
}

void TFaceImage::ClearSelect() {
  if (HasHover && Key != 0 && HoverShown) {
    ShowPicture(NormalPicture);
    HoverShown = false;
  }
}

void TFaceImage::paintEvent(QPaintEvent*) {
  if (Picture.Empty()) return;
  // The colour of the bottom-left pixel is the transparent one.
  PaintPicture(*this, Picture, Transparent);
}

void TFaceImage::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (Key == 0) return;
  if (HasHover) {
    // While the hover picture is up, further moves stop here, so OnSelect is called once per
    // hover. A keyed image without a hover picture reports every move.
    if (HoverShown) return;
    HoverShown = true;
    ShowPicture(HoverPicture);
  }
  if (OnSelect) OnSelect(SelectX, SelectY, 0, G("位图"));
}

void TFaceImage::mousePressEvent(QMouseEvent* event) {
  event->accept();
  PressFace(this);
}

void TFaceImage::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

}  // namespace quillo
