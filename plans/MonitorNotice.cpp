#include "plans/MonitorNotice.h"

#include "app/Clock.h"
#include "app/GlobalContext.h"
#include "app/ModelMessage.h"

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
