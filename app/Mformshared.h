// Helpers shared by the main window's source files (Mform.cpp and the
// Mform*.cpp files of its menus, tool bars and commands); not for other users.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QValidator>
#include <algorithm>

#include "platform/base/qtext.h"
#include "platform/base/text.h"

namespace quillo {

// Names of their own (no clash with other files' helpers), used unqualified
// by the files that include this header.
namespace mform {

// A UTF-8 literal as a widget text (through its GBK bytes).
inline QString Q(const char* utf8) { return ToQ(G(utf8)); }

// The caption edit's length limit: accepts typed text up to Limit characters
// (0: no limit). Text set by the program is not checked, as with the class
// library's MaxLength.
class TLengthValidator : public QValidator {
 public:
  using QValidator::QValidator;
  int Limit = 0;
  State validate(QString& input, int&) const override {
    return (Limit > 0 && input.size() > Limit) ? Invalid : Acceptable;
  }
};

inline void SetCaptionLimit(QLineEdit* edit, int limit) {
  if (auto* v = dynamic_cast<const TLengthValidator*>(edit->validator()))
    const_cast<TLengthValidator*>(v)->Limit = std::max(0, limit);
}

}  // namespace mform

using namespace mform;

}  // namespace quillo
