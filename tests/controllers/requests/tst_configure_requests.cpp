// The configuration handle's PTZ set-up requests: what each carries, and that they go out only
// while the user may use PTZ.
#include "TestDeviceStore.h"

#include "app/GlobalContext.h"
#include "app/messages/ConfigureMessages.h"
#include "controllers/ConfigureHandle.h"
#include "store/DataCenter.h"

#include <QtTest>

// Calls the configuration handle's seven PTZ set-up methods with a lambda in place of the sender,
// which copies the message heads into a list. The list is then decoded and compared with the
// arguments of the calls. The one test runs once per data row, with and without the PTZ right. The
// handle and the global context are singletons, so both are released after a row and the next one
// starts fresh.
class TestConfigureRequests : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        CConfigureHandle::ReleaseInstance();
        CGlobalContext::ReleaseInstance();
    }

    // Every set-up request goes out with the PTZ right and none without it.
    void ptzSetupNeedsTheRight_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("may use PTZ") << true;
        QTest::newRow("may not") << false;
    }
    void ptzSetupNeedsTheRight()
    {
        QFETCH(bool, right);
        TestDeviceStore store;
        QVERIFY(store.Open());
        // UserPower holds one bit per right, so a row sets the PTZ bit alone or leaves the mask at
        // 0.
        CDataCenter::GetInstance()->GetUserInfo()->UserPower = right ? 1 << RightPTZControl : 0;
        QList<MODEL_MESSAGE_HEAD> posted;
        CConfigureHandle *configure = CConfigureHandle::Create([&](MODEL_MESSAGE_HEAD *m) {
            posted.append(*m);
            return 0;
        });
        PtzSetupTarget target;
        target.deviceId = 7;
        target.channel = 2;
        target.window = 3;
        configure->PtzGetPresets(target, true);
        configure->PtzGetCruise(target);
        configure->PtzSetPreset(target, 4, 5, 6, QByteArray("Gate"));
        configure->PtzDeletePreset(target, 4, QByteArray("Gate"));
        configure->PtzAddCruisePoint(target, 1, 4, 2, 3, 0);
        configure->PtzDeleteCruisePoint(target, 1, 4, 0);
        configure->PtzClearCruise(target, 1);
        // The lambda refers to the local list, so the handle goes before the list does, on both
        // paths.
        CConfigureHandle::ReleaseInstance();
        if (!right) {
            QCOMPARE(posted.size(), 0);
            return;
        }
        QList<int> commands;
        for (const MODEL_MESSAGE_HEAD &m : posted) {
            commands << m.command;
            const PtzSetupTarget sent = PtzSetupTarget::Decode(m);
            QCOMPARE(sent.deviceId, 7);
            QCOMPARE(sent.channel, 2);
            QCOMPARE(sent.window, 3);
        }
        // Comparing the whole list also fixes its length at seven, so the indexes 0, 2 and 4 below
        // exist.
        QCOMPARE(commands, (QList<int>{CMD_PTZ_GET_PRESETS, CMD_PTZ_GET_CRUISE, CMD_PTZ_ADD_POINT,
                                       CMD_PTZ_DEL_POINT, CMD_PTZ_ADD_TRACE_POINT,
                                       CMD_PTZ_DEL_TRACE_POINT, CMD_PTZ_CLEAR_TRACE}));
        QCOMPARE(PtzGetPresetsRequest::Decode(posted[0]).panelFlag, 1);
        const PtzAddPointRequest add = PtzAddPointRequest::Decode(posted[2]);
        QCOMPARE(add.preset, 4);
        QCOMPARE(add.speed, 5);
        QCOMPARE(add.stayTime, 6);
        QCOMPARE(add.name, QByteArray("Gate"));
        // The cruise call passes the stay time (2) before the speed (3), the other way round from
        // the preset call (speed 5, stay 6); different numbers make a swap show.
        const PtzAddTracePointRequest point = PtzAddTracePointRequest::Decode(posted[4]);
        QCOMPARE(point.cruise, 1);
        QCOMPARE(point.preset, 4);
        QCOMPARE(point.stayTime, 2);
        QCOMPARE(point.speed, 3);
    }
};

QTEST_GUILESS_MAIN(TestConfigureRequests)
#include "tst_configure_requests.moc"
