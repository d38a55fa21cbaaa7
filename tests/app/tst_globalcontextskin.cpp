// The skin of the application context: values kept from OEMStyle.conf, icons/IconSetting.Conf
// and buttons/PicSetting.Conf at construction, and the look-ups that read them at each call.
// Each test writes a small skin into a temporary program tree and builds a fresh context.
#include "app/GlobalContext.h"
#include "TempProgramTree.h"

#include <QBuffer>
#include <QImage>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// A 4 x 4 picture of one colour, so that icons made from different files can be told apart.
QByteArray Png(QRgb color, QSize size = QSize(4, 4))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QRgb IconColor(QIcon *icon)
{
    return icon->pixmap(4, 4).toImage().pixel(1, 1) | 0xff000000u;
}

// The keys of the device-tree icons, each with a colour of its own.
const char *const kTreeKeys[] = {"Area",
                                 "DVRConnected",
                                 "DVRDisConnected",
                                 "CameraConnected",
                                 "CamearDisconnected",
                                 "CameraRecord",
                                 "IPC_norm",
                                 "IPCDiscon",
                                 "IPC_open",
                                 "IPC_record",
                                 "alarm_norm",
                                 "alarm_open",
                                 "alarm"};

QRgb KeyColor(const QString &key)
{
    int i = 0;
    for (const char *k : kTreeKeys) {
        if (key == QLatin1String(k))
            return qRgb(10 + 15 * i, 200 - 10 * i, 30 + 7 * i);
        ++i;
    }
    return qRgb(0, 0, 0);
}

} // namespace

class TestGlobalContextSkin : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempProgramTree> m_tree;

    CGlobalContext *Load()
    {
        CGlobalContext::ReleaseInstance();
        return CGlobalContext::GetInstance();
    }
    void Write(const QString &relative, const QByteArray &text)
    {
        QVERIFY(m_tree->writeFile(relative, text));
    }
    QString Buttons() const { return m_tree->path(QStringLiteral("Resources/buttons")); }

private slots:
    void init()
    {
        m_tree = std::make_unique<TempProgramTree>(TempProgramTree::Empty);
        QVERIFY(m_tree->isValid());
    }
    void cleanup()
    {
        CGlobalContext::ReleaseInstance();
        m_tree.reset();
    }

    // Side and sub-side border styles: the flags left:top:right:bottom give fragments in the
    // order left, right, top, bottom, with the side width and the colour of sideborder_color.
    void borderStyles_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("expected");
        const QString c = QStringLiteral("rgb(10,20,30);");
        QTest::newRow("left and right")
            << "1:0:1:0"
            << "border-left:2px solid " + c + "border-right:2px solid " + c;
        QTest::newRow("top and bottom")
            << "0:1:0:1"
            << "border-top:2px solid " + c + "border-bottom:2px solid " + c;
        QTest::newRow("all, fixed order")
            << "1:1:1:1"
            << "border-left:2px solid " + c + "border-right:2px solid " + c +
                   "border-top:2px solid " + c + "border-bottom:2px solid " + c;
        QTest::newRow("none") << "0:0:0:0" << QString();
        QTest::newRow("no colon") << "1" << QString();
        QTest::newRow("missing") << QString() << QString();
    }
    void borderStyles()
    {
        QFETCH(QString, flags);
        QFETCH(QString, expected);
        QByteArray conf = "[BOLDER]\nsidewidth=2\nsideborder_color=10:20:30\nbordercolor=1:2:3\n";
        if (!flags.isNull())
            conf += "sideborder=" + flags.toUtf8() + "\nsubsideborder=" + flags.toUtf8() + "\n";
        Write(QStringLiteral("Resources/OEMStyle.conf"), conf);
        CGlobalContext *ctx = Load();
        QCOMPARE(ctx->GetSideBorderStyle(0), expected);
        QCOMPARE(ctx->GetSideBorderStyle(1), expected);
        QCOMPARE(ctx->GetSideBorderStyle(2), QString());
        QCOMPARE(ctx->GetSideBorderStyle(-1), QString());
        QCOMPARE(ctx->GetSideWidth(), 2);
        QCOMPARE(ctx->GetBorderColor(), qRgb(1, 2, 3));
        QCOMPARE(ctx->GetBorderColorText(), QStringLiteral("rgb(1,2,3);"));
    }

    // Colours, margins and sizes kept at construction; missing keys give 0 and the colour
    // parser's fallback.
    void keptValues()
    {
        Write(QStringLiteral("Resources/OEMStyle.conf"),
              "[FONT]\nmaincolor=200:201:202\nsideitem_color=1:2:3\nsideitem_selColor=4:5:6\n"
              "subsideitem_color=7:8:9\nsubsideitem_selcolor=10:11:12\n"
              "[BOLDER]\nsubsideitemborder=3\n"
              "[MAININTERFACR_SEG]\nmarginleft=1\nmargintop=2\nmarginright=3\nmarginbottom=4\n"
              "space=5\nleftright=1\nmainSideWidth=250\nmainSideContentMargin=6:7:8:9\n"
              "playbackSideWidth=240\nplaybackSideContentMargin=2:3\n"
              "[SYS_BUTTON]\nsize=96:24\nsinglesize=30:24\nspace=3\n");
        CGlobalContext *ctx = Load();
        QCOMPARE(ctx->GetMainColor(), qRgb(200, 201, 202));
        QCOMPARE(ctx->GetMainColorText(), QStringLiteral("rgb(200,201,202);"));
        QCOMPARE(ctx->GetSideItemColor(), qRgb(1, 2, 3));
        QCOMPARE(ctx->GetSideItemSelColor(), qRgb(4, 5, 6));
        QCOMPARE(ctx->GetSubSideItemColor(), qRgb(7, 8, 9));
        QCOMPARE(ctx->GetSubSideItemSelColor(), qRgb(10, 11, 12));
        QCOMPARE(ctx->GetSubSideItemBorder(), 3);
        // A missing colour gives the parser's fallback.
        QCOMPARE(ctx->GetBorderColor(), qRgb(10, 10, 10));
        QCOMPARE(ctx->GetBorderColorText(), QStringLiteral("rgb(10,10,10);"));
        int l = -1, t = -1, r = -1, b = -1, s = -1;
        ctx->GetMainMargins(l, t, r, b);
        ctx->GetMainSpacing(s);
        QCOMPARE(QList<int>({l, t, r, b, s}), QList<int>({1, 2, 3, 4, 5}));
        QCOMPARE(ctx->GetLeftRight(), 1);
        QCOMPARE(ctx->GetMainSideWidth(), 250);
        QCOMPARE(ctx->GetMainSideContentMargins(), QMargins(6, 7, 8, 9));
        QCOMPARE(ctx->GetPlaybackSideWidth(), 240);
        // Four values that do not parse leave the margins at 0.
        QCOMPARE(ctx->GetPlaybackSideContentMargins(), QMargins(2, 3, 0, 0));
        QCOMPARE(ctx->GetSysButtonSize(), QSize(96, 24));
        QCOMPARE(ctx->GetSysButtonSingleSize(), QSize(30, 24));
        QCOMPARE(ctx->GetSysButtonSpacing(), 3);
    }

    void keptValuesWithoutFiles()
    {
        CGlobalContext *ctx = Load();
        QCOMPARE(ctx->GetMainColorText(), QStringLiteral("rgb(10,10,10);"));
        QCOMPARE(ctx->GetSideBorderStyle(0), QString());
        QCOMPARE(ctx->GetSysButtonSize(), QSize(0, 0));
        QCOMPARE(ctx->GetSysButtonSingleSize(), QSize(0, 0));
        QCOMPARE(ctx->GetMainSideContentMargins(), QMargins());
        // The PTZ pad keeps its size; the radii are read as numbers, so they become 0.
        QCOMPARE(ctx->GetPtzPadSize(), QSize(127, 127));
        QCOMPARE(ctx->GetPtzOutRadius(), 0);
        QCOMPARE(ctx->GetPtzInRadius(), 0);
        // No icons folder: the path is "/" and the value (here empty).
        QCOMPARE(ctx->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("Area")),
                 QStringLiteral("/"));
        QVERIFY(ctx->GetIcon(0, 0));
        QVERIFY(ctx->GetIcon(0, 0)->pixmap(16, 16).isNull());
    }

    void ptzPad_data()
    {
        QTest::addColumn<QByteArray>("group");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("outer");
        QTest::addColumn<int>("inner");
        QTest::newRow("all keys") << QByteArray("size=100:90\noutRadious=48\ninRadious=20\n")
                                  << QSize(100, 90) << 48 << 20;
        QTest::newRow("no size keeps 127 x 127")
            << QByteArray("outRadious=62\ninRadious=25\n") << QSize(127, 127) << 62 << 25;
        QTest::newRow("size that does not split")
            << QByteArray("size=100\ninRadious=25\n") << QSize(127, 127) << 0 << 25;
    }
    void ptzPad()
    {
        QFETCH(QByteArray, group);
        QFETCH(QSize, size);
        QFETCH(int, outer);
        QFETCH(int, inner);
        Write(QStringLiteral("Resources/buttons/PicSetting.Conf"), "[PTZ_DIRECTION]\n" + group);
        CGlobalContext *ctx = Load();
        QCOMPARE(ctx->GetPtzPadSize(), size);
        QCOMPARE(ctx->GetPtzOutRadius(), outer);
        QCOMPARE(ctx->GetPtzInRadius(), inner);
    }

    // The icon table: each (kind, state) shows the picture of its key; CameraConnected is
    // loaded twice (two objects, one file) and both alarm states share one object.
    void iconTable_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("key");
        const struct
        {
            int kind, state;
            const char *key;
        } rows[] = {{0, 0, "Area"},
                    {1, 0, "DVRConnected"},
                    {1, 1, "DVRDisConnected"},
                    {2, 0, "CameraConnected"},
                    {2, 1, "CamearDisconnected"},
                    {2, 2, "CameraConnected"},
                    {2, 3, "CameraRecord"},
                    {3, 0, "IPC_norm"},
                    {3, 1, "IPCDiscon"},
                    {3, 2, "IPC_open"},
                    {3, 3, "IPC_record"},
                    {4, 0, "alarm_open"},
                    {4, 1, "alarm_norm"},
                    {5, 0, "alarm"},
                    {5, 1, "alarm"}};
        for (const auto &row : rows)
            QTest::addRow("%d,%d %s", row.kind, row.state, row.key)
                << row.kind << row.state << QString::fromLatin1(row.key);
    }
    void iconTable()
    {
        QFETCH(int, kind);
        QFETCH(int, state);
        QFETCH(QString, key);
        QByteArray conf = "[MainWnd]\n";
        for (const char *k : kTreeKeys) {
            conf += QByteArray(k) + "=" + k + ".png\n";
            Write(QStringLiteral("Resources/icons/%1.png").arg(QLatin1String(k)),
                  Png(KeyColor(QLatin1String(k))));
        }
        Write(QStringLiteral("Resources/icons/IconSetting.Conf"), conf);
        CGlobalContext *ctx = Load();
        QIcon *icon = ctx->GetIcon(kind, state);
        QVERIFY(icon);
        QCOMPARE(IconColor(icon), KeyColor(key));
    }

    void iconObjects()
    {
        Write(QStringLiteral("Resources/icons/IconSetting.Conf"),
              "[MainWnd]\nCameraConnected=cam.png\nalarm=alarm.png\n");
        Write(QStringLiteral("Resources/icons/cam.png"), Png(qRgb(1, 2, 3)));
        Write(QStringLiteral("Resources/icons/alarm.png"), Png(qRgb(4, 5, 6)));
        CGlobalContext *ctx = Load();
        QVERIFY(ctx->GetIcon(2, 2) != ctx->GetIcon(2, 0));
        QCOMPARE(IconColor(ctx->GetIcon(2, 2)), IconColor(ctx->GetIcon(2, 0)));
        QCOMPARE(ctx->GetIcon(5, 0), ctx->GetIcon(5, 1));
        // A key whose file is missing gives an empty icon in its place; the others still load.
        QVERIFY(ctx->GetIcon(0, 0)->pixmap(16, 16).isNull());
        QVERIFY(!ctx->GetIcon(5, 0)->pixmap(16, 16).isNull());
        // Outside the table: a harmless icon, never a wild pointer.
        QVERIFY(ctx->GetIcon(9, 9));
        QVERIFY(ctx->GetIcon(-1, 0));
        QCOMPARE(ctx->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("alarm")),
                 m_tree->path(QStringLiteral("Resources/icons/alarm.png")));
    }

    // Style fragments: "/G/K" and "G/K" address the same key; quoted values keep their commas
    // and semicolons, and an unquoted value with commas is not cut at the first comma (an
    // unquoted semicolon starts a comment in an INI file, so the shipped skin quotes them).
    void styleValue_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("leading slash") << "/MultiView/MAIN_BKGround"
                                       << "background-color:rgb(30,34,40);";
        QTest::newRow("no slash") << "MultiView/MAIN_BKGround"
                                  << "background-color:rgb(30,34,40);";
        QTest::newRow("unquoted commas") << "/MultiView/SUB_BKGround"
                                         << "background:rgb(1,2,3)";
        QTest::newRow("missing key") << "/MultiView/POP_BKGround"
                                     << "";
    }
    void styleValue()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        Write(QStringLiteral("Resources/OEMStyle.conf"),
              "[MultiView]\nMAIN_BKGround=\"background-color:rgb(30,34,40);\"\n"
              "SUB_BKGround=background:rgb(1,2,3)\n");
        QCOMPARE(Load()->GetStyleValue(key, QStringLiteral("OEMStyle.conf")), expected);
        QCOMPARE(Load()->GetStyleValue(key, QStringLiteral("Missing.conf")), QString());
    }

    // What a picture button gets from a group: pictures in state order (the checked four only
    // for a checkable button), text colours only with FontNormal, a fixed size only when both
    // sides are given and not 0.
    void buttonSkin_data()
    {
        QTest::addColumn<QByteArray>("group");
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<QStringList>("pictures");
        QTest::addColumn<QStringList>("colors");
        QTest::addColumn<QSize>("size");
        const QByteArray pics =
            "Normal=n.png\nHover=h.png\nClick=c.png\nDisable=d.png\n"
            "CheckNormal=cn.png\nCheckHover=ch.png\nCheckClick=cc.png\nCheckDisable=cd.png\n";
        const QStringList four = {"n.png", "h.png", "c.png", "d.png"};
        const QStringList eight = four + QStringList{"cn.png", "ch.png", "cc.png", "cd.png"};
        const QStringList colors = {"rgb(1,2,3);", "rgb(4,5,6);", "rgb(7,8,9);", "rgb(10,11,12);"};
        const QByteArray fonts =
            "FontNormal=1:2:3\nFontHover=4:5:6\nFontPress=7:8:9\nFontDisable=10:11:12\n";
        QTest::newRow("plain") << pics + fonts + "size=80:26\n"
                               << false << four << colors << QSize(80, 26);
        QTest::newRow("checkable") << pics + fonts << true << eight << colors << QSize(0, 0);
        QTest::newRow("FontHover without FontNormal")
            << pics + "FontHover=4:5:6\n"
            << false << four << QStringList() << QSize(0, 0);
        QTest::newRow("size with a 0") << pics + "size=0:26\n"
                                       << false << four << QStringList() << QSize(0, 0);
        QTest::newRow("size without colon") << pics + "size=80\n"
                                            << false << four << QStringList() << QSize(0, 0);
        QTest::newRow("empty group")
            << QByteArray() << false << QStringList{"", "", "", ""} << QStringList() << QSize(0, 0);
    }
    void buttonSkin()
    {
        QFETCH(QByteArray, group);
        QFETCH(bool, checkable);
        QFETCH(QStringList, pictures);
        QFETCH(QStringList, colors);
        QFETCH(QSize, size);
        Write(QStringLiteral("Resources/buttons/PicSetting.Conf"), "[G]\n" + group);
        const ButtonSkinSpec spec = Load()->ReadButtonSkin(
            QStringLiteral("G"), QStringLiteral("PicSetting.Conf"), checkable);
        QStringList expected;
        for (const QString &p : pictures)
            expected << Buttons() + QLatin1Char('/') + p;
        QCOMPARE(spec.pictures, expected);
        QCOMPARE(spec.textColors, colors);
        QCOMPARE(QSize(spec.width, spec.height), size);
    }

    void buttonStatePictures()
    {
        Write(QStringLiteral("Resources/buttons/PicSetting.Conf"),
              "[PTZ_DIRECTION]\nNormal=n.png\nHover=h.png\nChecked=k.png\nDisable=d.png\nClick=c."
              "png\n");
        QString n, h, k, d;
        Load()->GetButtonStatePictures(QStringLiteral("PTZ_DIRECTION"), n, h, k, d);
        QCOMPARE(QStringList({n, h, k, d}),
                 QStringList({Buttons() + "/n.png", Buttons() + "/h.png", Buttons() + "/k.png",
                              Buttons() + "/d.png"}));
    }

    // The tool-button style: a checkable group uses Check for both the pressed and the checked
    // picture, a plain one Click; hover and disabled keep the normal colour, pressed and checked
    // take FontHover; missing colours fall back to the main colour.
    void toolButtonStyle_data()
    {
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<bool>("border");
        QTest::addColumn<QByteArray>("fonts");
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QString>("c1");
        QTest::addColumn<QString>("c2");
        QTest::newRow("plain") << false << false
                               << QByteArray("FontNormal=1:1:1\nFontHover=2:2:2\n") << "c.png"
                               << "rgb(1,1,1);"
                               << "rgb(2,2,2);";
        QTest::newRow("checkable, border")
            << true << true << QByteArray("FontNormal=1:1:1\nFontHover=2:2:2\n") << "k.png"
            << "rgb(1,1,1);"
            << "rgb(2,2,2);";
        QTest::newRow("no colours") << false << false << QByteArray() << "c.png"
                                    << "rgb(50,60,70);"
                                    << "rgb(50,60,70);";
    }
    void toolButtonStyle()
    {
        QFETCH(bool, checkable);
        QFETCH(bool, border);
        QFETCH(QByteArray, fonts);
        QFETCH(QString, pressed);
        QFETCH(QString, c1);
        QFETCH(QString, c2);
        Write(QStringLiteral("Resources/OEMStyle.conf"),
              "[FONT]\nmaincolor=50:60:70\n[BOLDER]\nbordercolor=9:8:7\n");
        Write(QStringLiteral("Resources/buttons/PicSetting.Conf"),
              "[G]\nNormal=n.png\nHover=h.png\nClick=c.png\nCheck=k.png\nDisable=d.png\n" + fonts);
        int w = 7, h = 8;
        const QString style =
            Load()->GetToolButtonStyle(QStringLiteral("G"), w, h, checkable, border);
        const QString b = Buttons() + QLatin1Char('/');
        const QString expected =
            QStringLiteral(" QToolButton{background-image:url(%1n.png);color:%2;border:%3px solid "
                           "rgb(9,8,7);;border-radius:4px;}"
                           "QToolButton:hover{background-image:url(%1h.png);color:%2;}"
                           "QToolButton:pressed{background-image:url(%1%4);color:%5;}"
                           "QToolButton:disabled{background-image:url(%1d.png);color:%2;}"
                           "QToolButton:checked{background-image:url(%1%4);color:%5;}")
                .arg(b, c1, border ? QStringLiteral("1") : QStringLiteral("0"), pressed, c2);
        QCOMPARE(style, expected);
        // No size in the group: the caller's values stay.
        QCOMPARE(w, 7);
        QCOMPARE(h, 8);
    }

    // The disabled picture shows on a disabled button (the rule uses Qt's ":disabled"; a rule
    // with an unknown pseudo-state would never match and leave the normal picture). A group
    // with a disabled text colour writes a disabled button in it, ticked or not, so that it
    // never reads like an enabled one; without that key the text keeps the normal colour.
    void toolButtonStyleShowsDisabledPicture_data()
    {
        QTest::addColumn<QByteArray>("fonts");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QRgb>("color");
        QTest::addColumn<bool>("yellowText"); // else cyan
        const QByteArray both("FontNormal=250:250:0\nFontHover=250:250:0\nFontDisable=0:250:250\n");
        const QByteArray normalOnly("FontNormal=250:250:0\nFontHover=250:250:0\n");
        QTest::newRow("enabled") << both << false << true << qRgb(200, 0, 0) << true;
        QTest::newRow("disabled") << both << false << false << qRgb(0, 0, 200) << false;
        QTest::newRow("checked") << both << true << true << qRgb(0, 200, 0) << true;
        QTest::newRow("checked, disabled") << both << true << false << qRgb(90, 90, 90) << false;
        QTest::newRow("no disabled colour")
            << normalOnly << false << false << qRgb(0, 0, 200) << true;
    }
    void toolButtonStyleShowsDisabledPicture()
    {
        QFETCH(QByteArray, fonts);
        QFETCH(bool, checked);
        QFETCH(bool, enabled);
        QFETCH(QRgb, color);
        QFETCH(bool, yellowText);
        Write(QStringLiteral("Resources/buttons/PicSetting.Conf"),
              "[G]\nNormal=n.png\nHover=n.png\nClick=n.png\nCheck=k.png\nDisable=d.png\n"
              "CheckDisable=e.png\n" +
                  fonts);
        Write(QStringLiteral("Resources/buttons/n.png"), Png(qRgb(200, 0, 0), QSize(80, 30)));
        Write(QStringLiteral("Resources/buttons/k.png"), Png(qRgb(0, 200, 0), QSize(80, 30)));
        Write(QStringLiteral("Resources/buttons/d.png"), Png(qRgb(0, 0, 200), QSize(80, 30)));
        Write(QStringLiteral("Resources/buttons/e.png"), Png(qRgb(90, 90, 90), QSize(80, 30)));
        int w = 0, h = 0;
        QToolButton button;
        button.setFixedSize(80, 30);
        button.setCheckable(true);
        button.setChecked(checked);
        button.setText(QStringLiteral("MMMM"));
        QFont font = button.font();
        font.setPixelSize(18);
        font.setBold(true);
        button.setFont(font);
        button.setStyleSheet(Load()->GetToolButtonStyle(QStringLiteral("G"), w, h, true, false));
        button.setEnabled(enabled);
        const QImage shot = button.grab().toImage();
        QCOMPARE(shot.pixel(2, 2) | 0xff000000u, color);
        // The text's colour: over the glyphs, yellow text lifts red far above blue, cyan text
        // the other way round (the pictures add the same amount to both wherever text is).
        qint64 yellowness = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb p = shot.pixel(x, y);
                const QRgb back = color;
                yellowness += (qRed(p) - qRed(back)) - (qBlue(p) - qBlue(back));
            }
        QVERIFY2(yellowText ? yellowness > 2000 : yellowness < -2000,
                 qPrintable(QString::number(yellowness)));
    }

    void toolButtonSize()
    {
        Write(QStringLiteral("Resources/buttons/PicSetting.Conf"), "[G]\nsize=24:20\n");
        int w = 0, h = 0;
        Load()->GetToolButtonStyle(QStringLiteral("G"), w, h, false, false);
        QCOMPARE(QSize(w, h), QSize(24, 20));
    }

    void toolBoxItemStyle_data()
    {
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<QRgb>("normal");
        QTest::addColumn<QRgb>("checked");
        QTest::newRow("defaults") << QByteArray() << 10 << qRgb(50, 60, 70) << qRgb(50, 60, 70);
        QTest::newRow("empty fontStart")
            << QByteArray("fontStart=\n") << 10 << qRgb(50, 60, 70) << qRgb(50, 60, 70);
        QTest::newRow("given") << QByteArray("fontStart=14\nfontNormal=1:2:3\nfontChecked=4:5:6\n")
                               << 14 << qRgb(1, 2, 3) << qRgb(4, 5, 6);
    }
    void toolBoxItemStyle()
    {
        QFETCH(QByteArray, keys);
        QFETCH(int, fontSize);
        QFETCH(QRgb, normal);
        QFETCH(QRgb, checked);
        Write(QStringLiteral("Resources/OEMStyle.conf"), "[FONT]\nmaincolor=50:60:70\n");
        Write(QStringLiteral("Resources/buttons/PicSetting.Conf"),
              "[ItemTitle_type0]\nNormal=n.png\nHover=h.png\nChecked=k.png\nDisable=d.png\n" +
                  keys);
        Write(QStringLiteral("Resources/buttons/n.png"), Png(qRgb(1, 1, 1), QSize(120, 28)));
        int size = -1;
        QRgb n = 0, c = 0;
        const QString style =
            Load()->GetToolBoxItemStyle(QStringLiteral("ItemTitle_type0"), size, n, c);
        QCOMPARE(size, fontSize);
        QCOMPARE(n, normal);
        QCOMPARE(c, checked);
        const QString b = Buttons() + QLatin1Char('/');
        QCOMPARE(style, QStringLiteral(" QToolButton{background-image:url(%1n.png);min-width:120;"
                                       "max-height:28;min-height:28;}"
                                       "QToolButton:hover{background-image:url(%1h.png);}"
                                       "QToolButton:checked{background-image:url(%1k.png);}"
                                       "QToolButton:disabled{background-image:url(%1d.png);}")
                            .arg(b));
    }

    // The kept values are read once: a changed file takes effect with the next context.
    void readOnce()
    {
        Write(QStringLiteral("Resources/OEMStyle.conf"), "[MAININTERFACR_SEG]\nspace=5\n");
        CGlobalContext *ctx = Load();
        // Another length: Qt's settings cache takes a file of the same size and the same
        // modification time (milliseconds) for unchanged, and both writes can share one.
        Write(QStringLiteral("Resources/OEMStyle.conf"), "[MAININTERFACR_SEG]\nspace=12\n");
        int s = 0;
        ctx->GetMainSpacing(s);
        QCOMPARE(s, 5);
        Load()->GetMainSpacing(s);
        QCOMPARE(s, 12);
    }
};

QTEST_MAIN(TestGlobalContextSkin)
#include "tst_globalcontextskin.moc"
