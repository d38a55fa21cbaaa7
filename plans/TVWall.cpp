/*
 * Keeps the monitors of the wall, the map from decoder to monitor and the layout file in step.
 * Loading and restoring both rebuild monitors through CreateItemAt, bind their decoders and then
 * hand the map's keys to the data store; saving does so after the file is written. KeepAsSaved
 * takes a snapshot after a load or a save, and restoreSavedLayout rebuilds the wall from that
 * snapshot without reading the file again. Rebinding at run time passes through onDecoderSeted,
 * which keeps a decoder on one monitor.
 */
#include "plans/TVWall.h"

#include "app/ThreadCheck.h"
#include "plans/FormResizer.h"
#include "plans/GridPanel.h"
#include "plans/GridPanelItem.h"
#include "store/DataCenter.h"
#include "store/StoreXmlIo.h"

#include <tinyxml.h>

#include <QFile>

namespace {

// Shared by the reader and the writer: changing a name makes existing layout files unreadable.
const char kRoot[] = "TVWALL";
const char kMonitor[] = "MONITOR";

} // namespace

CTVWall::CTVWall(QWidget *parent)
    : QScrollArea(parent), m_pFrame(new FormResizer(this)), m_pPanel(new CGridPanel(this))
{
    setObjectName(QStringLiteral("CTVWall"));
    m_pFrame->setFormWindow(m_pPanel);
    setWidget(m_pFrame);
    m_pFrame->resize(800, 600);
    connect(m_pPanel, &CGridPanel::channelFocused, this, &CTVWall::channelFocused);
    // Taken after the resize, so a restore before any load gives the empty 800 x 600 wall.
    KeepAsSaved();
}

// Members are destroyed before the base class deletes its child widgets, so without the explicit
// delete the monitors would reach for a map that is already gone.
CTVWall::~CTVWall()
{
    // The monitors clean the map while they die: let them do it while the map still exists.
    delete takeWidget();
    m_mapDecoder.clear();
}

// The monitor is compared as well as the key, because the decoder may have been bound to another
// monitor since; that newer entry has to stay.
void CTVWall::RemoveDecoderEntry(ulong decoder, CGridPanelItem *monitor)
{
    auto it = m_mapDecoder.find(quint32(decoder));
    if (it != m_mapDecoder.end() && it.value() == monitor)
        m_mapDecoder.erase(it);
}

// Expects a panel without monitors: it clears the map but removes none. When an attribute is
// missing, reading stops there, and the monitors built so far stay, are published and become the
// saved layout.
int CTVWall::loadFromXML(const QString &path)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (path.isNull())
        return storexml::kNullPath;
    TiXmlDocument doc;
    if (!storexml::LoadDocument(doc, QFile::encodeName(path).constData()))
        return storexml::kFileError;
    int result = 0;
    const TiXmlElement *root = doc.FirstChildElement(kRoot);
    if (!root) {
        result = -1;
    } else {
        int32_t width = 0, height = 0;
        if (!storexml::ReadInt(root, "WIDTH", &width) ||
            !storexml::ReadInt(root, "HEIGHT", &height)) {
            result = storexml::kMissingNumber;
        } else {
            m_pFrame->resize(width, height);
            m_mapDecoder.clear();
            for (const TiXmlElement *e = root->FirstChildElement(kMonitor); e;
                 e = e->NextSiblingElement()) {
                int32_t left = 0, top = 0, w = 0, h = 0;
                uint32_t device = 0;
                if (!storexml::ReadInt(e, "LEFT", &left) || !storexml::ReadInt(e, "TOP", &top) ||
                    !storexml::ReadInt(e, "WIDTH", &w) || !storexml::ReadInt(e, "HEIGHT", &h) ||
                    !storexml::ReadUInt(e, "DEVID", &device)) {
                    result = storexml::kMissingNumber;
                    break;
                }
                // A rectangle that overlaps an earlier monitor gets no monitor, and no binding.
                CGridPanelItem *item = m_pPanel->CreateItemAt(QRect(left, top, w, h));
                if (!item)
                    continue;
                item->setDecoder(device);
                // Decoder 0 means unbound; such a monitor is shown but stays out of the map and so
                // out of the store's list.
                if (item->Decoder() != 0)
                    m_mapDecoder[device] = item;
                // Mode 0 takes the screen division from the data store; the SCRN value in the file
                // is not read.
                changeScreenNum(device, 0);
            }
        }
    }
    saveDecoderSetting();
    KeepAsSaved();
    return result;
}

bool CTVWall::savetoXML(const QString &path)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (path.isNull()) {
        saveDecoderSetting();
        return true;
    }
    TiXmlDocument doc;
    storexml::AddDeclaration(doc);
    TiXmlElement root(kRoot);
    storexml::WriteInt(&root, "WIDTH", m_pFrame->width());
    storexml::WriteInt(&root, "HEIGHT", m_pFrame->height());
    int index = 0;
    for (CGridPanelItem *item : m_pPanel->Items()) {
        const QRect r = m_pPanel->StoredRect(item);
        TiXmlElement monitor(kMonitor);
        storexml::WriteInt(&monitor, "INDEX", index++);
        storexml::WriteInt(&monitor, "LEFT", r.left());
        storexml::WriteInt(&monitor, "TOP", r.top());
        storexml::WriteInt(&monitor, "WIDTH", r.width());
        storexml::WriteInt(&monitor, "HEIGHT", r.height());
        storexml::WriteInt(&monitor, "SCRN", item->ScreenCount());
        storexml::WriteUInt(&monitor, "DEVID", uint32_t(item->Decoder()));
        // InsertEndChild stores a copy, so the attributes have to be complete before this call,
        // and the root has to hold its monitors before it goes into the document.
        root.InsertEndChild(monitor);
    }
    doc.InsertEndChild(root);
    // The store's decoders follow the file: a layout that was not written offers no new
    // decoders to the alarm linkage.
    if (!storexml::SaveDocument(doc, QFile::encodeName(path).constData(), false))
        return false;
    saveDecoderSetting();
    KeepAsSaved();
    return true;
}

// Keeps rectangles and decoder numbers instead of item pointers, since a restore removes the items
// and creates new ones.
void CTVWall::KeepAsSaved()
{
    m_savedSize = m_pFrame->size();
    m_savedMonitors.clear();
    for (CGridPanelItem *item : m_pPanel->Items())
        m_savedMonitors.append({m_pPanel->StoredRect(item), quint32(item->Decoder())});
}

void CTVWall::restoreSavedLayout()
{
    CORVANE_ASSERT_GUI_THREAD();
    // The old monitors go first: CreateItemAt gives no monitor where a rectangle overlaps an
    // existing one.
    for (CGridPanelItem *item : m_pPanel->Items())
        m_pPanel->removeItem(item);
    m_mapDecoder.clear();
    m_pFrame->resize(m_savedSize);
    for (const SavedMonitor &saved : std::as_const(m_savedMonitors)) {
        CGridPanelItem *item = m_pPanel->CreateItemAt(saved.rect);
        if (!item)
            continue;
        item->setDecoder(saved.decoder);
        if (item->Decoder() != 0)
            m_mapDecoder[saved.decoder] = item;
        changeScreenNum(saved.decoder, 0);
    }
    saveDecoderSetting();
}

void CTVWall::changeEditMode(bool edit)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pPanel->setEditMode(edit);
    m_pFrame->setState(edit ? 2 : 0);
}

void CTVWall::setShowMessage(const QString &text, int decoderId, int screen)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pPanel->setShowMessage(text, decoderId, screen);
}

// Moves a decoder to a monitor. If A holds 5 and B holds 7 and B is given 5, A is set to 0, the
// entries 5 and 7 are removed, and 5 is entered for B. The insertion comes last so that it
// survives when the new and old numbers are equal.
void CTVWall::onDecoderSeted(ulong newDecoder, ulong oldDecoder, CGridPanelItem *monitor)
{
    CORVANE_ASSERT_GUI_THREAD();
    CGridPanelItem *other = m_mapDecoder.value(quint32(newDecoder), nullptr);
    if (other && other != monitor) {
        other->setDecoder(0);
        m_mapDecoder.remove(quint32(newDecoder));
    }
    m_mapDecoder.remove(quint32(oldDecoder));
    m_mapDecoder[quint32(newDecoder)] = monitor;
}

void CTVWall::changeScreenNum(ulong decoderId, int mode)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Mode 0 stands for the division the data store holds for this decoder; other values are
    // passed on as they are.
    if (mode == 0)
        mode = CDataCenter::GetInstance()->GetDecoderScreenMode(long(decoderId));
    m_pPanel->changeScreenNum(decoderId, mode);
}

void CTVWall::saveDecoderSetting()
{
    CORVANE_ASSERT_GUI_THREAD();
    CDataCenter::GetInstance()->SetWallDecoders(m_mapDecoder.keys());
}
