// The skin shipped in the runnable tree ($CORVANE_DIST_DIR/Resources): every group and key
// that the windows read is there, every picture that a skin file or a window names exists and
// loads, every button state looks different from the normal one, and every style fragment
// parses.
#include "ShippedStyleSheet.h"

#include "app/GlobalContext.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QToolButton>
#include <QWidget>
#include <QtTest>

namespace {

// The variable is read on each call. If it is unset, the path becomes relative to the current
// directory, and initTestCase then stops the run unless a Resources folder happens to be there.
QString Resources()
{
    return QDir(QString::fromLocal8Bit(qgetenv("CORVANE_DIST_DIR")))
        .filePath(QStringLiteral("Resources"));
}

// Groups and keys that the windows read, by file (relative to Resources).
struct Required
{
    // The pointers refer to string literals, so copies of the record stay valid without owning
    // anything. They are passed directly to the printf-style addRow.
    const char *file;
    const char *group;
    QStringList keys;
};

// This list has two uses: it gives the keys each plain button group must have, and it tells
// IsPictureKey which keys of a button file name pictures. A key added here that holds something
// else would make picturesExist try to load its value as an image.
const QStringList kButtonKeys = {"Normal",      "Hover",      "Click",      "Disable",
                                 "CheckNormal", "CheckHover", "CheckClick", "CheckDisable",
                                 "Check",       "Checked"};

// Three data functions build their rows from this list, so one new entry here extends several
// tests. A file and group may appear more than once, as MultiView does, since each entry is walked
// on its own. Key names are looked up exactly as spelled, so CamearDisconnected has to match the
// shipped file.
QList<Required> RequiredKeys()
{
    QList<Required> list = {
        {"OEMStyle.conf",
         "FONT",
         {"maincolor", "sideitem_color", "sideitem_selColor", "subsideitem_color",
          "subsideitem_selcolor"}},
        {"OEMStyle.conf",
         "BOLDER",
         {"bordercolor", "sidewidth", "sideborder", "sideborder_color", "subsideborder",
          "subsideitemborder"}},
        {"OEMStyle.conf",
         "MAININTERFACR_SEG",
         {"marginleft", "margintop", "marginright", "marginbottom", "space", "leftright",
          "mainSideWidth", "mainSideContentMargin", "playbackSideWidth",
          "playbackSideContentMargin"}},
        {"OEMStyle.conf", "SYS_BUTTON", {"size", "singlesize", "space"}},
        {"OEMStyle.conf",
         "MultiView",
         {"MAIN_BKGround", "SUB_BKGround", "MAIN_CTGround", "TAIL_BKGround", "POP_BKGround",
          "TITLE_BKGround", "TITLE_POPBKGround", "CALENDER_BKGround", "ListHead_Split",
          "mainwidget_topWiget", "mainwidget_tabWidget", "mainwidget_statusBar", "download_item",
          "RtMonitor_ToolsBtnGroup"}},
        {"OEMStyle.conf",
         "MultiView",
         {"FilterTree_SearchLine", "FilterTree_SearchButton", "CtrlTable_Item",
          "CtrlTable_ItemCells", "CtrlTable_ItemDetail", "StorePlan_Camera", "StorePlan_CameraName",
          "TVWall_Panel", "TVWall_Monitor", "TVWall_MonitorTitle", "TourPlan_Item",
          "AlarmLink_DeleteButton"}},
        {"OEMStyle.conf",
         "Palette",
         {"dayBarBack", "dayBarScale", "dayBarNone", "dayBarNormal", "dayBarAlarm", "dayBarMotion",
          "dayBarManual", "calendarMark", "calendarMarkText", "calendarWeekend", "tvWallGrid",
          "tvWallBand", "resizeHandle", "resizeHandleActive", "resizeHandleInactive", "alarmNew"}},
        {"icons/IconSetting.Conf",
         "MainWnd",
         {"Area",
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
          "alarm",
          "IPC",
          "Warning_tip",
          "alarmNotify",
          "aperture",
          "aperture_narrow",
          "block",
          "block_disable",
          "camera_gray",
          "close_gray",
          "close_white",
          "color_Line",
          "config",
          "div1",
          "div4",
          "eladtic",
          "eladticck",
          "focus",
          "map",
          "off",
          "on",
          "preset_jump",
          "save",
          "save_pressed",
          "search",
          "slideBlock",
          "snapshot",
          "stop",
          "stop_disable",
          "storeplanback",
          "titleBack",
          "zoom",
          "zoomin",
          "zoomout"}},
        {"icons/IconSetting.Conf", "bus_subitem", {"subItem"}},
        {"buttons/PicSetting.Conf",
         "PTZ_DIRECTION",
         {"Normal", "Hover", "Checked", "Disable", "size", "outRadious", "inRadious"}},
        {"buttons/PicSetting.Conf",
         "ItemTitle_type0",
         {"Normal", "Hover", "Checked", "Disable", "fontStart", "fontNormal", "fontChecked"}},
    };
    // These 17 groups share the ten button keys, which makes 170 rows in requiredKeys.
    for (const char *group :
         {"Login_Operate_Btn", "Login_Operate_Chk", "MainWig_Min_Btn", "MainWig_MaxNorm_Chk",
          "MainWig_Close_Btn", "MainWig_Operate_Btn", "MainWig_onOFF_Chk", "MainWig_MenuNorm_Chk",
          "UIInside_Operate_Chk", "UIInside_Operate_MiniChk", "Weeday_chk",
          "PTZ_Camera_operation_ADD", "PTZ_Camera_operation_DEL", "MYSLIDER_operation_ADD",
          "MYSLIDER_operation_DEL", "Bus_addTourItem", "Bus_addCamera"})
        list.append({"buttons/PicSetting.Conf", group, kButtonKeys});
    return list;
}

// Pictures that windows name by file rather than through a skin file.
const char *const kDirectPictures[] = {"NVRLogoText.png",
                                       "loginDlg_back.png",
                                       "icons/on.png",
                                       "icons/off.png",
                                       "buttons/on.png",
                                       "buttons/off.png",
                                       "buttons/sys_bdbtn_normal.png",
                                       "buttons/sys_bdbtn_hover.png",
                                       "buttons/sys_bdbtn_press.png",
                                       "buttons/sys_minibtn_norm.png",
                                       "buttons/sys_minibtn_press.png",
                                       "buttons/sys_minibtn_disable.png",
                                       "buttons/button_gray.png",
                                       "buttons/button2_hover.png",
                                       "buttons/button2_press.png",
                                       "buttons/button2_disable.png",
                                       "buttons/Vandel_login.png"};

// The key comes without its group. In the icon file each value counts as a picture, while a button
// file mixes pictures with sizes and colours, so "Hover" is accepted there and "outRadious" is
// not.
bool IsPictureKey(const QString &file, const QString &key)
{
    if (file.startsWith(QLatin1String("icons/")))
        return true;
    return kButtonKeys.contains(key) || key == QLatin1String("Normal");
}

// A Qt message handler is a plain function pointer and cannot carry state, so the messages go into
// a global list. Each user clears it before installing Collect.
QStringList g_warnings;
void Collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Everything but debug output is kept, so an info message fails a test just as a warning does.
    // Qt reports a style sheet that it cannot parse as a warning.
    if (type != QtDebugMsg)
        g_warnings << message;
}

} // namespace

// The first tests read the skin files directly through QSettings and QImage, the later ones go
// through widgets and CGlobalContext. The later ones change state of the whole process: the
// message handler, the current directory, CORVANE_PROGRAM_DIR and the context singleton. Each puts
// back what it changed, because the slots run one after another in the same process.
class TestSkinFiles : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot first and skips the other tests if it fails, so a wrong folder gives
    // one clear message with the path instead of hundreds of failing rows.
    void initTestCase() { QVERIFY2(QFileInfo(Resources()).isDir(), qPrintable(Resources())); }

    void requiredKeys_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("key");
        // QSettings addresses a value as group/key, so the FONT group's first entry becomes the
        // key "FONT/maincolor".
        for (const Required &r : RequiredKeys())
            for (const QString &key : r.keys)
                QTest::addRow("%s %s/%s", r.file, r.group, qPrintable(key))
                    << QString::fromLatin1(r.file)
                    << QStringLiteral("%1/%2").arg(QLatin1String(r.group), key);
    }
    void requiredKeys()
    {
        QFETCH(QString, file);
        QFETCH(QString, key);
        const QSettings settings(QDir(Resources()).filePath(file), QSettings::IniFormat);
        // A file that does not exist still gives NoError; the contains check below is what catches
        // it. The status reports a file that cannot be read or parsed.
        QCOMPARE(settings.status(), QSettings::NoError);
        QVERIFY2(settings.contains(key), qPrintable(key));
        // QSettings reads an INI value with unquoted commas as a list, and toString on a list of
        // several items is empty. Such a value therefore fails here until it is quoted in the skin
        // file.
        QVERIFY(!settings.value(key).toString().isEmpty());
    }

    // Every picture that a skin file names, and every picture a window names by file, is in
    // the runnable tree and loads.
    void picturesExist_data()
    {
        QTest::addColumn<QString>("path");
        // Several keys may name the same picture; only the first of them gets a row.
        QSet<QString> seen;
        for (const char *file : {"icons/IconSetting.Conf", "buttons/PicSetting.Conf"}) {
            const QString name = QString::fromLatin1(file);
            // A skin file names its pictures relative to its own folder, so those of
            // icons/IconSetting.Conf are looked for in Resources/icons.
            const QString folder = QFileInfo(QDir(Resources()).filePath(name)).path();
            const QSettings settings(QDir(Resources()).filePath(name), QSettings::IniFormat);
            // All keys of the file are walked, not only the required ones, so a picture that a
            // skin file names under an extra key must exist too.
            for (const QString &key : settings.allKeys()) {
                // allKeys returns names like "MainWnd/Area"; section from index 1 drops the group
                // and leaves "Area".
                if (!IsPictureKey(name, key.section(QLatin1Char('/'), 1)))
                    continue;
                const QString path = QDir(folder).filePath(settings.value(key).toString());
                if (!seen.contains(path)) {
                    seen.insert(path);
                    QTest::addRow("%s %s", file, qPrintable(key)) << path;
                }
            }
        }
        for (const char *file : kDirectPictures)
            QTest::addRow("%s", file) << QDir(Resources()).filePath(QLatin1String(file));
        // The application style sheet names its pictures relative to the program's folder.
        QFile style(QDir(Resources()).filePath(QStringLiteral("Style.conf")));
        QVERIFY(style.open(QIODevice::ReadOnly));
        // The capture is the path below Resources, up to the closing bracket:
        // url(../Resources/icons/on.png) gives icons/on.png. Only this unquoted form is matched.
        const QRegularExpression url(QStringLiteral("url\\(\\.\\./Resources/([^)]+)\\)"));
        for (auto match = url.globalMatch(QString::fromUtf8(style.readAll())); match.hasNext();) {
            const QString file = match.next().captured(1);
            QTest::addRow("Style.conf %s", qPrintable(file)) << QDir(Resources()).filePath(file);
        }
    }
    void picturesExist()
    {
        QFETCH(QString, path);
        // Existence is checked apart from loading so that the message tells a missing file from
        // one that Qt cannot decode.
        QVERIFY2(QFileInfo::exists(path), qPrintable(path + " is missing"));
        QVERIFY2(!QImage(path).isNull(), qPrintable(path + " does not load"));
    }

    // Every state of a button looks different from its normal state.
    void buttonStatesVisible_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("state");
        for (const Required &r : RequiredKeys()) {
            if (QLatin1String(r.file) != QLatin1String("buttons/PicSetting.Conf"))
                continue;
            // A state gets a row only where the group requires it. The 17 plain groups give five
            // rows each, while PTZ_DIRECTION and ItemTitle_type0 have only Hover, Disable and
            // Checked, which makes 85 + 3 + 3 = 91 rows.
            for (const char *state : {"Hover", "Click", "Disable", "CheckNormal", "Checked"})
                if (r.keys.contains(QLatin1String(state)))
                    QTest::addRow("%s %s", r.group, state)
                        << QString::fromLatin1(r.group) << QString::fromLatin1(state);
        }
    }
    void buttonStatesVisible()
    {
        QFETCH(QString, group);
        QFETCH(QString, state);
        const QString folder = QDir(Resources()).filePath(QStringLiteral("buttons"));
        const QSettings settings(QDir(folder).filePath(QStringLiteral("PicSetting.Conf")),
                                 QSettings::IniFormat);
        const QImage normal(QDir(folder).filePath(settings.value(group + "/Normal").toString()));
        const QImage other(QDir(folder).filePath(settings.value(group + "/" + state).toString()));
        // Two null images compare equal, so without these checks a pair of missing pictures would
        // be reported as looking the same.
        QVERIFY(!normal.isNull());
        QVERIFY(!other.isNull());
        // QImage treats images of different formats as unequal even when their pixels match.
        // Converting both to ARGB32 leaves only size and pixels to decide.
        QVERIFY2(normal.convertToFormat(QImage::Format_ARGB32) !=
                     other.convertToFormat(QImage::Format_ARGB32),
                 qPrintable(group + "/" + state + " looks like Normal"));
    }

    // Every button group that colours its text names a disabled colour of its own, so that a
    // disabled button never reads like an enabled one; the application style sheet does the
    // same for every other control.
    void disabledTextColourDiffers()
    {
        const QString folder = QDir(Resources()).filePath(QStringLiteral("buttons"));
        QSettings settings(QDir(folder).filePath(QStringLiteral("PicSetting.Conf")),
                           QSettings::IniFormat);
        int groups = 0;
        for (const QString &group : settings.childGroups()) {
            const QString normal = settings.value(group + "/FontNormal").toString();
            // A group without FontNormal does not set a text colour and so needs no disabled one.
            if (normal.isEmpty())
                continue;
            ++groups;
            const QString disabled = settings.value(group + "/FontDisable").toString();
            QVERIFY2(!disabled.isEmpty() && disabled != normal, qPrintable(group));
        }
        // Without this count the loop would pass on a file that has no coloured group, or that
        // could not be read.
        QVERIFY(groups > 0);
        QFile style(QDir(Resources()).filePath(QStringLiteral("Style.conf")));
        QVERIFY(style.open(QIODevice::ReadOnly));
        const QString sheet = QString::fromUtf8(style.readAll());
        // The first capture is empty for the plain QWidget rule and ":disabled" for the other; the
        // second is the value up to the semicolon. [^}]* keeps the search inside one rule. The
        // pattern expects exactly one space before the opening brace.
        const QRegularExpression colour(
            QStringLiteral("QWidget(:disabled)? \\{[^}]*\\bcolor: *([^;]+);"));
        QString enabled, disabled;
        for (auto it = colour.globalMatch(sheet); it.hasNext();) {
            // The captured value goes to one of the two strings, and a later match replaces an
            // earlier one, as a later rule of the same weight does in a style sheet.
            const QRegularExpressionMatch m = it.next();
            (m.captured(1).isEmpty() ? enabled : disabled) = m.captured(2);
        }
        // Both colours must have been found first; if one were missing, the inequality below would
        // hold without proving anything.
        QVERIFY(!enabled.isEmpty());
        QVERIFY(!disabled.isEmpty());
        QVERIFY(enabled != disabled);
    }

    // The style fragments parse: a fragment with rules is a style sheet of its own, the others
    // are bodies that the windows put into a rule of theirs.
    void styleFragmentsParse_data()
    {
        QTest::addColumn<QString>("sheet");
        const QSettings settings(QDir(Resources()).filePath(QStringLiteral("OEMStyle.conf")),
                                 QSettings::IniFormat);
        for (const Required &r : RequiredKeys()) {
            if (QLatin1String(r.group) != QLatin1String("MultiView"))
                continue;
            for (const QString &key : r.keys) {
                const QString value = settings.value(QStringLiteral("MultiView/") + key).toString();
                // A value without a brace is only a list of properties, so it is wrapped in a
                // rule: "border:none" becomes "QWidget#x{border:none}". A value with a brace
                // already has selectors and is used as it is.
                QTest::addRow("%s", qPrintable(key))
                    << (value.contains(QLatin1Char('{'))
                            ? value
                            : QStringLiteral("QWidget#x{%1}").arg(value));
            }
        }
    }
    void styleFragmentsParse()
    {
        QFETCH(QString, sheet);
        QVERIFY(!sheet.isEmpty());
        // The list still holds the messages of the previous row.
        g_warnings.clear();
        const QtMessageHandler old = qInstallMessageHandler(Collect);
        {
            QWidget widget;
            // The name matches the #x selector of the wrapped fragments, so their rule applies to
            // this widget.
            widget.setObjectName(QStringLiteral("x"));
            widget.setStyleSheet(sheet);
            // Polishing makes Qt apply the sheet at once, without showing the widget. The inner
            // scope also destroys the widget while Collect is still installed.
            widget.ensurePolished();
        }
        // The handler goes back before the check, because a failing QVERIFY2 returns from the
        // function at once and would leave Collect installed for the tests that follow.
        qInstallMessageHandler(old);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    // The style sheets that the context builds from the shipped groups parse too.
    void builtStylesParse()
    {
        const QByteArray old = qgetenv("CORVANE_PROGRAM_DIR");
        qputenv("CORVANE_PROGRAM_DIR",
                QFile::encodeName(QDir(Resources()).filePath(QStringLiteral("../bin"))));
        // The context is a singleton, so an instance left from earlier would still carry what it
        // read before. Releasing it after the variable is set makes GetInstance build a new one
        // for the bin folder beside Resources.
        CGlobalContext::ReleaseInstance();
        CGlobalContext *ctx = CGlobalContext::GetInstance();
        QStringList sheets;
        for (const char *group : {"UIInside_Operate_MiniChk", "Weeday_chk",
                                  "PTZ_Camera_operation_ADD", "PTZ_Camera_operation_DEL",
                                  "Bus_addTourItem", "Bus_addCamera", "MainWig_Operate_Btn"}) {
            // Seven groups, each plain and checkable, give 14 sheets; the tool box style below is
            // the 15th.
            for (bool checkable : {false, true}) {
                // The sizes start at zero for each call, so the check below cannot pass on values
                // left from the previous group.
                int w = 0, h = 0;
                sheets << ctx->GetToolButtonStyle(QLatin1String(group), w, h, checkable, true);
                // The windows fix these buttons to the group's size (the mini one takes none).
                if (QLatin1String(group) != QLatin1String("UIInside_Operate_MiniChk"))
                    QVERIFY2(w > 0 && h > 0, group);
            }
        }
        int fontSize = 0;
        QRgb normal = 0, checked = 0;
        sheets << ctx->GetToolBoxItemStyle(QStringLiteral("ItemTitle_type0"), fontSize, normal,
                                           checked);
        // last() is the tool box style only because it was appended just above; another sheet
        // added in between would break this check. The width is tied to the shipped skin and has
        // to change with it.
        QVERIFY(sheets.last().contains(QLatin1String("min-width:252;")));
        // The sheets are strings of their own, so they can still be tested after the context is
        // gone. A new context built later will read the restored variable.
        CGlobalContext::ReleaseInstance();
        qputenv("CORVANE_PROGRAM_DIR", old);

        for (const QString &sheet : sheets) {
            g_warnings.clear();
            const QtMessageHandler previous = qInstallMessageHandler(Collect);
            {
                QToolButton button;
                button.setStyleSheet(sheet);
                button.ensurePolished();
            }
            qInstallMessageHandler(previous);
            QVERIFY2(g_warnings.isEmpty(),
                     qPrintable(sheet + "\n" + g_warnings.join(QLatin1Char('\n'))));
        }
    }

    // Under the application style sheet, run from the program's folder as the program is, a
    // spin box shows both arrows in its button column.
    void spinArrowsShown()
    {
        const QString previous = QDir::currentPath();
        // The sheet refers to its pictures as ../Resources/..., and Qt resolves such paths against
        // the current directory. The change must therefore come before the sheet is loaded and the
        // spin box is painted.
        QVERIFY(QDir::setCurrent(QDir(Resources()).filePath(QStringLiteral("../bin"))));
        ShippedStyleSheet skin;
        QVERIFY(skin.Loaded());
        QWidget window;
        QSpinBox spin(&window);
        spin.setRange(0, 10);
        // The value lies strictly between the limits. At 0 or 10 one of the two buttons would be
        // disabled and could be drawn with a different arrow.
        spin.setValue(5);
        spin.resize(80, 24);
        window.resize(100, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage shot = spin.grab().toImage();
        // By now the grab has painted the spin box, so the arrow pictures have been loaded and the
        // directory can go back.
        QDir::setCurrent(previous);
        QStyleOptionSpinBox option;
        option.initFrom(&spin);
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        for (QStyle::SubControl button : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
            // The rectangle is in widget coordinates and is used directly on the screenshot's
            // pixels; the two match at a device pixel ratio of 1.
            const QRect area =
                spin.style()->subControlRect(QStyle::CC_SpinBox, &option, button, &spin);
            QVERIFY(!area.isEmpty());
            // The test assumes light arrows on darker buttons, so it looks for the brightest grey
            // level in each button. An arrow pixel of (200, 200, 200) gives 200 and passes, while
            // a button whose brightest pixel is (100, 100, 100) fails.
            int lightest = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    lightest = qMax(lightest, qGray(shot.pixel(x, y)));
            QVERIFY2(lightest > 150,
                     qPrintable(
                         QStringLiteral("button %1: lightest %2").arg(int(button)).arg(lightest)));
        }
    }

    // The context built from the shipped skin: the tree icons load, the side borders and the
    // window-button sizes are set, and a checkable button gets eight existing pictures.
    void contextFromShippedSkin()
    {
        const QByteArray old = qgetenv("CORVANE_PROGRAM_DIR");
        qputenv("CORVANE_PROGRAM_DIR",
                QFile::encodeName(QDir(Resources()).filePath(QStringLiteral("../bin"))));
        CGlobalContext::ReleaseInstance();
        CGlobalContext *ctx = CGlobalContext::GetInstance();
        // All six icon kinds are asked for in state 0; a picture that did not load would give a
        // null icon.
        for (int kind = 0; kind < 6; ++kind)
            QVERIFY(!ctx->GetIcon(kind, 0)->isNull());
        QVERIFY(!ctx->GetSideBorderStyle(0).isEmpty());
        QVERIFY(!ctx->GetSideBorderStyle(1).isEmpty());
        QVERIFY(!ctx->GetSysButtonSingleSize().isEmpty());
        // This size comes from the shipped skin, so a new direction pad picture or size setting
        // may need a new expected value.
        QCOMPARE(ctx->GetPtzPadSize(), QSize(127, 127));
        const ButtonSkinSpec spec = ctx->ReadButtonSkin(QStringLiteral("MainWig_MaxNorm_Chk"),
                                                        QStringLiteral("PicSetting.Conf"), true);
        // A checkable button gets eight pictures although kButtonKeys lists ten keys.
        QCOMPARE(spec.pictures.size(), 8);
        for (const QString &picture : spec.pictures)
            QVERIFY2(QFileInfo::exists(picture), qPrintable(picture));
        // Side panels: the content width stays positive.
        const QMargins m = ctx->GetMainSideContentMargins();
        // The bound is stricter than positive: more than 200 must remain once both margins are
        // taken off. For example, a width of 260 with margins of 10 leaves 240 and passes.
        QVERIFY(ctx->GetMainSideWidth() - m.left() - m.right() > 200);
        // The context is dropped together with the variable, so no later user gets an instance
        // built for this folder.
        CGlobalContext::ReleaseInstance();
        qputenv("CORVANE_PROGRAM_DIR", old);
    }
};

// The widgets, pixmaps and style sheets used here need a QApplication, which this main creates.
QTEST_MAIN(TestSkinFiles)
#include "tst_skinfiles.moc"
