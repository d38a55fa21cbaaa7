#include "PostedNotices.h"

#include "app/GlobalContext.h"
#include "app/ModelMessage.h"

namespace PostedNotices {

QStringList Take()
{
    QStringList texts;
    MODEL_MESSAGE_HEAD message{};
    while (CGlobalContext::GetInstance()->TakeFirstMessage(&message) == 0) {
        if (message.command == EVT_NOTICE && message.w20 == NOTICE_SYSTEM_INFO)
            texts.append(
                QString::fromUtf8(message.a56, int(qstrnlen(message.a56, sizeof message.a56))));
    }
    return texts;
}

void Drop()
{
    Take();
}

} // namespace PostedNotices
