// Keeps runtime/Language/English.ini complete: every literal key the program passes to
// Translate(...) must have an English text there. Run on the source tree, so a key added in
// code without its entry fails here with its file and line.
#include "app/GlobalFunc.h"
#include "app/IniReader.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

// Compares the texts the program asks for with the language file that supplies them. initTestCase
// runs first and sets the source folder and ini path that the other slots read. One slot scans the
// sources for Translate calls, another asks MessageErrorKey for its keys, and both look the keys
// up through CIniReader. The remaining slots check the file itself: its Info section, its entry
// lines and its quoting. Problems are collected in a list and reported together, so one run shows
// all that a slot found.
class TestEnglishIni : public QObject
{
    Q_OBJECT

private:
    QString m_source;
    QString m_iniPath;

    // Turns a literal as written in source into the string the compiler would make of it, for the
    // escapes \n, \t and those that stand for the character itself, such as \" and \\. The source
    // characters a\nb, four in all, become three: a, a line break, b. Without this a key holding
    // an escape would not match its entry.
    static QString unescape(const QString &literal)
    {
        QString out;
        for (int i = 0; i < literal.size(); ++i) {
            // A backslash at the very end has nothing after it to read, so it is copied as it
            // stands.
            if (literal[i] == QLatin1Char('\\') && i + 1 < literal.size()) {
                ++i;
                out += literal[i] == QLatin1Char('n')   ? QChar('\n')
                       : literal[i] == QLatin1Char('t') ? QChar('\t')
                                                        : literal[i];
            } else {
                out += literal[i];
            }
        }
        return out;
    }

private slots:
    // The environment variable wins over the path compiled in, so the same binary can check
    // another source tree. A failed QVERIFY2 here makes Qt Test skip the other slots, which all
    // need the ini file.
    void initTestCase()
    {
        m_source = QString::fromLocal8Bit(qgetenv("CORVANE_SOURCE_DIR"));
        if (m_source.isEmpty())
            m_source = QStringLiteral(CORVANE_TEST_SOURCE_DIR);
        m_iniPath = m_source + QStringLiteral("/runtime/Language/English.ini");
        QVERIFY2(QFile::exists(m_iniPath), qPrintable(m_iniPath));
    }

    void fileDeclaresEnglish()
    {
        QSettings settings(m_iniPath, QSettings::IniFormat);
        QCOMPARE(settings.value("Info/Language").toString(), QStringLiteral("English"));
        QVERIFY(!settings.value("Info/Author").toString().isEmpty());
    }

    void everyTranslatedLiteralHasAnEntry()
    {
        const CIniReader english(m_iniPath);
        // Translate( [QStringLiteral( | QString( | QLatin1String( | QString::fromUtf8( | tr(] "key" )
        static const QRegularExpression call(
            QString::fromLatin1("\\bTranslate\\s*\\(\\s*(?:(?:QStringLiteral|QLatin1String|QString:"
                                ":fromUtf8|QString|tr)\\s*\\(\\s*u?8?\"((?:[^\"\\\\\\n]|\\\\.)*)"
                                "\"\\s*\\)|u?8?\"((?:[^\"\\\\\\n]|\\\\.)*)\")\\s*\\)"));

        QStringList missing;
        int found = 0;
        // Compared with the first folder of the relative path only, so src/tests/a.cpp would still
        // be scanned while tests/a.cpp is not.
        const QStringList skipTop{QStringLiteral("tests"), QStringLiteral("runtime"),
                                  QStringLiteral(".git")};
        QDirIterator it(m_source, QStringList{"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = QDir(m_source).relativeFilePath(path);
            const QString top = rel.section(QLatin1Char('/'), 0, 0);
            // Build folders may hold generated sources, and the prefix test covers names such as
            // build-debug as well.
            if (skipTop.contains(top) || top.startsWith(QLatin1String("build")))
                continue;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            // The pattern wants the closing bracket right after the literal, so a call that builds
            // its key at run time, such as Translate("a" + b), does not match and is not checked.
            auto m = call.globalMatch(text);
            while (m.hasNext()) {
                const auto match = m.next();
                // Group 1 holds a literal wrapped in QStringLiteral(...) or the like, group 2 a
                // bare one. Just one of them takes part in a match, and the other is null.
                const QString key =
                    unescape(match.captured(1).isNull() ? match.captured(2) : match.captured(1));
                ++found;
                const int line = int(text.left(match.capturedStart()).count(QLatin1Char('\n'))) + 1;
                const QString where = QStringLiteral("%1:%2: \"%3\"").arg(rel).arg(line).arg(key);
                // An ini line is split at its '=', and square brackets mark a section, so such a
                // key is reported without being looked up.
                if (key.contains(QLatin1Char('=')) ||
                    (key.contains(QLatin1Char('[')) && key.contains(QLatin1Char(']'))))
                    missing << where +
                                   QStringLiteral(" (cannot be written as a language-file key)");
                else if (english.Value(QStringLiteral("String/") + key).isEmpty())
                    missing << where;
            }
        }
        qInfo("%d Translate literals checked", found);
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("missing from English.ini:\n") + missing.join('\n')));
    }

    void everyResultTextHasAnEntry()
    {
        const CIniReader english(m_iniPath);
        QStringList missing;
        // Each command is tried with 26 codes, from -20 to 5, so success, failure and codes
        // without a text of their own all have to lead to a key.
        for (int command : {14, 403, 7, 3, 6}) {
            for (int code = -20; code <= 5; ++code) {
                const QString key = MessageErrorKey(command, code, code);
                QVERIFY(!key.isEmpty());
                // Several codes can share one key, which is then listed once.
                if (english.Value(QStringLiteral("String/") + key).isEmpty() &&
                    !missing.contains(key))
                    missing << key;
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
    }

    // Reads the raw lines instead of using CIniReader, because a lookup by key returns one text
    // and cannot show that the key stands there twice.
    void entriesAreUniqueAndNotEmpty()
    {
        QFile f(m_iniPath);
        QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
        QSet<QString> seen;
        QStringList problems;
        bool inString = false;
        int line = 0;
        while (!f.atEnd()) {
            const QString text = QString::fromUtf8(f.readLine()).trimmed();
            ++line;
            if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) {
                // Any other section header switches the check off again, so keys outside [String]
                // are not looked at.
                inString = text == QLatin1String("[String]");
                continue;
            }
            if (!inString || text.isEmpty())
                continue;
            const int eq = text.indexOf(QLatin1Char('='));
            // indexOf gives -1 without '=' and 0 for an empty key. As the line is trimmed, "Key=
            // " ends in '=' and counts as having no text.
            if (eq <= 0 || eq == text.size() - 1) {
                problems << QStringLiteral("line %1: no key or no text").arg(line);
                continue;
            }
            if (seen.contains(text.left(eq)))
                problems
                    << QStringLiteral("line %1: duplicate key %2").arg(line).arg(text.left(eq));
            seen.insert(text.left(eq));
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // The program's reader takes a text as it stands in the file: quotes put around a text to
    // keep its trailing blank would show on the screen ("Added user "Neo).
    void textsAreNotQuoted()
    {
        const CIniReader english(m_iniPath);
        // Passes only if the reader keeps the blank at the end of the entry, since the name is
        // appended directly to it.
        QCOMPARE(english.Value(QStringLiteral("String/User.Add user")) + QStringLiteral("Neo"),
                 QStringLiteral("Added user Neo"));
        QFile f(m_iniPath);
        QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
        QStringList quoted;
        int line = 0;
        while (!f.atEnd()) {
            // Only the line break goes, not other white space, because blanks at the end belong to
            // the text.
            const QString text = QString::fromUtf8(f.readLine()).remove(QLatin1Char('\n'));
            ++line;
            const QString value = text.section(QLatin1Char('='), 1, 1);
            if (value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                quoted << QStringLiteral("line %1: %2").arg(line).arg(text);
        }
        QVERIFY2(quoted.isEmpty(), qPrintable(quoted.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestEnglishIni)
#include "tst_englishini.moc"
