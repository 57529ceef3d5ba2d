// System data: the company, operator and period that cells with a SYS item show.
#include "views/Viewbase.h"

#include "platform/base/text.h"

namespace quillo {

void TViewBase::PutSysData(const std::string& name, const std::string& value) {
  if (name == G("单位")) {
    SysCompany = value;
  } else if (name == G("操作员")) {
    SysOperator = value;
  } else if (name == G("期间")) {
    SysPeriod = value;
  } else {
    return;
  }
  SetSysData(name, value);
}

void TViewBase::SetSysData(const std::string& name, const std::string& value) {
  for (int i = 0; i < UnitCount; ++i) Units[i]->SetSystemValue(name, value);
}

void TViewBase::RePutSysData() {
  SetSysData(G("单位"), SysCompany);
  SetSysData(G("操作员"), SysOperator);
  SetSysData(G("期间"), SysPeriod);
}

}  // namespace quillo
