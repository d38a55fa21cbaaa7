/*
 * Edits the maps on the page's own copy of map.info, held in m_pDoc: loading fills the picture
 * strip and the view from it, edits change its elements in place, Save writes it out and Recover
 * drops it and reads the file again. The strip's entries, the view and the three section pointers
 * all point into m_pDoc, so none of them may be used once it is replaced. A picture's id is also
 * the id of its map, which is why an activated strip entry and a clicked hot point both end in
 * ShowPictureMap. m_bChanged gathers the edits made here and those the view reports, and decides
 * whether leaving asks to save.
 */
#include "emap/EMapEditPage.h"

#include "app/DialogHook.h"
#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "app/OperationLog.h"
#include "emap/EMapDlg.h"
#include "emap/EMapFile.h"
#include "emap/EditMapSources.h"
#include "emap/ListWidgetWithDrag.h"
#include "emap/MapLabelItem.h"
#include "emap/MapScene.h"
#include "emap/MapView.h"
#include "emap/MyListWidgetItem.h"
#include "mainwindow/MyDeviceListModeModel.h"
#include "widgets/ElidedNames.h"
#include "widgets/TipsDlg.h"

#include "ui_EMapEditPage.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>

#include <climits>

#include <tinyxml.h>

namespace {

QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// The e-map window the main window keeps: a top-level window of this program.
CEMapDlg *FindEmapWindow()
{
    // topLevelWidgets lists hidden windows too, so the e-map window is found even while it is
    // closed, as closing only hides it. Null when no such window exists.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<CEMapDlg *>(widget))
            return dialog;
    }
    return nullptr;
}

} // namespace

CEMapEditPage::CEMapEditPage(QWidget *parent, CDeviceDirectory *devices,
                             CConfigureHandle *configure)
    : QWidget(parent), m_pUi(new Ui::CEMapEditPage), m_pDevices(devices), m_pConfigure(configure)
{
    CORVANE_ASSERT_GUI_THREAD();
    // setupUi also connects the slots named on_object_signal by their names; renaming such a slot
    // or its widget breaks the link without a compile error.
    m_pUi->setupUi(this);
    m_pUi->cancelBtn->hide();
    // The fallback for a file whose GlobalID is missing or unusable. It must be set before
    // loadMapInfo, which replaces it with the file's own counter.
    m_nNextId = CEMapFile::kFirstGlobalId;
    CGlobalContext *context = CGlobalContext::GetInstance();
    // A non-zero setting puts the tree in column 0 and the other widget in column 1. Both leave
    // the grid before either is added again, so no cell ends up holding the two.
    if (context->GetLeftRight() != 0) {
        m_pUi->gridLayout->removeWidget(m_pUi->m_deviceTreeView);
        m_pUi->gridLayout->removeWidget(m_pUi->widget);
        m_pUi->gridLayout->addWidget(m_pUi->m_deviceTreeView, 0, 0);
        m_pUi->gridLayout->addWidget(m_pUi->widget, 0, 1);
    }
    connect(m_pUi->mapSourceList, &CListWidgetWithDrag::itemRclicked, this,
            &CEMapEditPage::listItemRclicked);
    loadMapInfo();
    TranslateTexts();
    m_bControl = false;
    // Cleared after loading, so that a change reported while the maps are built does not count as
    // the operator's edit.
    m_bChanged = false;
    ApplyStyles();
    // The lookup happens once: the e-map window has to exist before this page is built to be told
    // of later saves.
    if (CEMapDlg *window = FindEmapWindow())
        connect(this, &CEMapEditPage::sig_updateMap, window, &CEMapDlg::onUpdateMap);
}

// Members are destroyed before the QWidget base deletes its children, so a view left to the base
// would outlive m_pDoc and hold dangling elements. Deleting m_pUi frees only the struct of
// pointers; the widgets themselves belong to the page.
CEMapEditPage::~CEMapEditPage()
{
    // The maps refer to the document's elements: they go first.
    delete m_pView;
    m_pView = nullptr;
    delete m_pUi;
}

void CEMapEditPage::TranslateTexts()
{
    m_pUi->label_3->setText(Tr("Emap.Name"));
    m_pUi->label->setText(Tr("Emap.Preview"));
    m_pUi->label_2->setText(Tr("Emap.Please drag the picture to emap for adding hot point"));
    m_pUi->newMapSource->setText(Tr("Emap.Add picture"));
    m_pUi->saveBtn->setText(Tr("Emap.Save"));
    m_pUi->clearBtn->setText(Tr("Emap.Clear"));
    m_pUi->backBtn->setText(Tr("Emap.Recover"));
    m_pUi->cancelBtn->setText(Tr("Emap.Cancel"));
}

void CEMapEditPage::ApplyStyles()
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    for (QWidget *button :
         {static_cast<QWidget *>(m_pUi->saveBtn), static_cast<QWidget *>(m_pUi->clearBtn),
          static_cast<QWidget *>(m_pUi->backBtn), static_cast<QWidget *>(m_pUi->cancelBtn)}) {
        // GetToolButtonStyle fills these in; unless both come back positive the button keeps its
        // designed size.
        int width = 0;
        int height = 0;
        button->setStyleSheet(context->GetToolButtonStyle(QStringLiteral("MainWig_Operate_Btn"),
                                                          width, height, false, false));
        if (width > 0 && height > 0)
            button->setFixedSize(width, height);
    }
    const QString buttons = context->ResourcesDirectory() + QStringLiteral("/buttons/");
    // One arg call fills all four %1 places, so the pictures of every state come from the same
    // folder.
    m_pUi->newMapSource->setStyleSheet(
        QStringLiteral(
            "QToolButton{border:0px;background-image:url(%1button_gray.png);color:white;}"
            "QToolButton:disabled{background-image:url(%1button2_disable.png);}"
            "QToolButton:hover{background-image:url(%1button2_hover.png);}"
            "QToolButton:pressed{background-image:url(%1button2_press.png);}")
            .arg(buttons));
    const QString title = context->GetStyleValue(QStringLiteral("/MultiView/TITLE_BKGround"));
    // The #title selector keeps the background to this one widget; a rule without it would also
    // reach the children.
    m_pUi->title->setStyleSheet(QStringLiteral("QWidget#title{%1}").arg(title));
    m_pUi->mid->setStyleSheet(QStringLiteral("QWidget#mid{%1}").arg(title));
    m_pUi->mapSourceList->setStyleSheet(
        context->GetStyleValue(QStringLiteral("/MultiView/MAIN_CTGround")) +
        QStringLiteral("border:0px"));
    m_pUi->bottom->setStyleSheet(
        QStringLiteral("QWidget#bottom{%1}")
            .arg(context->GetStyleValue(QStringLiteral("/MultiView/TAIL_BKGround"))));
}

// ---- loading -----------------------------------------------------------------------------

void CEMapEditPage::loadMapInfo()
{
    CORVANE_ASSERT_GUI_THREAD();
    // The entries hold pointers into the document replaced below, so the old ones must not survive
    // a reload.
    m_pUi->mapSourceList->clear();

    auto *model = new CMyDeviceListModeModel(
        ListMode(LIST_ENCODER | LIST_DECODER | LIST_CHANNEL | LIST_ALARMIN), this, m_pDevices,
        m_pConfigure);
    m_pUi->m_deviceTreeView->setModel(model);
    // setModel neither owns nor deletes the previous model, and as a child of the page it would
    // stay until the page ends, one more for each Recover. It goes only after the tree has
    // switched to the new one; on the first load the pointer is null and delete does nothing.
    delete m_pModel;
    m_pModel = model;
    FitTreeNamesToView(m_pUi->m_deviceTreeView);

    m_strPath = CEMapFile::FilePath();
    m_pDoc = std::make_unique<TiXmlDocument>();
    // The result is not needed: an unreadable file leaves the empty skeleton, whose sections let
    // the page start with no pictures and no maps.
    CEMapFile::Load(*m_pDoc, m_strPath);
    loadMapSources();

    // An existing view is kept and would still refer to the old document, so a caller that reloads
    // deletes the view first, as on_backBtn_clicked does.
    if (!m_pView) {
        m_pView = new CMapView(true, this);
        // Set before mapChanged is connected, so building the maps cannot mark the page as
        // changed. The section pointers come from loadMapSources, which therefore runs earlier.
        m_pView->SetMapInfo(m_pMapInfo, m_pImgInfo);
        m_pUi->mapviewLayout->addWidget(m_pView);
        connect(m_pView, qOverload<void *>(&CMapView::itemClicked), this,
                &CEMapEditPage::mapItemClicked);
        connect(m_pView, &CMapView::mapChanged, this, &CEMapEditPage::onMapChanged);
    }
}

void CEMapEditPage::loadMapSources()
{
    m_pImgInfo = CEMapFile::Section(*m_pDoc, "IMGINFO");
    const QString folder = CEMapFile::MapsFolder();
    for (TiXmlElement *img = m_pImgInfo ? m_pImgInfo->FirstChildElement("IMG") : nullptr; img;
         img = img->NextSiblingElement("IMG")) {
        const QString image = CEMapFile::Text(img, "image");
        QPixmap picture;
        // A picture that does not load stays in the document but gets no entry.
        if (image.isEmpty() || !picture.load(folder + image))
            continue;
        AddEntry(img, picture);
    }
    m_pGlobalId = CEMapFile::Section(*m_pDoc, "GlobalID");
    qint64 counter = 0;
    // A counter that is absent, not a number, negative or above INT_MAX leaves m_nNextId as it
    // was.
    if (m_pGlobalId && CEMapFile::Number(m_pGlobalId, "id", &counter) && counter >= 0 &&
        counter <= INT_MAX)
        m_nNextId = int(counter);
    m_pMapInfo = CEMapFile::Section(*m_pDoc, "MAPINFO");
}

void CEMapEditPage::AddEntry(TiXmlElement *img, const QPixmap &picture)
{
    // Constructing the entry with the list as parent appends it and gives the list ownership. The
    // IMG element stays the document's; the entry only refers to it.
    auto *entry = new CMyListWidgetItem(m_pUi->mapSourceList);
    entry->SetNode(img);
    // The picture is stretched to 130 x 90 whatever its proportions, and the entry is 20 pixels
    // higher than that.
    entry->setIcon(QIcon(picture.scaled(130, 90, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    entry->setText(CEMapFile::Text(img, "name"));
    entry->setToolTip(CEMapFile::Text(img, "desc"));
    entry->setSizeHint(QSize(130, 110));
}

// ---- pictures ----------------------------------------------------------------------------

void CEMapEditPage::on_newMapSource_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    CEditMapSources dialog(this);
    if (ExecDialog(&dialog) != QDialog::Accepted)
        return;
    if (!m_pDoc)
        return;
    // The counter only grows: a removed picture's id is never handed out again.
    if (m_pGlobalId && m_nNextId > 0) {
        // Lifts a stored counter that lags behind before AddPicture counts on from it: with
        // m_nNextId 10003 and 10001 stored, GlobalID becomes 10003 and the new picture gets 10004.
        // A stored value that is already higher is left alone.
        qint64 stored = 0;
        if (!CEMapFile::Number(m_pGlobalId, "id", &stored) || stored < m_nNextId)
            m_pGlobalId->SetAttribute("id", m_nNextId);
    }
    const int id = CEMapFile::AddPicture(*m_pDoc, dialog.PictureName(), dialog.PicturePath(),
                                         dialog.Description());
    if (id <= 0)
        return;
    m_nNextId = id;
    // AddPicture returns only the id, so the new element is looked up by it. PicturePath is
    // relative to the maps folder, as is the image attribute read in loadMapSources.
    TiXmlElement *img = CEMapFile::FindImage(m_pImgInfo, id);
    QPixmap picture;
    if (img && picture.load(CEMapFile::MapsFolder() + dialog.PicturePath())) {
        AddEntry(img, picture);
        m_bChanged = true;
    }
}

void CEMapEditPage::on_mapSourceList_itemActivated(QListWidgetItem *item)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (auto *entry = dynamic_cast<CMyListWidgetItem *>(item))
        switchMapScene(entry->Node());
}

bool CEMapEditPage::ShowPictureMap(int id)
{
    auto *scene = new TiXmlElement("SCENE");
    scene->SetAttribute("id", id);
    // A refused SCENE is freed here only while it has no parent; once linked into the document it
    // belongs to its parent, and deleting it would free it twice.
    if (!m_pView || !m_pView->switchMapScene(scene)) {
        if (!scene->Parent())
            delete scene;
        return false;
    }
    return true;
}

void CEMapEditPage::switchMapScene(TiXmlElement *img)
{
    CORVANE_ASSERT_GUI_THREAD();
    qint64 id = 0;
    // Ids are read as 64-bit but maps are addressed by int, so the range is checked before the
    // cast; a larger id would be cut down to that of another map.
    if (!img || !CEMapFile::Number(img, "id", &id) || id <= 0 || id > INT_MAX)
        return;
    if (!ShowPictureMap(int(id)))
        return;
    const QString name = CEMapFile::Text(img, "name");
    // Changed only after the map is shown, so a failed switch leaves the name of the map still on
    // view.
    m_pUi->m_leMapName->setText(name.isEmpty() ? Tr("get map's name failed!") : name);
}

void CEMapEditPage::mapItemClicked(void *marker)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The signal carries a bare void pointer, so this cast holds only if the sender passed a
    // CMapLabelItem pointer, not one to a base class.
    auto *item = static_cast<CMapLabelItem *>(marker);
    // A hot point is followed only with Ctrl held; a plain click ends here. The flag depends on
    // this page receiving the key events, so the current keyboard state is asked as well.
    const bool control = m_bControl || (QApplication::keyboardModifiers() & Qt::ControlModifier);
    if (!control || !item || !m_pView)
        return;
    TiXmlElement *node = item->Node();
    if (!node || node->ValueStr() != "IIMG")
        return;
    qint64 id = 0;
    if (!CEMapFile::Number(node, "id", &id))
        return;
    TiXmlElement *img = id > 0 && id <= INT_MAX ? m_pView->FindImage(int(id)) : nullptr;
    if (img) {
        if (ShowPictureMap(int(id))) {
            const QString name = CEMapFile::Text(img, "name");
            m_pUi->m_leMapName->setText(name.isEmpty() ? Tr("Emap.Get map's name failed!") : name);
        }
        return;
    }
    // The picture the hot point leads to was removed from the library.
    m_bControl = false;
    // The flag is dropped before the box opens because a Ctrl released inside it would not reach
    // keyReleaseEvent. Answer 1 takes the hot point off the shown map; any other answer leaves it.
    if (TipsDlg(this).ShowMessage(Tr("Tip.Map source error!"), Tr("System.Prompt"), false, 0) ==
        1) {
        if (CMapScene *scene = m_pView->CurrentScene())
            scene->removeItem(static_cast<QGraphicsItem *>(item));
    }
}

void CEMapEditPage::listItemRclicked(CMyListWidgetItem *item)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!item)
        return;
    QMenu menu(this);
    connect(menu.addAction(Tr("remove it")), &QAction::triggered, this,
            &CEMapEditPage::removeMapSource);
    // exec returns only after the chosen action has run, and that action may delete the entry, so
    // item must not be used below. removeMapSource works on the list's current item, not on the
    // one passed here.
    menu.exec(QCursor::pos());
}

void CEMapEditPage::removeMapSource()
{
    CORVANE_ASSERT_GUI_THREAD();
    auto *entry = dynamic_cast<CMyListWidgetItem *>(m_pUi->mapSourceList->currentItem());
    if (!entry)
        return;
    TiXmlElement *img = entry->Node();
    // The map and the hot points leading to it go while the IMG element still exists, the element
    // next and the strip entry last, so nothing is left pointing at a freed element.
    if (img) {
        qint64 id = 0;
        if (m_pView && CEMapFile::Number(img, "id", &id) && id > 0 && id <= INT_MAX) {
            m_pView->RemoveScene(int(id));
            // The way to the removed map goes with it: no hot point leads nowhere.
            m_pView->RemoveHotPointsTo(int(id));
        }
        // RemoveChild also deletes the element; one without a parent has no other owner and is
        // deleted directly.
        if (TiXmlNode *parent = img->Parent())
            parent->RemoveChild(img);
        else
            delete img;
    }
    // Deleting the item also takes it out of the list.
    delete entry;
    // A change to save, or to undo with Recover (which re-reads the file).
    m_bChanged = true;
}

// ---- commands ----------------------------------------------------------------------------

void CEMapEditPage::on_saveBtn_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!m_pDoc)
        return;
    const bool saved = CEMapFile::Save(*m_pDoc, m_strPath);
    if (saved) {
        // Sent only after a successful write, because the e-map window answers by reading the file
        // again.
        emit sig_updateMap();
        m_bChanged = false;
    }
    // Logged whether or not the write succeeded, and before the message box, which waits for the
    // operator.
    PostOperationLog(Tr("Tip.Edit emap configure!"));
    // The operator learns that the maps were not written; the changes stay to be saved again.
    if (!saved)
        TipsDlg(this).ShowMessage(Tr("Tip.Failed to save the map settings!"), Tr("System.Prompt"),
                                  true, 0);
}

void CEMapEditPage::on_clearBtn_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!m_pView || !m_pView->CurrentScene())
        return;
    m_pView->CurrentScene()->removeAll();
    m_bChanged = true;
}

void CEMapEditPage::on_backBtn_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!m_pView)
        return;
    // Also without a shown map: removing the shown map's picture leaves none shown, and Recover
    // still brings the picture, its map and the hot points to it back.
    const int id = m_pView->CurrentScene() ? m_pView->CurrentScene()->m_nMapId : 0;
    // The view goes before the document its maps refer to, and the section pointers are nulled
    // because they pointed into it. With m_pView null, loadMapInfo builds a new view on the
    // document just read.
    delete m_pView;
    m_pView = nullptr;
    m_pDoc.reset();
    m_pImgInfo = m_pGlobalId = m_pMapInfo = nullptr;
    loadMapInfo();
    // Returns to the map shown before; 0 means none was, and the new view is left as loaded.
    if (id > 0)
        m_pView->ShowScene(id);
    m_bChanged = false;
}

void CEMapEditPage::on_cancelBtn_clicked()
{}

void CEMapEditPage::onShowWaringMesaage()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!m_bChanged)
        return;
    const int answer =
        TipsDlg(this).ShowMessage(Tr("Tip.The map setting has changed,do you want to save now?"),
                                  Tr("System.Prompt"), false, 0);
    if (answer == 1)
        on_saveBtn_clicked();
    else
        on_backBtn_clicked();
    m_bChanged = false;
}

void CEMapEditPage::onMapChanged()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_bChanged = true;
}

void CEMapEditPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Control)
        m_bControl = true;
    QWidget::keyPressEvent(event);
}

void CEMapEditPage::keyReleaseEvent(QKeyEvent *event)
{
    // Releasing any key clears the flag, not just Ctrl; mapItemClicked still sees a held Ctrl
    // through the keyboard modifiers.
    m_bControl = false;
    QWidget::keyReleaseEvent(event);
}
