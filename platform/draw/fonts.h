// Font faces. Stored faces are kept as written (GBK, e.g. "宋体"); Chinese
// Windows faces are mapped to an installed CJK family by font substitution
// when text is drawn, so a label file keeps its face names unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {

// Face names and font sizes are bounded where a file gives them: a face name
// holds at most 31 bytes (as the Windows face field), and sizes run up to
// kMaxFontPoints.
constexpr size_t kMaxFaceNameBytes = 31;
constexpr int kMaxFontPoints = 1000;

// The face name cut to kMaxFaceNameBytes without splitting a double-byte
// character (GBK).
std::string BoundedFaceName(std::string_view gbkFace);

// Registers the substitutions of the Chinese Windows faces (and their English
// names) with an installed CJK family. Idempotent; the canvas calls it before
// creating its first font. Needs a QGuiApplication.
void InstallFontSubstitutions();

// The CJK family the Chinese faces are mapped to ("" when none is installed).
std::string CjkFallbackFamily();  // GBK

// True when gbkFace is a classic GB2312 face ("宋体", "黑体", "楷体_GB2312" ...)
// that is substituted by a family with half-width one-byte characters. The
// canvas then gives it the cell of the original: height one em, ascent 4/5.
bool HasClassicChineseMetrics(const std::string& gbkFace);

// The family Qt actually uses for a face on this system (GBK).
std::string ResolvedFontFamily(const std::string& gbkFace);

// The Chinese Windows faces that are offered and substituted, "宋体" first (GBK).
const std::vector<std::string>& ChineseFontFaces();

// Installed font families as GBK names, sorted, families whose names GBK cannot
// hold left out.
std::vector<std::string> InstalledFontFamilies();

// Names for a font combo box: the Chinese faces, then the installed families
// (no duplicates).
std::vector<std::string> FontChoiceNames();

}  // namespace quillo
