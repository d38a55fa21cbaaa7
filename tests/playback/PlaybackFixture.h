#pragma once
// The playback window's world without device logic: a copy of the program tree (skin and
// English texts), a device store with online devices, the decode channels of the playback
// windows, a recording main window that keeps every posted request, and prompts answered by a
// recorder. Replies are built here as the playback model would send them.
#include "MainWindowRecorder.h"
#include "PromptRecorder.h"
#include "PageTree.h"
#include "TestDeviceStore.h"

#include "app/GlobalContext.h"
#include "app/PlayWndInfo.h"
#include "controllers/PlaybackHandle.h"
#include "app/PlaybackRegistry.h"
#include "app/messages/PlaybackMessages.h"
#include "media/DecodeChannelMgr.h"
#include "playback/DevRecordSearchWidget.h"
#include "playback/PlayBackDlg.h"
#include "store/DataCenter.h"

#include <QCheckBox>
#include <QDateTime>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>
#include <thread>

struct PlaybackFixture : PageTree
{
    std::unique_ptr<TestDeviceStore> store;
    std::unique_ptr<MainWindowRecorder> gui;
    std::unique_ptr<PromptRecorder> prompts;
    std::unique_ptr<CPlayBackDlg> dlg;

    bool setUp()
    {
        if (!setUpTree())
            return false;
        store.reset(new TestDeviceStore);
        if (!store->Open())
            return false;
        CDecodeChannelMgr::GetInstance()->CreateChannels(CDecodeChannelMgr::kMaxChannels);
        gui.reset(new MainWindowRecorder);
        gui->Start(nullptr);
        prompts.reset(new PromptRecorder(1));
        CPlaybackRegistry::GetInstance()->Clear();
        dlg.reset(new CPlayBackDlg(nullptr, CPlaybackHandle::GetInstance()));
        dlg->resize(1046, 772);
        dlg->show();
        return QTest::qWaitForWindowExposed(dlg.get());
    }

    void tearDown()
    {
        if (dlg)
            CPlaybackHandle::GetInstance()->StopAllWindows();
        dlg.reset();
        for (int n = 0; n < CGlobalContext::kPlaybackWindows; ++n)
            CGlobalContext::GetInstance()->PlayWindows()->Reset(CPlayWindows::PLAYBACK, n);
        CGlobalContext::GetInstance()->m_nActivePlaybackWnd = 0;
        prompts.reset();
        if (gui)
            gui->Stop();
        gui.reset();
        store.reset();
        CPlaybackRegistry::GetInstance()->Clear();
        CGlobalContext::ReleaseInstance();
        tree.reset();
    }

    CDevRecordSearchWidget *page() const { return dlg->DeviceSearchPage(); }

    // An online device with the given number of channels, listed in the search page.
    long addDevice(const char *name, int channels = 4)
    {
        const long id = store->AddOnline(name, 3, 7);
        {
            CDataCenter::GetInstance()->LockDevices();
            const CDeviceRef info = CDataCenter::GetInstance()->GetDevice(id);
            info->TotalChannel = channels;
            CDataCenter::GetInstance()->UnlockDevices();
        }
        page()->InsertDevice(id);
        return id;
    }

    // The user clicks a channel's check box.
    bool clickChannel(long device, int channel)
    {
        QCheckBox *box = page()->ChannelBox(device, channel);
        if (!box)
            return false;
        page()
            ->findChild<QTreeWidget *>(QStringLiteral("m_deviceTree"))
            ->scrollToItem(page()->ChannelNode(device, channel));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        return true;
    }

    QAbstractButton *button(const char *name) const
    {
        return page()->findChild<QAbstractButton *>(QString::fromLatin1(name));
    }

    // Ids of the record queries posted so far, in order.
    QList<int> postedQueries() const
    {
        QList<int> ids;
        for (const MODEL_MESSAGE_HEAD &m : gui->Posted(CMD_QUERY_RECORD_FILES))
            ids << QueryRecordFilesRequest::Decode(m).queryId;
        return ids;
    }

    // One found recording of the given span (local times of today) and type.
    static RECORD_FILE_INFO entry(long device, int channel, QTime from, QTime to, int type,
                                  int dayOffset = 0)
    {
        RECORD_FILE_INFO e{};
        e.deviceId = int32_t(device);
        e.channel = uint8_t(channel);
        e.recordType = uint8_t(type);
        const QDate today = QDate::currentDate();
        e.startTime = uint32_t(QDateTime(today, from).toSecsSinceEpoch());
        e.endTime = uint32_t(QDateTime(today.addDays(dayOffset), to).toSecsSinceEpoch());
        qstrncpy(e.fileName, "ch_rec.h264", sizeof e.fileName);
        return e;
    }

    // The playback model's reply to query id, sent from a thread of its own as the main
    // window's message thread does; entries are stored first unless the reply failed.
    void replyFromWorker(int id, int result, const std::vector<RECORD_FILE_INFO> &entries)
    {
        if (result == 0)
            CPlaybackRegistry::GetInstance()->AppendQueryResult(id, entries.data(),
                                                                int(entries.size()));
        MODEL_MESSAGE_HEAD request = QueryRecordFilesRequest{id}.Encode();
        MODEL_MESSAGE_HEAD reply = request;
        reply.kind = MSG_REPLY;
        reply.result = result;
        CPlayBackDlg *window = dlg.get();
        std::thread worker([window, request, reply] { window->HandleModelReply(request, reply); });
        worker.join();
    }

    // A copy of a playback window's state, and a change of it under the records' lock.
    static PlayWndState wnd(int n)
    {
        PlayWndState state;
        CGlobalContext::GetInstance()->PlayWindows()->Snapshot(CPlayWindows::PLAYBACK, n, &state);
        return state;
    }
    static void update(int n, const std::function<void(CPlayWndInfo &)> &change)
    {
        CGlobalContext::GetInstance()->PlayWindows()->Update(CPlayWindows::PLAYBACK, n, change);
    }
};
