// The business page in the program's main window: made the first time the business tab is
// chosen, kept afterwards, and each showing starts at its first module; the modules of the e-map
// and alarm folders meet the page through its links; no page of the program makes the main
// window larger than the user made it, nor hides a part of itself at the window's default size
// or on a 1280 x 800 screen; every picture that acts says on hover what it does.
#include "DialogDriver.h"
#include "FileDialogScript.h"
#include "MainWindowFixture.h"
#include "OpenUrlRecorder.h"
#include "PromptRecorder.h"
#include "ShippedStyleSheet.h"

#include "alarm/AddAlarmSourceDlg.h"
#include "devicemgmt/ChangeDeviceNetWidget.h"
#include "devicemgmt/DeviceInfoPage.h"
#include "devicemgmt/GroupAddDialog.h"
#include "emap/EditMapSources.h"
#include "mainwindow/ChangePW.h"
#include "mainwindow/DecodePasswordDlg.h"
#include "mainwindow/LockDlg.h"
#include "mainwindow/LoginDialog.h"
#include "mainwindow/PtzFuncSetWidgetEx.h"
#include "mainwindow/PtzFunctionSetWidget.h"
#include "playback/SearchResultFrame.h"
#include "plans/TimeSect.h"
#include "widgets/MessageDialog.h"
#include "widgets/PathListEditer.h"
#include "widgets/TipMessageWidget.h"
#include "widgets/TipsDlg.h"
#include "widgets/VersionDlg.h"
#include "alarm/AlarmLinkagePage.h"
#include "alarm/AlarmSourceList.h"
#include "app/InitLanguage.h"
#include "emap/EMapEditPage.h"

#include "alarm/AlarmRegistration.h"
#include "devicemgmt/DeviceAddPage.h"
#include "emap/Thumbnail.h"
#include "mainwindow/PTZContralWidget.h"
#include "plans/GridPanel.h"
#include "plans/GridPanelItem.h"
#include "plans/MonitorPlanTable.h"
#include "playback/DownloadListItem.h"
#include "store/XMLMonitorScheme.h"
#include "widgets/MyTableItem.h"
#include "plans/MonitorTaskList.h"
#include "plans/TVWall.h"
#include "store/AlarmLinkConfig.h"
#include "widgets/MyListItem.h"
#include "widgets/PushButton.h"
#include "devicemgmt/DeviceManageRegistration.h"
#include "emap/EMapRegistration.h"
#include "mainwindow/MyDeviceListModel.h"
#include "mainwindow/PageRegistry.h"
#include "plans/BusManagePage.h"
#include "plans/BusinessRegistration.h"
#include "plans/StorePlanPage.h"
#include "playback/DevRecordSearchWidget.h"
#include "playback/LocalRecordSearchWidget.h"
#include "playback/PlayBackDlg.h"
#include "playback/PlaybackRegistration.h"
#include "sysmgmt/PersonnelRegistration.h"
#include "sysmgmt/SystemRegistration.h"
#include "widgets/MyToolBox.h"
#include "widgets/ToolBoxItem.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QTreeWidget>
#include <QDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QTableWidget>
#include <QToolTip>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QPointer>
#include <QSet>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <cstring>

namespace {
// The demo's devices in the root group: a recorder whose four channels carry their own names,
// two cameras, and a decoder for the TV wall; the recorder's id.
long AddDemoDevices()
{
    CDataCenter *store = CDataCenter::GetInstance();
    ORG_INFO root;
    root.ID = root.OrgID = 900000;
    qstrncpy(root.OrgName, "Root", sizeof root.OrgName);
    const int group = store->AddGroup(&root);
    const auto add = [&](const char *name, int type, int channels, int port) {
        DEVICE_INFO d;
        d.OrgID = group;
        d.Port = port;
        d.DevType = type;
        d.TotalChannel = channels;
        qstrncpy(d.DevName, name, sizeof d.DevName);
        qstrncpy(d.Adress, "127.0.0.1", sizeof d.Adress);
        qstrncpy(d.UserName, "admin", sizeof d.UserName);
        return long(store->AddDevice(&d));
    };
    const long recorder = add("Demo Recorder", 1, 4, 34567);
    add("Gate Camera", 2, 1, 34571);
    add("Yard Camera", 2, 1, 34572);
    add("Wall Decoder", 4, 4, 34573);
    CHANNEL_NAME_TABLE names;
    std::memset(&names, 0, sizeof names);
    const char *channels[] = {"Front Door", "Lobby", "Car Park", "Loading Bay"};
    for (int i = 0; i < 4; ++i) {
        names.entries[i].channel = i;
        qstrncpy(names.entries[i].name, channels[i], sizeof names.entries[i].name);
    }
    store->SetChannelNameTable(recorder, &names);
    return recorder;
}

// An alarm source of the recorder's third channel whose motion alarm links two channels.
void AddAlarmSource(long recorder)
{
    CDataCenter *store = CDataCenter::GetInstance();
    store->LockAlarmLinkConfig();
    CAlarmLinkPolicy *motion = store->GetAlarmLinkConfig()
                                   ->AddEntry(uint32_t(recorder), 2, 0)
                                   ->AddPolicy(ALARM_LINK_MOTION);
    for (int channel = 0; channel < 2; ++channel) {
        ALARM_LINK_ACTION action;
        action.DevID = uint32_t(recorder);
        action.Channel = int16_t(channel);
        action.window = int16_t(channel);
        action.stayTime = 20;
        motion->AddAction(action);
    }
    store->UnlockAlarmLinkConfig();
}

// Names longer than the places that show them, in the store's one organisation: a group of 60
// characters under the root, with a camera of 16 characters in it, and a decoder of 41 (the TV
// wall's tree lists devices only); beside them a camera and a decoder with short names.
const char kLongGroup[] = "Northern Warehouse Loading Docks, Fences and Side Yard Gates";
const char kCamera16[] = "Warehouse Gate 2";
const char kLongDecoder[] = "Control Room Video Wall Decoder in Rack 3";

// The devices' ids, the 16-character camera first; empty when the store's root group is not the
// first-run tree's, numbered 0.
QList<long> AddLongNames()
{
    CDataCenter *store = CDataCenter::GetInstance();
    ORG_INFO root;
    if (store->GetFirstGroup(&root) != 0 || root.ID != 0)
        return {};
    ORG_INFO group;
    group.OrgID = root.ID;
    qstrncpy(group.OrgName, kLongGroup, sizeof group.OrgName);
    const int groupId = store->AddGroup(&group);
    const auto add = [&](const char *name, int type, int group, int port) {
        DEVICE_INFO d;
        d.OrgID = group;
        d.Port = port;
        d.DevType = type;
        d.TotalChannel = 1;
        qstrncpy(d.DevName, name, sizeof d.DevName);
        qstrncpy(d.Adress, "127.0.0.1", sizeof d.Adress);
        qstrncpy(d.UserName, "admin", sizeof d.UserName);
        return long(store->AddDevice(&d));
    };
    return {add(kCamera16, 2, groupId, 34574), add(kLongDecoder, 4, root.ID, 34575),
            add("Yard Camera", 2, root.ID, 34576), add("Wall Decoder", 4, root.ID, 34577)};
}

// The first cell of the model, in any column and at any depth, that shows the text.
QModelIndex FindText(const QAbstractItemModel *model, const QString &text,
                     const QModelIndex &parent = QModelIndex())
{
    for (int r = 0; r < model->rowCount(parent); ++r) {
        for (int c = 0; c < model->columnCount(parent); ++c) {
            const QModelIndex cell = model->index(r, c, parent);
            if (cell.data(Qt::DisplayRole).toString() == text)
                return cell;
        }
        const QModelIndex found = FindText(model, text, model->index(r, 0, parent));
        if (found.isValid())
            return found;
    }
    return QModelIndex();
}

// What the user reads on hovering the point of the widget: the tooltip shown, empty for none.
QString TipAt(QWidget *widget, const QPoint &pos)
{
    // A tip hides a moment after it is told to; the next one is read once it has gone.
    QToolTip::hideText();
    (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); });
    QHelpEvent help(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
    QCoreApplication::sendEvent(widget, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// The main window's sizes the tests look at: its default, and maximised on a 1280 x 800 screen.
void WindowSizes()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("default 1010 x 700") << QSize(1010, 700);
    QTest::newRow("maximised on 1280 x 800") << QSize(1280, 800);
}

// The tool box index of a module of the business page; -1 when it has none.
int IndexOf(const CBusManagePage *page, int module)
{
    for (int i = 0; i < page->ToolBox()->Count(); ++i)
        if (page->ModuleAt(i) == module)
            return i;
    return -1;
}

// Where a widget lies in the main window.
QRect InWindow(const QWidget *widget, const QWidget *window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}
} // namespace

class TestBusinessInMainWindow : public QObject
{
    Q_OBJECT
    MainWindowFixture f;
    long m_recorder = 0; // the demo's recorder

    // Logs the administrator in, shows the business page and clicks the header of the module
    // (its pages registered beforehand); null when any step fails.
    // Every page registered, the demo's devices (and the alarm source) in the administrator's
    // store, the shipped skin set by the caller, and the bare main window shown at the size.
    bool ShowWindowWithDemo(const QSize &size)
    {
        RegisterAlarmPages();
        RegisterDeviceManagePages();
        RegisterEMapPages();
        RegisterBusinessPage();
        RegisterPersonnelPages();
        RegisterSystemPages();
        if (!f.setUpTree() || !f.logIn(QStringLiteral("admin")))
            return false;
        m_recorder = AddDemoDevices();
        AddAlarmSource(m_recorder);
        f.window = MainWindowFixture::bareWindow();
        f.window->setGeometry(QRect(QPoint(0, 0), size));
        f.window->show();
        return QTest::qWaitForWindowExposed(f.window.get()) && f.window->size() == size;
    }

    CBusManagePage *ShowModule(int module)
    {
        if (!f.setUp(QStringLiteral("admin")))
            return nullptr;
        f.window->show();
        if (!QTest::qWaitForWindowExposed(f.window.get()))
            return nullptr;
        f.window->intPageBusManage(true);
        auto *page = qobject_cast<CBusManagePage *>(f.window->CenterPage());
        const int index = page ? IndexOf(page, module) : -1;
        if (index <= 0)
            return nullptr;
        QTest::mouseClick(page->ToolBox()->Header(index), Qt::LeftButton);
        return page;
    }

private slots:
    void cleanup()
    {
        CMyDeviceListModel::ReleaseInstance();
        f.tearDown();
    }

    void everyShowingStartsAtTheFirstModule()
    {
        RegisterBusinessPage();
        QVERIFY(f.setUp(QStringLiteral("admin")));
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));

        f.window->intPageBusManage(true);
        auto *page = qobject_cast<CBusManagePage *>(f.window->CenterPage());
        QVERIFY(page);
        QVERIFY(page->isVisible());
        QCOMPARE(page->ToolBox()->CurrentIndex(), 0);
        QVERIFY(qobject_cast<CStorePlanPage *>(page->CurrentPage()));
        QVERIFY(page->CurrentPage()->isVisible());

        QTest::mouseClick(page->ToolBox()->Header(1), Qt::LeftButton);
        QCOMPARE(page->ToolBox()->CurrentIndex(), 1);
        f.window->slot_ChangePage(0); // the live view
        QVERIFY(!page->isVisible());

        f.window->intPageBusManage(true);
        QCOMPARE(f.window->CenterPage(), page); // the same page, kept
        QVERIFY(page->isVisible());
        QCOMPARE(page->ToolBox()->CurrentIndex(), 0);
        QVERIFY(qobject_cast<CStorePlanPage *>(page->CurrentPage()));
    }

    // The e-map editor comes from another folder: leaving it with a change asks about the
    // change (here Cancel, which goes back to the file) before the next module shows.
    void leavingTheMapEditorAsksAboutItsChange()
    {
        RegisterEMapPages();
        RegisterBusinessPage();
        CBusManagePage *page = ShowModule(BUS_MODULE_EMAP);
        QVERIFY(page);
        auto *editor = qobject_cast<CEMapEditPage *>(page->ModulePage(BUS_MODULE_EMAP));
        QVERIFY(editor);
        QTRY_VERIFY(editor->isVisible());

        // A picture added as the operator adds one: the editor holds a change.
        QTemporaryDir sources;
        const QString picture = sources.filePath(QStringLiteral("hall.png"));
        QImage image(800, 600, QImage::Format_RGB32);
        image.fill(QColor(40, 70, 90));
        QVERIFY(image.save(picture, "PNG"));
        FileDialogScript files;
        files.Answer(picture);
        DialogDriver dialogs;
        dialogs.Interact([](QDialog *d) {
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("browse")),
                              Qt::LeftButton);
            QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("mapName")), "Hall");
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("ok")), Qt::LeftButton);
        });
        QTest::mouseClick(editor->findChild<QAbstractButton *>(QStringLiteral("newMapSource")),
                          Qt::LeftButton);
        QVERIFY(editor->IsChanged());

        PromptRecorder prompts(0);
        QTest::mouseClick(page->ToolBox()->Header(0), Qt::LeftButton);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text,
                 CInitLanguage::GetInstance()->Translate(
                     QStringLiteral("Tip.The map setting has changed,do you want to save now?")));
        QVERIFY(!editor->IsChanged());
        QVERIFY(!editor->isVisible());
        QVERIFY(qobject_cast<CStorePlanPage *>(page->CurrentPage()));
    }

    // The alarm linkage's source list and page come from the alarm folder and are wired by it:
    // the list shows and hides the page it edits.
    void alarmLinkageListDrivesItsPage()
    {
        RegisterAlarmPages();
        RegisterBusinessPage();
        CBusManagePage *page = ShowModule(BUS_MODULE_ALARMLINK);
        QVERIFY(page);
        auto *list = qobject_cast<CAlarmSourceList *>(page->ModuleItem(BUS_MODULE_ALARMLINK));
        auto *linkage = qobject_cast<CAlarmLinkagePage *>(page->ModulePage(BUS_MODULE_ALARMLINK));
        QVERIFY(list && linkage);
        QCOMPARE(page->CurrentPage(), linkage);
        emit list->sig_ShowAlarmPage(true);
        QVERIFY(linkage->isVisible());
        emit list->sig_ShowAlarmPage(false);
        QVERIFY(!linkage->isVisible());
    }

    // At the main window's default size, under the shipped skin, every module of the business
    // page is usable without scrolling sideways: its device trees lie whole inside the window
    // and show their names without a scroll bar, and its buttons are not cut off.
    void everySectionFitsTheDefaultWindow()
    {
        ShippedStyleSheet skin;
        QVERIFY(skin.Loaded());
        RegisterAlarmPages();
        RegisterEMapPages();
        RegisterBusinessPage();
        QVERIFY(f.setUpTree() && f.logIn(QStringLiteral("admin")));
        AddDemoDevices();
        f.window = MainWindowFixture::bareWindow();
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QCOMPARE(f.window->size(), QSize(1010, 700));

        f.window->intPageBusManage(true);
        auto *page = qobject_cast<CBusManagePage *>(f.window->CenterPage());
        QVERIFY(page);
        auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("rightScroll"));
        QVERIFY(scroll);
        QCOMPARE(page->ToolBox()->Count(), 5);
        for (int m = 0; m < page->ToolBox()->Count(); ++m) {
            if (page->ToolBox()->CurrentIndex() != m)
                QTest::mouseClick(page->ToolBox()->Header(m), Qt::LeftButton);
            for (QTreeView *tree : page->findChildren<QTreeView *>())
                tree->expandAll();
            QCoreApplication::processEvents();
            const QString module = QStringLiteral("module %1").arg(m);
            QVERIFY2(!scroll->horizontalScrollBar()->isVisible(), qPrintable(module));
            const QRect window = f.window->rect();
            int trees = 0;
            for (QTreeView *tree : page->findChildren<QTreeView *>()) {
                if (!tree->isVisible() || tree->model() == nullptr ||
                    tree->model()->rowCount() == 0)
                    continue;
                ++trees;
                const QString what = QStringLiteral("%1 %2: %3 wide, its names need %4")
                                         .arg(module, tree->objectName())
                                         .arg(tree->viewport()->width())
                                         .arg(tree->header()->length());
                QVERIFY2(window.contains(InWindow(tree, f.window.get())), qPrintable(what));
                QVERIFY2(!tree->horizontalScrollBar()->isVisible(), qPrintable(what));
                QVERIFY2(tree->width() >= 120, qPrintable(what));
            }
            // Storage, tour plan and TV wall edit with a tree of the devices at hand.
            if (m < 3)
                QVERIFY2(trees > 0, qPrintable(module));
            const QRect shown(scroll->viewport()->mapTo(f.window.get(), QPoint(0, 0)),
                              scroll->viewport()->size());
            if (QWidget *current = page->CurrentPage()) {
                for (QAbstractButton *button : current->findChildren<QAbstractButton *>()) {
                    if (!button->isVisible() || button->text().isEmpty())
                        continue;
                    QVERIFY2(shown.contains(InWindow(button, f.window.get())),
                             qPrintable(module + QLatin1Char(' ') + button->text()));
                }
            }
        }
    }

    // Every page button clicked in turn, and every module of the business page opened: the main
    // window keeps the size it had (pages that need more room scroll inside it).
    void everyPageKeepsTheWindowSize()
    {
        RegisterAlarmPages();
        RegisterDeviceManagePages();
        RegisterEMapPages();
        RegisterBusinessPage();
        RegisterPlaybackPages();
        RegisterPersonnelPages();
        RegisterSystemPages();
        QVERIFY(f.setUp(QStringLiteral("admin")));
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        const QSize size = f.window->size();

        for (int round = 0; round < 2; ++round) {
            for (int p = 0; p < 6; ++p) {
                QToolButton *button = f.window->PageButton(p);
                if (!button || !button->isVisible())
                    continue;
                QTest::mouseClick(button, Qt::LeftButton);
                QCoreApplication::processEvents();
                QVERIFY2(f.window->size() == size,
                         qPrintable(QStringLiteral("page %1: %2x%3, was %4x%5")
                                        .arg(p)
                                        .arg(f.window->width())
                                        .arg(f.window->height())
                                        .arg(size.width())
                                        .arg(size.height())));
                auto *business = qobject_cast<CBusManagePage *>(f.window->CenterPage());
                if (!business || !business->isVisible())
                    continue;
                for (int m = 0; m < business->ToolBox()->Count(); ++m) {
                    QTest::mouseClick(business->ToolBox()->Header(m), Qt::LeftButton);
                    QCoreApplication::processEvents();
                    QVERIFY2(f.window->size() == size,
                             qPrintable(QStringLiteral("business module %1: %2x%3")
                                            .arg(m)
                                            .arg(f.window->width())
                                            .arg(f.window->height())));
                }
            }
        }
    }

    // Under the shipped skin, every page and what its buttons open keep the main window at the
    // size it has: each button of each page is pressed (twice over, for the buttons a first
    // press shows, such as a panel's OK and Cancel), and every dialog that opens is shown for
    // real, looked at and closed again.
    void everyPageAndDialogKeepsTheWindowSize()
    {
        ShippedStyleSheet skin;
        QVERIFY(skin.Loaded());
        RegisterAlarmPages();
        RegisterDeviceManagePages();
        RegisterEMapPages();
        RegisterBusinessPage();
        RegisterPlaybackPages();
        RegisterPersonnelPages();
        RegisterSystemPages();
        QVERIFY(f.setUpTree() && f.logIn(QStringLiteral("admin")));
        AddDemoDevices();
        f.window = MainWindowFixture::bareWindow();
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        const QSize size = f.window->size();
        FileDialogScript files; // choosers answer Cancel
        OpenUrlRecorder urls;   // nothing leaves the test
        DialogDriver dialogs;
        QStringList grown; // what made the window grow, and to what
        const auto check = [&](const QString &what) {
            if (f.window->size() != size)
                grown << QStringLiteral("%1: %2x%3")
                             .arg(what)
                             .arg(f.window->width())
                             .arg(f.window->height());
        };
        QStringList shownDialogs;
        const std::function<void(QDialog *)> look = [&](QDialog *dialog) {
            QCoreApplication::processEvents();
            shownDialogs << QString::fromLatin1(dialog->metaObject()->className());
            check(QStringLiteral("dialog ") + shownDialogs.last());
            dialog->reject();
        };
        for (int i = 0; i < 400; ++i)
            dialogs.Interact(look);

        for (int p = 0; p < 6; ++p) {
            QToolButton *pageButton = f.window->PageButton(p);
            if (!pageButton || !pageButton->isVisible() ||
                p == 1) // the playback window is a window
                continue;
            QTest::mouseClick(pageButton, Qt::LeftButton);
            QCoreApplication::processEvents();
            check(QStringLiteral("page %1").arg(p));
            QWidget *page = f.window->CenterPage();
            QVERIFY(page);
            QSet<QAbstractButton *> pressed;
            for (int round = 0; round < 2; ++round) {
                QList<QPointer<QAbstractButton>> buttons;
                for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
                    buttons << b;
                for (const QPointer<QAbstractButton> &button : buttons) {
                    if (!button || pressed.contains(button) || !button->isVisible() ||
                        !button->isEnabled() || f.window->CenterPage() != page)
                        continue;
                    pressed.insert(button);
                    const QString what = QStringLiteral("page %1, %2 \"%3\"")
                                             .arg(p)
                                             .arg(button->objectName(), button->text());
                    QTest::mouseClick(button, Qt::LeftButton);
                    QCoreApplication::processEvents();
                    check(what);
                }
                if (f.window->CenterPage() != page) // a button went to another page
                    break;
            }
        }
        QVERIFY2(grown.isEmpty(), qPrintable(grown.join(QLatin1Char('\n'))));
        // The pages did open dialogs (the time-section editor, the device and group dialogs ...).
        QVERIFY2(shownDialogs.size() >= 3, qPrintable(shownDialogs.join(QLatin1Char(' '))));
    }

    // The tables of the device page and of the alarm linkage fit their views: no scrolling
    // sideways, every column title whole, the linkage's Delete buttons inside the view.
    void everyTableFitsItsView_data() { WindowSizes(); }
    void everyTableFitsItsView()
    {
        QFETCH(QSize, size);
        ShippedStyleSheet skin;
        QVERIFY(skin.Loaded());
        QVERIFY(ShowWindowWithDemo(size));
        QList<QTableWidget *> tables;
        f.window->intPageDevManage(true);
        auto *devices = f.window->CenterPage()->findChild<CDeviceAddPage *>();
        QVERIFY(devices);
        tables << devices->DeviceTable() << devices->SearchTable();
        f.window->intPageBusManage(true);
        auto *page = qobject_cast<CBusManagePage *>(f.window->CenterPage());
        QVERIFY(page);
        QTest::mouseClick(page->ToolBox()->Header(IndexOf(page, BUS_MODULE_ALARMLINK)),
                          Qt::LeftButton);
        auto *sources = qobject_cast<CAlarmSourceList *>(page->ModuleItem(BUS_MODULE_ALARMLINK));
        QVERIFY(sources && sources->Count() == 1);
        sources->SetCurrentItem(0);
        auto *linkage = page->ModulePage(BUS_MODULE_ALARMLINK);
        QVERIFY(linkage && linkage->isVisible());
        auto *links = linkage->findChild<QTableWidget *>(QStringLiteral("m_tableAlarm"));
        QVERIFY(links && links->rowCount() == 2);
        tables.prepend(links); // looked at first, while the business page is shown
        for (QTableWidget *table : tables) {
            QVERIFY(table);
            if (!table->isVisible()) // the device page's tables, behind the business page
                f.window->intPageDevManage(true);
            QTRY_VERIFY2(table->isVisible(), qPrintable(table->objectName()));
            QCoreApplication::processEvents();
            QHeaderView *header = table->horizontalHeader();
            const QString what = QStringLiteral("%1: %2 wide, its columns %3")
                                     .arg(table->objectName())
                                     .arg(table->viewport()->width())
                                     .arg(header->length());
            QVERIFY2(!table->horizontalScrollBar()->isVisible(), qPrintable(what));
            QVERIFY2(header->length() <= table->viewport()->width(), qPrintable(what));
            for (int c = 0; c < header->count(); ++c) {
                const QString title = table->horizontalHeaderItem(c)->text();
                QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c),
                         qPrintable(QStringLiteral("%1: \"%2\" cut, %3 of %4 pixels")
                                        .arg(what, title)
                                        .arg(header->sectionSize(c))
                                        .arg(header->sectionSizeHint(c))));
            }
            for (int r = 0; r < table->rowCount(); ++r) {
                QWidget *button = table->cellWidget(r, table->columnCount() - 1);
                if (!button)
                    continue;
                QVERIFY2(table->viewport()->rect().contains(
                             QRect(button->mapTo(table->viewport(), QPoint(0, 0)), button->size())),
                         qPrintable(what + QStringLiteral(", a Delete button beyond it")));
                // Its face and text whole in the column, not cut at both ends.
                QVERIFY2(button->sizeHint().width() <= button->width(),
                         qPrintable(what + QStringLiteral(", a Delete button %1 wide needs %2")
                                               .arg(button->width())
                                               .arg(button->sizeHint().width())));
            }
        }
    }

    // Names in the tables and trees at the window's sizes: a name too long for its place ends in
    // "..." (the view elides at the right and keeps its cells inside its width, so it never
    // scrolls sideways) and shows whole on hover; a name that fits shows no tooltip. The device
    // table's name column has room for a 16-character name.
    void namesReadWhole_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QSize>("size");
        for (const char *where :
             {"devices table", "devices groups", "live view", "playback devices", "playback local",
              "storage plans", "tour plans", "tv wall", "alarm linkage"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 at 1010x700").arg(where)))
                << QString::fromLatin1(where) << QSize(1010, 700);
            QTest::newRow(qPrintable(QStringLiteral("%1 at 1280x800").arg(where)))
                << QString::fromLatin1(where) << QSize(1280, 800);
        }
    }
    void namesReadWhole()
    {
        QFETCH(QString, where);
        QFETCH(QSize, size);
        QCOMPARE(int(qstrlen(kLongGroup)), 60);
        QCOMPARE(int(qstrlen(kCamera16)), 16);
        ShippedStyleSheet skin;
        QVERIFY(skin.Loaded());
        RegisterAlarmPages();
        RegisterDeviceManagePages();
        RegisterBusinessPage();
        RegisterPlaybackPages();
        QVERIFY(f.setUpTree() && f.logIn(QStringLiteral("admin")));
        const QList<long> longNamed = AddLongNames();
        QCOMPARE(longNamed.size(), 4);
        AddAlarmSource(longNamed.first());
        f.window = MainWindowFixture::bareWindow();
        f.window->setGeometry(QRect(QPoint(0, 0), size));
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));

        const auto business = [&](int module) -> QWidget * {
            f.window->intPageBusManage(true);
            auto *page = qobject_cast<CBusManagePage *>(f.window->CenterPage());
            if (!page)
                return nullptr;
            QTest::mouseClick(page->ToolBox()->Header(IndexOf(page, module)), Qt::LeftButton);
            if (module == BUS_MODULE_ALARMLINK) {
                auto *sources = qobject_cast<CAlarmSourceList *>(page->ModuleItem(module));
                if (!sources || sources->Count() != 1)
                    return nullptr;
                sources->SetCurrentItem(0);
            }
            return page->ModulePage(module);
        };
        const auto playback = [&](int header) -> CPlayBackDlg * {
            QTest::mouseClick(f.window->PageButton(1), Qt::LeftButton);
            auto *window = qobject_cast<CPlayBackDlg *>(f.window->Page(PAGE_PLAYBACK));
            if (window && window->ToolBox()->CurrentIndex() != header)
                QTest::mouseClick(window->ToolBox()->Header(header), Qt::LeftButton);
            return window;
        };
        QAbstractItemView *view = nullptr;
        if (where == QLatin1String("devices table") || where == QLatin1String("devices groups")) {
            f.window->intPageDevManage(true);
            QWidget *page = f.window->CenterPage();
            QVERIFY(page);
            if (where == QLatin1String("devices table"))
                view = page->findChild<CDeviceAddPage *>()->DeviceTable();
            else
                view = page->findChild<QTreeWidget *>(QStringLiteral("m_groupTree"));
        } else if (where == QLatin1String("live view")) {
            view = f.window->findChild<QTreeView *>(QStringLiteral("m_devTreeView"));
        } else if (where == QLatin1String("playback devices")) {
            // The device records' tree lists the devices that logged in.
            if (CPlayBackDlg *window = playback(0)) {
                for (long device : longNamed)
                    window->DeviceSearchPage()->InsertDevice(device);
                view = window->DeviceSearchPage()->findChild<QTreeView *>("m_deviceTree");
            }
        } else if (where == QLatin1String("playback local")) {
            if (CPlayBackDlg *window = playback(1))
                view = window->LocalSearchPage()->findChild<QTreeView *>("m_deviceTree");
        } else if (where == QLatin1String("storage plans")) {
            if (QWidget *page = business(BUS_MODULE_STORAGE))
                view = page->findChild<QTreeView *>(QStringLiteral("m_TreeDevice"));
        } else if (where == QLatin1String("tour plans")) {
            if (QWidget *page = business(BUS_MODULE_TOURPLAN))
                view = page->findChild<QTreeView *>(QStringLiteral("treeView"));
        } else if (where == QLatin1String("tv wall")) {
            f.window->intPageBusManage(true);
            auto *page = qobject_cast<CBusManagePage *>(f.window->CenterPage());
            QVERIFY(page);
            business(BUS_MODULE_TVWALL);
            view = page->ModuleItem(BUS_MODULE_TVWALL)->findChild<QTreeView *>("m_deviceTree");
        } else if (where == QLatin1String("alarm linkage")) {
            if (QWidget *page = business(BUS_MODULE_ALARMLINK))
                view = page->findChild<QTreeView *>(QStringLiteral("m_treeDevice"));
        }
        QVERIFY2(view, qPrintable(where));
        QTRY_VERIFY2(view->isVisible(), qPrintable(where));
        if (auto *tree = qobject_cast<QTreeView *>(view))
            tree->expandAll();
        QCoreApplication::processEvents();
        QCOMPARE(view->textElideMode(), Qt::ElideRight);

        // The 60-character group is cut everywhere, and so is the decoder's long name but in the
        // device table's name column where the page has room for it; the short names fit
        // everywhere; the 16-character name fits that column too and, elsewhere, shows whole on
        // hover when it is cut.
        const bool roomForNames = where == QLatin1String("devices table") && size.width() >= 1280;
        const QString longGroup = QString::fromUtf8(kLongGroup);
        const QString longDecoder = QString::fromUtf8(kLongDecoder);
        const QString camera = QString::fromUtf8(kCamera16);
        // Every view lists the group (under a root group numbered 0, as the shipped first-run
        // tree has it) and the devices, in the group and beside it; the TV wall's lists the
        // decoders only, the group manager the groups only.
        const bool decodersOnly = where == QLatin1String("tv wall");
        const bool groupsOnly = where == QLatin1String("devices groups");
        int longNames = 0;
        for (const QString &name : {longGroup, longDecoder, camera, QStringLiteral("Yard Camera"),
                                    QStringLiteral("Wall Decoder")}) {
            const QModelIndex index = FindText(view->model(), name);
            const bool decoder = name == longDecoder || name == QLatin1String("Wall Decoder");
            const bool listed = name == longGroup ? !decodersOnly
                                : decoder         ? !groupsOnly
                                                  : !decodersOnly && !groupsOnly;
            QVERIFY2(index.isValid() || !listed,
                     qPrintable(QStringLiteral("%1: \"%2\" not listed").arg(where, name)));
            if (!index.isValid())
                continue;
            view->scrollTo(index);
            QCoreApplication::processEvents();
            const QRect cell = view->visualRect(index);
            const QString what = QStringLiteral("%1: \"%2\" at %3..%4 of %5")
                                     .arg(where, name)
                                     .arg(cell.left())
                                     .arg(cell.right())
                                     .arg(view->viewport()->width());
            // Inside the view: the view's own "..." ends a cut name, not the view's edge.
            QVERIFY2(cell.left() >= 0 && cell.right() < view->viewport()->width(),
                     qPrintable(what));
            const QString tip = TipAt(view->viewport(), cell.center());
            QToolTip::hideText();
            if (name == longGroup || (name == longDecoder && !roomForNames)) {
                ++longNames;
                QVERIFY2(tip == name,
                         qPrintable(what + QStringLiteral(", tooltip \"%1\"").arg(tip)));
            } else if (name == camera && !roomForNames) {
                QVERIFY2(tip.isEmpty() || tip == name,
                         qPrintable(what + QStringLiteral(", tooltip \"%1\"").arg(tip)));
            } else {
                QVERIFY2(tip.isEmpty(),
                         qPrintable(what + QStringLiteral(", tooltip \"%1\"").arg(tip)));
                QVERIFY2(cell.width() > view->fontMetrics().horizontalAdvance(name),
                         qPrintable(what));
            }
        }
        QVERIFY2(longNames > 0, qPrintable(where));
        QVERIFY2(view->horizontalScrollBar()->maximum() == 0, qPrintable(where));
        if (CPlayBackDlg *window = qobject_cast<CPlayBackDlg *>(f.window->Page(PAGE_PLAYBACK)))
            window->hide();
    }

    // Every dialog and window of the program names itself where the desktop shows window titles
    // (a task bar), in its own words: never a class or form name. The prompts' and the device
    // editor's titles are those they show when they run.
    void windowsHaveTheirOwnTitles_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("title");
        QTest::newRow("prompt") << "TipsDlg"
                                << "Prompt";
        QTest::newRow("prompt without a title") << "TipsDlg untitled"
                                                << "Prompt";
        QTest::newRow("about") << "VersionDlg"
                               << "Corvane3 Version Information";
        QTest::newRow("lock") << "LockDlg"
                              << "Lock Screen";
        QTest::newRow("change password") << "ChangePW"
                                         << "Change Password";
        QTest::newRow("add device") << "DeviceInfoPage add"
                                    << "Add device";
        QTest::newRow("edit device") << "DeviceInfoPage edit"
                                     << "Edit device";
        QTest::newRow("add group") << "CGroupAddDialog"
                                   << "Add group";
        QTest::newRow("network change") << "CChangeDeviceNetWidget"
                                        << "Change the device's network settings";
        QTest::newRow("recording times") << "CTimeSect"
                                         << "Recording times";
        QTest::newRow("alarm source") << "CAddAlarmSourceDlg"
                                      << "Add alarm source";
        QTest::newRow("decode password") << "CDecodePasswordDlg"
                                         << "Decode Password";
        QTest::newRow("PTZ settings") << "CPtzFunctionSetWidget"
                                      << "PTZ settings";
        QTest::newRow("PTZ settings, other form") << "CPtzFuncSetWidgetEx"
                                                  << "PTZ settings";
        QTest::newRow("waiting notice") << "CMessageDialog"
                                        << "Prompt";
        QTest::newRow("corner tip") << "CTipMessageWidget"
                                    << "Notice";
        QTest::newRow("alarm list") << "CAlarmNoticeWidget"
                                    << "Alarms and information";
        QTest::newRow("alarm video") << "CAlarmVideoDlg"
                                     << "Alarm video";
        QTest::newRow("search results") << "CSearchResultFrame"
                                        << "Search results";
        QTest::newRow("playback") << "CPlayBackDlg"
                                  << "Playback";
        QTest::newRow("e-map") << "CEMapDlg"
                               << "E-map";
        QTest::newRow("map picture") << "CEditMapSources"
                                     << "Add picture";
        QTest::newRow("folders") << "CPathListEditer"
                                 << "Folders";
        QTest::newRow("login") << "LoginDialog"
                               << "Corvane3";
    }
    void windowsHaveTheirOwnTitles()
    {
        QFETCH(QString, window);
        QFETCH(QString, title);
        RegisterAlarmPages();
        RegisterEMapPages();
        RegisterPlaybackPages();
        QVERIFY(f.setUpTree() && f.logIn(QStringLiteral("admin")));
        const long recorder = AddDemoDevices();
        f.window = MainWindowFixture::bareWindow();
        // What a dialog run modally shows while it runs.
        DialogDriver dialogs;
        QString shown;
        dialogs.Act([&](QDialog *dialog) {
            shown = dialog->windowTitle();
            return 0;
        });
        std::unique_ptr<QWidget> made;
        QWidget *widget = nullptr;
        const QString kind = window.section(QLatin1Char(' '), 0, 0);
        if (kind == QLatin1String("TipsDlg")) {
            TipsDlg prompt;
            prompt.ShowMessage(
                QStringLiteral("text"),
                window.endsWith(QLatin1String("untitled"))
                    ? QString()
                    : CInitLanguage::GetInstance()->Translate(QStringLiteral("System.Prompt")),
                true, 0);
        } else if (kind == QLatin1String("VersionDlg")) {
            VersionDlg().ShowVersion(QStringLiteral("text"));
        } else if (kind == QLatin1String("DeviceInfoPage")) {
            DeviceInfoPage editor;
            DEVICE_INFO record;
            QVERIFY(CDataCenter::GetInstance()->CopyDeviceInfo(recorder, &record));
            editor.SetDeviceInfo(0, window.endsWith(QLatin1String("edit")) ? &record : nullptr,
                                 false);
            editor.exec();
        } else if (kind == QLatin1String("CAlarmNoticeWidget")) {
            widget = f.window->Page(PAGE_ALARM_LIST);
        } else if (kind == QLatin1String("CAlarmVideoDlg")) {
            widget = f.window->Page(PAGE_ALARM_VIDEO);
        } else if (kind == QLatin1String("CEMapDlg")) {
            widget = f.window->Page(PAGE_EMAP);
        } else if (kind == QLatin1String("CPlayBackDlg")) {
            f.window->intPlayback(true);
            widget = f.window->Page(PAGE_PLAYBACK);
        } else if (kind == QLatin1String("LockDlg")) {
            made = std::make_unique<LockDlg>();
        } else if (kind == QLatin1String("ChangePW")) {
            made = std::make_unique<ChangePW>();
        } else if (kind == QLatin1String("CGroupAddDialog")) {
            made = std::make_unique<CGroupAddDialog>();
        } else if (kind == QLatin1String("CChangeDeviceNetWidget")) {
            made = std::make_unique<CChangeDeviceNetWidget>();
        } else if (kind == QLatin1String("CTimeSect")) {
            made = std::make_unique<CTimeSect>();
        } else if (kind == QLatin1String("CAddAlarmSourceDlg")) {
            made = std::make_unique<CAddAlarmSourceDlg>();
        } else if (kind == QLatin1String("CDecodePasswordDlg")) {
            made = std::make_unique<CDecodePasswordDlg>();
        } else if (kind == QLatin1String("CPtzFunctionSetWidget")) {
            made = std::make_unique<CPtzFunctionSetWidget>();
        } else if (kind == QLatin1String("CPtzFuncSetWidgetEx")) {
            made = std::make_unique<CPtzFuncSetWidgetEx>();
        } else if (kind == QLatin1String("CMessageDialog")) {
            made = std::make_unique<CMessageDialog>();
        } else if (kind == QLatin1String("CTipMessageWidget")) {
            made = std::make_unique<CTipMessageWidget>();
        } else if (kind == QLatin1String("CSearchResultFrame")) {
            made = std::make_unique<CSearchResultFrame>();
        } else if (kind == QLatin1String("CEditMapSources")) {
            made = std::make_unique<CEditMapSources>();
        } else if (kind == QLatin1String("CPathListEditer")) {
            made = std::make_unique<CPathListEditer>();
        } else if (kind == QLatin1String("LoginDialog")) {
            made = std::make_unique<LoginDialog>();
        }
        if (made)
            widget = made.get();
        if (widget) {
            QVERIFY(widget->isWindow());
            shown = widget->windowTitle();
        }
        QVERIFY2(widget || dialogs.Records().size() == 1, qPrintable(window));
        QCOMPARE(shown, title);
        if (widget)
            widget->hide();
    }

    // The alarm ticker scrolls across the whole status bar: from its place at the left to a
    // gap before the CPU-usage widget in the window's corner, or before the window's edge.
    void tickerRunsAcrossItsBar_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("cpuWidget");
        QTest::newRow("default") << QSize(1010, 700) << false;
        QTest::newRow("default, CPU usage shown") << QSize(1010, 700) << true;
        QTest::newRow("1280 x 800, CPU usage shown") << QSize(1280, 800) << true;
    }
    void tickerRunsAcrossItsBar()
    {
        QFETCH(QSize, size);
        QFETCH(bool, cpuWidget);
        QVERIFY(f.setUp(QStringLiteral("admin"), 0, cpuWidget));
        f.window->setGeometry(QRect(QPoint(0, 0), size));
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QWidget *bar = f.window->findChild<QWidget *>(QStringLiteral("statusBar"));
        QWidget *ticker = f.window->findChild<QWidget *>(QStringLiteral("m_alarmNoticeTicker"));
        QVERIFY(bar && ticker);
        const auto right = [&](QWidget *w) {
            return w->mapTo(f.window.get(), QPoint(0, 0)).x() + w->width();
        };
        int end = bar->mapTo(f.window.get(), QPoint(0, 0)).x() + bar->width();
        if (cpuWidget) {
            QWidget *cpu = nullptr;
            for (QWidget *child : f.window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (child->inherits("CTamsin"))
                    cpu = child;
            QVERIFY(cpu && cpu->isVisible());
            end = cpu->mapTo(f.window.get(), QPoint(0, 0)).x();
        }
        QTRY_VERIFY2(right(ticker) <= end && right(ticker) >= end - 20,
                     qPrintable(QStringLiteral("the ticker ends at %1, the bar at %2")
                                    .arg(right(ticker))
                                    .arg(end)));
        QCOMPARE(ticker->mapTo(f.window.get(), QPoint(0, 0)).y(),
                 bar->mapTo(f.window.get(), QPoint(0, 0)).y());
    }

    // The system page's "..." buttons stand beside their path fields at every window size.
    void browseButtonsBesideTheirFields_data() { WindowSizes(); }
    void browseButtonsBesideTheirFields()
    {
        QFETCH(QSize, size);
        ShippedStyleSheet skin;
        QVERIFY(skin.Loaded());
        QVERIFY(ShowWindowWithDemo(size));
        f.window->intPageSysManage(true);
        QWidget *page = f.window->CenterPage();
        QVERIFY(page);
        QCoreApplication::processEvents();
        const std::pair<const char *, const char *> rows[] = {
            {"m_lePicturePath", "m_btnPicturePreview"},
            {"m_leHandleRdPath", "m_btnHandlePreview"},
            {"m_leRemoteRdPath", "m_btnRomotePreview"},
            {"m_leBackupRdPath", "m_btnBackupRd"}};
        for (const auto &row : rows) {
            QWidget *field = page->findChild<QWidget *>(QLatin1String(row.first));
            QWidget *button = page->findChild<QWidget *>(QLatin1String(row.second));
            QVERIFY(field && button);
            const int gap = button->mapTo(page, QPoint(0, 0)).x() -
                            (field->mapTo(page, QPoint(0, 0)).x() + field->width());
            QVERIFY2(gap >= 0 && gap <= 12,
                     qPrintable(QStringLiteral("%1: %2 pixels right of its field")
                                    .arg(QLatin1String(row.second))
                                    .arg(gap)));
        }
    }

    // Each picture that acts, and each drawn control, says on hover what it does; the part of
    // the logo that does nothing says nothing.
    void picturesSayWhatTheyDo_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("text");
        QTest::newRow("logo, version part") << "logo 100"
                                            << "Version information";
        QTest::newRow("logo, the rest") << "logo 300"
                                        << "";
        QTest::newRow("PTZ zoom picture") << "ptz zoom"
                                          << "Zoom";
        QTest::newRow("PTZ focus picture") << "ptz focus"
                                           << "Focus";
        QTest::newRow("PTZ iris picture") << "ptz iris"
                                          << "Iris";
        for (const char *name :
             {"m_btnPicturePreview", "m_btnHandlePreview", "m_btnRomotePreview", "m_btnBackupRd"})
            QTest::newRow(name) << QStringLiteral("system %1").arg(QLatin1String(name))
                                << "Choose a folder";
        QTest::newRow("e-map overview toggle") << "overview"
                                               << "Show the overview map";
        QTest::newRow("e-map up") << "map up"
                                  << "Move the map down";
        QTest::newRow("e-map down") << "map down"
                                    << "Move the map up";
        QTest::newRow("e-map left") << "map left"
                                    << "Move the map to the left";
        QTest::newRow("e-map right") << "map right"
                                     << "Move the map to the right";
        QTest::newRow("tour plan cross") << "tour cross"
                                         << "Remove";
        QTest::newRow("alarm source cross") << "source cross"
                                            << "Remove";
        QTest::newRow("TV wall monitor close") << "monitor close"
                                               << "Remove this monitor";
        QTest::newRow("TV wall monitor split") << "monitor split"
                                               << "Show four screens";
        QTest::newRow("tour plan editor's row X") << "tour row cross"
                                                  << "Remove";
        QTest::newRow("download pause") << "download pause"
                                        << "Pause the download";
        QTest::newRow("download paused") << "download resume"
                                         << "Resume the download";
        QTest::newRow("download remove") << "download remove"
                                         << "Remove the download";
    }
    void picturesSayWhatTheyDo()
    {
        QFETCH(QString, where);
        QFETCH(QString, text);
        ShippedStyleSheet skin;
        QVERIFY(skin.Loaded());
        QVERIFY(ShowWindowWithDemo(QSize(1010, 700)));
        QWidget *widget = nullptr;
        QPoint at;
        std::unique_ptr<CTVWall> wall;
        std::unique_ptr<CMonitorPlanTable> windowTable;
        std::unique_ptr<CDownloadListItem> download;
        const QStringList words = where.split(QLatin1Char(' '));
        const auto business = [&](int module) {
            f.window->intPageBusManage(true);
            auto *page = qobject_cast<CBusManagePage *>(f.window->CenterPage());
            QTest::mouseClick(page->ToolBox()->Header(IndexOf(page, module)), Qt::LeftButton);
            return page;
        };
        // A row's cross is placed once the row is laid out and shown.
        const auto cross = [&](CMyListItem *row) {
            widget = row;
            if (row && QTest::qWaitFor([row] { return row->CrossRect().isValid(); }))
                at = row->CrossRect().center();
        };
        if (words.at(0) == QLatin1String("logo")) {
            widget = f.window->findChild<QWidget *>(QStringLiteral("TextLogoWidget"));
            at = QPoint(words.at(1).toInt(), 20);
        } else if (words.at(0) == QLatin1String("ptz")) {
            auto *ptz = f.window->findChild<PTZContralWidget *>();
            QVERIFY(ptz);
            widget = words.at(1) == QLatin1String("zoom")    ? ptz->m_pZoomIcon
                     : words.at(1) == QLatin1String("focus") ? ptz->m_pFocusIcon
                                                             : ptz->m_pApertureIcon;
        } else if (words.at(0) == QLatin1String("system")) {
            f.window->intPageSysManage(true);
            widget = f.window->CenterPage()->findChild<QWidget *>(words.at(1));
        } else if (words.at(0) == QLatin1String("overview")) {
            auto *thumbnail = f.window->findChild<CThumbnail *>();
            QVERIFY(thumbnail);
            widget = thumbnail->findChild<QToolButton *>();
        } else if (words.at(0) == QLatin1String("map")) {
            auto *thumbnail = f.window->findChild<CThumbnail *>();
            QVERIFY(thumbnail);
            widget = thumbnail->parentWidget()->findChild<QWidget *>(words.at(1));
        } else if (where == QLatin1String("tour cross")) {
            CBusManagePage *page = business(BUS_MODULE_TOURPLAN);
            auto *tours = qobject_cast<CMonitorTaskList *>(page->ModuleItem(BUS_MODULE_TOURPLAN));
            QVERIFY(tours);
            QTest::mouseClick(tours->AddButton(), Qt::LeftButton);
            QTRY_VERIFY(tours->Count() > 0);
            cross(tours->Item(0));
        } else if (where == QLatin1String("source cross")) {
            CBusManagePage *page = business(BUS_MODULE_ALARMLINK);
            auto *sources =
                qobject_cast<CAlarmSourceList *>(page->ModuleItem(BUS_MODULE_ALARMLINK));
            QVERIFY(sources);
            cross(sources->Item(0));
        } else if (words.at(0) == QLatin1String("monitor")) {
            wall.reset(new CTVWall);
            wall->show();
            QVERIFY(QTest::qWaitForWindowExposed(wall.get()));
            CGridPanelItem *monitor = wall->Panel()->CreateItemAt(QRect(0, 0, 201, 161));
            QVERIFY(monitor);
            monitor->setScreenMode(1);
            widget = words.at(1) == QLatin1String("close") ? monitor->CloseButton()
                                                           : monitor->SplitButton();
        } else if (where == QLatin1String("tour row cross")) {
            // A window's channel row of the tour plan editor.
            XMLTask *task =
                CDataCenter::GetInstance()->GetMonitorScheme()->CreateTask("Lobby round", 1);
            QVERIFY(task && task->InitWindows(1) == 0 && task->GetWindow(0));
            task->GetWindow(0)->AddChannel(int32_t(m_recorder), 1, 1, 10, 0);
            windowTable.reset(new CMonitorPlanTable(nullptr));
            windowTable->SetWndNo(1);
            windowTable->FillFromTask(task, 1);
            windowTable->resize(500, 200);
            windowTable->show();
            QVERIFY(QTest::qWaitForWindowExposed(windowTable.get()));
            QCOMPARE(windowTable->Items().size(), 1);
            widget = windowTable->Items().first()->DeleteButton();
        } else if (words.at(0) == QLatin1String("download")) {
            // A running download's row.
            download.reset(new CDownloadListItem);
            download->SetData(CDownloadListItem::ROLE_STATE, 1);
            download->SetCameraText(QStringLiteral("Demo Recorder:Front Door"));
            download->resize(300, 70);
            download->show();
            QVERIFY(QTest::qWaitForWindowExposed(download.get()));
            if (words.at(1) == QLatin1String("resume"))
                QTest::mouseClick(download->PauseButton(), Qt::LeftButton);
            widget = words.at(1) == QLatin1String("remove") ? download->DeleteButton()
                                                            : download->PauseButton();
        }
        QVERIFY2(widget, qPrintable(where));
        QTRY_VERIFY(widget->isVisible() || !widget->window()->isVisible());
        if (at.isNull())
            at = widget->rect().center();
        QCOMPARE(TipAt(widget, at), text);
        QToolTip::hideText();
    }
};

QTEST_MAIN(TestBusinessInMainWindow)
#include "tst_gui_business_mainwindow.moc"
