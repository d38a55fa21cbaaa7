// CIniReader line rules and the CMyThread lifecycle.
#include "app/IniReader.h"
#include "app/MyThread.h"

#include <QAtomicInt>
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QtTest>

// Tests two unrelated classes: how CIniReader turns file text into values looked up as
// section/key, and how CMyThread runs, finishes and is destroyed. The parsing cases are mostly
// table rows passed through one test function, and each content goes into a fresh file in a
// temporary directory shared by the slots. The thread tests hand over a captureless function plus
// a void pointer, so results come back through statics or an owner struct that the test reads
// afterwards.
class TestIniReader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Incremented before use, so the first file is f1.ini and no case overwrites the file of
    // another.
    int m_files = 0;

    QString writeIni(const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("f%1.ini").arg(++m_files));
        // The write is buffered; the destructor closes and flushes the file on return, before the
        // caller's reader opens the path.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(content);
        return path;
    }

private slots:
    // An empty expected value covers both a key stored empty and an absent key, because Value
    // gives an empty string for either.
    void rules_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        QTest::newRow("section and key") << QByteArray("[Basic]\nTitle=Viewer\n") << "Basic/Title"
                                         << "Viewer";
        // The value ends at the second equals sign: Title=a=b yields a, and the rest is dropped.
        QTest::newRow("second equals cuts value")
            << QByteArray("[Basic]\nTitle=a=b\n") << "Basic/Title"
            << "a";
        // Only the brackets are removed, so " [Basic] " becomes the section " Basic " and lookups
        // must include both blanks.
        QTest::newRow("blanks around brackets kept")
            << QByteArray(" [Basic] \nTitle=x\n") << " Basic /Title"
            << "x";
        QTest::newRow("blanks around brackets: plain name empty")
            << QByteArray(" [Basic] \nTitle=x\n") << "Basic/Title"
            << "";
        QTest::newRow("blanks around equals kept")
            << QByteArray("[Basic]\nTitle = x\n") << "Basic/Title "
            << " x";
        QTest::newRow("blanks around equals: trimmed key absent")
            << QByteArray("[Basic]\nTitle = x\n") << "Basic/Title"
            << "";
        // The line has both brackets and an equals sign; the bracket rule wins, so the section is
        // a=b.
        QTest::newRow("bracketed equals is a section") << QByteArray("[a=b]\nk=v\n") << "a=b/k"
                                                       << "v";
        // Had the equals rule won, the line would have been stored under the still empty section
        // with the key "[a", which is the lookup tried here.
        QTest::newRow("bracketed equals stores no key") << QByteArray("[a=b]\n") << "/[a"
                                                        << "";
        QTest::newRow("later value wins")
            << QByteArray("[Basic]\nTitle=1\nTitle=2\n") << "Basic/Title"
            << "2";
        // Until the first header the section name is empty, so the lookup key starts with the
        // slash.
        QTest::newRow("key before any section") << QByteArray("Title=top\n[Basic]\n") << "/Title"
                                                << "top";
        QTest::newRow("empty value") << QByteArray("[S]\nk=\n") << "S/k"
                                     << "";
        QTest::newRow("comment without equals skipped")
            << QByteArray("[S]\n; note\n# note\nk=v\n") << "S/k"
            << "v";
        // There is no comment syntax: a semicolon line is skipped only when it lacks an equals
        // sign, otherwise ";a" is an ordinary key.
        QTest::newRow("comment with equals is a key line") << QByteArray("[S]\n;a=b\n") << "S/;a"
                                                           << "b";
        QTest::newRow("open bracket only with equals is a key")
            << QByteArray("[S]\n[x=y\n") << "S/[x"
            << "y";
        QTest::newRow("open bracket only without equals skipped")
            << QByteArray("[S]\n[x\nk=v\n") << "S/k"
            << "v";
        // Text outside the brackets is joined to the name: x[Sec]y gives xSecy.
        QTest::newRow("brackets anywhere make a section")
            << QByteArray("x[Sec]y\nk=v\n") << "xSecy/k"
            << "v";
        QTest::newRow("sections are separate") << QByteArray("[A]\nk=1\n[B]\nk=2\n") << "A/k"
                                               << "1";
        QTest::newRow("CRLF line ends")
            << QByteArray("[Basic]\r\nTitle=Viewer\r\n") << "Basic/Title"
            << "Viewer";
        QTest::newRow("no final line feed") << QByteArray("[Basic]\nTitle=end") << "Basic/Title"
                                            << "end";
        QTest::newRow("UTF-8 text") << QByteArray("[S]\nk=\xc3\xa9t\xc3\xa9\n") << "S/k"
                                    << QString::fromUtf8("\xc3\xa9t\xc3\xa9");
        // The mark has to go before parsing. Since text around brackets is kept, a leftover mark
        // would become part of the section name and S/k would not be found.
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xef\xbb\xbf[S]\nk=\xc3\xa9t\xc3\xa9\n")
                                        << "S/k" << QString::fromUtf8("\xc3\xa9t\xc3\xa9");
    }

    void rules()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QVERIFY(m_dir.isValid());
        const CIniReader reader(writeIni(content));
        QCOMPARE(reader.Value(key), expected);
    }

    void utf16WithBom()
    {
        const QString text = QStringLiteral("[S]\nk=\u00e9t\u00e9\n");
        QByteArray content("\xff\xfe", 2);
        // size() counts 16-bit units, hence the doubling: 10 units give 20 bytes after the 2-byte
        // mark. The units are in host byte order, which matches the FF FE mark on a little-endian
        // machine.
        content.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        const CIniReader reader(writeIni(content));
        QCOMPARE(reader.Value(QStringLiteral("S/k")), QStringLiteral("\u00e9t\u00e9"));
    }

    void missingOrEmptyPath()
    {
        const CIniReader missing(m_dir.filePath(QStringLiteral("nothing.ini")));
        QCOMPARE(missing.Value(QStringLiteral("Basic/Title")), QString());
        // Braces are needed: with parentheses this would declare a function instead of an object.
        const CIniReader empty{QString()};
        QCOMPARE(empty.Value(QStringLiteral("Basic/Title")), QString());
    }

    void setValueInMemoryOnly()
    {
        const QByteArray content("[Basic]\nTitle=Viewer\n");
        const QString path = writeIni(content);
        {
            // The scope destroys the reader before the file is read back, so a write from its
            // destructor would be noticed too.
            CIniReader reader(path);
            reader.SetValue(QStringLiteral("Basic/Title"), QStringLiteral("Other"));
            reader.SetValue(QStringLiteral("New/Key"), QStringLiteral("v"));
            QCOMPARE(reader.Value(QStringLiteral("Basic/Title")), QStringLiteral("Other"));
            QCOMPARE(reader.Value(QStringLiteral("New/Key")), QStringLiteral("v"));
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }

    // The worker thread ---------------------------------------------------------------------

    void threadRunsFunctionOnce()
    {
        static QAtomicInt calls;
        static void *seenUser;
        // Statics outlive the slot, so they are reset before each use.
        calls = 0;
        seenUser = nullptr;
        int marker = 0;
        CMyThread thread;
        thread.SetThreadFunction(
            [](void *user) -> int {
                calls.fetchAndAddOrdered(1);
                seenUser = user;
                return 5;
            },
            &marker);
        thread.start();
        // wait returns false on timeout, so a hung thread fails the test instead of blocking it.
        QVERIFY(thread.wait(30000));
        QVERIFY(!thread.isRunning());
        QVERIFY(thread.isFinished());
        QCOMPARE(calls.loadAcquire(), 1);
        // Reading the plain pointer needs no atomic, because wait has returned and the thread's
        // write happened before that.
        QCOMPARE(seenUser, static_cast<void *>(&marker));

        // A finished thread can be started again and runs the same function again.
        thread.start();
        QVERIFY(thread.wait(30000));
        QCOMPARE(calls.loadAcquire(), 2);
    }

    void threadWithoutFunctionFinishes()
    {
        CMyThread thread;
        thread.start();
        QVERIFY(thread.wait(30000));
        QVERIFY(!thread.isRunning());
    }

    void loopStoppedByOwnerFlagThenDestroyed()
    {
        // The loop uses this stack object until it returns, so the thread must have ended before
        // the slot leaves.
        struct Owner
        {
            QAtomicInt stop{0};
            QAtomicInt rounds{0};
            QAtomicInt finished{0};
        } owner;
        auto *thread = new CMyThread;
        thread->SetThreadFunction(
            [](void *user) -> int {
                auto *o = static_cast<Owner *>(user);
                while (!o->stop.loadAcquire()) {
                    o->rounds.fetchAndAddOrdered(1);
                    CMyThread::Sleep(1);
                }
                // Set only after the loop, so a 1 seen after the delete proves the function ran to
                // its end.
                o->finished = 1;
                return 0;
            },
            &owner);
        thread->start();
        // Waits until the loop is really turning; a stop set earlier could end it before its first
        // round.
        QTRY_VERIFY(owner.rounds.loadAcquire() > 2);
        QVERIFY(thread->isRunning());
        owner.stop = 1;
        // Destroyed straight after the stop request: the destructor waits for the way out.
        delete thread;
        QCOMPARE(owner.finished.loadAcquire(), 1);
    }

    // Deleting a thread that never ran neither runs its function nor waits for anything.
    void destroyedWhileNeverStarted()
    {
        static QAtomicInt ran;
        ran.storeRelease(0);
        auto *thread = new CMyThread(this);
        thread->SetThreadFunction(
            [](void *) -> int {
                ran.storeRelease(1);
                return 0;
            },
            nullptr);
        QVERIFY(!thread->isRunning());
        // A wait here would be for a thread that never comes to an end: it would not end at all.
        // The bound only tells that apart in good time, whatever the machine's load.
        QElapsedTimer timer;
        timer.start();
        delete thread;
        QVERIFY(timer.elapsed() < 30000);
        QCOMPARE(ran.loadAcquire(), 0);
    }
};

// Files and threads need only a core application, so no display is required.
QTEST_GUILESS_MAIN(TestIniReader)
#include "tst_inireader.moc"
