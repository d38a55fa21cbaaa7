// The main window with the program's own device logic (libraries of the built tree, 80 decode
// channels, the hub and its models): a request posted through the window comes back through the
// hub, the inbox and the message thread to its receiver, and neither start-up nor shut-down
// touches a widget from another thread (a message handler fails on Qt's warnings about it).
#include "TempProgramTree.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "controllers/ConfigureHandle.h"
#include "app/messages/DeviceConfigMessages.h"
#include "mainwindow/MainWidget.h"
#include "media/DecodeChannelMgr.h"
#include "store/DataCenter.h"

#include <QMutex>
#include <QTest>

#include <atomic>

namespace {

QMutex g_warningsMutex;
QStringList g_threadWarnings;
QtMessageHandler g_previous = nullptr;

void CatchThreadWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg &&
        (text.contains(QLatin1String("thread"), Qt::CaseInsensitive) ||
         text.contains(QLatin1String("not safe to use pixmaps")))) {
        QMutexLocker lock(&g_warningsMutex);
        g_threadWarnings.append(text);
    }
    if (g_previous)
        g_previous(type, context, text);
}

} // namespace

class TestMainWidgetE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { g_previous = qInstallMessageHandler(CatchThreadWarnings); }

    void requestTravelsThroughTheHubAndBack()
    {
        TempProgramTree tree;
        QVERIFY(tree.isValid());
        CInitLanguage::GetInstance()->ScanLanguages(tree.binDir());
        CInitLanguage::GetInstance()->SetLanguage(tree.path("User/Config.ini"));
        CDataCenter *store = CDataCenter::GetInstance();
        QVERIFY(store->SetCurrentUser("admin"));
        store->LoadAll();

        MainWidgetOptions options;
        options.startBackup = false;
        auto *window = new CMainWidget(nullptr, options);
        QVERIFY(window->LogicMdl());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        std::atomic<int> replies{0};
        std::atomic<int> result{1};
        window->Dispatcher().SetReplyReceiver(
            CMessageDispatcher::REPLY_CONFIGURE,
            [&](const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply) {
                if (RefreshChannelInfoRequest::Decode(request).deviceId == 424242) {
                    result = reply.result;
                    ++replies;
                }
            });
        MODEL_MESSAGE_HEAD request = RefreshChannelInfoRequest{424242}.Encode(); // no such device
        window->Core().PostModelRequest(&request);
        QVERIFY(request.seq > 0);
        QTRY_COMPARE_WITH_TIMEOUT(replies.load(), 1, 20000);
        QVERIFY(result < 0);
        QCOMPARE(CGlobalContext::GetInstance()->PendingRequestCount(), 0);

        QTest::qWait(
            300); // the program runs a moment with all its threads before the shut-down under test
        delete window;
        // Nothing reaches the window any more: a controller used now has no request sink.
        QCOMPARE(CConfigureHandle::GetInstance()->SetDevConfig(424242, 0, 0, nullptr, 0), -1);
        CConfigureHandle::ReleaseInstance();
        CDecodeChannelMgr::ReleaseInstance();
        CDataCenter::ReleaseInstance();
        CGlobalContext::ReleaseInstance();

        QMutexLocker lock(&g_warningsMutex);
        QVERIFY2(g_threadWarnings.isEmpty(), qPrintable(g_threadWarnings.join('\n')));
    }
};

QTEST_MAIN(TestMainWidgetE2e)
#include "tst_e2e_mainwidget.moc"
