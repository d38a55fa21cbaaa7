/*
 * Turns an entered account name into the spelling it is stored under, and that into a folder path.
 * StoredUserName tries the fixed administrator name, then the user list, then the folders on disk,
 * and refuses an unsafe name before any of them. UserFolderOf does not correct the case, so it
 * needs the result of StoredUserName, not the raw entry.
 */
#include "store/UserNames.h"

#include "app/ProgramDir.h"
#include "store/XMLUserList.h"

#include <QDir>
#include <QFileInfo>

QString AdminUserName()
{
    return QStringLiteral("admin");
}

bool IsSafeUserName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
        const char16_t u = c.unicode();
        // Refuses the control ranges below 0x20, 0x7F and 0x80 to 0x9F: a tab (0x09) fails, a
        // space (0x20) and "é" (0xE9) pass.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            return false;
    }
    return true;
}

bool IsSafeUserName(const char *utf8Name)
{
    return utf8Name && IsSafeUserName(QString::fromUtf8(utf8Name));
}

bool SameUserName(const QString &a, const QString &b)
{
    return a.toLower() == b.toLower();
}

QString GlobalUserDirectory()
{
    return QDir::cleanPath(QDir(ProgramDirectory()).absoluteFilePath(QStringLiteral("../User")));
}

QString StoredUserName(const QString &enteredName)
{
    if (!IsSafeUserName(enteredName))
        return QString();
    if (SameUserName(enteredName, AdminUserName()))
        return AdminUserName();

    const QString userDir = GlobalUserDirectory();
    XMLUserList list;
    const QByteArray listPath =
        (UserFolderOf(AdminUserName()) + QStringLiteral("/userlist.xml")).toUtf8();
    list.LoadFile(listPath.constData());
    USER_LIST_ITEM item;
    for (int r = list.GetFirstUser(item); r == 0; r = list.GetNextUser(item, false)) {
        const QString stored = QString::fromUtf8(item.UserName);
        // The stored name is checked as well as the entered one, because it comes from a file and
        // the result goes on to become a folder name.
        if (IsSafeUserName(stored) && SameUserName(stored, enteredName))
            return stored;
    }

    // No list entry: a folder that matches ignoring case (folders only, never a link).
    const QFileInfoList entries =
        QDir(userDir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &fi : entries) {
        if (SameUserName(fi.fileName(), enteredName))
            return fi.fileName();
    }
    return enteredName;
}

QString UserFolderOf(const QString &storedName)
{
    if (!IsSafeUserName(storedName))
        return QString();
    return GlobalUserDirectory() + QLatin1Char('/') + storedName;
}
