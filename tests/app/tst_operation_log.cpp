// The operation-log entry the pages and the record clean-up post: its text cut to the notice's
// field at a character boundary, its time from the process clock.
#include "ManualClock.h"
#include "PostedNotices.h"

#include "app/GlobalContext.h"
#include "app/messages/AlarmMessages.h"
#include "app/OperationLog.h"

#include <QtTest>

// Posts texts through PostOperationLog and checks the one notice this leaves in the global
// context's queue. Each row pairs a text with the part that must survive the cut, which counts
// UTF-8 bytes and not characters. The test sets the clock before it posts, then takes the message
// from the queue and decodes it before comparing. The global context is released after each row,
// so nothing queued by one row reaches the next.
class TestOperationLog : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { CGlobalContext::ReleaseInstance(); }

    void operationLogCutsAtCharacter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("posted");
        const QString a254(254, QLatin1Char('a'));
        const QString a255(255, QLatin1Char('a'));
        QTest::newRow("short") << QStringLiteral("Edit emap configure!")
                               << QStringLiteral("Edit emap configure!");
        QTest::newRow("fills the field") << a255 << a255;
        QTest::newRow("one byte over") << a255 + QLatin1Char('b') << a255;
        // 254 bytes and a two-byte character make 256, one more than the 255 that fit. Keeping 255
        // would leave half a character, so the whole character goes and 254 bytes remain.
        QTest::newRow("two-byte character across the end")
            << a254 + QString::fromUtf8("\xc3\xa9") << a254;
        QTest::newRow("three-byte character across the end")
            << a254.left(253) + QString::fromUtf8("\xe2\x82\xac") << a254.left(253);
        QTest::newRow("four-byte character across the end")
            << a254.left(252) + QString::fromUtf8("\xf0\x9f\x98\x80") << a254.left(252);
        QTest::newRow("four-byte character that fits")
            << a254.left(251) + QString::fromUtf8("\xf0\x9f\x98\x80") + QLatin1Char('z')
            << a254.left(251) + QString::fromUtf8("\xf0\x9f\x98\x80");
    }
    void operationLogCutsAtCharacter()
    {
        QFETCH(QString, text);
        QFETCH(QString, posted);
        ManualClock clock(QDateTime(QDate(2015, 3, 27), QTime(9, 5, 1)));
        PostedNotices::Drop();
        PostOperationLog(text);
        MODEL_MESSAGE_HEAD message{};
        QCOMPARE(CGlobalContext::GetInstance()->TakeFirstMessage(&message), 0);
        const NoticeEvent notice = NoticeEvent::Decode(message);
        QVERIFY(notice.IsSystemInfo());
        QCOMPARE(notice.text, posted);
        // Strictly smaller, so the field keeps a byte for the terminator.
        QVERIFY(notice.text.toUtf8().size() < int(MODEL_MESSAGE_TEXT_SIZE));
        QCOMPARE(notice.time, clock.NowSecsSinceEpoch());
        QCOMPARE(PostedNotices::Take(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestOperationLog)
#include "tst_operation_log.moc"
