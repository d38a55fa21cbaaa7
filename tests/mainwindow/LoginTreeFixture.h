/*
 * Builds a small program tree on disk, points the language object at it and offers helpers that
 * write and read user and settings files there. setUp comes first, since the file helpers resolve
 * their paths through the tree, and it returns false at the first step that fails. tearDown
 * releases the process-wide store and context, so that their state does not carry over into the
 * next test.
 */
#pragma once
// A temporary program tree with the shipped English texts and user folders written by the
// test: the ground on which the login, lock and password-change tests run.
#include "TempProgramTree.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/PasswordCipher.h"
#include "app/UserPassword.h"
#include "store/DataCenter.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <memory>

struct LoginTreeFixture
{
    std::unique_ptr<TempProgramTree> tree;

    // withUserDir false: the tree has no User folder at all.
    bool setUp(bool withUserDir = true)
    {
        tree.reset(new TempProgramTree(TempProgramTree::Empty));
        if (!tree->isValid())
            return false;
        QFile english(QStringLiteral(CORVANE_TEST_SOURCE_DIR "/runtime/Language/English.ini"));
        if (!english.open(QIODevice::ReadOnly) ||
            !tree->writeFile("Language/English.ini", english.readAll()))
            return false;
        if (!tree->writeFile("User/Config.ini", "[Basic]\nLanguage=English\n"))
            return false;
        CInitLanguage *language = CInitLanguage::GetInstance();
        language->ScanLanguages(tree->binDir());
        if (!language->SetLanguage(tree->path("User/Config.ini")))
            return false;
        CGlobalContext::GetInstance();
        // The folder can go only now: the steps above write Config.ini into it and hand that path
        // to SetLanguage.
        if (!withUserDir && !QDir(tree->userDir()).removeRecursively())
            return false;
        return true;
    }

    void tearDown()
    {
        CDataCenter::ReleaseInstance();
        CGlobalContext::ReleaseInstance();
        // The tree goes last, so its files still exist while the store and the context are
        // released.
        tree.reset();
    }

    // The old reversible form of a password.
    static QByteArray OldForm(const QByteArray &plain)
    {
        // Zeroed, because the result is read as a C string up to the first zero byte; a failed
        // call gives an empty array.
        char out[256] = {};
        return EncryptPassword(plain.constData(), out) ? QByteArray(out) : QByteArray();
    }

    // Writes User/<folder>/userinfo.xml with the stored password value.
    bool writeUser(const QString &folder, const QByteArray &stored, int type = 1) const
    {
        if (!QDir().mkpath(tree->path("User/" + folder)))
            return false;
        XMLUserInfo user;
        user.SetUserName(folder.toUtf8().constData());
        user.SetUserPassword(stored.constData());
        user.UserType = type;
        user.UserPower = 0xFF;
        return user.SaveFile(userFile(folder).toUtf8().constData()) == 0;
    }

    QString userFile(const QString &folder) const
    {
        return tree->path("User/" + folder + "/userinfo.xml");
    }

    // The stored password value of a user's file.
    QByteArray storedPassword(const QString &folder) const
    {
        XMLUserInfo user;
        // The marker keeps a file that did not load apart from an empty stored value.
        if (user.LoadFile(userFile(folder).toUtf8().constData()) != 0)
            return QByteArray("<unreadable>");
        return QByteArray(user.UserPassword);
    }

    QString configPath() const { return tree->path("User/Config.ini"); }

    // Keys are section/name, as "Basic/Language", which setUp writes as English; a missing key
    // gives an invalid QVariant.
    QVariant config(const QString &key) const
    {
        QSettings ini(configPath(), QSettings::IniFormat);
        return ini.value(key);
    }

    void setConfig(const QVariantMap &values) const
    {
        // The local object writes its changes to the file when it is destroyed on return.
        QSettings ini(configPath(), QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            ini.setValue(it.key(), it.value());
    }

    static QString tr(const char *key)
    {
        return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
    }
};
