/*
 * Drains the application context's inbox and keeps only the texts of system-information notices.
 */
#include "PostedNotices.h"

#include "app/GlobalContext.h"
#include "app/ModelMessage.h"
#include "app/messages/AlarmMessages.h"

namespace PostedNotices {

QStringList Take()
{
    QStringList texts;
    MODEL_MESSAGE_HEAD message{};
    while (CGlobalContext::GetInstance()->TakeFirstMessage(&message) == 0) {
        // The message has already left the inbox, so one skipped here is gone for good.
        if (message.command != EVT_NOTICE)
            continue;
        const NoticeEvent notice = NoticeEvent::Decode(message);
        if (notice.IsSystemInfo())
            texts.append(notice.text);
    }
    return texts;
}

void Drop()
{
    Take();
}

} // namespace PostedNotices
