// The language table: which files register, how the current language is chosen, translation
// with fall-back to the key, text encodings, locales, and the language-change signal.
#include "app/InitLanguage.h"
#include "TempProgramTree.h"

#include <QApplication>
#include <QFile>
#include <QtTest>

namespace {
// Exercises the language table against small program trees written to a temporary folder, one tree
// per test, so no test depends on the files of another. A test writes language files and usually a
// settings file, has ScanLanguages collect the former, then SetLanguage read the latter and pick
// the current language; Translate and the getters show the outcome. The scan comes first because
// SetLanguage picks among the files it found. The last test leaves files aside and checks how a
// language change reaches the application's style sheet and the registered objects.
QByteArray languageFile(const QByteArray &name, const QByteArray &strings = QByteArray())
{
    // The [String] section comes last so that the caller's lines fall into it; without any, the
    // section is there but empty. An empty name still writes the "Language=" line, which differs
    // from a file that has no such line.
    return "[Info]\nLanguage=" + name + "\nAuthor=Tester\n\n[String]\n" + strings;
}

class Retranslated : public CTranslationBase
{
    Q_OBJECT
public:
    using CTranslationBase::CTranslationBase;
    // One entry for each call, in order, so a second notification for the same change would show
    // as a longer list.
    QList<int> received;
public slots:
    void translation(LanguageType type) override { received.append(int(type)); }
};
}

class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    void registersFilesEndingInIni()
    {
        TempProgramTree tree(TempProgramTree::Empty);
        QVERIFY(tree.isValid());
        QVERIFY(tree.writeFile("Language/de.ini", languageFile("Deutsch")));
        // Has no dot before "ini" and is still expected in the list: the end of the name decides,
        // not a proper extension. "lang.ini.bak" holds the letters only in the middle and stays
        // out.
        QVERIFY(tree.writeFile("Language/fr_ini", languageFile("FRANCAIS")));
        QVERIFY(tree.writeFile("Language/B.ini", languageFile("Bee")));
        QVERIFY(tree.writeFile("Language/a.ini", languageFile("Ay")));
        QVERIFY(tree.writeFile("Language/lang.ini.bak", languageFile("Backup")));
        QVERIFY(tree.writeFile("Language/noname.ini", "[Info]\nAuthor=x\n"));
        QVERIFY(tree.writeFile("Language/emptyname.ini", languageFile("")));
        QVERIFY(tree.writeFile("Language/folder.ini/inner.ini", languageFile("Inner")));
        // A link to a file that registers by itself. Deutsch is expected once below, so the link
        // must not add a second entry.
        QVERIFY(QFile::link(tree.path("Language/de.ini"), tree.path("Language/link.ini")));

        CInitLanguage table;
        QVERIFY(table.ScanLanguages(tree.binDir()));
        QStringList names, files;
        for (const LANGUAGE_INFO *info : table.GetLanguageList()) {
            names << info->name;
            files << info->file;
        }
        // This order fits file names compared without regard to case: a.ini, B.ini, de.ini,
        // fr_ini. Comparing byte values would put B.ini first, since capitals come before small
        // letters.
        QCOMPARE(names, (QStringList{"Ay", "Bee", "Deutsch", "FRANCAIS"}));
        // The path is compared as text, with its "/../" left in; a scan that tidied its paths
        // would fail here although it named the same file.
        QCOMPARE(files.first(), tree.binDir() + "/../Language/a.ini");
        QCOMPARE(table.GetLanguageList().first()->author, QStringLiteral("Tester"));
    }

    void noLanguageFolder()
    {
        QTemporaryDir dir;
        CInitLanguage table;
        // A missing folder does not make the scan fail. Callers learn that there is no language
        // from the empty list, or from SetLanguage returning false.
        QVERIFY(table.ScanLanguages(dir.path() + "/bin"));
        QVERIFY(table.GetLanguageList().isEmpty());
        QVERIFY(!table.SetLanguage(dir.path() + "/User/Config.ini"));
        QCOMPARE(table.Translate("Tip.Success!"), QStringLiteral("Tip.Success!"));
        QCOMPARE(table.GetCurrentLanguageFile(), QString());
    }

    void selectsFromConfigAndTranslates()
    {
        TempProgramTree tree(TempProgramTree::Empty);
        // Two files carry the name English, so the choice between them rests on their place in the
        // list alone.
        QVERIFY(tree.writeFile("Language/A_first.ini",
                               languageFile("English", "Tip.Success!=First success\n")));
        QVERIFY(tree.writeFile("Language/b_second.ini",
                               languageFile("English", "Tip.Success!=Second success\n")));
        // Three awkward values: a plain one, one left empty, and one with a second equals sign.
        // The checks on Translate below show what becomes of each.
        QVERIFY(
            tree.writeFile("Language/zh.ini",
                           languageFile("Chinese", "Tip.Success!=Done\nTip.Empty=\nSys.A=x=y\n")));
        QVERIFY(tree.writeFile("User/Config.ini", "[Basic]\nLanguage=English\n"));

        // Empty base directory and empty path: the program directory and its ../User/Config.ini.
        CInitLanguage table;
        QVERIFY(table.ScanLanguages(QString()));
        // Files that share a language name are each kept; the name is no unique key of the list.
        QCOMPARE(table.GetLanguageList().size(), 3);
        QVERIFY(table.SetLanguage(QString()));
        QCOMPARE(table.CurrentLanguageName(), QStringLiteral("English"));
        // Of the two files named English the first in the list wins, so "First success" is the
        // text found, not "Second success".
        QCOMPARE(table.GetCurrentLanguageFile(), tree.binDir() + "/../Language/A_first.ini");
        QCOMPARE(table.GetConfigureLanguage(), table.GetCurrentLanguageFile());
        QCOMPARE(table.Translate("Tip.Success!"), QStringLiteral("First success"));

        QVERIFY(tree.writeFile("User/Other.ini", "[Basic]\nLanguage=Chinese\n"));
        QVERIFY(table.SetLanguage(tree.path("User/Other.ini")));
        QCOMPARE(table.Translate("Tip.Success!"), QStringLiteral("Done"));
        // An entry with an empty value counts as untranslated: the key comes back, just as for a
        // key that is not in the file, so the user never faces a blank text here.
        QCOMPARE(table.Translate("Tip.Empty"), QStringLiteral("Tip.Empty"));
        QCOMPARE(table.Translate("Tip.Missing"), QStringLiteral("Tip.Missing"));
        // The line is "Sys.A=x=y" and the result "x": the value ends at the second equals sign. A
        // text for a language file therefore cannot contain one.
        QCOMPARE(table.Translate("Sys.A"), QStringLiteral("x"));
        QCOMPARE(table.Translate(QString()), QString());

        // A name no file carries keeps the language that was current.
        QVERIFY(tree.writeFile("User/None.ini", "[Basic]\nLanguage=Klingon\n"));
        // Returns true although Klingon was not found, because Chinese is still current. In
        // nameComparisonIsCaseSensitive the name is not found either, but nothing was current
        // before, and the result is false.
        QVERIFY(table.SetLanguage(tree.path("User/None.ini")));
        QCOMPARE(table.Translate("Tip.Success!"), QStringLiteral("Done"));
    }

    void nameComparisonIsCaseSensitive()
    {
        TempProgramTree tree(TempProgramTree::Empty);
        QVERIFY(
            tree.writeFile("Language/en.ini", languageFile("English", "Tip.Success!=Success!\n")));
        QVERIFY(tree.writeFile("User/Config.ini", "[Basic]\nLanguage=english\n"));
        CInitLanguage table;
        table.ScanLanguages(tree.binDir());
        QVERIFY(!table.SetLanguage(tree.path("User/Config.ini")));
        QCOMPARE(table.Translate("Tip.Success!"), QStringLiteral("Tip.Success!"));
        QCOMPARE(table.GetCurrentLanguageFile(), QString());
        // With no language current the locale is still a definite one, English (United States),
        // not the system's.
        QCOMPARE(table.GetCurrentLocale(), QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // A settings file found damaged (kept aside, no good copy left) names no language: the
    // shipped one stands in; an intact file without a language keeps the bare keys.
    void damagedConfigFallsBackToShippedLanguage()
    {
        TempProgramTree tree(TempProgramTree::Empty);
        QVERIFY(
            tree.writeFile("Language/de.ini", languageFile("Deutsch", "Tip.Success!=Erfolg\n")));
        QVERIFY(
            tree.writeFile("Language/en.ini", languageFile("English", "Tip.Success!=Success!\n")));
        QVERIFY(tree.writeFile("User/Config.ini", "[Basic]\nTitle=x\n"));
        // A table of its own for each case, so that a language chosen in one cannot stay current
        // in the other. Both read the same settings file; only the flag passed to
        // SetLanguageOrShipped differs.
        CInitLanguage intact;
        intact.ScanLanguages(tree.binDir());
        QVERIFY(!intact.SetLanguageOrShipped(tree.path("User/Config.ini"), false));
        QCOMPARE(intact.Translate("Tip.Success!"), QStringLiteral("Tip.Success!"));
        CInitLanguage damaged;
        damaged.ScanLanguages(tree.binDir());
        QVERIFY(damaged.SetLanguageOrShipped(tree.path("User/Config.ini"), true));
        QCOMPARE(damaged.Translate("Tip.Success!"), QStringLiteral("Success!"));
        QCOMPARE(damaged.CurrentLanguageName(), QStringLiteral("English"));
    }

    void missingConfig()
    {
        TempProgramTree tree(TempProgramTree::Empty);
        QVERIFY(
            tree.writeFile("Language/en.ini", languageFile("English", "Tip.Success!=Success!\n")));
        CInitLanguage table;
        table.ScanLanguages(tree.binDir());
        QVERIFY(!table.SetLanguage(tree.path("User/Config.ini")));
        QCOMPARE(table.CurrentLanguageName(), QString());
        QCOMPARE(table.Translate("Tip.Success!"), QStringLiteral("Tip.Success!"));
    }

    void byteOrderMark_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::newRow("UTF-8 without BOM") << QByteArray();
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xef\xbb\xbf");
    }

    void byteOrderMark()
    {
        QFETCH(QByteArray, prefix);
        // The literal is split because "a" is a hexadecimal digit: written in one piece, the
        // escape \xa7 would swallow it and no longer fit a byte. The "q" after \xa9 further down
        // needs no split.
        const QByteArray name = "Fran\xc3\xa7"
                                "ais";
        TempProgramTree tree(TempProgramTree::Empty);
        // The mark goes before "[Info]". If it were read as part of that line, the section would
        // not be recognised, and the list below would not hold its one entry.
        QVERIFY(tree.writeFile(
            "Language/fr.ini",
            prefix + languageFile(name, "Dev.Device Name=Nom de l'\xc3\xa9quipement\n")));
        QVERIFY(tree.writeFile("User/Config.ini", "[Basic]\nLanguage=" + name + "\n"));
        CInitLanguage table;
        table.ScanLanguages(tree.binDir());
        QCOMPARE(table.GetLanguageList().size(), 1);
        QCOMPARE(table.GetLanguageList().first()->name, QString::fromUtf8(name));
        QVERIFY(table.SetLanguage(tree.path("User/Config.ini")));
        QCOMPARE(table.Translate("Dev.Device Name"),
                 QString::fromUtf8("Nom de l'\xc3\xa9quipement"));
    }

    void locales_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("Chinese") << "Chinese" << QLocale(QLocale::Chinese, QLocale::China);
        QTest::newRow("TradChinese") << "TradChinese" << QLocale(QLocale::Chinese, QLocale::Taiwan);
        QTest::newRow("English") << "English" << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("FRANCAIS") << "FRANCAIS" << QLocale(QLocale::French, QLocale::France);
        QTest::newRow("Polan") << "Polan" << QLocale(QLocale::Polish, QLocale::Poland);
        QTest::newRow("Russian") << "Russian" << QLocale(QLocale::Russian, QLocale::Russia);
        QTest::newRow("Spanish") << "Spanish" << QLocale(QLocale::Spanish, QLocale::Spain);
        // Names without a locale of their own get English (United States). The comparison is
        // exact, so "spanish" lands here too, and entries such as FRANCAIS and Polan match only as
        // spelled.
        QTest::newRow("other") << "Deutsch" << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("wrong case")
            << "spanish" << QLocale(QLocale::English, QLocale::UnitedStates);
    }

    void locales()
    {
        QFETCH(QString, name);
        QFETCH(QLocale, locale);
        TempProgramTree tree(TempProgramTree::Empty);
        QVERIFY(tree.writeFile("User/Config.ini", "[Basic]\nLanguage=" + name.toUtf8() + "\n"));
        CInitLanguage table;
        table.ScanLanguages(tree.binDir());
        // The result is left unchecked: no language file was written, so no language can be
        // selected. The locale must follow from the configured name alone.
        table.SetLanguage(tree.path("User/Config.ini"));
        QCOMPARE(table.GetCurrentLocale(), locale);
    }

    void singleton()
    {
        QVERIFY(CInitLanguage::GetInstance());
        QCOMPARE(CInitLanguage::GetInstance(), CInitLanguage::GetInstance());
        QCOMPARE(CLanguageManage::GetInstance(), CLanguageManage::GetInstance());
    }

    void languageChangeSetsFontAndNotifies_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("0: Chinese font")
            << 0
            << QString::fromUtf8(
                   "QWidget{font-family:\xe5\xbe\xae\xe8\xbd\xaf\xe9\x9b\x85\xe9\xbb\x91;font-size:"
                   "12;}QWidget#checked{font:bold }");
        QTest::newRow("5: arial") << 5
                                  << QStringLiteral("QWidget{font-family:arial;font-size:12;}");
    }

    void languageChangeSetsFontAndNotifies()
    {
        QFETCH(int, type);
        QFETCH(QString, sheet);
        CLanguageManage hub;
        // Both objects are given this local hub, not the shared instance. The hub is declared
        // first and so outlives them.
        Retranslated a(&hub), b(&hub);
        Retranslated detached(nullptr);
        // The style sheet belongs to the whole application and would carry over from the previous
        // row; emptied here, it can match only if this call sets it.
        qApp->setStyleSheet(QString());
        hub.translationUI(LanguageType(type));
        // Checked straight after the call with no event loop run, so the sheet and the
        // notifications have to be done before translationUI returns.
        QCOMPARE(qApp->styleSheet(), sheet);
        QCOMPARE(a.received, QList<int>{type});
        QCOMPARE(b.received, QList<int>{type});
        QVERIFY(detached.received.isEmpty());
    }
};

// The style sheet test needs a QApplication, which the guiless main would not create.
QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
