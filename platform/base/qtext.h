// The Qt side of the text boundary: GBK bytes to and from QString.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace quillo {

QString ToQ(std::string_view gbk);
std::string FromQ(const QString& text);

}  // namespace quillo
