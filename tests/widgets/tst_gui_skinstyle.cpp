// The shipped skin under the shipped application style sheet (Resources/Style.conf): a picture
// button shows the picture of its state, not the plain button look of the style sheet; a light
// panel writes dark text.
#include "app/GlobalContext.h"
#include "widgets/PictureButton.h"
#include "widgets/PictureButtonSkin.h"

#include "WidgetTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QSettings>
#include <QVBoxLayout>
#include <QtTest>

using namespace widgettest;

namespace {

QString DistDir()
{
    return QString::fromLocal8Bit(qgetenv("CORVANE_DIST_DIR"));
}

// The largest difference of one colour channel between two pictures of the same size.
int MaxDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = qMax(worst, qAbs(qRed(p) - qRed(q)));
            worst = qMax(worst, qAbs(qGreen(p) - qGreen(q)));
            worst = qMax(worst, qAbs(qBlue(p) - qBlue(q)));
        }
    return worst;
}

} // namespace

class TestSkinStyle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(QFileInfo(DistDir()).isDir());
        qputenv("CORVANE_PROGRAM_DIR",
                QFile::encodeName(QDir(DistDir()).filePath(QStringLiteral("bin"))));
        QFile style(QDir(DistDir()).filePath(QStringLiteral("Resources/Style.conf")));
        QVERIFY(style.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(style.readAll()));
        CGlobalContext::ReleaseInstance();
    }
    void cleanupTestCase()
    {
        qApp->setStyleSheet(QString());
        CGlobalContext::ReleaseInstance();
    }

    void pictureShows_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("hover");
        QTest::addColumn<QString>("key");
        QTest::newRow("close, normal") << "MainWig_Close_Btn" << false << false << "Normal";
        QTest::newRow("close, hover") << "MainWig_Close_Btn" << false << true << "Hover";
        QTest::newRow("minimise, normal") << "MainWig_Min_Btn" << false << false << "Normal";
        QTest::newRow("maximise, checked")
            << "MainWig_MaxNorm_Chk" << true << false << "CheckNormal";
        QTest::newRow("switch, off") << "MainWig_onOFF_Chk" << false << false << "Normal";
        QTest::newRow("switch, on, hover") << "MainWig_onOFF_Chk" << true << true << "CheckHover";
    }
    void pictureShows()
    {
        QFETCH(QString, group);
        QFETCH(bool, checked);
        QFETCH(bool, hover);
        QFETCH(QString, key);
        const bool checkable = group.endsWith(QLatin1String("_Chk"));
        QWidget window;
        auto *button = new CPictureButton(&window);
        button->setCheckable(checkable);
        button->setChecked(checked);
        ApplyButtonSkin(button, group);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The pointer of the virtual screen may rest on the new window: state it either way.
        if (hover)
            enter(button);
        else
            leave(button);

        const QSettings skin(
            QDir(DistDir()).filePath(QStringLiteral("Resources/buttons/PicSetting.Conf")),
            QSettings::IniFormat);
        const QImage picture(
            QDir(DistDir()).filePath(QStringLiteral("Resources/buttons/") +
                                     skin.value(group + QLatin1Char('/') + key).toString()));
        QVERIFY(!picture.isNull());
        QCOMPARE(button->size(), picture.size()); // the group's size fixes the button's
        // Grabbed through the window, so the picture's transparent corners show what the user
        // sees there (the window's background).
        const QImage shot =
            window.grab(button->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
        // The picture over the window's background, as the button paints it.
        QImage expected(picture.size(), QImage::Format_RGB32);
        expected.fill(shot.pixel(0, 0));
        {
            QPainter painter(&expected);
            painter.fillRect(expected.rect(), window.palette().color(QPalette::Window));
            painter.drawImage(0, 0, picture);
        }
        // Smooth scaling to the same size and the window background at transparent corners
        // leave small differences; the plain button look of the style sheet is far off.
        const QRect inner = expected.rect().adjusted(2, 2, -2, -2);
        QVERIFY2(MaxDifference(shot.copy(inner), expected.copy(inner)) < 40,
                 qPrintable(QStringLiteral("%1/%2 is not what the button shows").arg(group, key)));
    }

    // A light panel (one that carries lightCard, as the alarm window's log search band does)
    // writes its texts dark on its light face, while the same text elsewhere stays light on the
    // dark skin.
    void lightCardsWriteDarkText()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *card = new QWidget(&window);
        card->setObjectName(QStringLiteral("card"));
        card->setStyleSheet(QStringLiteral("QWidget#card{background-color:rgb(241,242,243);}"));
        card->setProperty("lightCard", true);
        auto *caption = new QLabel(QStringLiteral("Gate camera"), card);
        (new QVBoxLayout(card))->addWidget(caption);
        auto *plain = new QLabel(QStringLiteral("Gate camera"), &window);
        layout->addWidget(card);
        layout->addWidget(plain);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto darkest = [](QWidget *w) {
            const QImage image = w->grab().toImage();
            int low = 255;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    low = qMin(low, qGray(image.pixel(x, y)));
            return low;
        };
        const auto lightest = [](QWidget *w) {
            const QImage image = w->grab().toImage();
            int high = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    high = qMax(high, qGray(image.pixel(x, y)));
            return high;
        };
        QVERIFY2(darkest(caption) < 90, "the card's text is not dark");
        QVERIFY2(lightest(plain) > 170, "text outside a light card is not light");
    }
};

QTEST_MAIN(TestSkinStyle)
#include "tst_gui_skinstyle.moc"
