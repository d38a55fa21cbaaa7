// The map picture dialog: choosing, naming and describing a picture, the refusals, and the
// copy into the user's maps folder.
#include "EmapFixture.h"
#include "FileDialogScript.h"
#include "PromptRecorder.h"

#include "app/InitLanguage.h"
#include "emap/EditMapSources.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

// Drives the map picture dialog through its own widgets and checks what it hands back and what
// lands on disk. File chooser answers are scripted before the browse button is clicked, and
// prompts are recorded so that a refusal can be compared with its translated text. One test runs a
// table of inputs through a shown dialog; the other adds several pictures in a row to see how
// equal file names are handled. Both compare file bytes, so a right name with wrong content still
// fails.
class TestGuiMapPicture : public QObject
{
    Q_OBJECT
private:
    static QString Tr(const char *key)
    {
        return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
    }
    // A file that cannot be opened reads as empty, so a missing copy differs from a source picture
    // that has bytes.
    static QByteArray Read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Pictures share one size, so the colour is what makes two files differ in content.
    static bool WriteImage(const QString &path, QColor colour)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        return image.save(path, "PNG");
    }

private slots:
    // What the operator chooses and types, and what the dialog does with it on OK.
    void ok_data()
    {
        QTest::addColumn<bool>("choose"); // a file is chosen (else the chooser is cancelled)
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prompt"); // key of the refusal, empty when accepted
        QTest::newRow("chooser cancelled") << false << "Hall"
                                           << "Tip.The path of picture is empty!";
        QTest::newRow("no name") << true << ""
                                 << "Tip.The name of picture is empty!";
        // Only a truly empty name is refused: three spaces are accepted and must come back
        // untrimmed from PictureName().
        QTest::newRow("name of spaces") << true << "   "
                                        << "";
        QTest::newRow("name") << true << "Hall 1"
                              << "";
    }
    void ok()
    {
        QFETCH(bool, choose);
        QFETCH(QString, name);
        QFETCH(QString, prompt);
        EmapFixture fx;
        QVERIFY(fx.isValid());
        // The refusal branch checks that this folder does not exist, which proves something only
        // if it is gone before the dialog opens.
        QVERIFY(QDir(CEMapFile::MapsFolder()).removeRecursively()); // a fresh user folder
        QTemporaryDir source;
        const QString picture = source.filePath(QStringLiteral("ground floor.png"));
        QVERIFY(WriteImage(picture, Qt::darkCyan));

        FileDialogScript files;
        // The answer must be in place before the click on browse; a null string plays the
        // cancelled chooser and leaves the path field empty.
        files.Answer(choose ? picture : QString());
        PromptRecorder prompts(1);
        CEditMapSources dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!dialog.findChild<QLineEdit *>("filepath")->isEnabled());
        QTest::mouseClick(dialog.findChild<QPushButton *>("browse"), Qt::LeftButton);
        QCOMPARE(dialog.findChild<QLineEdit *>("filepath")->text(), choose ? picture : QString());
        QTest::keyClicks(dialog.findChild<QLineEdit *>("mapName"), name);
        QTest::keyClicks(dialog.findChild<QTextEdit *>("description"), "by the door");
        QTest::mouseClick(dialog.findChild<QPushButton *>("ok"), Qt::LeftButton);

        if (!prompt.isEmpty()) {
            QCOMPARE(prompts.count(), 1);
            QCOMPARE(prompts.at(0).text, Tr(prompt.toUtf8().constData()));
            QCOMPARE(prompts.at(0).title, Tr("System.Prompt"));
            QVERIFY(dialog.isVisible());
            // A refused OK must leave the disk untouched, not even creating the folder.
            QVERIFY(!QFileInfo::exists(CEMapFile::MapsFolder()));
            return;
        }
        QCOMPARE(prompts.count(), 0);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The dialog returns a bare file name, relative to the maps folder, not the chosen path.
        QCOMPARE(dialog.PicturePath(), QStringLiteral("ground floor.png"));
        QCOMPARE(dialog.PictureName(), name);
        QCOMPARE(dialog.Description(), QStringLiteral("by the door"));
        QCOMPARE(Read(CEMapFile::MapsFolder() + dialog.PicturePath()), Read(picture));
    }

    // A picture already in the maps folder is used again; another picture of the same file name
    // never replaces it nor is taken for it.
    void sameFileName()
    {
        EmapFixture fx;
        QVERIFY(fx.isValid());
        // Two folders are needed for two different files that are both called plan.png.
        QTemporaryDir first, second;
        const QString a = first.filePath("plan.png"), b = second.filePath("plan.png");
        QVERIFY(WriteImage(a, Qt::red) && WriteImage(b, Qt::blue));
        // Each call uses a fresh dialog, so nothing but the maps folder carries over from one add
        // to the next.
        auto add = [](const QString &path) {
            FileDialogScript files;
            files.Answer(path);
            CEditMapSources dialog;
            QTest::mouseClick(dialog.findChild<QPushButton *>("browse"), Qt::LeftButton);
            dialog.findChild<QLineEdit *>("mapName")->setText("Plan");
            QTest::mouseClick(dialog.findChild<QPushButton *>("ok"), Qt::LeftButton);
            return dialog.PicturePath();
        };
        QCOMPARE(add(a), QStringLiteral("plan.png"));
        // Here the source is already the stored copy, so the name must stay plan.png rather than
        // gain a second copy.
        QCOMPARE(add(CEMapFile::MapsFolder() + "plan.png"), QStringLiteral("plan.png"));
        const QString other = add(b);
        // The new name is left open; it only has to differ.
        QVERIFY(other != QStringLiteral("plan.png"));
        // Checked after the third add, so it also shows that the blue picture did not overwrite
        // the red one.
        QCOMPARE(Read(CEMapFile::MapsFolder() + "plan.png"), Read(a));
        QCOMPARE(Read(CEMapFile::MapsFolder() + other), Read(b));
    }
};

QTEST_MAIN(TestGuiMapPicture)
#include "tst_gui_mappicture.moc"
