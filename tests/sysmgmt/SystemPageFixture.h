#pragma once
// A logged-in administrator on a temporary copy of the program tree, two language files
// (English and a second one), a private configuration folder for the autostart entry and a
// fixed 100 GiB volume behind every path, for tests of the system settings page.
#include "TempProgramTree.h"

#include "app/GlobalContext.h"
#include "app/GlobalFunc.h"
#include "app/InitLanguage.h"
#include "store/DataCenter.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

struct SystemPageFixture
{
    std::unique_ptr<TempProgramTree> tree;
    std::unique_ptr<QTemporaryDir> config;

    bool setUp()
    {
        // The language table lives as long as the process: English from the source tree and a
        // second language, so that the combo box has something to change to.
        static QTemporaryDir languages;
        static const bool languageRead = [] {
            if (!languages.isValid() || !QDir().mkpath(languages.filePath("bin")) ||
                !QDir().mkpath(languages.filePath("Language")))
                return false;
            if (!QFile::copy(
                    QStringLiteral(CORVANE_TEST_SOURCE_DIR "/runtime/Language/English.ini"),
                    languages.filePath("Language/English.ini")))
                return false;
            QFile second(languages.filePath("Language/Zweite.ini"));
            if (!second.open(QIODevice::WriteOnly))
                return false;
            second.write("[Info]\nLanguage=Zweite\nAuthor=test\n\n[String]\n");
            second.close();
            QFile config(languages.filePath("Config.ini"));
            if (!config.open(QIODevice::WriteOnly))
                return false;
            config.write("[Basic]\nLanguage=English\n");
            config.close();
            CInitLanguage *language = CInitLanguage::GetInstance();
            language->ScanLanguages(languages.filePath("bin"));
            return language->SetLanguage(languages.filePath("Config.ini")) &&
                   language->GetLanguageList().size() == 2;
        }();
        if (!languageRead)
            return false;
        config.reset(new QTemporaryDir);
        if (!config->isValid())
            return false;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config->path()));
        tree.reset(new TempProgramTree);
        if (!tree->isValid())
            return false;
        SetFreeSpaceProvider([](const QString &, quint64 &total, quint64 &free) {
            total = quint64(100) << 30;
            free = total / 2;
            return true;
        });
        CDataCenter *store = CDataCenter::GetInstance();
        if (!store->SetCurrentUser(QStringLiteral("admin")))
            return false;
        return store->LoadSettings();
    }

    void tearDown()
    {
        SetFreeSpaceProvider({});
        CDataCenter::ReleaseInstance();
        CGlobalContext::ReleaseInstance();
        tree.reset();
        qunsetenv("XDG_CONFIG_HOME");
        config.reset();
    }

    // A value of the global (../User) or the user's Config.ini as the files hold it now.
    QString globalValue(const QString &key) const
    {
        return QSettings(tree->userDir() + QStringLiteral("/Config.ini"), QSettings::IniFormat)
            .value(key)
            .toString();
    }
    QString userValue(const QString &key) const
    {
        return QSettings(CDataCenter::GetInstance()->GetUserFolder() +
                             QStringLiteral("/Config.ini"),
                         QSettings::IniFormat)
            .value(key)
            .toString();
    }
    QString autostartEntry() const
    {
        return config->filePath(QStringLiteral("autostart/CorvaneClient.desktop"));
    }
};
