// The business page in the program's main window: made the first time the business tab is
// chosen, kept afterwards, and each showing starts at its first module; the modules of the e-map
// and alarm folders meet the page through its links; no page of the program makes the main
// window larger than the user made it.
#include "DialogDriver.h"
#include "FileDialogScript.h"
#include "MainWindowFixture.h"
#include "OpenUrlRecorder.h"
#include "PromptRecorder.h"
#include "ShippedStyleSheet.h"

#include "alarm/AlarmLinkagePage.h"
#include "alarm/AlarmSourceList.h"
#include "app/InitLanguage.h"
#include "emap/EMapEditPage.h"

#include "alarm/AlarmRegistration.h"
#include "devicemgmt/DeviceManageRegistration.h"
#include "emap/EMapRegistration.h"
#include "mainwindow/MyDeviceListModel.h"
#include "mainwindow/PageRegistry.h"
#include "plans/BusManagePage.h"
#include "plans/BusinessRegistration.h"
#include "plans/StorePlanPage.h"
#include "playback/PlaybackRegistration.h"
#include "sysmgmt/PersonnelRegistration.h"
#include "sysmgmt/SystemRegistration.h"
#include "widgets/MyToolBox.h"
#include "widgets/ToolBoxItem.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHeaderView>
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
// two cameras, and a decoder for the TV wall.
void AddDemoDevices()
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

    // Logs the administrator in, shows the business page and clicks the header of the module
    // (its pages registered beforehand); null when any step fails.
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
};

QTEST_MAIN(TestBusinessInMainWindow)
#include "tst_gui_business_mainwindow.moc"
