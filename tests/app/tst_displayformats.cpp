// The one way the windows write a moment and a size: zero-padded local date and time, sizes in
// B, KB, MB or GB.
#include "app/DisplayFormats.h"

#include <QDateTime>
#include <QtTest>

// Tests DateTimeText and ByteSizeText by comparing their results with exact expected strings. Qt
// Test runs each checking slot once per row of the table built by the slot with the same name plus
// _data, and QFETCH reads that row's columns by name, so column names and types must match in
// both.
class TestDisplayFormats : public QObject
{
    Q_OBJECT

private slots:
    void dateTime_data()
    {
        QTest::addColumn<QDateTime>("local");
        QTest::addColumn<QString>("text");
        QTest::newRow("single digits padded")
            << QDateTime(QDate(2026, 12, 6), QTime(8, 4, 0)) << "2026.12.06 08:04:00";
        QTest::newRow("two digits everywhere")
            << QDateTime(QDate(2026, 11, 16), QTime(23, 59, 59)) << "2026.11.16 23:59:59";
        QTest::newRow("first of January, midnight")
            << QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0)) << "2027.01.01 00:00:00";
    }
    void dateTime()
    {
        QFETCH(QDateTime, local);
        QFETCH(QString, text);
        // The rows hold local times, so turning them into epoch seconds here and back into local
        // time in DateTimeText cancels out the machine's time zone.
        QCOMPARE(DateTimeText(time_t(local.toSecsSinceEpoch())), text);
    }

    void byteSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << "0 B";
        QTest::newRow("below a kilobyte") << qint64(1023) << "1023 B";
        QTest::newRow("one kilobyte") << qint64(1024) << "1.0 KB";
        // 26454648 / 1048576 is 25.229, shown with one decimal.
        QTest::newRow("a recorded half hour") << qint64(26454648) << "25.2 MB";
        // 1048575 / 1024 is 1023.999, which one decimal would turn into "1024.0 KB", so the unit
        // has to move up to MB here.
        QTest::newRow("just below a megabyte") << qint64(1024 * 1024 - 1) << "1.0 MB";
        QTest::newRow("gigabytes")
            << qint64(5) * 1024 * 1024 * 1024 + 512 * 1024 * 1024 << "5.5 GB";
        // GB is the largest unit, so the number in front of it grows past 1024.
        QTest::newRow("terabytes stay in GB") << qint64(2048) * 1024 * 1024 * 1024 << "2048.0 GB";
        QTest::newRow("a negative size reads as none") << qint64(-5) << "0 B";
    }
    void byteSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(ByteSizeText(bytes), text);
    }
};

QTEST_MAIN(TestDisplayFormats)
#include "tst_displayformats.moc"
