// The wall's decoders are known from the login on: the store reads the user's TVWall.xml and
// keeps the ids of the decoders it knows, so alarm linkage can offer them before anyone opens
// the TV wall page.
#include "TempProgramTree.h"
#include "TestDeviceStore.h"

#include "store/DataCenter.h"

#include <QFile>
#include <QtTest>

// Writes a TVWall.xml into the current user's folder, has the data center load it, and compares
// both the return code and the list of decoders that results. A row supplies the file's text with
// %1 and %2 in place of two ids, because the ids exist only once the test has added its two
// devices. The store and the current user must be set up before the file is written and loaded,
// since its path comes from GetUserFolder().
class TestTvWallLoginDecoders : public QObject
{
    Q_OBJECT

private slots:
    void readAtLogin_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("listed"); // how many of the first two decoders are listed
        const QString two = QStringLiteral(
            "<TVWALL WIDTH=\"800\" HEIGHT=\"600\"><MONITOR LEFT=\"0\" TOP=\"0\" WIDTH=\"81\" "
            "HEIGHT=\"81\" DEVID=\"%1\"/>"
            "<MONITOR LEFT=\"100\" TOP=\"0\" WIDTH=\"81\" HEIGHT=\"81\" DEVID=\"%2\"/>"
            "<MONITOR LEFT=\"200\" TOP=\"0\" WIDTH=\"81\" HEIGHT=\"81\" DEVID=\"4242\"/></TVWALL>");
        QTest::newRow("two known, one deleted") << two << 0 << 2;
        // The monitor without a DEVID ends the listing: only the first id is kept, although the
        // third monitor names the other known device.
        QTest::newRow("second lacks DEVID")
            << QStringLiteral("<TVWALL WIDTH=\"800\" HEIGHT=\"600\"><MONITOR LEFT=\"0\" TOP=\"0\" "
                              "WIDTH=\"81\" "
                              "HEIGHT=\"81\" DEVID=\"%1\"/><MONITOR LEFT=\"100\" TOP=\"0\" "
                              "WIDTH=\"81\" HEIGHT=\"81\"/>"
                              "<MONITOR LEFT=\"200\" TOP=\"0\" WIDTH=\"81\" HEIGHT=\"81\" "
                              "DEVID=\"%2\"/></TVWALL>")
            << -401 << 1;
        // A null string, which readAtLogin() tests with isNull(), means that no file is written.
        QTest::newRow("no file") << QString() << -102 << 0;
    }
    void readAtLogin()
    {
        QFETCH(QString, file);
        QFETCH(int, result);
        QFETCH(int, listed);
        TempProgramTree tree(TempProgramTree::Empty);
        QVERIFY(tree.isValid());
        TestDeviceStore store;
        QVERIFY(store.Open());
        CDataCenter *data = CDataCenter::GetInstance();
        QVERIFY(data->SetCurrentUser(QStringLiteral("admin")));
        QVERIFY(QDir().mkpath(data->GetUserFolder()));
        const long a = store.AddOnline("Wall A", 3, 7);
        const long b = store.AddOnline("Wall B", 3, 8);
        if (!file.isNull()) {
            QFile out(data->GetUserFolder() + QStringLiteral("/TVWall.xml"));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file.arg(a).arg(b).toUtf8());
        }
        // A marker that tells a kept list from a replaced one: without a file (-102) the 77 must
        // survive, while a file that fails midway (-401) still replaces it with the ids read so
        // far.
        data->SetWallDecoders({77});
        QCOMPARE(data->LoadWallDecoders(), result);
        QList<quint32> expected{quint32(a), quint32(b)};
        QCOMPARE(data->WallDecoders(),
                 result == -102 ? QList<quint32>{77} : expected.mid(0, listed));
        data->SetWallDecoders({});
    }
};

QTEST_MAIN(TestTvWallLoginDecoders)
#include "tst_tvwall_login_decoders.moc"
