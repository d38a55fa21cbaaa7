/*
 * Loads maps from an XML document, lists them with their devices and links in a tree, and shows
 * them in a map view beside it. Tree rows carry their kind, id and position in item data, which
 * the click and removal handlers read instead of the XML. Alarm reports are re-emitted as a signal
 * of the dialog, recorded in a set in the GUI thread and passed to the view. A reload rebuilds the
 * tree and view from the file, then marks the recorded alarms again.
 */
#include "emap/EMapDlg.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "controllers/RealPlayHandle.h"
#include "emap/EMapFile.h"
#include "emap/MapLabelItem.h"
#include "emap/MapScene.h"
#include "emap/MapView.h"
#include "store/DataCenter.h"
#include "widgets/PageFrame.h"

#include "ui_EMapDlg.h"

#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

#include <climits>
#include <functional>

#include <tinyxml.h>

namespace {

QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

} // namespace

CEMapDlg::CEMapDlg(QWidget *parent, CRealPlayHandle *live)
    : QDialog(parent), m_pUi(new Ui::CEMapDlg)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(Tr("Emap.Emap"));
    m_pFrame = std::make_unique<CPageFrame>(this, CPageFrame::Parts::WindowFromForm(m_pUi));
    m_pUi->tabWidget_2->hide();

    CGlobalContext *context = CGlobalContext::GetInstance();
    m_icons << QIcon(context->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("map")))
            << QIcon(context->GetIconPath(QStringLiteral("MainWnd"),
                                          QStringLiteral("CameraConnected")));
    // These are positions in m_icons, so they must follow the order in which the icons were added
    // above: the map picture at 0, the camera picture at 1.
    m_nMapIcon = 0;
    m_nDeviceIcon = 1;

    // Needs the form and the icon list: it creates the map view inside the form's layout and takes
    // the row icons from m_icons.
    LoadMapInfo();
    m_pUi->m_structureTree->setVisible(true);

    m_pTreeToggle = new QToolButton(this);
    m_pTreeToggle->setFixedSize(10, 40);
    m_pTreeToggle->setCheckable(true);
    m_pTreeToggle->setChecked(true);
    m_pTreeToggle->setStyleSheet(
        QStringLiteral("QToolButton{background:qlineargradient(x1:0, y1:0, x2:0, y2:1,stop:0 "
                       "white,stop:1 #d4d4d4);border: 1px solid #b2b2b2;}"));
    m_pTreeToggle->hide();
    // clicked carries the button's new checked state, so it can drive setVisible directly. The
    // button starts checked to match the tree, which is visible at this point.
    connect(m_pTreeToggle, &QToolButton::clicked, m_pUi->m_structureTree, &QWidget::setVisible);

    ApplySkin();
    FitTreeWidth(); // again with the skin's frame
    // Automatic connection: a call from the message thread is carried out in the GUI thread.
    connect(this, &CEMapDlg::sig_emapAlarm, this, &CEMapDlg::onEmapAlarm);
    connect(live, &CRealPlayHandle::sig_emapAlarm, this, &CEMapDlg::EmapAlarm);
    connect(live, &CRealPlayHandle::sig_emapAllAlarmMiss, this, &CEMapDlg::AllAlarmMiss);
}

CEMapDlg::~CEMapDlg()
{
    // Frees just the form's struct of pointers. The widgets themselves are children of the dialog
    // and go with its base class.
    delete m_pUi;
}

QTreeWidget *CEMapDlg::Tree() const
{
    return m_pUi->m_structureTree;
}

void CEMapDlg::ApplySkin()
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    m_pFrame->ApplySkin();
    const QString border = context->GetBorderColorText();
    m_pUi->m_structureTree->setStyleSheet(
        QStringLiteral("QTreeWidget{border:1px solid %1;%2}")
            .arg(border, context->GetStyleValue(QStringLiteral("/MultiView/MAIN_BKGround"))));
    // The id selector keeps the border and background on this widget; a plain QWidget rule would
    // reach the widgets inside it too.
    m_pUi->m_mapWidget->setStyleSheet(
        QStringLiteral("QWidget#m_mapWidget{border:1px solid %1;%2}")
            .arg(border, context->GetStyleValue(QStringLiteral("/MultiView/MAIN_CTGround"))));
    if (context->GetOemType() == 2)
        m_pUi->TextLogoWidget->setMinimumSize(465, 40);
    m_pFrame->ApplyLogo(context->ResourcesDirectory() + QStringLiteral("/NVRLogoText.png"),
                        CPageFrame::MissingLogo::KeepSize);
}

// ---- alarms ------------------------------------------------------------------------------

void CEMapDlg::EmapAlarm(long device, int channel, int channelType, int state)
{
    // Touches no member, so it may run on the caller's thread; the record of alarms changes in
    // onEmapAlarm.
    emit sig_emapAlarm(ulong(device), channel, channelType, state);
}

// Reports the end of all alarms of one device. Channel type -1 is the mark for this: onEmapAlarm
// then ignores channel and state and drops the device's entries.
void CEMapDlg::AllAlarmMiss(long device, int alarmInputs)
{
    Q_UNUSED(alarmInputs);
    emit sig_emapAlarm(ulong(device), 0, -1, 0);
}

// Keeps the record of active alarms in step with the reports. For device 7, type 1, channel 2,
// state 1 adds an entry and another state removes it, while type -1 removes the entries of device
// 7 whatever their channel. The record is updated even without a view, so that RestoreAlarms can
// use it later.
void CEMapDlg::onEmapAlarm(ulong device, int channel, int channelType, int state)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (channelType == -1) {
        // erase returns the next entry, so the iterator is advanced by hand just for entries that
        // stay.
        for (auto it = m_activeAlarms.begin(); it != m_activeAlarms.end();) {
            if (it->device == device)
                it = m_activeAlarms.erase(it);
            else
                ++it;
        }
    } else if (state == 1) {
        m_activeAlarms.insert({device, channelType, channel});
    } else {
        m_activeAlarms.remove({device, channelType, channel});
    }
    if (m_pView)
        m_pView->on_emapAlarm(device, channel, channelType, state);
}

// Puts the recorded alarms back on the markers after a reload, because the markers that showed
// them went with the old scenes.
void CEMapDlg::RestoreAlarms()
{
    if (!m_pView)
        return;
    for (const ActiveAlarm &alarm : std::as_const(m_activeAlarms)) {
        // The key is built from a 32-bit id. A wider one would be cut to another device's number:
        // 4294967301 would become 5.
        if (alarm.device == 0 || alarm.device > UINT_MAX)
            continue;
        const MapMarkerKey key =
            CEMapFile::DeviceKey(quint32(alarm.device), alarm.channelType, alarm.channel);
        if (key <= 0)
            continue;
        for (int id : m_pView->SceneIds()) {
            CMapScene *scene = m_pView->Scene(id);
            if (CMapLabelItem *marker = scene->Marker(key)) {
                scene->SetMarkerAlarm(marker, true);
                break;
            }
        }
    }
}

// ---- loading -----------------------------------------------------------------------------

void CEMapDlg::LoadMapInfo()
{
    CORVANE_ASSERT_GUI_THREAD();
    // The maps are built on the elements of the document: they go before it is read again.
    int shownId = 0;
    QPoint centre;
    // The shown map and its centre must be read before ClearScenes. On the first load there is no
    // view yet, shownId stays 0 and the switch below is skipped.
    if (m_pView) {
        if (CMapScene *scene = m_pView->CurrentScene())
            shownId = scene->m_nMapId;
        centre = m_pView->Center();
        m_pUi->m_structureTree->clear();
        m_pView->ClearScenes(false);
    }
    if (!m_pDoc)
        m_pDoc = std::make_unique<TiXmlDocument>();
    CEMapFile::Load(*m_pDoc, CEMapFile::FilePath());
    RefreshSceneTree();
    if (m_pView && shownId > 0)
        m_pView->switchMapScene(shownId, QPointF(centre));
    // Comes last, since the markers it looks for exist once RefreshSceneTree has given the view
    // its new map data.
    RestoreAlarms();
}

void CEMapDlg::RefreshSceneTree()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Without this, a reload would take the scenes for duplicates of the previous listing and
    // AddSceneToTree would leave the tree empty.
    m_listedIds.clear();
    TiXmlElement *imgInfo = CEMapFile::Section(*m_pDoc, "IMGINFO");
    m_pMapInfo = CEMapFile::Section(*m_pDoc, "MAPINFO");
    if (m_pView) {
        // The shown map and its centre are put back by LoadMapInfo once the maps are rebuilt.
        m_pView->SetMapInfo(m_pMapInfo, imgInfo);
        m_pUi->m_structureTree->clear();
    } else {
        // The view is created once and reused by later reloads. The connections are made in this
        // branch alone, so a click is not handled twice after a reload.
        m_pView = new CMapView(false, this);
        m_pUi->m_mapLayout->addWidget(m_pView);
        m_pView->installEventFilter(this);
        m_pView->SetMapInfo(m_pMapInfo, imgInfo);
        connect(m_pView, qOverload<void *>(&CMapView::itemClicked), this,
                &CEMapDlg::mapItemClicked);
        connect(m_pUi->m_structureTree, &QTreeWidget::itemClicked, this,
                &CEMapDlg::onTreeItemClicked);
    }
    // The view has its map data by now, which AddSceneToTree needs to find the pictures. A
    // document without this section leaves the tree empty.
    if (m_pMapInfo) {
        for (TiXmlElement *scene = m_pMapInfo->FirstChildElement("SCENE"); scene;
             scene = scene->NextSiblingElement("SCENE"))
            AddSceneToTree(scene);
    }
    FitTreeWidth();
}

// Fixes the tree's width to its widest row, within the two limits. With a 16 pixel icon and a
// focus margin of 2, padding is 16 + 8 + 8 = 32; a 100 pixel text at depth 1 with an indentation
// of 20 then needs 152, plus the frame and scroll bar.
void CEMapDlg::FitTreeWidth()
{
    QTreeWidget *tree = m_pUi->m_structureTree;
    const QFontMetrics metrics(tree->font());
    const int icon = tree->iconSize().isValid()
                         ? tree->iconSize().width()
                         : tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree);
    // Icon, the gap after it and the item's margins on either side.
    const int padding =
        icon + 4 * tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 8;
    int widest = 0;
    // A std::function because the lambda calls itself. It also measures rows under collapsed
    // parents, so expanding one needs no new fit.
    std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *item, int depth) {
        // The upper width limit can cut a long name, and the tool tip still shows it whole.
        item->setToolTip(0, item->text(0));
        widest = qMax(widest, depth * tree->indentation() + padding +
                                  metrics.horizontalAdvance(item->text(0)));
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    // A decorated root draws its expand marks in an extra indentation step, so top-level rows
    // start at depth 1 there.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), tree->rootIsDecorated() ? 1 : 0);
    // The frame and room for the vertical scroll bar, which a long list shows.
    const int chrome = 2 * tree->frameWidth() + tree->verticalScrollBar()->sizeHint().width();
    tree->setFixedWidth(qBound(kTreeMinWidth, widest + chrome, kTreeMaxWidth));
}

// Adds a top-level row for a scene and child rows for its devices and hot points. Scene ids are
// used as int, hence the range 1 to INT_MAX; when an id occurs twice, the first scene is kept.
void CEMapDlg::AddSceneToTree(TiXmlElement *scene)
{
    qint64 id = 0;
    if (!scene || !CEMapFile::Number(scene, "id", &id) || id <= 0 || id > INT_MAX ||
        m_listedIds.contains(int(id)))
        return;
    m_listedIds.append(int(id));
    auto *row = new QTreeWidgetItem(m_pUi->m_structureTree);
    TiXmlElement *img = m_pView->FindImage(int(id));
    if (!img)
        return;
    row->setText(0, CEMapFile::Text(img, "name"));
    row->setData(0, RoleId, int(id));
    row->setData(0, RoleKind, QStringLiteral("SCENE"));
    row->setIcon(0, m_icons.value(m_nMapIcon));

    for (TiXmlElement *child = scene->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        qint64 childId = 0;
        if (!CEMapFile::Number(child, "id", &childId))
            continue;
        if (child->ValueStr() == "IDEV") {
            // Device ids may use the full unsigned 32-bit range, unlike scene ids.
            if (childId <= 0 || childId > qint64(UINT_MAX))
                continue;
            // A device that the store does not know gets no row, though its element stays in the
            // document.
            const CDeviceRef info = CDataCenter::GetInstance()->GetDevice(long(childId));
            if (!info)
                continue;
            qint64 channel = 0;
            qint64 type = 1;
            CEMapFile::Number(child, "channel", &channel);
            CEMapFile::Number(child, "channelType", &type);
            const QString name = QString::fromUtf8(info->DevName);
            QString text;
            // Channels count from 0 in the file and from 1 on screen: channel 0 of "Gate" reads
            // "Gate:1". Type 0 puts the translated alarm channel text before the number and falls
            // back to the address when the device has no name.
            if (type != 0) {
                text = QStringLiteral("%1:%2").arg(name).arg(channel + 1);
            } else {
                text = QStringLiteral("%1:%2%3")
                           .arg(name.isEmpty() ? QString::fromUtf8(info->Adress) : name,
                                Tr("Emap.Alarm Channel"))
                           .arg(channel + 1);
            }
            auto *item = new QTreeWidgetItem(row);
            item->setText(0, text);
            // Stored as 64 bits, because a device id above INT_MAX would not fit an int.
            // RemoveDeviceItems reads it back the same way.
            item->setData(0, RoleId, qlonglong(childId));
            item->setIcon(0, m_icons.value(m_nDeviceIcon));
            item->setData(0, RoleKind, QStringLiteral("IDEV"));
            item->setData(0, RolePosX, CEMapFile::Text(child, "posx"));
            item->setData(0, RolePosY, CEMapFile::Text(child, "posy"));
        } else if (child->ValueStr() == "IIMG") {
            auto *item = new QTreeWidgetItem(row);
            // The name comes from the picture's own entry, not from the hot point. A row without a
            // target gets no id or icon, but clicking it still works, since that uses the parent's
            // id and the position.
            if (TiXmlElement *target = childId > 0 && childId <= INT_MAX
                                           ? m_pView->FindImage(int(childId))
                                           : nullptr) {
                item->setText(0, CEMapFile::Text(target, "name"));
                item->setData(0, RoleId, int(childId));
                item->setIcon(0, m_icons.value(m_nMapIcon));
            } else {
                // The picture it leads to was removed: the name the hot point was placed with.
                item->setText(0, CEMapFile::Text(child, "name"));
            }
            item->setData(0, RoleKind, QStringLiteral("IIMG"));
            item->setData(0, RolePosX, CEMapFile::Text(child, "posx"));
            item->setData(0, RolePosY, CEMapFile::Text(child, "posy"));
        }
    }
}

// ---- tree and map clicks -----------------------------------------------------------------

void CEMapDlg::onTreeItemClicked(QTreeWidgetItem *item)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!item || !m_pView)
        return;
    // A scene row opens its own map. A child row first opens the map it lies on and then centres
    // on its position, so a hot point's row shows where the point is, not the map it leads to.
    if (item->data(0, RoleKind).toString() == QLatin1String("SCENE")) {
        m_pView->ShowScene(item->data(0, RoleId).toInt());
    } else if (QTreeWidgetItem *parentRow = item->parent()) {
        m_pView->ShowScene(parentRow->data(0, RoleId).toInt());
        m_pView->CenterOnPoint(item->data(0, RolePosX).toInt(), item->data(0, RolePosY).toInt());
    }
}

void CEMapDlg::mapItemClicked(void *marker)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The cast is unchecked: the signal must pass a CMapLabelItem or null.
    auto *item = static_cast<CMapLabelItem *>(marker);
    if (!item || !m_pView || item->Kind() != CMapLabelItem::KindHotPoint)
        return;
    // A hot point's key holds the id of the map it leads to, so clicking the marker follows the
    // link, unlike clicking its row in the tree.
    const quint32 id = CEMapFile::KeyId(item->Key());
    if (id > 0 && id <= quint32(INT_MAX))
        m_pView->ShowScene(int(id));
}

void CEMapDlg::onUpdateMap()
{
    CORVANE_ASSERT_GUI_THREAD();
    LoadMapInfo();
}

// ---- deleted devices ---------------------------------------------------------------------

void CEMapDlg::slot_DelDevice(long device, long group)
{
    CORVANE_ASSERT_GUI_THREAD();
    Q_UNUSED(group);
    bool removed = false;
    // The call stands left of the || so that it runs for later maps too once a row has been
    // removed; the other order would skip them.
    for (int i = 0; i < m_pUi->m_structureTree->topLevelItemCount(); ++i)
        removed = RemoveDeviceItems(m_pUi->m_structureTree->topLevelItem(i), device) || removed;
    if (removed && m_pView)
        m_pView->RefreshCurrentScene();
}

// Does not look at the group: device 0 makes RemoveDeviceItems drop the rows whose device is no
// longer in the store. The devices must therefore have left the store before this runs.
void CEMapDlg::slot_DelGroupOrg(long group)
{
    CORVANE_ASSERT_GUI_THREAD();
    Q_UNUSED(group);
    bool removed = false;
    for (int i = 0; i < m_pUi->m_structureTree->topLevelItemCount(); ++i)
        removed = RemoveDeviceItems(m_pUi->m_structureTree->topLevelItem(i), 0) || removed;
    if (removed && m_pView)
        m_pView->RefreshCurrentScene();
}

// Removes the rows of one device, or of devices missing from the store when device is 0, and
// returns whether any went. Scene and hot point rows stay. A device row that matches is deleted
// here, so the caller must not use the pointer after true.
bool CEMapDlg::RemoveDeviceItems(QTreeWidgetItem *row, long device)
{
    if (!row)
        return false;
    const QString kind = row->data(0, RoleKind).toString();
    if (kind == QLatin1String("SCENE")) {
        bool removed = false;
        // Deleting a child moves the next one into its index, so i advances just when the child
        // stayed. If children 0 and 1 both match, both are removed at i = 0.
        for (int i = 0; i < row->childCount();) {
            if (RemoveDeviceItems(row->child(i), device))
                removed = true;
            else
                ++i;
        }
        return removed;
    }
    if (kind != QLatin1String("IDEV"))
        return false;
    const long id = long(row->data(0, RoleId).toLongLong());
    bool gone = false;
    if (device == 0) {
        gone = !CDataCenter::GetInstance()->GetDevice(id);
    } else {
        gone = id == device;
    }
    if (gone)
        delete row;
    return gone;
}

// ---- window ------------------------------------------------------------------------------

void CEMapDlg::on_closeBtn_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Hiding keeps the maps, the tree and the alarm record alive, so alarms are still followed
    // while the window is closed.
    hide();
}

bool CEMapDlg::eventFilter(QObject *watched, QEvent *event)
{
    // The base class decides whether the event is consumed; the code below just reacts to it.
    const bool result = QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::Resize) {
        // The view gets this filter before the constructor creates the button, hence the test for
        // the pointer.
        if (watched == m_pView && m_pTreeToggle) {
            // Puts the button at the lower left of the map area, one pixel above its edge. In an
            // area 600 high, the 40 pixel button starts at 600 - 41 = 559, converted to the
            // dialog's coordinates because the dialog is its parent.
            m_pTreeToggle->move(
                m_pUi->m_mapWidget->mapTo(this, QPoint(0, m_pUi->m_mapWidget->height())) -
                QPoint(0, m_pTreeToggle->height() + 1));
            m_pTreeToggle->raise();
        }
    }
    return result;
}
