// The playback window with a device channel chosen and a day of recordings of every type on
// its time bar, on a device file of its own.
#include "GalleryRegistry.h"

#include "controllers/PlaybackHandle.h"
#include "app/PlaybackRegistry.h"
#include "playback/DevRecordSearchWidget.h"
#include "playback/PlayBackDlg.h"
#include "store/DataCenter.h"
#include "widgets/MyToolBox.h"

#include <QCheckBox>
#include <QTemporaryDir>

namespace {

// Makes one recording of today from two times of day, taken as local time and stored as seconds
// since the epoch. Fields not set here are zero from the braces.
RECORD_FILE_INFO Span(long device, QTime from, QTime to, int type)
{
    RECORD_FILE_INFO e{};
    e.deviceId = int32_t(device);
    e.recordType = uint8_t(type);
    e.startTime = uint32_t(QDateTime(QDate::currentDate(), from).toSecsSinceEpoch());
    e.endTime = uint32_t(QDateTime(QDate::currentDate(), to).toSecsSinceEpoch());
    return e;
}

void PlaybackWindowPage(GalleryCamera &camera)
{
    QTemporaryDir dir;
    CDataCenter *store = CDataCenter::GetInstance();
    store->GetUserDeviceFile()->LoadFile(
        dir.filePath(QStringLiteral("data.xml")).toUtf8().constData());
    ORG_INFO root;
    root.ID = root.OrgID = 910000;
    qstrncpy(root.OrgName, "Headquarters", sizeof root.OrgName);
    const int rootId = store->AddGroup(&root);
    DEVICE_INFO d;
    d.OrgID = rootId;
    d.Port = 7101;
    d.TotalChannel = 4;
    qstrncpy(d.DevName, "Lobby NVR", sizeof d.DevName);
    qstrncpy(d.Adress, "127.0.0.1", sizeof d.Adress);
    const long nvr = store->AddDevice(&d);

    {
        // The dialog lives in an inner block, so it is destroyed before the store is released at
        // the end.
        CPlayBackDlg dlg(nullptr, CPlaybackHandle::GetInstance());
        dlg.resize(1046, 772);
        CDevRecordSearchWidget *page = dlg.DeviceSearchPage();
        page->InsertDevice(nvr);
        // A click instead of setChecked, so that the handlers of a user's click run as well.
        if (QCheckBox *box = page->ChannelBox(nvr, 1))
            box->click();

        RECORD_QUERY query{};
        query.deviceId = int32_t(nvr);
        query.channel = 1;
        // The bar shows the queried day: today, the day of the spans below.
        query.startTime = uint32_t(QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch());
        // The last second of the day, so the range does not reach into tomorrow.
        query.endTime =
            uint32_t(QDateTime(QDate::currentDate(), QTime(23, 59, 59)).toSecsSinceEpoch());
        // Ties the steps together: the query, its results and the call to the dialog all use this
        // id, and it has to be the same in each.
        const int id = 1;
        CPlaybackRegistry *registry = CPlaybackRegistry::GetInstance();
        registry->StoreQuery(id, query);
        // Covers the types 1 to 4. Neighbouring spans share their end and start time, as at 6:30,
        // while 11:40 to 13:00 and 20:30 to 22:00 stay empty, so the bar shows gaps too.
        const RECORD_FILE_INFO spans[] = {
            Span(nvr, QTime(0, 0), QTime(6, 30), 3),
            Span(nvr, QTime(6, 30), QTime(7, 10), 2),
            Span(nvr, QTime(7, 10), QTime(11, 0), 3),
            Span(nvr, QTime(11, 0), QTime(11, 40), 1),
            Span(nvr, QTime(13, 0), QTime(15, 0), 4),
            Span(nvr, QTime(15, 0), QTime(19, 45), 3),
            Span(nvr, QTime(19, 45), QTime(20, 30), 2),
            Span(nvr, QTime(22, 0), QTime(23, 59, 59), 3),
        };
        registry->AppendQueryResult(id, spans, int(sizeof spans / sizeof spans[0]));
        // Called directly in place of a search on a device. The query and its eight spans are
        // already in the registry under the id, so they can be looked up during the call.
        dlg.slot_chanelListChange(nvr, 1, QDateTime(), QDateTime(), id);
        camera.Shoot(&dlg);
        // The local record search, the tool box's second page.
        dlg.ToolBox()->setCurrentItem(1);
        camera.Shoot(&dlg, QStringLiteral("local"));
        // The registry is shared by the whole process; clearing it keeps these recordings out of
        // later pages.
        registry->Clear();
    }
    CDataCenter::ReleaseInstance();
}
GalleryRegistration g_playbackWindow("playback-window", PlaybackWindowPage);

} // namespace
