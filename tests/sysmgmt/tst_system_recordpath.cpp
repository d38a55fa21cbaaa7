// A new manual-recording folder chosen on the settings page counts from the next recording, in
// the running program: the same live session records into the old folder before the OK and
// into the new one after it.
#include "FakePlayApi.h"
#include "FakeSdkTree.h"
#include "FileDialogScript.h"
#include "PromptRecorder.h"
#include "TestDeviceStore.h"
#include "RunOnWorker.h"
#include "TestSdk.h"

#include "device/RealPlaySession.h"
#include "device/SdkManager.h"
#include "media/DecodeChannelMgr.h"
#include "media/PlaySdk.h"
#include "sysmgmt/SystemManagePage.h"

#include <QToolButton>
#include <QtTest>

namespace {

FakePlayApiControl Play()
{
    CPlaySdk *sdk = CSdkManager::GetInstance()->GetPlaySdk(0);
    return FakePlayApiControl(sdk ? sdk->GetModule() : nullptr);
}

QWidget *Key(quintptr v)
{
    return reinterpret_cast<QWidget *>(v);
}

} // namespace

class TestSystemRecordPath : public QObject
{
    Q_OBJECT
    FakeSdkTree m_tree;
    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY(LoadFakeLiveSdk(m_tree, FakeSdkTree::fakePlayApi()));
        QVERIFY(Play().valid());
        QVERIFY(CDecodeChannelMgr::GetInstance()->CreateChannels(CDecodeChannelMgr::kMaxChannels));
    }
    void cleanupTestCase() { CDecodeChannelMgr::ReleaseInstance(); }

    void nextRecordingGoesToTheNewFolder()
    {
        TestDeviceStore store;
        QVERIFY(store.Open(true));
        const long gate = store.AddOnline("Gate", 3, 7);
        FakeAdapter(3).reset();
        Play().reset();
        const QString before = TestDeviceStore::Storage().manualRecordPath;

        CRealPlaySession session(int(gate), 0);
        QCOMPARE(RunOnWorker([&] { return session.Open(Key(0xA0), 0); }), 0);
        QVERIFY(session.StartRecord(1));
        QCOMPARE(session.RecordDirectory(), before);
        session.StopRecord();

        QTemporaryDir chosen;
        QVERIFY(chosen.isValid());
        {
            CSystemManagePage page;
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            FileDialogScript folders;
            folders.Answer(chosen.path());
            QTest::mouseClick(page.findChild<QToolButton *>(QStringLiteral("m_btnHandlePreview")),
                              Qt::LeftButton);
            PromptRecorder prompts(0);
            QTest::mouseClick(page.findChild<QToolButton *>(QStringLiteral("m_btnOK")),
                              Qt::LeftButton);
        }
        QCOMPARE(TestDeviceStore::Storage().manualRecordPath, chosen.path());

        QVERIFY(session.StartRecord(-1));
        QCOMPARE(session.RecordDirectory(), chosen.path());
        char args[1024];
        QVERIFY(Play().call_args("PlayApi_StartDataRecord", -1, args, sizeof args) >= 0);
        QVERIFY2(QString::fromUtf8(args).startsWith(QStringLiteral("0,%1/").arg(chosen.path())),
                 args);
        session.StopRecord();
        session.Close(nullptr, 0);
    }
};

QTEST_MAIN(TestSystemRecordPath)
#include "tst_system_recordpath.moc"
