// The user management page on a temporary program tree, driven as an administrator would: the
// cards it loads, selection, deletion (never outside the user's own folder), the edit panel's
// validation order, rights and passwords, the permitted-device tree, and saves whose files
// cannot be written.
#include "UsersFixture.h"

#include "FileDialogScript.h"
#include "PostedNotices.h"
#include "PromptRecorder.h"
#include "UnwritableFolder.h"

#include "app/UserPassword.h"
#include "store/RecordFileMgr.h"
#include "store/UserNames.h"
#include "sysmgmt/PersonnelManagePage.h"
#include "sysmgmt/UserInfoWidget.h"
#include "widgets/PictureButton.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeView>
#include <QScrollArea>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {
// The base class keeps initStyleOption() protected. The using declaration makes it public here, so
// that ClickTree can fill a style option the way the view's own painting would.
struct OptionDelegate : QStyledItemDelegate
{
    using QStyledItemDelegate::initStyleOption;
};

// Clicks the check box of a tree row, or the row's text.
void ClickTree(QTreeView *view, const QModelIndex &index, bool checkBox = true)
{
    // scrollTo() comes first because it opens collapsed parents and brings the row into the
    // viewport. For a row inside a closed group visualRect() would be empty, and the click would
    // land nowhere useful.
    view->scrollTo(index);
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = view->visualRect(index);
    option.widget = view;
    // This fills in the item's features from the index, among them that it has a check indicator.
    // Without it the style would return no usable rectangle for the check box below.
    OptionDelegate().initStyleOption(&option, index);
    const QRect check =
        view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    // A click on the text aims four pixels inside the right end of the row, well away from the
    // check box at the left. Both points are in viewport coordinates, as visualRect() gives them,
    // so the click must go to the viewport and not to the view.
    const QPoint at =
        checkBox ? check.center() : QPoint(option.rect.right() - 4, option.rect.center().y());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
}

QString Name(const CUserInfoWidget *card)
{
    return QString::fromUtf8(card->UserInfo().UserName);
}

// Turns the loader's result code, where 0 is success, into a pointer that QVERIFY can test: the
// filled object on success, null otherwise. The caller owns the object either way.
XMLUserInfo *Load(const QString &path, XMLUserInfo *into)
{
    return into->LoadFile(path.toUtf8().constData()) == 0 ? into : nullptr;
}

// An entry of the local record index: a manual recording (type 4), another recording, or a
// picture.
bool Index(const QString &path, int type, bool picture = false)
{
    // The record is zeroed first, so fields not set below have a defined value in the index.
    // qstrncpy cuts a path that is longer than fileName and still ends it with a null, so a cut
    // path would no longer equal the one a test expects.
    RECORD_FILE_INFO r;
    std::memset(&r, 0, sizeof r);
    r.deviceId = 1;
    r.recordType = uint8_t(type);
    r.pictureFlag = picture ? 1 : 0;
    qstrncpy(r.fileName, path.toUtf8().constData(), sizeof r.fileName);
    return CRecordFileManager::GetInstance()->AddRecord(r);
}

// The files of every table of the index.
QStringList Indexed()
{
    QStringList paths;
    // A row lands in one of several tables depending on its type and picture flag, so all three
    // are read. A row left behind in any of them then shows up in the comparison.
    for (RECORD_TABLE table : {RECORD_TABLE_MANUAL, RECORD_TABLE_TIME, RECORD_TABLE_PICTURE}) {
        std::vector<RECORD_FILE_INFO> rows;
        CRecordFileManager::GetInstance()->Index()->QueryByDrive(QString(), &rows, 100, table);
        for (const RECORD_FILE_INFO &r : rows)
            paths << QString::fromUtf8(r.fileName);
    }
    // Sorting removes the influence of table order and insertion order. A caller has to sort its
    // expected list as well before comparing.
    paths.sort();
    return paths;
}

// Reads userlist.xml from disk into a list of its own instead of asking the store. The answer is
// therefore what was really saved, and a change made only in memory does not count.
bool Listed(const UsersFixture &f, const char *name)
{
    XMLUserList list;
    list.LoadFile(f.tree->path("User/admin/userlist.xml").toUtf8().constData());
    return list.HasUserName(name);
}
} // namespace

// QtTest calls init() before each test function and each data row, and cleanup() after it, so
// every case starts with a fresh tree and the same users. The page is not made in init() but by
// openPage(), which lets a test prepare files, links or settings before the page reads them.
class TestUsersGuiPage : public QObject
{
    Q_OBJECT

    UsersFixture f;
    std::unique_ptr<CPersonnelManagePage> page;
    // Ids handed out by the fixture in init(): one group and three devices. Gate lies directly
    // under the root, Cam1 and Cam2 in Yard, which gives the tree text
    // "Root{Gate,Yard{Cam1,Cam2}}" that several tests compare.
    int yard = 0;
    long gate = 0, cam1 = 0, cam2 = 0;
    // Kept so that a test can compare the stored password byte for byte and tell "left alone" from
    // "hashed again".
    QByteArray oldHash;

    // Finds a child of the page by object name and type, at any depth. A missing one ends the
    // whole run through qFatal, so the result is never null and callers use it unchecked. Renaming
    // a widget in the page's form means renaming it here too.
    template <class T> T *w(const char *name) const
    {
        T *widget = page->findChild<T *>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QTreeView *tree() const { return w<QTreeView>("m_deviceTree"); }
    CUserDeviceModel *model() const { return CUserDeviceModel::GetInstance(); }
    // A null item gives an invalid index instead of a null dereference.
    QModelIndex indexOf(QStandardItem *item) const { return item ? item->index() : QModelIndex(); }

    // Searches the cards by user name and returns null if there is none. Tests use the null result
    // to prove that a user has no card, so it is not an error here.
    CUserInfoWidget *card(const QString &name) const
    {
        for (CUserInfoWidget *c : page->Cards())
            if (Name(c) == name)
                return c;
        return nullptr;
    }
    // Selects as a user does, by clicking the card's title area, after scrolling the card into
    // view. The click toggles: a second one on the same card takes the selection away again.
    void select(const QString &name)
    {
        CUserInfoWidget *c = card(name);
        QVERIFY(c);
        page->CardList()->ensureWidgetVisible(c);
        QTest::mouseClick(c->findChild<QWidget *>(QStringLiteral("m_baseInfoWidget")),
                          Qt::LeftButton, {}, QPoint(200, 10));
    }
    // Call this after the test's files are in place, since opening the page loads the users and
    // can rewrite userlist.xml. Waiting for exposure matters because the tests check isVisible()
    // and send mouse clicks. Notices posted up to this point are dropped, so a later Take()
    // returns only what the test itself caused.
    void openPage()
    {
        page.reset(new CPersonnelManagePage);
        page->resize(1100, 700);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        PostedNotices::Drop();
    }

private slots:
    // The order of creation matters. The users come after the built-in administrator, which gives
    // op1 the id 2 that modifyUser() expects and settles the card order checked in
    // loadsCardsAndDropsUsersWithoutFile().
    void init()
    {
        QVERIFY(f.setUp());
        yard = f.AddGroup(f.kRoot, "Yard");
        gate = f.AddDevice(f.kRoot, "Gate");
        cam1 = f.AddDevice(yard, "Cam1");
        cam2 = f.AddDevice(yard, "Cam2");
        oldHash = HashUserPassword("old");
        // op1: id 2, rights monitor, playback and the two hidden bits, stray bits above the eight
        // rights (written as 0 by the editor), permitted Gate.
        QVERIFY(f.writeUser("op1", 0, 0x7F00 | 0x33, {gate}, oldHash));
        // op2 has no rights and no devices. It is the bystander: the deletion tests check that its
        // userinfo.xml survives when op1 goes.
        QVERIFY(f.writeUser("op2", 0, 0, {}, oldHash));
        // ghost gets an entry in the user list but no folder and no userinfo.xml. The list must be
        // saved here, because the tests read it back from the file.
        USER_LIST_ITEM ghost;
        qstrncpy(ghost.UserName, "ghost", sizeof ghost.UserName);
        QVERIFY(UsersFixture::Store()->GetUserList()->AddUser(ghost) > 0);
        UsersFixture::Store()->SaveUserList();
    }
    // The page goes first, while the store and files it works with still exist. The record index
    // is released before the tree is torn down, so the next case starts with a new index and sees
    // no rows from this one.
    void cleanup()
    {
        page.reset();
        CRecordFileManager::ReleaseInstance();
        f.tearDown();
    }

    void loadsCardsAndDropsUsersWithoutFile()
    {
        // Checked before the page opens, so that the later check proves that opening the page
        // removed the entry and not that it was missing all along.
        QVERIFY(Listed(f, "ghost"));
        openPage();
        QStringList names;
        for (CUserInfoWidget *c : page->Cards())
            names << Name(c);
        // Newest user first and the administrator last, with no card for ghost. The same order
        // puts a newly added user at the front in addUser().
        QCOMPARE(names, (QStringList{"op2", "op1", "admin"}));
        QVERIFY(!Listed(f, "ghost"));
        QVERIFY(Listed(f, "op1"));
        QVERIFY(!w<QWidget>("m_editWidget")->isVisible());
        QVERIFY(!w<QToolButton>("m_btnOk")->isVisible());
        QVERIFY(!w<QToolButton>("m_btnUpdate")->isVisible());
        QVERIFY(w<QToolButton>("m_btnAdd")->isVisible());
        QVERIFY(!tree()->isEnabled());
        // In the dumped text braces hold the children of an item and a star follows a ticked one,
        // as in "Yard*{Cam1*,Cam2*}". No star appears here, since no user is being edited.
        QCOMPARE(UsersFixture::Dump(*tree()->model()),
                 QStringLiteral("Root{Gate,Yard{Cam1,Cam2}}"));
        QCOMPARE(w<QToolButton>("m_btnAdd")->text(), UsersFixture::Tr("User.Add"));
    }

    void selectionAndRefusals_data()
    {
        QTest::addColumn<QStringList>("clicks"); // card titles clicked in turn
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing selected, delete") << QStringList{} << "delete"
                                                  << "Tip.Please select one user!";
        QTest::newRow("nothing selected, modify") << QStringList{} << "modify"
                                                  << "Tip.Please select one user!";
        QTest::newRow("selected twice is deselected") << QStringList{"op1", "op1"} << "delete"
                                                      << "Tip.Please select one user!";
        // Selects op1 and then admin, so the refusal also proves that the selection moved. If op1
        // were still selected, the prompt would ask about deleting op1 instead.
        QTest::newRow("system manager stays") << QStringList{"op1", "admin"} << "delete"
                                              << "Tip.Administrator can't be deleted!";
    }
    void selectionAndRefusals()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QString, button);
        QFETCH(QString, message);
        openPage();
        // The recorder answers in place of the user, with 1 for OK and 0 for Cancel. OK is the
        // stricter choice here: if the page asked for confirmation instead of refusing, the
        // deletion would go ahead and the card count below would fail.
        PromptRecorder prompts(1);
        for (const QString &name : clicks)
            select(name);
        QTest::mouseClick(button == "delete" ? w<QToolButton>("m_btnDelete")
                                             : w<QToolButton>("m_btnEdit"),
                          Qt::LeftButton);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text, UsersFixture::Tr(message.toLatin1().constData()));
        QCOMPARE(prompts.at(0).title, UsersFixture::Tr("System.Prompt"));
        QCOMPARE(page->Cards().size(), 3);
        QVERIFY(QFileInfo::exists(f.userFolder("admin") + "/userinfo.xml"));
        QVERIFY(!w<QWidget>("m_editWidget")->isVisible());
    }

    void nonAdministratorSeesNoCards()
    {
        // init() has already set up the tree with the administrator logged in, so that setup is
        // torn down and replaced by one logged in as op9. cleanup() then tears down this second
        // one.
        f.tearDown();
        QVERIFY(f.setUp(QStringLiteral("op9")));
        openPage();
        QVERIFY(page->Cards().isEmpty());
        PromptRecorder prompts(1);
        // With no cards nothing can be selected, so Edit ends in the same prompt as for an
        // administrator who selected nothing.
        QTest::mouseClick(w<QToolButton>("m_btnEdit"), Qt::LeftButton);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text, UsersFixture::Tr("Tip.Please select one user!"));
    }

    void deleteAsksThenRemoves_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("cancel") << 0;
        QTest::newRow("ok") << 1;
    }
    void deleteAsksThenRemoves()
    {
        QFETCH(int, answer);
        openPage();
        PromptRecorder prompts(answer);
        select("op1");
        QTest::mouseClick(w<QToolButton>("m_btnDelete"), Qt::LeftButton);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text,
                 UsersFixture::Tr("Tip.Are you sure to delete the user :") + "op1");
        QCOMPARE(prompts.at(0).kind, PromptQuestion);
        // The remaining checks all follow from this one value: folder, list entry, card and notice
        // must change together on OK and stay together on Cancel.
        const bool deleted = answer == 1;
        QCOMPARE(QFileInfo::exists(f.userFolder("op1")), !deleted);
        QCOMPARE(Listed(f, "op1"), !deleted);
        QCOMPARE(card("op1") == nullptr, deleted);
        QCOMPARE(PostedNotices::Take(),
                 deleted ? QStringList{UsersFixture::Tr("User.Del user") + "op1"} : QStringList{});
        QVERIFY(QFileInfo::exists(f.userFolder("op2") + "/userinfo.xml"));
        QVERIFY(QFileInfo::exists(f.userFolder("admin") + "/userinfo.xml"));
    }

    // The user's recordings and pictures in the folders its settings name: those inside the
    // user's folder go with it, so the prompt names them, each with the setting it is; one
    // outside (here the backup recordings) is not touched and not named; a folder that does
    // not exist is not named either. Cancel keeps everything. The index rows of the files in
    // the user's folder go with them (their folder being gone, nothing else would drop them);
    // those of the files elsewhere stay, also of a user whose name begins the same.
    void deleteSaysWhichRecordingsGo_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("cancel") << 0;
        QTest::newRow("ok") << 1;
    }
    void deleteSaysWhichRecordingsGo()
    {
        QFETCH(int, answer);
        const QString folder = f.userFolder("op1");
        const QString outside = f.tree->path("elsewhere/backups");
        QVERIFY(
            f.tree->writeFile("User/op1/Picture/[RealCapture][Gate_1]20240305_080910.jpg", "p"));
        QVERIFY(f.tree->writeFile("User/op1/clips/03_Gate_1_20240305_080910.h264", "r"));
        QVERIFY(f.tree->writeFile("User/op1/DeviceRecord/00_Gate_1_20240305_080910.h264", "d"));
        QVERIFY(f.tree->writeFile("elsewhere/backups/00_Gate_1_20240305_080000.h264", "b"));
        const QStringList indexedInside{folder +
                                            "/Picture/[RealCapture][Gate_1]20240305_080910.jpg",
                                        folder + "/clips/03_Gate_1_20240305_080910.h264",
                                        folder + "/DeviceRecord/00_Gate_1_20240305_080910.h264"};
        // The second path belongs to op10, whose folder name begins with "op1". Matching rows by
        // the bare text ".../op1" would drop it too, so the match has to end at a folder boundary.
        // Only its index row is needed, so no such file is written.
        const QStringList indexedElsewhere{outside + "/00_Gate_1_20240305_080000.h264",
                                           f.userFolder("op10") + "/clips/03_Gate_1.h264"};
        QVERIFY(Index(indexedInside[0], 11, true));
        QVERIFY(Index(indexedInside[1], 4));
        QVERIFY(Index(indexedInside[2], 0));
        QVERIFY(Index(indexedElsewhere[0], 0));
        QVERIFY(Index(indexedElsewhere[1], 4));
        {
            // The inner block ends the life of the QSettings object, whose destructor writes
            // Config.ini. The values are then on disk before the page opens. The picture and
            // remote recording folders are not set, so the prompt has to show their defaults
            // inside the user's folder.
            QSettings settings(folder + "/Config.ini", QSettings::IniFormat);
            settings.setValue("Storage/HandleRecordPath", folder + "/clips");
            settings.setValue("Storage/BackupRecordPath", outside);
        }
        openPage();
        PromptRecorder prompts(answer);
        select("op1");
        QTest::mouseClick(w<QToolButton>("m_btnDelete"), Qt::LeftButton);
        QCOMPARE(prompts.count(), 1);
        // One line of the prompt: the label of the setting, a space and its folder. The
        // two-argument arg() replaces both places in one pass, so a percent sign in a path is not
        // taken for another place.
        const QString line = QStringLiteral("\n%1 %2");
        QCOMPARE(
            prompts.at(0).text,
            UsersFixture::Tr("Tip.Are you sure to delete the user :") + "op1\n" +
                UsersFixture::Tr("Tip.These folders are in the user's folder and go with it:") +
                line.arg(UsersFixture::Tr("Sys.PicturePath:"), folder + "/Picture") +
                line.arg(UsersFixture::Tr("Sys.HandleRecordingPath:"), folder + "/clips") +
                line.arg(UsersFixture::Tr("Sys.RemoteRecordingPath:"), folder + "/DeviceRecord"));
        QCOMPARE(QFileInfo::exists(folder + "/clips/03_Gate_1_20240305_080910.h264"), answer == 0);
        QCOMPARE(QFileInfo::exists(folder), answer == 0);
        QVERIFY(QFileInfo::exists(outside + "/00_Gate_1_20240305_080000.h264"));
        // After Cancel all five rows must remain, after OK only the two elsewhere. Starting from
        // those two and adding the other three covers both answers with one comparison.
        QStringList indexed = indexedElsewhere;
        if (answer == 0)
            indexed += indexedInside;
        indexed.sort();
        QCOMPARE(Indexed(), indexed);
    }

    // Whatever the user's folder holds, deletion removes that folder only: links are removed as
    // links, never followed, and what they point at keeps its content and permissions.
    void deleteNeverLeavesTheUserFolder_data()
    {
        QTest::addColumn<bool>("folderIsLink");
        QTest::newRow("links inside the folder") << false;
        QTest::newRow("the folder itself is a link") << true;
    }
    void deleteNeverLeavesTheUserFolder()
    {
        QFETCH(bool, folderIsLink);
        const QString outside = f.tree->path("outside");
        QVERIFY(f.tree->writeFile("outside/keep.txt", "keep"));
        QVERIFY(f.tree->writeFile("outside/inner/deep.txt", "deep"));
        const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ReadUser;
        // A read-only target shows more than its content would. Code that makes files writable
        // before deleting them, and follows a link while doing so, would change these permissions
        // even if the file itself survived.
        QVERIFY(QFile::setPermissions(outside + "/keep.txt", readOnly));
        const QString folder = f.userFolder("op1");
        if (folderIsLink) {
            // userinfo.xml is copied to the target first, because a user without that file is
            // dropped from the list when the page opens. Read through the link, it still gives op1
            // a card to select.
            QVERIFY(QFile::copy(folder + "/userinfo.xml", outside + "/userinfo.xml"));
            QVERIFY(QDir(folder).removeRecursively());
            QVERIFY(QFile::link(outside, folder));
        } else {
            // The cases sit at different depths: a read-only file two folders down, a link to a
            // folder, a link to a file inside a subfolder, and a link whose target does not exist.
            // exists() is false for the last one, so a removal that asks exists() first would
            // leave it behind.
            QVERIFY(f.tree->writeFile("User/op1/sub/deeper/locked.txt", "x"));
            QVERIFY(QFile::setPermissions(folder + "/sub/deeper/locked.txt", readOnly));
            QVERIFY(QFile::link(outside, folder + "/linkdir"));
            QVERIFY(QFile::link(outside + "/keep.txt", folder + "/sub/linkfile"));
            QVERIFY(QFile::link(outside + "/missing", folder + "/dangling"));
        }
        openPage();
        PromptRecorder prompts(1);
        select("op1");
        QTest::mouseClick(w<QToolButton>("m_btnDelete"), Qt::LeftButton);
        // Both checks are needed. exists() follows links and is also false for a link whose target
        // is gone, so only isSymLink() shows that the link itself was removed.
        QVERIFY(!QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink());
        QVERIFY(!Listed(f, "op1"));
        QFile keep(outside + "/keep.txt");
        QVERIFY(keep.open(QIODevice::ReadOnly));
        QCOMPARE(keep.readAll(), QByteArray("keep"));
        // The mode bits (the "user" bits say what this process may do, which differs for root).
        const QFileDevice::Permissions mode(0x7077);
        // The mask keeps the owner, group and other digits and clears the user digit 0x0700. The
        // expected value, 0x4400 for owner and user read, becomes 0x4000, and the file's own bits
        // are cut the same way before comparing.
        QCOMPARE(keep.permissions() & mode, readOnly & mode);
        QVERIFY(QFileInfo::exists(outside + "/inner/deep.txt"));
        QVERIFY(QFileInfo::exists(f.userFolder("op2") + "/userinfo.xml"));
        QVERIFY(QFileInfo::exists(f.userFolder("admin") + "/userinfo.xml"));
    }

    void addValidationOrder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("message");
        // Both the name and the passwords are wrong here, and just one prompt may appear. It has
        // to be the one about the passwords, which fixes the order of the checks.
        QTest::newRow("passwords first") << ""
                                         << "a"
                                         << "b"
                                         << "Tip.Please make sure the input password is right!";
        QTest::newRow("empty name") << ""
                                    << ""
                                    << ""
                                    << "Tip.Please input the user name!";
        // The name becomes a folder below User, so ".." would mean the program folder itself and
        // "a/b" a nested path. Both are refused with the message for an empty name.
        QTest::newRow("dot dot") << ".."
                                 << ""
                                 << ""
                                 << "Tip.Please input the user name!";
        QTest::newRow("separator") << "a/b"
                                   << "x"
                                   << "x"
                                   << "Tip.Please input the user name!";
        QTest::newRow("built-in account, other case")
            << "ADMIN"
            << ""
            << ""
            << "Tip.The user exists,please change another name!";
        QTest::newRow("listed name, other case")
            << "OP1"
            << ""
            << ""
            << "Tip.The user exists,please change another name!";
    }
    void addValidationOrder()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, check);
        QFETCH(QString, message);
        openPage();
        // Both listings are taken before the attempt, since a name such as ".." would put files
        // beside the User folder and not in it. The comparison at the end then shows a stray file
        // or folder in either place.
        const QStringList usersBefore =
            QDir(f.tree->userDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QStringList rootBefore =
            QDir(f.tree->root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        PromptRecorder prompts(1);
        QTest::mouseClick(w<QToolButton>("m_btnAdd"), Qt::LeftButton);
        // Set as if pasted past the validator.
        w<QLineEdit>("m_editUserName")->setText(name);
        QTest::keyClicks(w<QLineEdit>("m_edPassword"), password);
        QTest::keyClicks(w<QLineEdit>("m_edPasswordCheck"), check);
        QTest::mouseClick(w<QToolButton>("m_btnOk"), Qt::LeftButton);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text, UsersFixture::Tr(message.toLatin1().constData()));
        QVERIFY(w<QWidget>("m_editWidget")->isVisible());
        QCOMPARE(w<QLineEdit>("m_editUserName")->text(), name);
        QCOMPARE(QDir(f.tree->userDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 usersBefore);
        QCOMPARE(QDir(f.tree->root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 rootBefore);
        QCOMPARE(page->Cards().size(), 3);
    }

    void nameFieldTakesLettersAndDigitsOnly()
    {
        openPage();
        QTest::mouseClick(w<QToolButton>("m_btnAdd"), Qt::LeftButton);
        // The field refuses single characters, not the whole text: dots, slash, space and
        // backslash are dropped as they are typed and the rest goes in, leaving "Op7x".
        QTest::keyClicks(w<QLineEdit>("m_editUserName"), "../Op 7\\x");
        QCOMPARE(w<QLineEdit>("m_editUserName")->text(), QStringLiteral("Op7x"));
        // The phone field drops the plus sign and the space but keeps the hyphen, so "49171-5"
        // remains.
        QTest::keyClicks(w<QLineEdit>("m_editPhone"), "+49 171-5");
        QCOMPARE(w<QLineEdit>("m_editPhone")->text(), QStringLiteral("49171-5"));
    }

    void addUser_data()
    {
        QTest::addColumn<QList<int>>("rights"); // buttons clicked, by bit
        QTest::addColumn<int>("power");
        QTest::addColumn<QString>("password");
        // Each right is one bit of the stored power. Bits 0, 1, 2, 3, 6 and 7 give 1 + 2 + 4 + 8 +
        // 64 + 128 = 207; bits 0 and 7 in the next row give 1 + 128 = 129.
        QTest::newRow("all six shown rights") << QList<int>{0, 1, 2, 3, 6, 7} << 207 << "pw1";
        QTest::newRow("tour plans and e-map, empty password") << QList<int>{0, 7} << 129 << "";
    }
    void addUser()
    {
        QFETCH(QList<int>, rights);
        QFETCH(int, power);
        QFETCH(QString, password);
        openPage();
        PromptRecorder prompts(1);
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString picturePath = f.tree->path("face.png");
        QVERIFY(picture.save(picturePath));
        // Answers the file dialog with the prepared path, so the test does not stop at a modal
        // window. The picture is a real PNG on disk, and its path is later expected unchanged in
        // the stored user.
        FileDialogScript files;
        files.Answer(picturePath);

        QTest::mouseClick(w<QToolButton>("m_btnAdd"), Qt::LeftButton);
        QVERIFY(tree()->isEnabled());
        QVERIFY(w<QLineEdit>("m_editUserName")->isEnabled());
        QVERIFY(!page->CardList()->isVisible());
        QVERIFY(page->EditCard()->isVisible());
        QTest::keyClicks(w<QLineEdit>("m_editUserName"), "Neo");
        QTest::keyClicks(w<QLineEdit>("m_editPhone"), "0171-1");
        QTest::keyClicks(w<QLineEdit>("m_edPassword"), password);
        QTest::keyClicks(w<QLineEdit>("m_edPasswordCheck"), password);
        // The position of a button in this list is the number of its bit, which is why the data
        // rows can name rights by number. Buttons 4 and 5 exist to keep that numbering but are not
        // shown.
        const QList<CPictureButton *> buttons = page->RightsButtons();
        QVERIFY(!buttons.at(4)->isVisible() && !buttons.at(5)->isVisible());
        for (int bit : rights)
            QTest::mouseClick(buttons.at(bit), Qt::LeftButton);
        // Cam1 is ticked before Gate, yet the ids are expected as Gate, Cam1. The order of the
        // list therefore does not depend on the order of the clicks.
        ClickTree(tree(), indexOf(model()->FindDeviceItem(cam1, yard)));
        ClickTree(tree(), indexOf(model()->FindDeviceItem(gate, 0)));
        QCOMPARE(page->EditCard()->DeviceIds(), (QList<long>{gate, cam1}));
        QTest::mouseClick(w<CPictureButton>("m_btnEdit_2"), Qt::LeftButton);
        QCOMPARE(files.Asked().size(), 1);
        QCOMPARE(files.Asked().at(0).filter, QStringLiteral("picture (*.jpg *.png *.jpeg)"));
        QTest::mouseClick(w<QToolButton>("m_btnOk"), Qt::LeftButton);
        QCOMPARE(prompts.count(), 0);

        XMLUserInfo stored;
        QVERIFY(Load(f.userFolder("Neo") + "/userinfo.xml", &stored));
        QCOMPARE(stored.UserType, 0);
        QCOMPARE(stored.UserPower, power);
        QCOMPARE(QByteArray(stored.UserPhone), QByteArray("0171-1"));
        QCOMPARE(QString::fromUtf8(stored.PicturePath), picturePath);
        // This holds for the row with an empty password too: it is stored as a hash like any
        // other, accepts the empty input and rejects "x".
        QVERIFY(IsUserPasswordHash(stored.UserPassword));
        QCOMPARE(CheckUserPassword(stored.UserPassword, password), UserPasswordRight);
        QCOMPARE(CheckUserPassword(stored.UserPassword, password + "x"), UserPasswordWrong);
        QCOMPARE(f.fileDevices("Neo"), (QList<long>{gate, cam1}));
        QVERIFY(Listed(f, "Neo"));
        QCOMPARE(Name(page->Cards().first()), QStringLiteral("Neo"));
        QCOMPARE(page->Cards().first()->DeviceIds(), (QList<long>{gate, cam1}));
        QCOMPARE(PostedNotices::Take(), QStringList{UsersFixture::Tr("User.Add user") + "Neo"});
        QVERIFY(!tree()->isEnabled());
        QVERIFY(!w<QWidget>("m_editWidget")->isVisible());
        QVERIFY(page->CardList()->isVisible());
    }

    // The password fields are never filled from the stored password: empty fields keep it,
    // a typed one is stored as a new hash. Name, type and id never change.
    void modifyUser_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("empty keeps the password") << "";
        QTest::newRow("new password") << "n3w";
    }
    void modifyUser()
    {
        QFETCH(QString, password);
        openPage();
        PromptRecorder prompts(1);
        select("op1");
        QTest::mouseClick(w<QToolButton>("m_btnEdit"), Qt::LeftButton);
        QCOMPARE(w<QLineEdit>("m_edPassword")->text(), QString());
        QCOMPARE(w<QLineEdit>("m_edPasswordCheck")->text(), QString());
        QCOMPARE(w<QLineEdit>("m_editUserName")->text(), QStringLiteral("op1"));
        QVERIFY(!w<QLineEdit>("m_editUserName")->isEnabled());
        QVERIFY(tree()->isEnabled());
        // Gate is ticked because op1's file permits it. The panel has loaded this user's own
        // devices into the shared tree.
        QCOMPARE(UsersFixture::Dump(*tree()->model()),
                 QStringLiteral("Root{Gate*,Yard{Cam1,Cam2}}"));
        const QList<CPictureButton *> buttons = page->RightsButtons();
        QVERIFY(buttons.at(0)->isChecked() && buttons.at(1)->isChecked() &&
                !buttons.at(2)->isChecked());
        // Takes away right 1, which op1 has, while the next line adds Cam2 to the devices. One
        // save thus covers a removed right and an added device.
        QTest::mouseClick(buttons.at(1), Qt::LeftButton);
        ClickTree(tree(), indexOf(model()->FindDeviceItem(cam2, yard)));
        QTest::keyClicks(w<QLineEdit>("m_edPassword"), password);
        QTest::keyClicks(w<QLineEdit>("m_edPasswordCheck"), password);
        QTest::mouseClick(w<QToolButton>("m_btnOk"), Qt::LeftButton);
        QCOMPARE(prompts.count(), 0);

        XMLUserInfo stored;
        QVERIFY(Load(f.userFolder("op1") + "/userinfo.xml", &stored));
        QCOMPARE(QByteArray(stored.UserName), QByteArray("op1"));
        QCOMPARE(stored.UserID, 2u);
        QCOMPARE(stored.UserType, 0);
        // op1 started with 0x7F33. Clearing bit 1 turns the low byte 0x33 into 0x31; the hidden
        // bits 4 and 5 (0x30) survive although no button shows them, and the stray bits 0x7F00 are
        // written as 0.
        QCOMPARE(stored.UserPower, 0x31);
        // The stored bytes must equal the old hash exactly. Checking that "old" still works would
        // not be enough, since a newly made hash of it would pass as well.
        if (password.isEmpty()) {
            QCOMPARE(QByteArray(stored.UserPassword), oldHash);
        } else {
            QVERIFY(IsUserPasswordHash(stored.UserPassword));
            QCOMPARE(CheckUserPassword(stored.UserPassword, password), UserPasswordRight);
        }
        QCOMPARE(f.fileDevices("op1"), (QList<long>{gate, cam2}));
        QCOMPARE(card("op1")->DeviceIds(), (QList<long>{gate, cam2}));
        QCOMPARE(card("op1")->UserInfo().UserPower, 0x31);
        QCOMPARE(PostedNotices::Take(), QStringList{UsersFixture::Tr("User.Edit user") + "op1"});
        QVERIFY(!w<QWidget>("m_editWidget")->isVisible());
    }

    void systemManagerIsLocked()
    {
        openPage();
        select("admin");
        QTest::mouseClick(w<QToolButton>("m_btnEdit"), Qt::LeftButton);
        QVERIFY(!tree()->isEnabled());
        for (CPictureButton *button : page->RightsButtons())
            QVERIFY(!button->isEnabled());
        QCOMPARE(w<QComboBox>("m_cmbUserType")->currentText(),
                 UsersFixture::Tr("User.System manager"));
        QCOMPARE(w<QLineEdit>("m_edPassword")->text(), QString());

        // A new password is stored; the administrator's device file (the whole device tree)
        // stays exactly as it was.
        QCOMPARE(UsersFixture::Store()->SaveDeviceFile(), 0);
        QFile devices(f.userFolder("admin") + "/data.xml");
        QVERIFY(devices.open(QIODevice::ReadOnly));
        // The bytes are taken after the store has written its device tree, so there is a real file
        // to compare. Closing it lets the same QFile object be opened again after the save and
        // read from the start.
        const QByteArray before = devices.readAll();
        devices.close();
        QTest::keyClicks(w<QLineEdit>("m_edPassword"), "adm1n");
        QTest::keyClicks(w<QLineEdit>("m_edPasswordCheck"), "adm1n");
        QTest::mouseClick(w<QToolButton>("m_btnOk"), Qt::LeftButton);
        XMLUserInfo stored;
        QVERIFY(Load(f.userFolder("admin") + "/userinfo.xml", &stored));
        QCOMPARE(CheckUserPassword(stored.UserPassword, "adm1n"), UserPasswordRight);
        QCOMPARE(stored.UserType, 1);
        // Only the low byte holds the eight rights, so higher bits are masked out before checking
        // that the administrator still has all of them.
        QCOMPARE(stored.UserPower & 0xFF, 0xFF);
        QVERIFY(devices.open(QIODevice::ReadOnly));
        QCOMPARE(devices.readAll(), before);
        // The lock and password dialogs check the logged-in account's copy.
        QCOMPARE(CheckUserPassword(UsersFixture::Store()->GetUserInfo()->UserPassword, "adm1n"),
                 UserPasswordRight);
    }

    void cancelStoresNothing()
    {
        openPage();
        select("op1");
        QTest::mouseClick(w<QToolButton>("m_btnEdit"), Qt::LeftButton);
        ClickTree(tree(), indexOf(model()->FindDeviceItem(cam1, yard)));
        QTest::keyClicks(w<QLineEdit>("m_edPassword"), "zz");
        QTest::keyClicks(w<QLineEdit>("m_edPasswordCheck"), "zz");
        QTest::mouseClick(w<QToolButton>("m_btnCancel"), Qt::LeftButton);
        QVERIFY(!tree()->isEnabled());
        QVERIFY(page->CardList()->isVisible());
        XMLUserInfo stored;
        QVERIFY(Load(f.userFolder("op1") + "/userinfo.xml", &stored));
        QCOMPARE(QByteArray(stored.UserPassword), oldHash);
        QCOMPARE(f.fileDevices("op1"), QList<long>{gate});
        // Edit is clicked without selecting again, so op1 must still be selected after Cancel. The
        // tree shows Gate alone once more, which proves that the cancelled tick on Cam1 was not
        // left in the shared model.
        QTest::mouseClick(w<QToolButton>("m_btnEdit"), Qt::LeftButton);
        QCOMPARE(UsersFixture::Dump(*tree()->model()),
                 QStringLiteral("Root{Gate*,Yard{Cam1,Cam2}}"));
    }

    void groupTickSpreads()
    {
        openPage();
        QTest::mouseClick(w<QToolButton>("m_btnAdd"), Qt::LeftButton);
        // The signal carries the device id and the tick state from before the change: false when a
        // device is being ticked, true when it is being unticked. It is sent once for each device
        // that changes, not once per click.
        QSignalSpy spy(page.get(), &CPersonnelManagePage::sig_SingleDevice);
        const QModelIndex yardIndex = indexOf(model()->FindGroupItem(model()->RootItem(), yard));
        ClickTree(tree(), indexOf(model()->FindDeviceItem(cam1, yard)));
        QCOMPARE(spy.count(), 1);
        ClickTree(tree(), yardIndex);
        // Cam1 was ticked already: only Cam2 changes.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toLongLong(), qlonglong(cam2));
        QCOMPARE(spy.at(1).at(1).toBool(), false);
        QCOMPARE(UsersFixture::Dump(*tree()->model()),
                 QStringLiteral("Root{Gate,Yard*{Cam1*,Cam2*}}"));
        // A click on the row's text must not change any tick, so the count stays at 2.
        ClickTree(tree(), yardIndex, false);
        QCOMPARE(spy.count(), 2);
        // Yard and both cameras are ticked now, so this click unticks them all. Two devices
        // change, which takes the count from 2 to 4, and both signals carry true.
        ClickTree(tree(), yardIndex);
        QCOMPARE(spy.count(), 4);
        QCOMPARE(spy.at(2).at(1).toBool(), true);
        QCOMPARE(spy.at(3).at(1).toBool(), true);
        QCOMPARE(page->EditCard()->DeviceIds(), QList<long>{});
    }

    // A user whose files cannot all be written: one prompt, no new or changed card, no notice,
    // userlist.xml and the user's files as they were, and the panel still open with the input;
    // OK works once the files can be written.
    void failedSaveChangesNothing_data()
    {
        QTest::addColumn<bool>("add");
        QTest::addColumn<QString>("blocked");     // below User/
        QTest::addColumn<bool>("folderInTheWay"); // a plain file where the folder would go
        QTest::newRow("add: the new user's folder cannot be made") << true << "Neo" << true;
        // Here Neo's own folder can be made and the failure comes only at the list in the
        // administrator's folder. The check below that User/Neo does not exist therefore proves
        // that what was already written is taken back.
        QTest::newRow("add: the user list cannot be written") << true << "admin" << false;
        QTest::newRow("modify: the user's folder cannot be written") << false << "op1" << false;
    }
    void failedSaveChangesNothing()
    {
        QFETCH(bool, add);
        QFETCH(QString, blocked);
        QFETCH(bool, folderInTheWay);
        openPage();
        PromptRecorder prompts(1);
        const int cards = page->Cards().size();
        // Files are compared as raw bytes, so even a rewrite that keeps the same users but changes
        // the text counts as a change.
        const QByteArray listBefore =
            UsersFixture::ReadFile(f.tree->path("User/admin/userlist.xml"));
        const QByteArray op1Before = UsersFixture::ReadFile(f.userFolder("op1") + "/userinfo.xml");
        const int op1PowerBefore = card("op1")->UserInfo().UserPower;
        if (add) {
            QTest::mouseClick(w<QToolButton>("m_btnAdd"), Qt::LeftButton);
            QTest::keyClicks(w<QLineEdit>("m_editUserName"), "Neo");
        } else {
            select("op1");
            QTest::mouseClick(w<QToolButton>("m_btnEdit"), Qt::LeftButton);
            QTest::mouseClick(page->RightsButtons().at(2), Qt::LeftButton);
        }
        QTest::keyClicks(w<QLineEdit>("m_edPassword"), "pw");
        QTest::keyClicks(w<QLineEdit>("m_edPasswordCheck"), "pw");
        {
            // The guard lives only inside this block. When the block ends the folder can be
            // written again, which the second click on OK depends on. It stays empty in the row
            // that blocks with a plain file.
            std::unique_ptr<UnwritableFolder> folder;
            if (folderInTheWay) {
                QVERIFY(f.tree->writeFile("User/" + blocked, "in the way"));
            } else {
                folder.reset(new UnwritableFolder(f.userFolder(blocked)));
                QVERIFY(folder->isValid());
            }
            QTest::mouseClick(w<QToolButton>("m_btnOk"), Qt::LeftButton);
            QCOMPARE(prompts.count(), 1);
            QCOMPARE(prompts.at(0).text, UsersFixture::Tr("Tip.The user could not be saved!"));
        }
        // The blocking file is removed before the checks, as it has the very path that must not
        // exist afterwards and would also stop the second save.
        if (folderInTheWay)
            QVERIFY(QFile::remove(f.userFolder(blocked)));
        QCOMPARE(page->Cards().size(), cards);
        QVERIFY(!card("Neo"));
        QVERIFY(!UsersFixture::Store()->GetUserList()->HasUserName("Neo"));
        QVERIFY(!QFileInfo::exists(f.userFolder("Neo")));
        QCOMPARE(UsersFixture::ReadFile(f.tree->path("User/admin/userlist.xml")), listBefore);
        QCOMPARE(UsersFixture::ReadFile(f.userFolder("op1") + "/userinfo.xml"), op1Before);
        // The card holds its own copy of the user's data. Right 2 was switched on in the panel,
        // and the card must not show it until a save succeeds.
        QCOMPARE(card("op1")->UserInfo().UserPower, op1PowerBefore);
        QCOMPARE(PostedNotices::Take(), QStringList());
        QVERIFY(w<QWidget>("m_editWidget")->isVisible());

        // Nothing is typed again, so this save uses the input the panel kept. The prompt count
        // stays at 1, which means that the second attempt raised no prompt.
        QTest::mouseClick(w<QToolButton>("m_btnOk"), Qt::LeftButton);
        QCOMPARE(prompts.count(), 1);
        QVERIFY(!w<QWidget>("m_editWidget")->isVisible());
        if (add) {
            QVERIFY(card("Neo"));
            QVERIFY(Listed(f, "Neo"));
        } else {
            // The click on right 2 from before the failure is stored now: 0x33 with 0x04 added is
            // 0x37. The stray high bits are gone, as in modifyUser().
            QCOMPARE(card("op1")->UserInfo().UserPower, 0x37);
        }
    }
};

QTEST_MAIN(TestUsersGuiPage)
#include "tst_users_gui_page.moc"
