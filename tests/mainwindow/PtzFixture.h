/*
 * Sets up the state that PTZ code reads and the window that receives its requests, without a
 * device answering. After setUp, a test adds devices to the store, binds them to live windows with
 * SetLive and fills the preset and cruise caches under the device and channel key. ReplyTo then
 * turns a recorded request into the answer a device would have caused. The static helpers work on
 * the process-wide context and store, so they belong between setUp and tearDown.
 */
#pragma once
// The PTZ pages' world without device logic: a copy of the program tree (skin and English
// texts), a device store with online devices, live windows that show chosen channels, and a
// recording main window that keeps every posted request.
#include "MainWindowRecorder.h"
#include "PageTree.h"
#include "TestDeviceStore.h"

#include "app/GlobalContext.h"
#include "app/PlayWndInfo.h"
#include "store/DataCenter.h"

#include <QFile>

#include <cstring>
#include <functional>
#include <memory>

struct PtzFixture : PageTree
{
    std::unique_ptr<TestDeviceStore> store;
    std::unique_ptr<MainWindowRecorder> gui;

    // skinEdit: changes the tree's PicSetting.Conf before the skin is read.
    bool setUp(const std::function<QByteArray(QByteArray)> &skinEdit = {})
    {
        if (!setUpTree())
            return false;
        // An empty function, the default, tests false and leaves the copied file as it is.
        if (skinEdit) {
            QFile file(tree->path(QStringLiteral("Resources/buttons/PicSetting.Conf")));
            if (!file.open(QIODevice::ReadOnly))
                return false;
            if (!tree->writeFile(QStringLiteral("Resources/buttons/PicSetting.Conf"),
                                 skinEdit(file.readAll())))
                return false;
        }
        store.reset(new TestDeviceStore);
        if (!store->Open())
            return false;
        // The operator may use PTZ (the live-view handle checks the right).
        CDataCenter::GetInstance()->GetUserInfo()->UserPower = 1 << RightPTZControl;
        gui.reset(new MainWindowRecorder);
        gui->Start(nullptr);
        return true;
    }

    void tearDown()
    {
        // The windows are reset through the context, so this has to come before its release; no
        // window then still names a device of this test.
        for (int window = 0; window < CGlobalContext::kLiveWindows; ++window)
            SetIdle(window);
        CGlobalContext::GetInstance()->m_nActiveLiveWnd = 0;
        // Null when setUp failed before it made the recorder.
        if (gui)
            gui->Stop();
        gui.reset();
        store.reset();
        CGlobalContext::ReleaseInstance();
        tree.reset();
    }

    static void SetLive(int window, long device, int channel)
    {
        CGlobalContext::GetInstance()->PlayWindows()->Update(
            CPlayWindows::LIVE, window, [&](CPlayWndInfo &info) {
                info.m_nPlayMode = CPlayWndInfo::PLAY_LIVE;
                // The window record takes the id as an int, so the long id has to fit in one.
                info.m_nDeviceId = int(device);
                info.m_nChannel = channel;
            });
    }

    static void SetIdle(int window)
    {
        CGlobalContext::GetInstance()->PlayWindows()->Update(
            CPlayWindows::LIVE, window, [](CPlayWndInfo &info) {
                info.m_nPlayMode = CPlayWndInfo::PLAY_IDLE;
                info.m_nDeviceId = 0;
                info.m_nChannel = 0;
            });
    }

    static PTZ_PRESET_POINT Point(int preset, const char *name = "", int index = 0, int speed = 5,
                                  int stay = 10)
    {
        // Zeroed first, so that fields not set here are 0. The numbers are cut to eight bits (256
        // would become 0), and qstrncpy shortens a long name to leave room for its final zero.
        PTZ_PRESET_POINT point;
        std::memset(&point, 0, sizeof point);
        point.presetNo = uint8_t(preset);
        point.index = uint8_t(index);
        point.speed = uint8_t(speed);
        point.stayTime = uint8_t(stay);
        qstrncpy(point.name, name, sizeof point.name);
        return point;
    }

    static void CachePresets(long device, int channel, const QList<PTZ_PRESET_POINT> &points)
    {
        auto config = std::make_unique<PTZ_PRESET_CONFIG>();
        std::memset(config.get(), 0, sizeof *config);
        // The count and the filled slots must agree: two points give count 2 and fill slots 0 and
        // 1, the rest staying zero. The list must not be longer than the points array.
        config->count = int(points.size());
        for (int i = 0; i < points.size(); ++i)
            config->points[i] = points.at(i);
        CDataCenter::GetInstance()->LoadPtzPresets(MakeChannelKey(device, channel), *config);
    }

    // One cruise of the channel, its points in order.
    static void CacheCruise(long device, int channel, int cruise,
                            const QList<PTZ_PRESET_POINT> &points)
    {
        // Points are added one by one under the same key, so the list order is the order of
        // adding. An empty list adds nothing; CacheNoCruises is the call that loads an empty
        // configuration.
        for (const PTZ_PRESET_POINT &p : points) {
            PTZ_CRUISE_POINT point;
            point.Channel = qint16(channel);
            point.CruiseNo = qint16(cruise);
            point.Point = p;
            CDataCenter::GetInstance()->AddPtzCruisePoint(MakeChannelKey(device, channel), &point);
        }
    }

    // The channel's cruises are known and hold no point.
    static void CacheNoCruises(long device, int channel)
    {
        auto config = std::make_unique<PTZ_CRUISE_CONFIG>();
        std::memset(config.get(), 0, sizeof *config);
        CDataCenter::GetInstance()->LoadPtzCruises(MakeChannelKey(device, channel), config.get());
    }

    static MODEL_MESSAGE_HEAD ReplyTo(const MODEL_MESSAGE_HEAD &request, int result = 0)
    {
        // Copying the whole head keeps the request's other fields, so the reply still matches its
        // request; only the kind and the result change.
        MODEL_MESSAGE_HEAD reply = request;
        reply.kind = MSG_REPLY;
        reply.result = result;
        return reply;
    }
};
