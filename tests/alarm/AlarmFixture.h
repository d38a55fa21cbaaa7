#pragma once
// The alarm pages' test ground: a copy of the program tree, the language table, a logged-in
// user with the store loaded (devices, user list, ProcessInfo.db), devices and notices made to
// order, and the rows of the log database read through a connection of the test's own.
#include "PageTree.h"
#include "SqliteRows.h"

#include "app/InitLanguage.h"
#include "store/ProcessInfoDb.h"

#include <QFontMetrics>
#include <QStyle>
#include <QTableWidget>

struct AlarmFixture : PageTree
{
    static QString T(const char *key)
    {
        return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
    }

    bool setUp(const QString &user = QStringLiteral("admin"))
    {
        return setUpTree() && logIn(user) &&
               CDataCenter::GetInstance()->GetProcessInfoDB()->IsOpen();
    }

    void tearDown() { tearDownTree(); }

    // An operation-log line longer than the description column of the alarm window.
    static QString longLogLine()
    {
        return QStringLiteral("Overwriting: 10 recordings deleted from /mnt/small/ManualRecord to "
                              "keep 4 MB free, yet 4 MB could not be kept free");
    }

    // The height the text of a cell takes wrapped in its column as the table draws it (inside
    // the style's text margins), and whether its row is that tall: the whole text shows.
    static int wrappedTextHeight(QTableWidget *table, int row, int column)
    {
        const int margin =
            table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
        const QRect needed =
            QFontMetrics(table->font())
                .boundingRect(QRect(0, 0, table->columnWidth(column) - 2 * margin, 100000),
                              Qt::TextWordWrap, table->item(row, column)->text());
        return needed.height();
    }

    static long addDevice(const char *name, int channels = 4, int alarmInputs = 2,
                          const char *address = "127.0.0.1")
    {
        DEVICE_INFO d;
        qstrncpy(d.DevName, name, sizeof d.DevName);
        qstrncpy(d.Adress, address, sizeof d.Adress);
        qstrncpy(d.UserName, "admin", sizeof d.UserName);
        static int port = 30000;
        d.Port = ++port;
        d.TotalChannel = channels;
        d.AlarmChannel = alarmInputs;
        CDataCenter *store = CDataCenter::GetInstance();
        ORG_INFO root;
        if (store->GetFirstGroup(&root) != 0) { // a new user's device file has no group yet
            qstrncpy(root.OrgName, "root", sizeof root.OrgName);
            root.OrgID = 0;
            store->AddGroup(&root);
        }
        d.OrgID = store->GetFirstGroup(&root) == 0 ? root.ID : 0;
        return store->AddDevice(&d);
    }

    // A notice of the pool, as the main window makes one from a device event.
    static NOTICE_INFO *notice(int type, long device, int channel, int64_t time, int flag = 1)
    {
        NOTICE_INFO *n = CGlobalContext::GetInstance()->AllocNotice();
        n->alarmType = static_cast<uint8_t>(type);
        n->alarmFlag = static_cast<uint8_t>(flag);
        n->handled = 0;
        n->device = int32_t(device);
        n->channel = static_cast<uint8_t>(channel);
        n->time = time;
        return n;
    }

    QList<QVariantList> rows(const QString &sql) const
    {
        return SqliteRows(tree->path("User/ProcessInfo.db"), sql);
    }
};
