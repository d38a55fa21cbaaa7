#include "plans/MonitorNotice.h"

#include "app/Clock.h"
#include "app/GlobalContext.h"
#include "app/ModelMessage.h"
#include "app/ThreadCheck.h"
#include "app/messages/AlarmMessages.h"
#include "store/DataCenter.h"
#include "store/XMLMonitorScheme.h"

void PostMonitorNotice(const QString &text)
{
    NoticeEvent notice;
    notice.time = Clock().NowSecsSinceEpoch();
    notice.text = text;
    MODEL_MESSAGE_HEAD message = notice.Encode();
    CGlobalContext::GetInstance()->PostMessage(&message);
}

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
