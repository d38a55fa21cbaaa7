#include "app/OperationLog.h"

#include "app/Clock.h"
#include "app/GlobalContext.h"
#include "app/ModelMessage.h"
#include "app/messages/AlarmMessages.h"

#include <QByteArray>

namespace {

// The longest prefix of utf8 of at most limit bytes that does not end inside a character.
QByteArray CutUtf8(const QByteArray &utf8, int limit)
{
    if (utf8.size() <= limit)
        return utf8;
    int end = limit;
    // Step back over continuation bytes to the start of the character that does not fit.
    while (end > 0 && (static_cast<unsigned char>(utf8.at(end)) & 0xC0) == 0x80)
        --end;
    return utf8.left(end);
}

} // namespace

void PostOperationLog(const QString &text)
{
    NoticeEvent notice;
    notice.time = Clock().NowSecsSinceEpoch();
    notice.text = QString::fromUtf8(CutUtf8(text.toUtf8(), MODEL_MESSAGE_TEXT_SIZE - 1));
    MODEL_MESSAGE_HEAD message = notice.Encode();
    CGlobalContext::GetInstance()->PostMessage(&message);
}
