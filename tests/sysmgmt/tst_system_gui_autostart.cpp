// Start with the desktop session: every OK of the settings page writes the autostart entry while
// "Start with the OS" is checked and removes it otherwise, in the user's configuration folder
// ($XDG_CONFIG_HOME); a folder that cannot be written is reported, the settings are saved all
// the same.
#include "PromptRecorder.h"
#include "SystemPageFixture.h"

#include "sysmgmt/AutoStartEntry.h"
#include "sysmgmt/SystemManagePage.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QSettings>
#include <QTest>
#include <QToolButton>

namespace {

QString T(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

QString ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestSystemAutostart : public QObject
{
    Q_OBJECT
    SystemPageFixture f;

    void Ok(CSystemManagePage &page)
    {
        QTest::mouseClick(page.findChild<QToolButton *>(QStringLiteral("m_btnOK")), Qt::LeftButton);
    }

    void SetAutoStart(CSystemManagePage &page, bool on)
    {
        QCheckBox *box = page.findChild<QCheckBox *>(QStringLiteral("m_ckbAutoStart"));
        if (box->isChecked() != on)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QCOMPARE(box->isChecked(), on);
    }

private slots:
    void init()
    {
        QVERIFY(f.setUp());
        // Values the page stores back unchanged, so that no backup question comes in between.
        CDataCenter::GetInstance()->EditSystemSettings([](SYSTEM_SETTINGS &s) {
            s.storage.minFreeSpaceMB = 1024;
            s.storage.timedPackInterval = 15;
        });
    }
    void cleanup() { f.tearDown(); }

    void entryFollowsTheCheckBoxAtEveryOk()
    {
        CSystemManagePage page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        PromptRecorder prompts(0);
        const QString entry = f.autostartEntry();
        QCOMPARE(CAutoStartEntry::EntryPath(), entry);

        SetAutoStart(page, true);
        Ok(page);
        QVERIFY(QFile::exists(entry));
        QSettings desktop(entry, QSettings::IniFormat);
        QCOMPARE(desktop.value("Desktop Entry/Type").toString(), QStringLiteral("Application"));
        const QString exec =
            ReadAll(entry).section(QStringLiteral("Exec="), 1).section(QLatin1Char('\n'), 0, 0);
        QCOMPARE(exec, CAutoStartEntry::ExecCommand(QCoreApplication::applicationFilePath()));
        QVERIFY(exec.endsWith(QStringLiteral(" -Auto")));
        QCOMPARE(f.globalValue("Login/AutoStart"), QStringLiteral("true"));

        // Rewritten at every OK, also when nothing changed.
        QVERIFY(QFile::remove(entry));
        Ok(page);
        QVERIFY(QFile::exists(entry));

        SetAutoStart(page, false);
        Ok(page);
        QVERIFY(!QFile::exists(entry));
        QCOMPARE(f.globalValue("Login/AutoStart"), QStringLiteral("false"));
        // Removed at every OK, also when someone put it back.
        QVERIFY(CAutoStartEntry::Write(QStringLiteral("/opt/corvane/bin/Corvane3")));
        Ok(page);
        QVERIFY(!QFile::exists(entry));
        QCOMPARE(prompts.count(), 0);
        // Nothing named after the old registry key is left anywhere near.
        QVERIFY(QDir(f.config->path())
                    .entryList(QStringList{QStringLiteral("*HKEY*")}, QDir::AllEntries)
                    .isEmpty());
        QVERIFY(QDir(f.tree->binDir())
                    .entryList(QStringList{QStringLiteral("*HKEY*")}, QDir::AllEntries)
                    .isEmpty());
    }

    void failureIsShown_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("write") << true;
        QTest::newRow("remove") << false;
    }

    void failureIsShown()
    {
        QFETCH(bool, on);
        // Writing fails where "autostart" is a plain file; removing fails where the entry's
        // name is taken by a folder that is not empty.
        if (on)
            QVERIFY(f.tree->writeFile("blocked/autostart", "not a folder"));
        else
            QVERIFY(f.tree->writeFile("blocked/autostart/CorvaneClient.desktop/keep", "x"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(f.tree->path("blocked")));
        CSystemManagePage page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        SetAutoStart(page, on);
        PromptRecorder prompts(0);
        Ok(page);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).kind, PromptInfo);
        QVERIFY(prompts.at(0).text.startsWith(T("Tip.Start with the OS could not be set!")));
        QVERIFY(prompts.at(0).text.endsWith(
            QStringLiteral("/blocked/autostart/CorvaneClient.desktop")));
        QCOMPARE(f.globalValue("Login/AutoStart"),
                 on ? QStringLiteral("true") : QStringLiteral("false"));
    }

    void execLineQuoting_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << QStringLiteral("/opt/corvane/bin/Corvane3")
                               << QStringLiteral("\"/opt/corvane/bin/Corvane3\" -Auto");
        QTest::newRow("blank") << QStringLiteral("/home/a b/Corvane3")
                               << QStringLiteral("\"/home/a b/Corvane3\" -Auto");
        QTest::newRow("quote, dollar, back quote")
            << QStringLiteral("/x/\"$`/C") << QStringLiteral("\"/x/\\\\\"\\\\$\\\\`/C\" -Auto");
        QTest::newRow("backslash")
            << QStringLiteral("/x\\y/C") << QStringLiteral("\"/x\\\\\\\\y/C\" -Auto");
        QTest::newRow("percent") << QStringLiteral("/x%u/C") << QStringLiteral("\"/x%%u/C\" -Auto");
        QTest::newRow("line break") << QStringLiteral("/x\n/C") << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void execLineQuoting()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(CAutoStartEntry::ExecCommand(program), exec);
        QCOMPARE(CAutoStartEntry::Write(program), !exec.isEmpty());
    }
};

QTEST_MAIN(TestSystemAutostart)
#include "tst_system_gui_autostart.moc"
