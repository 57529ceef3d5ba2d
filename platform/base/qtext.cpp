/*
 * Converts between GBK and QString by way of UTF-8; ASCII input skips that step, as Latin-1 reads
 * those bytes the same.
 */
#include "platform/base/qtext.h"

#include "platform/base/text.h"

namespace quillo {

QString ToQ(std::string_view gbk) {
  if (IsAscii(gbk)) return QString::fromLatin1(gbk.data(), static_cast<qsizetype>(gbk.size()));
  const std::string utf8 = GbkToUtf8(gbk);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQ(const QString& text) { return Utf8ToGbk(text.toUtf8().toStdString()); }

}  // namespace quillo
