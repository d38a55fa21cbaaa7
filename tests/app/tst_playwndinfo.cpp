// The play state of a video window: reset and copy rules, the time bar, and the device name.
#include "store/DataCenter.h"
#include "app/PlayWndInfo.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Gives every field a value that differs from its reset value; base makes two records differ.
void Fill(CPlayWndInfo &w, int base, CPlayWndInfo *partner)
{
    // The window pointer and handle are made-up numbers that the tests only compare; no widget
    // stands behind them, so nothing may dereference them. With base 0 they are 0x1000 and 0x2000,
    // with base 200 they are 0x10C8 and 0x20C8.
    w.m_pWnd = reinterpret_cast<QWidget *>(quintptr(0x1000 + base));
    w.m_hWnd = WId(0x2000 + base);
    w.m_nPlayStatus = 1;
    w.m_nPlayMode = CPlayWndInfo::PLAY_REMOTE;
    // The numeric fields get different offsets from base, so a value that lands in the wrong field
    // shows up. With base 100 the device id is 104 and the channel 105.
    w.m_nPlayKind = base + 1;
    w.m_nStreamType = base + 2;
    w.m_nTimePlayMarker = 1;
    w.m_byLost = 1;
    w.m_nPlaybackInt1 = base + 3;
    w.m_nDeviceId = base + 4;
    w.m_nChannel = base + 5;
    w.m_nStreamSerial = base + 10;
    w.m_nSpeed = 4096 + base;
    w.m_nEntryLocal = 1;
    w.m_nFileSize = base + 6;
    w.m_nPlaybackInt2 = base + 7;
    w.m_nPlaybackInt3 = base + 8;
    w.m_nSessionId = base + 9;
    // End lies 3600 above start and the current time 1000 above it, so start < current < end holds
    // for whatever base is used.
    w.m_nTimeStart = 1700000000LL + base;
    w.m_nTimeEnd = 1700003600LL + base;
    w.m_nCurrentTime = 1700001000LL + base;
    w.m_byByTime = 1;
    w.m_byStarted = 1;
    w.m_byRecording = 1;
    w.m_bySound = 1;
    w.m_byChannelCount = 1;
    w.m_bySoundButton = 1;
    w.m_nMouseFunction = CPlayWndInfo::MOUSE_ZOOM;
    w.m_byStartPending = 1;
    w.m_nAlarmOpenTime = 1600000000LL + base;
    w.m_nAlarmStayTime = 30 + base;
    w.m_pPartner = partner;
    w.m_byPrimary = 1;
    w.m_nDecodeMode = 3;
    w.m_strCaption = QStringLiteral("caption %1").arg(base);
    // SetTimeBarData takes a bare pointer, so the buffer must hold kTimeBarSeconds entries. The
    // vector dies when Fill returns, yet the tests read the bar later, so the record has to keep
    // its own copy. Red carries base, which must stay within 0 to 255 because qRgb keeps only the
    // low eight bits.
    std::vector<QRgb> bar(CPlayWndInfo::kTimeBarSeconds, qRgb(base, 0, 0));
    w.SetTimeBarData(bar.data());
}

} // namespace

// Each test builds its own records on the stack, and Fill gives them known values before Reset or
// CopyState runs. Only deviceName touches shared state, the CDataCenter singleton, and it releases
// that at its end.
class TestPlayWndInfo : public QObject
{
    Q_OBJECT

private slots:
    // Reset returns to idle but keeps the window's identity, the time-playback marker and the
    // decode display mode.
    void resetKeepsIdentity()
    {
        // The partner is declared first so that it outlives the record pointing to it; locals are
        // destroyed in reverse order.
        CPlayWndInfo partner(1);
        CPlayWndInfo w(5);
        Fill(w, 0, &partner);
        w.Reset();

        QCOMPARE(w.m_pWnd, reinterpret_cast<QWidget *>(quintptr(0x1000)));
        QCOMPARE(w.m_hWnd, WId(0x2000));
        QCOMPARE(w.m_nWndNo, 5);
        QCOMPARE(w.m_nTimePlayMarker, 1);
        QCOMPARE(w.m_nDecodeMode, 3);

        QCOMPARE(w.m_nPlayStatus, 0);
        QCOMPARE(w.m_nPlayMode, 0);
        QCOMPARE(w.m_nPlayKind, 0);
        QCOMPARE(w.m_nStreamType, 0);
        QCOMPARE(w.m_byLost, 0);
        // These five fields add up to 25 after Fill with base 0 (3 + 1 + 6 + 7 + 8), so a zero sum
        // shows that Reset changed them.
        QCOMPARE(w.m_nPlaybackInt1 + w.m_nEntryLocal + w.m_nFileSize + w.m_nPlaybackInt2 +
                     w.m_nPlaybackInt3,
                 0);
        QCOMPARE(w.m_nCurrentTime, 0);
        QCOMPARE(w.m_nDeviceId, 0);
        QCOMPARE(w.m_nChannel, 0);
        QCOMPARE(w.m_nStreamSerial, 0);
        // Idle is not the same as all zeros: the speed goes back to 1024 and the mouse function to
        // -1. Clearing the whole record to zero would break both.
        QCOMPARE(w.m_nSpeed, 1024);
        QCOMPARE(w.m_nSessionId, 0);
        QCOMPARE(w.m_nTimeStart, 0);
        QCOMPARE(w.m_nTimeEnd, 0);
        // Fill sets each of these eight flags to 1, so the sum is 8 before Reset.
        QCOMPARE(w.m_byByTime + w.m_byStarted + w.m_byRecording + w.m_bySound + w.m_byChannelCount +
                     w.m_bySoundButton + w.m_byStartPending + w.m_byPrimary,
                 0);
        QCOMPARE(w.m_nMouseFunction, -1);
        QCOMPARE(w.m_nAlarmOpenTime, 0);
        QCOMPARE(w.m_nAlarmStayTime, 0);
        // The partner is a local object here, so Reset may only forget the pointer and must not
        // delete it.
        QVERIFY(!w.m_pPartner);
        QVERIFY(!w.TimeBarData());
        QVERIFY(w.m_strCaption.isEmpty());
    }

    // CopyState takes over the play state; the target keeps its identity, sound flag, mouse
    // function, start-pending flag, pairing, decode mode, marker and time bar.
    void copyStateRules()
    {
        CPlayWndInfo partnerA(10), partnerB(11);
        CPlayWndInfo src(0), dst(1);
        Fill(src, 100, &partnerA);
        Fill(dst, 200, &partnerB);
        // Fill gives these fields the same value in both records, so the target's are changed by
        // hand. Otherwise a field that CopyState wrongly took over would still compare equal.
        dst.m_nTimePlayMarker = 0;
        dst.m_bySound = 0;
        dst.m_nMouseFunction = CPlayWndInfo::MOUSE_PTZ;
        dst.m_byStartPending = 0;
        dst.m_byPrimary = 0;
        dst.m_nDecodeMode = 1;
        // The address is taken before the copy so that the end of the test can tell a kept array
        // from a replaced one.
        const QRgb *dstBar = dst.TimeBarData();
        dst.CopyState(src);

        // copied
        QCOMPARE(dst.m_nPlayStatus, src.m_nPlayStatus);
        QCOMPARE(dst.m_nPlayMode, src.m_nPlayMode);
        QCOMPARE(dst.m_nPlayKind, src.m_nPlayKind);
        QCOMPARE(dst.m_nStreamType, src.m_nStreamType);
        QCOMPARE(dst.m_byLost, src.m_byLost);
        QCOMPARE(dst.m_nDeviceId, src.m_nDeviceId);
        QCOMPARE(dst.m_nChannel, src.m_nChannel);
        QCOMPARE(dst.m_nStreamSerial, src.m_nStreamSerial);
        // The source was filled with base 100 and the target with base 200, so the target's speed
        // has to go from 4296 to 4196.
        QCOMPARE(dst.m_nSpeed, src.m_nSpeed);
        QCOMPARE(dst.m_nPlaybackInt1, src.m_nPlaybackInt1);
        QCOMPARE(dst.m_nEntryLocal, src.m_nEntryLocal);
        QCOMPARE(dst.m_nFileSize, src.m_nFileSize);
        QCOMPARE(dst.m_nPlaybackInt2, src.m_nPlaybackInt2);
        QCOMPARE(dst.m_nPlaybackInt3, src.m_nPlaybackInt3);
        QCOMPARE(dst.m_nCurrentTime, src.m_nCurrentTime);
        QCOMPARE(dst.m_nSessionId, src.m_nSessionId);
        QCOMPARE(dst.m_nTimeStart, src.m_nTimeStart);
        QCOMPARE(dst.m_nTimeEnd, src.m_nTimeEnd);
        QCOMPARE(dst.m_byByTime, src.m_byByTime);
        QCOMPARE(dst.m_byStarted, src.m_byStarted);
        QCOMPARE(dst.m_nAlarmOpenTime, src.m_nAlarmOpenTime);
        QCOMPARE(dst.m_nAlarmStayTime, src.m_nAlarmStayTime);
        QCOMPARE(dst.m_byChannelCount, src.m_byChannelCount);
        QCOMPARE(dst.m_byRecording, src.m_byRecording);
        QCOMPARE(dst.m_strCaption, src.m_strCaption);
        QCOMPARE(dst.m_bySoundButton, src.m_bySoundButton);

        // kept
        QCOMPARE(dst.m_pWnd, reinterpret_cast<QWidget *>(quintptr(0x1000 + 200)));
        QCOMPARE(dst.m_hWnd, WId(0x2000 + 200));
        QCOMPARE(dst.m_nWndNo, 1);
        QCOMPARE(dst.m_nTimePlayMarker, 0);
        QCOMPARE(dst.m_bySound, 0);
        // QCOMPARE needs both sides to have the same type, hence the cast of the enumerator to
        // int.
        QCOMPARE(dst.m_nMouseFunction, int(CPlayWndInfo::MOUSE_PTZ));
        QCOMPARE(dst.m_byStartPending, 0);
        QCOMPARE(dst.m_pPartner, &partnerB);
        QCOMPARE(dst.m_byPrimary, 0);
        QCOMPARE(dst.m_nDecodeMode, 1);
        QCOMPARE(dst.TimeBarData(), dstBar);
        // The same address alone would not rule out overwritten contents. Red 200 is the target's
        // own colour; 100 would be the source's.
        QCOMPARE(dst.TimeBarData()[0], qRgb(200, 0, 0));
    }

    // The array is made on first use, reused afterwards and freed by Reset.
    void timeBar()
    {
        CPlayWndInfo w(0);
        // Reset must also work on a record that has no time bar yet.
        w.Reset();
        QVERIFY(!w.TimeBarData());
        std::vector<QRgb> grey(CPlayWndInfo::kTimeBarSeconds, qRgb(0x80, 0x80, 0x80));
        w.SetTimeBarData(grey.data());
        const QRgb *first = w.TimeBarData();
        QVERIFY(first);
        // Only the last entry differs from the grey bar, so the checks of the first and last
        // entries below cover both ends of the copied range.
        std::vector<QRgb> coloured(grey);
        coloured.back() = qRgb(0, 255, 0);
        w.SetTimeBarData(coloured.data());
        QCOMPARE(w.TimeBarData(), first);
        QCOMPARE(w.TimeBarData()[0], qRgb(0x80, 0x80, 0x80));
        QCOMPARE(w.TimeBarData()[CPlayWndInfo::kTimeBarSeconds - 1], qRgb(0, 255, 0));
        w.Reset();
        QVERIFY(!w.TimeBarData());
    }

    // The record under comparison is device 3, channel 1, stream type 0. The first row equals it,
    // and the others change one column each, so a failing row names the field that was ignored.
    void sameStream_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("stream");
        QTest::addColumn<bool>("same");
        QTest::newRow("equal") << 3 << 1 << 0 << true;
        QTest::newRow("device") << 4 << 1 << 0 << false;
        QTest::newRow("channel") << 3 << 2 << 0 << false;
        QTest::newRow("stream type") << 3 << 1 << 1 << false;
    }

    void sameStream()
    {
        QFETCH(int, device);
        QFETCH(int, channel);
        QFETCH(int, stream);
        QFETCH(bool, same);
        CPlayWndInfo a(0), b(1);
        // The stream type of this record is left as the constructor set it; the "equal" row relies
        // on that being 0.
        a.m_nDeviceId = 3;
        a.m_nChannel = 1;
        b.m_nDeviceId = device;
        b.m_nChannel = channel;
        b.m_nStreamType = stream;
        QCOMPARE(a.IsSameStream(b), same);
        // IsChannel does not look at the stream type. In the "stream type" row the record holds
        // 3/1/1, so IsSameStream is false while IsChannel(3, 1) is true.
        QCOMPARE(b.IsChannel(3, 1), device == 3 && channel == 1);
    }

    // The name of a known device, its address when the name is empty, nothing for an unknown one.
    void deviceName()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        CDataCenter *store = CDataCenter::GetInstance();
        store->GetUserDeviceFile()->SetFullRecords(true);
        // The directory is new, so data.xml does not exist yet. The result of the load is not
        // checked; the AddGroup check below is the first to show that the store is usable.
        store->GetUserDeviceFile()->LoadFile(dir.filePath("data.xml").toUtf8().constData());
        ORG_INFO root;
        qstrncpy(root.OrgName, "root", sizeof root.OrgName);
        const int rootId = store->AddGroup(&root);
        QVERIFY(rootId > 0);

        DEVICE_INFO named;
        named.OrgID = rootId;
        named.Port = 8000;
        qstrncpy(named.DevName, "Gate", sizeof named.DevName);
        qstrncpy(named.Adress, "127.0.0.2", sizeof named.Adress);
        const int namedId = store->AddDevice(&named);
        // DevName is deliberately not set: the fallback to the address needs a DEVICE_INFO that
        // starts with an empty name.
        DEVICE_INFO anonymous;
        anonymous.OrgID = rootId;
        anonymous.Port = 8000;
        qstrncpy(anonymous.Adress, "127.0.0.3", sizeof anonymous.Adress);
        const int anonymousId = store->AddDevice(&anonymous);
        QVERIFY(namedId > 0 && anonymousId > 0);

        CPlayWndInfo w(0);
        QString text;
        w.m_nDeviceId = namedId;
        QVERIFY(w.GetDeviceName(&text));
        QCOMPARE(text, QStringLiteral("Gate"));
        w.m_nDeviceId = anonymousId;
        QVERIFY(w.GetDeviceName(&text));
        QCOMPARE(text, QStringLiteral("127.0.0.3"));
        // The marker text shows that a failed lookup leaves the caller's string alone instead of
        // clearing it.
        text = QStringLiteral("unchanged");
        w.m_nDeviceId = 9999;
        QVERIFY(!w.GetDeviceName(&text));
        QCOMPARE(text, QStringLiteral("unchanged"));
        // The store is released while the temporary directory still exists; the directory is
        // removed only when the function returns.
        CDataCenter::ReleaseInstance();
    }
};

// The guiless main creates no QApplication, so no test in this class may construct a widget.
QTEST_GUILESS_MAIN(TestPlayWndInfo)
#include "tst_playwndinfo.moc"
