// The live view remembered across runs: preview.xml in the user's folder holds the number of
// windows, the ordinary live videos with their stream types and decode settings, and the monitor
// project that ran. Written when the event loop ends, read once after the window is shown.
#include "mainwindow/MainWidget.h"

#include "app/GlobalContext.h"
#include "app/RememberedLogin.h"
#include "app/ThreadCheck.h"
#include "controllers/RealPlayHandle.h"
#include "mainwindow/DisplayWidget.h"
#include "mainwindow/TourPlanList.h"
#include "store/DataCenter.h"
#include "store/StoreXmlIo.h"
#include "store/XMLMonitorScheme.h"

#include <QDir>
#include <QFile>

#include <tinyxml.h>

namespace {

// Both callers check that the user folder is not empty before they come here; with an empty one
// the path would be /preview.xml at the root of the file system.
QString PreviewPath()
{
    return CDataCenter::GetInstance()->GetUserFolder() + QStringLiteral("/preview.xml");
}

bool RecoverPreviewOn()
{
    return CDataCenter::GetInstance()->GetSystemSettings().basic.recoverPreview;
}

// The decode password is a secret: the file holds it enciphered under the installation's key.
QByteArray StoredDecodePassword(const char *plain)
{
    // No password is kept as an empty DECPW attribute, not as the cipher text of an empty string,
    // and ReadDecodePassword turns that back into no password.
    if (!plain || !*plain)
        return QByteArray();
    return EncipherRememberedPassword(QString::fromUtf8(plain));
}

// A missing attribute, an empty one and text that does not decipher all give an empty array, so
// LoadPreview still opens the video, only without a decode password.
QByteArray ReadDecodePassword(const char *stored)
{
    QString plain;
    if (stored && *stored && DecipherRememberedPassword(QByteArray(stored), &plain))
        return plain.toUtf8();
    return QByteArray();
}

} // namespace

void CMainWidget::SavePreview()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!RecoverPreviewOn() || CDataCenter::GetInstance()->GetUserFolder().isEmpty())
        return;
    CGlobalContext *context = CGlobalContext::GetInstance();
    const int count = context->m_nLiveWndCount;

    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    // LinkEndChild hands each node to its parent, and the document deletes the whole tree when it
    // goes out of scope, so none of these elements is deleted by hand.
    auto *preview = new TiXmlElement("preview");
    document.LinkEndChild(preview);
    auto *monitor = new TiXmlElement("monitor");
    preview->LinkEndChild(monitor);
    monitor->SetAttribute("ScreenNumber", count);
    const QByteArray project = context->m_strProjectName;
    // Both parts must hold, so the file has either bProj 1 with a name or bProj 0 with an empty
    // name.
    const bool projectRuns = context->m_nProjectRunning == 1 && !project.isEmpty();
    monitor->SetAttribute("bProj", projectRuns ? 1 : 0);
    monitor->SetAttribute("ProjName", projectRuns ? project.constData() : "");

    for (int i = 0; i < count && i < CGlobalContext::kLiveWindows; ++i) {
        int window = 0, streamType = 0, device = 0, channel = 0, status = 0;
        bool saved = false;
        // The callback only copies plain values out; the decode lookup and the XML wait until it
        // has returned. An early return leaves saved false. For a pair in windows 2 and 5, window
        // 5 sees the lower partner number 2 and is left out, while window 2 is kept.
        context->PlayWindows()->Read(CPlayWindows::LIVE, i, [&](const CPlayWndInfo &info) {
            if (info.m_nPlayKind != CPlayWndInfo::KIND_ORDINARY)
                return;
            // Of a dual display only the primary window is saved.
            if (info.m_pPartner && info.m_pPartner->m_nWndNo < info.m_nWndNo)
                return;
            saved = true;
            window = info.m_nWndNo;
            streamType = info.m_nStreamType;
            device = info.m_nDeviceId;
            channel = info.m_nChannel;
            status = info.m_nPlayStatus;
        });
        if (!saved)
            continue;
        CHANNEL_DECODE_INFO decode;
        const bool svac =
            CDataCenter::GetInstance()->GetChannelDecodeInfo(device, channel, &decode) == 0 &&
            decode.SupportSvac != 0;
        auto *element = new TiXmlElement("Wnd");
        element->SetAttribute("WndNo", window);
        element->SetAttribute("RealPlayType", streamType);
        element->SetAttribute("DevID", QByteArray::number(qulonglong(quint32(device))).constData());
        element->SetAttribute("ChannelNo", channel);
        // The status is saved whatever it is; LoadPreview passes over the windows whose status is
        // not 1.
        element->SetAttribute("PlayStatus", status);
        element->SetAttribute("ShowType", svac ? decode.ShowType : 0);
        element->SetAttribute("supportSVAC", svac ? 1 : 0);
        element->SetAttribute("ROI", svac ? int(decode.RoiFlag) : 0);
        element->SetAttribute("DECPW",
                              svac ? StoredDecodePassword(decode.DecodePassword).constData() : "");
        monitor->LinkEndChild(element);
    }

    // Written to a temporary file and renamed, so a crash never leaves half a layout; the
    // layout it replaces stays as the last good copy.
    storexml::SaveDocument(document, PreviewPath().toUtf8().constData(), true);
}

void CMainWidget::LoadPreview()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!RecoverPreviewOn() || CDataCenter::GetInstance()->GetUserFolder().isEmpty())
        return;
    TiXmlDocument document;
    if (!storexml::LoadDocument(document, PreviewPath().toUtf8().constData()))
        return;
    TiXmlElement *preview = document.FirstChildElement("preview");
    TiXmlElement *monitor = preview ? preview->FirstChildElement("monitor") : nullptr;
    int count = 0;
    if (!monitor || monitor->QueryIntAttribute("ScreenNumber", &count) != TIXML_SUCCESS)
        return;
    // The grid gets its size before any video is opened into it. A count of zero or less changes
    // no grid and opens no video, yet the monitor task below can still be restored.
    if (count > 0 && m_pDisplayWidget)
        m_pDisplayWidget->setPageNum(count);

    // Counts the entries looked at, not the videos opened, because continue also runs the
    // increment. With count 4 and six entries, the first four are examined and the last two
    // ignored, even if one of the four was skipped.
    int restored = 0;
    for (TiXmlElement *e = monitor->FirstChildElement(); e && restored < count;
         e = e->NextSiblingElement(), ++restored) {
        int status = 0, window = 0, device = 0, channel = 0, streamType = 0;
        if (e->QueryIntAttribute("PlayStatus", &status) != TIXML_SUCCESS ||
            e->QueryIntAttribute("WndNo", &window) != TIXML_SUCCESS ||
            e->QueryIntAttribute("DevID", &device) != TIXML_SUCCESS ||
            e->QueryIntAttribute("ChannelNo", &channel) != TIXML_SUCCESS ||
            e->QueryIntAttribute("RealPlayType", &streamType) != TIXML_SUCCESS || status != 1)
            continue;
        // An entry outside the grid names no window.
        if (window < 0 || window >= count || window >= CGlobalContext::kLiveWindows)
            continue;
        if (!CDataCenter::GetInstance()->GetDevice(device))
            continue;
        // Both are optional: TinyXML leaves the variable untouched when the attribute is absent,
        // so it stays 0.
        int showType = 0, roi = 0;
        e->QueryIntAttribute("ShowType", &showType);
        e->QueryIntAttribute("ROI", &roi);
        CHANNEL_DECODE_INFO decode;
        decode.DeviceId = device;
        decode.Channel = channel;
        decode.ShowType = showType;
        decode.RoiFlag = roi != 0 ? 1 : 0;
        const QByteArray password = ReadDecodePassword(e->Attribute("DECPW"));
        // qstrncpy writes at most the buffer size less one and then a terminating zero, so a
        // longer password is cut to fit.
        qstrncpy(decode.DecodePassword, password.constData(), sizeof(decode.DecodePassword));
        // Stored first so that the settings are in place when OpenVideo runs.
        CDataCenter::GetInstance()->SetChannelDecodeInfo(device, channel, decode);
        m_pageContext.controllers.liveView->OpenVideo(device, channel, streamType, window,
                                                      CRealPlayHandle::OPEN_KIND_LIVE);
    }
    // A monitor task that ran when the layout was saved tours again, keeping the videos the
    // restore reopened.
    int projectRuns = 0;
    monitor->QueryIntAttribute("bProj", &projectRuns);
    const QByteArray project =
        monitor->Attribute("ProjName") ? QByteArray(monitor->Attribute("ProjName")) : QByteArray();
    const TourTaskRunner &tour = CTourPlanList::TaskRunner();
    if (projectRuns != 0 && !project.isEmpty() && tour.restore) {
        // A task deleted or renamed since the save is not found, and the running state is then
        // left as it was.
        if (XMLTask *task = CDataCenter::GetInstance()->GetMonitorScheme()->FindTaskByName(
                project.constData())) {
            tour.restore(task);
            CGlobalContext *context = CGlobalContext::GetInstance();
            // SavePreview reads these two fields, so without them the next save would record no
            // running task.
            context->m_nProjectRunning = 1;
            context->m_strProjectName = QByteArray(task->GetName());
        }
    }
}
