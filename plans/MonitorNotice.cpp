#include "plans/MonitorNotice.h"

#include "app/ThreadCheck.h"
#include "store/DataCenter.h"
#include "store/XMLMonitorScheme.h"

bool ChangeMonitorScheme(const std::function<void(XMLMonitorScheme *)> &change)
{
    CORVANE_ASSERT_GUI_THREAD();
    XMLMonitorScheme *scheme = CDataCenter::GetInstance()->GetMonitorScheme();
    XMLMonitorScheme before;
    before.CopyFrom(*scheme);
    if (change)
        change(scheme);
    if (scheme->SaveFile() == 0)
        return true;
    // A later save of any other change would otherwise write this one too.
    scheme->CopyFrom(before);
    return false;
}
