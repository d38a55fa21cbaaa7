// A name from outside put into one of the client's sentences: what the text holds, and how Qt
// lays the sentence out around it (the order the operator reads, the lines).
#include "app/IsolatedName.h"

#include <QTextLayout>
#include <QtTest>

namespace {

const QChar kFsi(0x2068);
const QChar kPdi(0x2069);
const QChar kReplacement(0xFFFD);

QString Wrapped(const QString &inside)
{
    return kFsi + inside + kPdi;
}

// The sentence laid out on one paragraph, left to right, as a label lays out its plain text
// (its newlines as line separators), wide enough for every line.
struct LaidOut
{
    QTextLayout layout;
    explicit LaidOut(const QString &text) : layout(QString(text).replace(u'\n', QChar(0x2028)))
    {
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(100000);
        layout.endLayout();
    }
    qreal X(int position) const { return layout.lineForTextPosition(position).cursorToX(position); }
};

} // namespace

class TestIsolatedName : public QObject
{
    Q_OBJECT

private slots:
    // What the name becomes: wrapped in one isolate; what would break or join lines replaced;
    // isolates of its own balanced, so that it can neither close the wrapping early nor keep it
    // open; everything else kept.
    void whatTheNameBecomes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("isolated");
        const QString rlo(QChar(0x202E));
        const QString rli(QChar(0x2067));
        const QString pdi(kPdi);
        const QString bad(kReplacement);
        QTest::newRow("plain") << "Front Door" << Wrapped("Front Door");
        QTest::newRow("empty") << "" << Wrapped("");
        QTest::newRow("line separator") << "Gate\u2028Backup recording goes on"
                                        << Wrapped("Gate" + bad + "Backup recording goes on");
        QTest::newRow("paragraph separator") << "a\u2029b" << Wrapped("a" + bad + "b");
        QTest::newRow("newlines, tab") << "a\r\nb\tc" << Wrapped("a" + bad + bad + "b" + bad + "c");
        QTest::newRow("escape, delete, next line (C1)")
            << "a\x1b[2Jb\x7f\u0085" << Wrapped("a" + bad + "[2Jb" + bad + bad);
        QTest::newRow("override kept: the isolate ends it")
            << "ab" + rlo + "cd" << Wrapped("ab" + rlo + "cd");
        QTest::newRow("a stray pop left out")
            << "ab" + pdi + rlo + "cd" << Wrapped("ab" + rlo + "cd");
        QTest::newRow("an isolate left open closed")
            << "ab" + rli + "cd" << Wrapped("ab" + rli + "cd" + pdi);
        QTest::newRow("its own isolate kept")
            << "a" + rli + "b" + pdi + pdi + "c" << Wrapped("a" + rli + "b" + pdi + "c");
        // Other scripts, a joined emoji (surrogate pairs and a joiner) and direction marks stay.
        QTest::newRow("other scripts") << "\u05E9\u05E2\u05E8 \U0001F468\u200D\U0001F469\u200F"
                                       << Wrapped("\u05E9\u05E2\u05E8 \U0001F468\u200D\U0001F469"
                                                  "\u200F");
    }
    void whatTheNameBecomes()
    {
        QFETCH(QString, name);
        QFETCH(QString, isolated);
        QCOMPARE(IsolatedName(name), isolated);
    }

    // The sentence as Qt lays it out: the words before and after the name stay in their order,
    // on their sides of it, on one line, whatever the name holds.
    void theSentenceAroundTheNameKeepsItsOrder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("override") << "Gate\u202Eevil";
        QTest::newRow("embedding") << "Gate\u202B\u05E9";
        QTest::newRow("a pop, then an override") << "Gate\u2069\u202Eevil";
        QTest::newRow("right-to-left name") << "\u05E9\u05E2\u05E8";
        QTest::newRow("right-to-left name with an isolate left open")
            << "\u05E9\u05E2\u05E8\u2067x";
        QTest::newRow("line separator") << "Gate\u2028Backup recording goes on";
        QTest::newRow("newline") << "Gate\nBackup recording goes on";
    }
    void theSentenceAroundTheNameKeepsItsOrder()
    {
        QFETCH(QString, name);
        const QString before = QStringLiteral("Camera ");
        const QString after = QStringLiteral(" 3 records now.");
        const QString isolated = IsolatedName(name);
        const LaidOut text(before + isolated + after);
        QCOMPARE(text.layout.lineCount(), 1);

        const int nameStart = int(before.size());
        const int afterStart = nameStart + int(isolated.size());
        const int end = afterStart + int(after.size());
        qreal nameLeft = std::numeric_limits<qreal>::max();
        qreal nameRight = std::numeric_limits<qreal>::lowest();
        for (int i = nameStart + 1; i < afterStart; ++i) {
            nameLeft = std::min(nameLeft, text.X(i));
            nameRight = std::max(nameRight, text.X(i));
        }
        // Each side reads left to right (the positions inside each, away from the name's edges).
        for (int i = 1; i < nameStart; ++i)
            QVERIFY2(text.X(i) > text.X(i - 1), qPrintable(QString::number(i)));
        for (int i = afterStart + 2; i < end; ++i)
            QVERIFY2(text.X(i) > text.X(i - 1), qPrintable(QString::number(i)));
        // ... and each is on its own side of the name.
        QVERIFY(text.X(nameStart - 1) < nameLeft);
        QVERIFY(text.X(afterStart + 1) > nameRight);
    }
};

QTEST_MAIN(TestIsolatedName)
#include "tst_isolatedname.moc"
