#include "plans/MonitorNotice.h"

#include "app/Clock.h"
#include "app/GlobalContext.h"
#include "app/ModelMessage.h"
#include "app/ThreadCheck.h"
#include "store/DataCenter.h"
#include "store/XMLMonitorScheme.h"

void PostMonitorNotice(const QString &text)
{
    MODEL_MESSAGE_HEAD notice{};
    notice.command = EVT_NOTICE;
    notice.kind = MSG_NOTIFY;
    notice.w20 = NOTICE_SYSTEM_INFO;
    notice.w44 = static_cast<int32_t>(Clock().NowSecsSinceEpoch());
    SetMessageText(notice.a56, text.toUtf8().constData());
    CGlobalContext::GetInstance()->PostMessage(&notice);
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
