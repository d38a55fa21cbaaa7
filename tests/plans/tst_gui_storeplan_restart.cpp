// Saving the storage plan and answering OK restarts the backup program: the command reaches
// the program's loopback command port as the restart line, through the main window's link to
// the real backup program (a listener takes the port over once the program has started).
#include "BackupLinkFixture.h"

#include "mainwindow/MyDeviceListModel.h"
#include "plans/StorePlanPage.h"
#include "widgets/PictureButton.h"

#include "ui_StorePlanPage.h"

#include <QDir>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

class TestStorePlanRestart : public QObject
{
    Q_OBJECT

    BackupLinkFixture f;

private slots:
    void init() { QVERIFY(f.setUp()); }
    void cleanup()
    {
        CMyDeviceListModel::ReleaseInstance();
        f.tearDown();
    }

    void okSendsRestart()
    {
        // The plan is saved before the restart is offered: the user's folder has to be there.
        QVERIFY(QDir().mkpath(f.tree->path("User/admin")));
        CDataCenter::GetInstance()->LoadBackupConfig();
        f.control->StartBackUp(true);
        QVERIFY(f.client().ProcessId() != 0);
        QVERIFY(QTest::qWaitFor([&] { return f.listeningCount() > 0; }, 10000));

        QTcpServer program;
        QVERIFY(program.listen(QHostAddress::LocalHost, 0));
        f.client().SetCommandPort(program.serverPort());
        QByteArray received;
        connect(&program, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *peer = program.nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, this, [&, peer] { received += peer->readAll(); });
        });

        CStorePlanPage page(f.window.get());
        connect(&page, &CStorePlanPage::sig_SendBackUpProgressInfo, f.control.get(),
                &CBackUpControl::slot_SendBackUpProgress);
        f.prompts->setAnswer(1);
        QTest::mouseClick(page.Form()->m_btnSavePlan, Qt::LeftButton);

        QTRY_VERIFY(received.endsWith('\n'));
        // One line: the token of this start, then the restart command.
        QVERIFY2(QRegularExpression("^[0-9a-f]{32} qprocess::restart\\n$")
                     .match(QString::fromLatin1(received))
                     .hasMatch(),
                 received.constData());
    }
};

QTEST_MAIN(TestStorePlanRestart)
#include "tst_gui_storeplan_restart.moc"
