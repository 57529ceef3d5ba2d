#include "sheets/Sheetcells.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/data/dataset.h"
#include "platform/base/datetime.h"
#include "platform/base/numtext.h"

namespace quillo {

namespace {

bool BuiltInDate(int id) {
  return (id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58);
}
bool BuiltInTime(int id) { return (id >= 18 && id <= 21) || (id >= 32 && id <= 33) || (id >= 45 && id <= 47); }

bool StartsNoCase(const std::string& s, size_t at, const char* word) {
  const size_t n = std::strlen(word);
  if (at + n > s.size()) return false;
  for (size_t k = 0; k < n; ++k)
    if (std::tolower(static_cast<unsigned char>(s[at + k])) != word[k]) return false;
  return true;
}

}  // namespace

// Letters outside quotes, escapes and brackets decide: y and d are date
// parts, h and s time parts, AM/PM and A/P a clock; "m" (or "mm") is minutes
// right after hours (also [h]) or right before seconds, else months.
TDateKind KindOfFormat(int id, const std::string& code) {
  if (code.empty()) {
    if (BuiltInDate(id)) return TDateKind::Date;
    if (id == 46) return TDateKind::Elapsed;  // [h]:mm:ss
    if (BuiltInTime(id)) return TDateKind::Time;
    return id == 22 ? TDateKind::DateTime : TDateKind::None;
  }
  bool date = false, time = false, elapsed = false, quoted = false;
  char last = 0;  // the last date or time letter
  auto nextLetter = [&](size_t from) {
    for (size_t k = from; k < code.size(); ++k) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(code[k])));
      if (c == 'y' || c == 'd' || c == 'h' || c == 's') return c;
      if (c == '[') return k + 1 < code.size() ? static_cast<char>(std::tolower(static_cast<unsigned char>(code[k + 1]))) : '\0';
      if (c == ';' || c == '"') break;
    }
    return '\0';
  };
  for (size_t i = 0; i < code.size(); ++i) {
    const char ch = code[i];
    if (quoted) {
      quoted = ch != '"';
      continue;
    }
    if (ch == '"') {
      quoted = true;
    } else if (ch == '\\' || ch == '_' || ch == '*') {
      ++i;
    } else if (ch == '[') {
      const size_t close = code.find(']', i);
      if (close == std::string::npos) break;
      const std::string inside = code.substr(i + 1, close - i - 1);
      // [h], [mm], [SS]: elapsed time, one letter repeated; colours ([Red],
      // [Magenta], [Color5]), conditions and locales are no date part.
      const auto isElapsed = [&] {
        if (inside.empty() || !std::strchr("hHmMsS", inside[0])) return false;
        for (const char k : inside)
          if (std::tolower(static_cast<unsigned char>(k)) != std::tolower(static_cast<unsigned char>(inside[0]))) return false;
        return true;
      };
      if (isElapsed()) {
        time = elapsed = true;
        last = static_cast<char>(std::tolower(static_cast<unsigned char>(inside[0])));
      }
      i = close;
    } else if (ch == ';') {
      break;  // the first section decides
    } else if (StartsNoCase(code, i, "am/pm")) {
      time = true;
      i += 4;
    } else if (StartsNoCase(code, i, "a/p")) {
      time = true;
      i += 2;
    } else {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // A run of one letter ("mm", "yyyy") is one part.
      while (i + 1 < code.size() && std::tolower(static_cast<unsigned char>(code[i + 1])) == c) ++i;
      if (c == 'y' || c == 'd') date = true;
      else if (c == 'h' || c == 's') time = true;
      else if (c == 'm') {
        if (last == 'h' || nextLetter(i + 1) == 's') time = true;
        else date = true;
      }
      if (c == 'y' || c == 'd' || c == 'h' || c == 's' || c == 'm') last = c;
    }
  }
  if (date && time) return TDateKind::DateTime;
  if (date) return TDateKind::Date;
  if (elapsed) return TDateKind::Elapsed;
  return time ? TDateKind::Time : TDateKind::None;
}

std::string NumberCellText(double value, TDateKind kind, bool date1904) {
  const TDateTime t = value + (date1904 ? 1462 : 0);
  if (kind != TDateKind::None && std::isfinite(value) && t >= 0 && t < 2958466) {
    if (kind == TDateKind::Date) return DateToStr(t);
    // A time-only format leaves out the date only where it is day zero: a
    // date and time under "h:mm" keeps its date.
    if (kind == TDateKind::Elapsed || (kind == TDateKind::Time && std::floor(value) == 0)) return TimeToStr(t);
    if (kind == TDateKind::Time) return DateTimeToStr(t);
    return DateTimeToStr(t);
  }
  if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 1e15)
    return IntToStr(static_cast<int64_t>(value));
  return FormatGeneral(value);
}

bool IsoCellText(const std::string& iso, TDateKind kind, std::string& gbk) {
  // "YYYY-MM-DD", then "THH:MM", ":SS" and ".fff" each optional.
  TDateParts p;
  int n = 0;
  if (std::sscanf(iso.c_str(), "%4d-%2d-%2d%n", &p.Year, &p.Month, &p.Day, &n) != 3) return false;
  size_t at = static_cast<size_t>(n);
  if (at < iso.size()) {
    if (iso[at] != 'T' || std::sscanf(iso.c_str() + at, "T%2d:%2d%n", &p.Hour, &p.Minute, &n) != 2) return false;
    at += static_cast<size_t>(n);
    if (at < iso.size() && std::sscanf(iso.c_str() + at, ":%2d%n", &p.Second, &n) == 1) at += static_cast<size_t>(n);
    if (at < iso.size() && iso[at] == '.')
      for (++at; at < iso.size() && std::isdigit(static_cast<unsigned char>(iso[at]));) ++at;
    if (at < iso.size() && iso[at] == 'Z') ++at;
  }
  TDateTime t = 0;
  if (at != iso.size() || !TryEncodeDateTime(p, t)) return false;
  // A date without a time of its own, or any ISO date under no date format,
  // shows as its date and time.
  gbk = NumberCellText(t, kind == TDateKind::None ? TDateKind::DateTime : kind, false);
  return true;
}

}  // namespace quillo
