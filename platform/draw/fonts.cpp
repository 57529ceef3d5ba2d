/*
 * Lets text in Chinese Windows faces be drawn with whatever CJK families are installed, by filling
 * Qt's substitution table. One run of InstallFontSubstitutions fills the table and the file's
 * globals. The queries that depend on it run it first, so callers need no set order. The functions
 * that list names read the face table or Qt's font database directly and work without it.
 */
#include "platform/draw/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>
#include <algorithm>

#include "platform/base/qtext.h"
#include "platform/base/text.h"

namespace quillo {

namespace {

// Serif (song/ming) faces first choose a serif CJK family, the others a sans one;
// either list falls back to the other.
const char* const kSerifCjk[] = {"Noto Serif CJK SC", "Source Han Serif SC", "AR PL UMing CN",
                                 "AR PL SungtiL GB", "AR PL New Sung"};
// Order is preference: the first installed entry here becomes the family CjkFallbackFamily
// reports.
const char* const kSansCjk[] = {"WenQuanYi Zen Hei", "WenQuanYi Micro Hei", "Noto Sans CJK SC",
                                "Source Han Sans SC", "Droid Sans Fallback", "AR PL UKai CN"};
// Families whose one-byte characters are half an em wide, as in the classic
// GB2312 faces (宋体, 黑体, 楷体_GB2312 ...): texts then measure as they do there.
const char* const kHalfWidthCjk[] = {"WenQuanYi Zen Hei Mono", "Noto Sans Mono CJK SC"};

struct TFace {
  const char* Utf8;
  bool Serif;
  bool Classic;  // a GB2312 face: half-width one-byte characters, a one-em cell
};
// Order matters, since ChineseFontFaces offers the non-ASCII names in this sequence; a Chinese
// name added here also appears among the font choices.
const TFace kChineseFaces[] = {
    {"宋体", true, true},          {"新宋体", true, true},        {"黑体", false, true},
    {"楷体_GB2312", false, true},  {"楷体", false, true},         {"仿宋_GB2312", true, true},
    {"仿宋", true, true},          {"隶书", false, true},         {"幼圆", false, true},
    {"微软雅黑", false, false},    {"华文宋体", true, false},     {"华文中宋", true, false},
    {"华文仿宋", true, false},     {"华文楷体", false, false},    {"华文细黑", false, false},
    {"华文黑体", false, false},    {"华文隶书", false, false},    {"华文新魏", false, false},
    {"华文行楷", false, false},    {"华文琥珀", false, false},    {"华文彩云", false, false},
    {"方正舒体", false, true},     {"方正姚体", false, true},     {"细明体", true, true},
    {"新细明体", true, true},      {"标楷体", false, true},       {"SimSun", true, true},
    {"NSimSun", true, true},       {"SimHei", false, true},       {"KaiTi", false, true},
    {"KaiTi_GB2312", false, true}, {"FangSong", true, true},      {"FangSong_GB2312", true, true},
    {"LiSu", false, true},         {"YouYuan", false, true},      {"Microsoft YaHei", false, false},
};

// Families come out in order of preference, spelled as in the lists above. Both values of serif
// give the same families, only ordered differently; the result is empty when nothing suitable is
// installed.
QStringList InstalledCjk(bool serif) {
  const QStringList families = QFontDatabase::families();
  QStringList out;
  auto add = [&](const char* const* list, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const QString f = QString::fromUtf8(list[i]);
      if (families.contains(f, Qt::CaseInsensitive) && !out.contains(f)) out << f;
    }
  };
  if (serif) {
    add(kSerifCjk, std::size(kSerifCjk));
    add(kSansCjk, std::size(kSansCjk));
  } else {
    add(kSansCjk, std::size(kSansCjk));
    add(kSerifCjk, std::size(kSerifCjk));
  }
  // Any other family that writes Simplified Chinese.
  for (const QString& f : QFontDatabase::families(QFontDatabase::SimplifiedChinese))
    if (!out.contains(f)) out << f;
  return out;
}

bool g_installed = false;
QString g_fallback;
QStringList g_classic;  // faces (lower case) substituted with classic metrics

}  // namespace

void InstallFontSubstitutions() {
  if (g_installed) return;
  // Set before the work, so a run that finds no CJK family is not repeated either, and fonts
  // installed later go unnoticed.
  g_installed = true;
  const QStringList serif = InstalledCjk(true), sans = InstalledCjk(false);
  g_fallback = sans.isEmpty() ? QString() : sans.front();
  // Testing one list is enough: serif holds the same families, so it is empty too.
  if (sans.isEmpty()) return;
  const QStringList families = QFontDatabase::families();
  QStringList half;
  for (const char* f : kHalfWidthCjk)
    if (families.contains(QString::fromUtf8(f), Qt::CaseInsensitive)) half << QString::fromUtf8(f);
  for (const TFace& face : kChineseFaces) {
    const QString name = QString::fromUtf8(face.Utf8);
    // Such a face also stays out of g_classic, so HasClassicChineseMetrics is false for it.
    if (families.contains(name, Qt::CaseInsensitive)) continue;  // the real face is installed
    QStringList subs = face.Serif ? serif : sans;
    // With "WenQuanYi Zen Hei Mono" installed, "宋体" tries that family first and the serif list
    // after it. The family may already be in that list through the Simplified Chinese query, hence
    // removeDuplicates. Without a half-width family a classic face gets the plain list and no
    // classic metrics.
    if (face.Classic && !half.isEmpty()) {
      subs = half + subs;
      subs.removeDuplicates();
      g_classic << name.toLower();
    }
    QFont::insertSubstitutions(name, subs);
  }
}

std::string CjkFallbackFamily() {
  InstallFontSubstitutions();
  return FromQ(g_fallback);
}

std::string BoundedFaceName(std::string_view gbkFace) {
  if (gbkFace.size() <= kMaxFaceNameBytes) return std::string(gbkFace);
  size_t cut = 0;
  // Sixteen double-byte characters take 32 bytes: cut stops at 30, because 30 + 2 exceeds 31, and
  // fifteen characters remain.
  while (cut < gbkFace.size() && cut + GbkCharLen(gbkFace, cut) <= kMaxFaceNameBytes)
    cut += GbkCharLen(gbkFace, cut);
  return std::string(gbkFace.substr(0, cut));
}

bool HasClassicChineseMetrics(const std::string& gbkFace) {
  InstallFontSubstitutions();
  return !g_classic.isEmpty() && g_classic.contains(ToQ(gbkFace).toLower());
}

std::string ResolvedFontFamily(const std::string& gbkFace) {
  InstallFontSubstitutions();
  QFont f(ToQ(gbkFace));
  f.setPixelSize(16);
  // QFontInfo describes the font that was matched, whereas QFont::family() would return the
  // requested name.
  return FromQ(QFontInfo(f).family());
}

const std::vector<std::string>& ChineseFontFaces() {
  static const std::vector<std::string> faces = [] {
    std::vector<std::string> v;
    // A first byte of 0x80 or more marks a Chinese name in UTF-8, so "楷体_GB2312" is kept and
    // "SimSun" is skipped.
    for (const TFace& face : kChineseFaces)
      if (static_cast<unsigned char>(face.Utf8[0]) >= 0x80) v.push_back(Utf8ToGbk(face.Utf8));
    return v;
  }();
  return faces;
}

std::vector<std::string> InstalledFontFamilies() {
  std::vector<std::string> out;
  for (const QString& f : QFontDatabase::families()) {
    const std::string gbk = FromQ(f);
    if (ToQ(gbk) == f) out.push_back(gbk);  // GBK holds the whole name
  }
  std::sort(out.begin(), out.end());
  // unique removes only neighbouring duplicates, so the sort must come first.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::string> FontChoiceNames() {
  std::vector<std::string> out = ChineseFontFaces();
  for (const std::string& f : InstalledFontFamilies())
    if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
  return out;
}

}  // namespace quillo
