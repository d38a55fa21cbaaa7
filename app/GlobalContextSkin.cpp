// The skin part of the application context: values kept from the skin files at construction
// and the look-ups that open a skin file at each call.
#include "app/GlobalContext.h"

#include "app/GlobalFunc.h"
#include "app/ThreadCheck.h"

#include <QDir>
#include <QImageReader>
#include <QLayout>
#include <QSettings>
#include <QVariant>
#include <QWidget>

namespace {

// Each name is joined to a folder of its own: the style file to the resources folder, the icon
// file to the icons folder, the picture file to the buttons folder. These are namespace-scope
// objects built at program start, so the context must not be created from another file's static
// initializer, which could run before them.
const QString kOemStyleFile = QStringLiteral("OEMStyle.conf");
const QString kIconFile = QStringLiteral("IconSetting.Conf");
const QString kPictureFile = QStringLiteral("PicSetting.Conf");

// A value as text; a missing key reads as an empty text. An unquoted value holding commas
// comes back from the INI reader as a list: it is joined again so that a colour or a style
// fragment survives a hand-edited file.
QString Text(const QSettings &settings, const QString &key)
{
    // An absent key gives an invalid variant, whose toString() is empty, so callers test isEmpty()
    // to detect a missing value. An unquoted 255,128,0 arrives as the list "255", "128", "0" and
    // leaves as "255,128,0".
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// Anything that is not a whole number reads as 0: "12" gives 12, while "12px" and a missing key
// both give 0. Callers cannot tell these cases from a written 0.
int Number(const QSettings &settings, const QString &key)
{
    return Text(settings, key).trimmed().toInt();
}

// width:height into size, only when the text is not empty and splits.
bool ReadSize(const QSettings &settings, const QString &key, int &width, int &height)
{
    QString first;
    QString second;
    // On failure width and height are left as they were, and callers rely on this to keep a
    // default they set beforehand.
    if (SplitColonPair(Text(settings, key), first, second) != 0)
        return false;
    // "64:32" gives 64 and 32. A half that is not a number becomes 0 while the result is still
    // true, so a caller that cannot use a 0 has to test for it, as ReadButtonSkin does.
    width = first.trimmed().toInt();
    height = second.trimmed().toInt();
    return true;
}

QMargins ReadMargins(const QSettings &settings, const QString &key)
{
    // The zeros keep all four values defined whatever the parser leaves unset.
    int left = 0, top = 0, right = 0, bottom = 0;
    ParseFourInts(Text(settings, key), left, top, right, bottom);
    return QMargins(left, top, right, bottom);
}

// The border fragments of the flags left, right, top, bottom (in that order) that are set.
QString BorderStyle(const QString &flags, int width, const QString &color)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    // The variables are passed as left, top, right, bottom, the same order as in ReadMargins,
    // although the fragments below are appended left, right, top, bottom. Any value other than 0
    // switches its side on.
    ParseFourInts(flags, left, top, right, bottom);
    QString style;
    // The width is turned into text so that arg() can take both values in one call, which replaces
    // the markers in a single pass.
    const QString w = QString::number(width);
    if (left)
        style += QStringLiteral("border-left:%1px solid %2").arg(w, color);
    if (right)
        style += QStringLiteral("border-right:%1px solid %2").arg(w, color);
    if (top)
        style += QStringLiteral("border-top:%1px solid %2").arg(w, color);
    if (bottom)
        style += QStringLiteral("border-bottom:%1px solid %2").arg(w, color);
    return style;
}

} // namespace

// --- reading at construction -------------------------------------------------------------

void CGlobalContext::ReleaseIcons()
{
    // qDeleteAll frees the objects but leaves their pointers in the list, so the list has to be
    // cleared right after. Pointers handed out earlier by GetIcon are invalid from here on.
    qDeleteAll(m_icons);
    m_icons.clear();
    for (auto &row : m_iconIndex)
        for (int &entry : row)
            entry = 0;
}

// Builds the icons and the kind-by-state table that GetIcon reads. It needs the icons folder, so
// LoadResourcePaths has to run first.
void CGlobalContext::LoadIcons()
{
    // Emptying the list first makes the positions start at 0 again and keeps a repeated load from
    // leaking the previous icons.
    ReleaseIcons();
    struct Entry
    {
        const char *key;
        int cells[2][2]; // (kind, state) pairs filled with this icon; kind -1 for none
    };
    // The load order fixes the positions 0-13; CameraConnected is read twice and gives two
    // objects, the alarm icon fills both states of its row.
    static const Entry entries[] = {
        {"Area", {{0, 0}, {-1, 0}}},
        {"DVRConnected", {{1, 0}, {-1, 0}}},
        {"DVRDisConnected", {{1, 1}, {-1, 0}}},
        {"CameraConnected", {{2, 0}, {-1, 0}}},
        {"CamearDisconnected", {{2, 1}, {-1, 0}}},
        {"CameraConnected", {{2, 2}, {-1, 0}}},
        {"CameraRecord", {{2, 3}, {-1, 0}}},
        {"IPC_norm", {{3, 0}, {-1, 0}}},
        {"IPCDiscon", {{3, 1}, {-1, 0}}},
        {"IPC_open", {{3, 2}, {-1, 0}}},
        {"IPC_record", {{3, 3}, {-1, 0}}},
        {"alarm_norm", {{4, 1}, {-1, 0}}},
        {"alarm_open", {{4, 0}, {-1, 0}}},
        {"alarm", {{5, 0}, {5, 1}}},
    };
    for (const Entry &entry : entries) {
        const QString path = GetIconPath(QStringLiteral("MainWnd"), QLatin1String(entry.key));
        // An icon object is appended even when its picture cannot be loaded, so a missing file
        // does not shift the positions of the entries after it.
        m_icons.append(new QIcon(path));
        const int position = m_icons.size() - 1;
        // For example, "alarm" is the last entry, at position 13, and writes 13 into [5][0] and
        // [5][1]. Cells that no entry names, such as [1][2], stay 0 and so show the "Area" icon.
        for (const auto &cell : entry.cells)
            if (cell[0] >= 0)
                m_iconIndex[cell[0]][cell[1]] = position;
    }
}

// The main colour read here is also the fallback text colour of GetToolButtonStyle and
// GetToolBoxItemStyle for groups that name none.
void CGlobalContext::LoadFontColors()
{
    const QSettings settings(m_strResourcesDir + QLatin1Char('/') + kOemStyleFile,
                             QSettings::IniFormat);
    // One text is kept in two forms: a QRgb for code that works with colour values and a style
    // text for insertion into style sheets.
    const QString main = Text(settings, QStringLiteral("FONT/maincolor"));
    m_mainColor = ParseRgbColor(main);
    m_strMainColor = ParseRgbStyleText(main);
    m_sideItemColor = ParseRgbColor(Text(settings, QStringLiteral("FONT/sideitem_color")));
    m_sideItemSelColor = ParseRgbColor(Text(settings, QStringLiteral("FONT/sideitem_selColor")));
    m_subSideItemColor = ParseRgbColor(Text(settings, QStringLiteral("FONT/subsideitem_color")));
    m_subSideItemSelColor =
        ParseRgbColor(Text(settings, QStringLiteral("FONT/subsideitem_selcolor")));
}

void CGlobalContext::LoadBorderStyles()
{
    const QSettings settings(m_strResourcesDir + QLatin1Char('/') + kOemStyleFile,
                             QSettings::IniFormat);
    // The width has to be read before the border styles are built, because it goes into the
    // fragments of both the side and the sub-side style.
    m_nSideWidth = Number(settings, QStringLiteral("BOLDER/sidewidth"));
    const QString border = Text(settings, QStringLiteral("BOLDER/bordercolor"));
    m_borderColor = ParseRgbColor(border);
    m_strBorderColor = ParseRgbStyleText(border);

    // Both styles share this colour and the width; they differ only in the flags that choose their
    // sides.
    const QString sideColor =
        ParseRgbStyleText(Text(settings, QStringLiteral("BOLDER/sideborder_color")));
    m_strSideBorderStyle =
        BorderStyle(Text(settings, QStringLiteral("BOLDER/sideborder")), m_nSideWidth, sideColor);
    m_strSubSideBorderStyle = BorderStyle(Text(settings, QStringLiteral("BOLDER/subsideborder")),
                                          m_nSideWidth, sideColor);
    m_nSubSideItemBorder = Number(settings, QStringLiteral("BOLDER/subsideitemborder"));
}

// Every value here falls back to 0 through Number or ReadMargins, so a missing key means no
// margin, no spacing or no width rather than an error.
void CGlobalContext::LoadLayoutMargins()
{
    const QSettings settings(m_strResourcesDir + QLatin1Char('/') + kOemStyleFile,
                             QSettings::IniFormat);
    const QString group = QStringLiteral("MAININTERFACR_SEG/");
    m_nMarginLeft = Number(settings, group + QStringLiteral("marginleft"));
    m_nMarginRight = Number(settings, group + QStringLiteral("marginright"));
    m_nMarginTop = Number(settings, group + QStringLiteral("margintop"));
    m_nMarginBottom = Number(settings, group + QStringLiteral("marginbottom"));
    m_nSpacing = Number(settings, group + QStringLiteral("space"));
    m_nLeftRight = Number(settings, group + QStringLiteral("leftright"));
    m_nMainSideWidth = Number(settings, group + QStringLiteral("mainSideWidth"));
    m_mainSideContentMargins =
        ReadMargins(settings, group + QStringLiteral("mainSideContentMargin"));
    m_nPlaybackSideWidth = Number(settings, group + QStringLiteral("playbackSideWidth"));
    m_playbackSideContentMargins =
        ReadMargins(settings, group + QStringLiteral("playbackSideContentMargin"));
}

void CGlobalContext::LoadPtzDiscGeometry()
{
    // Unlike the other geometry values, these come from the picture file in the buttons folder.
    const QSettings settings(m_strButtonsDir + QLatin1Char('/') + kPictureFile,
                             QSettings::IniFormat);
    int width = 0, height = 0;
    // A size that is missing or does not split leaves the pad at the 127 by 127 set in the class.
    if (ReadSize(settings, QStringLiteral("PTZ_DIRECTION/size"), width, height))
        m_ptzPadSize = QSize(width, height);
    m_nPtzOutRadius = Number(settings, QStringLiteral("PTZ_DIRECTION/outRadious"));
    m_nPtzInRadius = Number(settings, QStringLiteral("PTZ_DIRECTION/inRadious"));
}

void CGlobalContext::LoadSysButtonGeometry()
{
    const QSettings settings(m_strResourcesDir + QLatin1Char('/') + kOemStyleFile,
                             QSettings::IniFormat);
    int width = 0, height = 0;
    // The two sizes are independent: each is stored only when its own key splits. One that is not
    // stored stays 0 by 0, which ApplySysButtonSizes takes as a sign to leave those widgets alone.
    if (ReadSize(settings, QStringLiteral("SYS_BUTTON/size"), width, height))
        m_sysButtonSize = QSize(width, height);
    if (ReadSize(settings, QStringLiteral("SYS_BUTTON/singlesize"), width, height))
        m_sysButtonSingleSize = QSize(width, height);
    m_nSysButtonSpacing = Number(settings, QStringLiteral("SYS_BUTTON/space"));
}

// --- look-ups ----------------------------------------------------------------------------

QIcon *CGlobalContext::GetIcon(int kind, int state)
{
    // Kinds and states outside the table fall back to the first icon rather than reading
    // past the table.
    int position = 0;
    // The limits are the dimensions of m_iconIndex, 6 kinds by 4 states, and must change together
    // with it.
    if (kind >= 0 && kind < 6 && state >= 0 && state < 4)
        position = m_iconIndex[kind][state];
    // The context keeps ownership of the icon, so callers must not delete it. The list is filled
    // during construction, so the null branch is not reached while the context is in use.
    return m_icons.value(position, m_icons.isEmpty() ? nullptr : m_icons.first());
}

QString CGlobalContext::GetIconPath(const QString &group, const QString &key) const
{
    const QSettings settings(m_strIconsDir + QLatin1Char('/') + kIconFile, QSettings::IniFormat);
    // When the key is missing the result is the folder with a trailing slash, not an empty text,
    // so callers cannot use isEmpty() to detect it.
    return m_strIconsDir + QLatin1Char('/') + Text(settings, group + QLatin1Char('/') + key);
}

QString CGlobalContext::GetStyleValue(const QString &key, const QString &file) const
{
    const QSettings settings(m_strResourcesDir + QLatin1Char('/') + file, QSettings::IniFormat);
    QString name = key;
    // Both documented spellings lead to the same key: "/MultiView/X" becomes "MultiView/X".
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return Text(settings, name);
}

// Opens the file through a local QSettings and touches no widget, so it can run on any thread; the
// result is plain data for the code that skins the button.
ButtonSkinSpec CGlobalContext::ReadButtonSkin(const QString &group, const QString &file,
                                              bool checkable) const
{
    const QString dir = m_strButtonsDir + QLatin1Char('/');
    const QSettings settings(dir + file, QSettings::IniFormat);
    const QString prefix = group + QLatin1Char('/');
    ButtonSkinSpec spec;
    static const char *const plain[] = {"Normal", "Hover", "Click", "Disable"};
    static const char *const checked[] = {"CheckNormal", "CheckHover", "CheckClick",
                                          "CheckDisable"};
    // Each key adds an entry even when it is missing, in which case the entry is the bare folder.
    // Positions therefore stay fixed: 0 to 3 for the plain pictures and 4 to 7 for the checked
    // ones.
    for (const char *key : plain)
        spec.pictures << dir + Text(settings, prefix + QLatin1String(key));
    if (checkable)
        for (const char *key : checked)
            spec.pictures << dir + Text(settings, prefix + QLatin1String(key));

    // FontNormal alone decides for the whole group. The list then has either no entry or exactly
    // four, in the same state order as the pictures.
    if (!Text(settings, prefix + QStringLiteral("FontNormal")).isEmpty()) {
        static const char *const colors[] = {"FontNormal", "FontHover", "FontPress", "FontDisable"};
        for (const char *key : colors)
            spec.textColors << ParseRgbStyleText(Text(settings, prefix + QLatin1String(key)));
    }

    int width = 0, height = 0;
    // A size counts only when both halves are nonzero: "64:32" is taken, while "64:0" leaves both
    // fields at 0. Users of the spec thus never see one dimension without the other.
    if (ReadSize(settings, prefix + QStringLiteral("size"), width, height) && width && height) {
        spec.width = width;
        spec.height = height;
    }
    return spec;
}

void CGlobalContext::GetButtonStatePictures(const QString &group, QString &normal, QString &hover,
                                            QString &checked, QString &disable,
                                            const QString &file) const
{
    const QString dir = m_strButtonsDir + QLatin1Char('/');
    const QSettings settings(dir + file, QSettings::IniFormat);
    const QString prefix = group + QLatin1Char('/');
    normal = dir + Text(settings, prefix + QStringLiteral("Normal"));
    hover = dir + Text(settings, prefix + QStringLiteral("Hover"));
    // This key is "Checked", whereas GetToolButtonStyle reads "Check" and ReadButtonSkin reads
    // "CheckNormal" and its companions, so a group has to be written for the function that reads
    // it.
    checked = dir + Text(settings, prefix + QStringLiteral("Checked"));
    disable = dir + Text(settings, prefix + QStringLiteral("Disable"));
}

QString CGlobalContext::GetToolButtonStyle(const QString &group, int &width, int &height,
                                           bool checkable, bool border, const QString &file) const
{
    const QString dir = m_strButtonsDir + QLatin1Char('/');
    const QSettings settings(dir + file, QSettings::IniFormat);
    const QString prefix = group + QLatin1Char('/');
    const QString normal = dir + Text(settings, prefix + QStringLiteral("Normal"));
    const QString hover = dir + Text(settings, prefix + QStringLiteral("Hover"));
    // This picture serves both the pressed and the checked rule below, so a checkable button looks
    // the same while held down as when it is ticked.
    const QString pressed = dir + Text(settings, prefix + (checkable ? QStringLiteral("Check")
                                                                     : QStringLiteral("Click")));
    const QString disable = dir + Text(settings, prefix + QStringLiteral("Disable"));

    const QString fontNormal = Text(settings, prefix + QStringLiteral("FontNormal"));
    const QString fontHover = Text(settings, prefix + QStringLiteral("FontHover"));
    // The first colour is used for the normal, hover and disabled rules, the second for pressed
    // and checked. Either one falls back to the main colour on its own.
    const QString c1 = fontNormal.isEmpty() ? m_strMainColor : ParseRgbStyleText(fontNormal);
    const QString c2 = fontHover.isEmpty() ? m_strMainColor : ParseRgbStyleText(fontHover);

    // The result is ignored on purpose of the contract: without a size the caller's width and
    // height stay as passed in, so they should be initialised before the call.
    ReadSize(settings, prefix + QStringLiteral("size"), width, height);

    // The disabled rule uses Qt's pseudo-state name ":disabled"; a rule with an unknown
    // pseudo-state never matches, and the disabled picture would never show.
    const QString style = QStringLiteral(
        " QToolButton{background-image:url(%1);color:%2;border:%3px solid %4;border-radius:4px;}"
        "QToolButton:hover{background-image:url(%5);color:%6;}"
        "QToolButton:pressed{background-image:url(%7);color:%8;}"
        "QToolButton:disabled{background-image:url(%9);color:%10;}"
        "QToolButton:checked{background-image:url(%11);color:%12;}");
    // All twelve texts go into one arg() call, which fills the markers in a single pass. With
    // chained calls, a percent sign followed by a digit in a folder name could be taken for a
    // marker.
    QString sheet = style.arg(normal, c1, border ? QStringLiteral("1") : QStringLiteral("0"),
                              m_strBorderColor, hover, c1, pressed, c2, disable, c1, pressed, c2);
    // A group that names a disabled text colour gets it: a disabled button must not read like
    // an enabled one. The rules come last so that they also win over the checked look (a
    // disabled day button that is ticked shows the disabled face, not the checked one).
    const QString fontDisable = Text(settings, prefix + QStringLiteral("FontDisable"));
    if (!fontDisable.isEmpty()) {
        // Without a checked-and-disabled picture of its own, the group shows its ordinary disabled
        // picture in that state.
        const QString checkDisable = Text(settings, prefix + QStringLiteral("CheckDisable"));
        sheet += QStringLiteral("QToolButton:disabled{color:%1;}"
                                "QToolButton:checked:disabled{background-image:url(%2);color:%1;}")
                     .arg(ParseRgbStyleText(fontDisable),
                          checkDisable.isEmpty() ? disable : dir + checkDisable);
    }
    return sheet;
}

// The font size and the two colours go back through the references and are not part of the
// returned sheet, so the caller has to apply them itself.
QString CGlobalContext::GetToolBoxItemStyle(const QString &group, int &fontSize, QRgb &normalColor,
                                            QRgb &checkedColor, const QString &file) const
{
    const QString dir = m_strButtonsDir + QLatin1Char('/');
    const QSettings settings(dir + file, QSettings::IniFormat);
    const QString prefix = group + QLatin1Char('/');
    const QString normal = dir + Text(settings, prefix + QStringLiteral("Normal"));
    const QString hover = dir + Text(settings, prefix + QStringLiteral("Hover"));
    const QString checked = dir + Text(settings, prefix + QStringLiteral("Checked"));
    const QString disable = dir + Text(settings, prefix + QStringLiteral("Disable"));

    const QString start = Text(settings, prefix + QStringLiteral("fontStart"));
    // Only a missing or empty key gives the default of 10; a text that is not a number gives 0.
    fontSize = start.isEmpty() ? 10 : start.trimmed().toInt();

    // Both colours are set before the keys are looked at, so the outputs are defined even for a
    // group without colours.
    normalColor = m_mainColor;
    checkedColor = m_mainColor;
    const QString fontNormal = Text(settings, prefix + QStringLiteral("fontNormal"));
    if (!fontNormal.isEmpty())
        normalColor = ParseRgbColor(fontNormal);
    const QString fontChecked = Text(settings, prefix + QStringLiteral("fontChecked"));
    if (!fontChecked.isEmpty())
        checkedColor = ParseRgbColor(fontChecked);

    // The picture's size without decoding it, so this works on any thread.
    const QSize size = QImageReader(normal).size();
    // An unreadable picture yields an invalid size of -1 by -1, which is replaced by 0 so that no
    // negative length gets into the sheet.
    const int w = size.isValid() ? size.width() : 0;
    const int h = size.isValid() ? size.height() : 0;

    // The height goes in as both minimum and maximum, which fixes it, while the width is only a
    // minimum. A picture of 200 by 30 gives min-width 200 and both heights 30, so the button can
    // still grow sideways.
    return QStringLiteral(
               " QToolButton{background-image:url(%1);min-width:%2;max-height:%3;min-height:%4;}"
               "QToolButton:hover{background-image:url(%5);}"
               "QToolButton:checked{background-image:url(%6);}"
               "QToolButton:disabled{background-image:url(%7);}")
        .arg(normal, QString::number(w), QString::number(h), QString::number(h), hover, checked,
             disable);
}

void CGlobalContext::GetMainMargins(int &left, int &top, int &right, int &bottom) const
{
    // These are the values kept at construction, so the call opens no file and is cheap enough for
    // repeated layout work.
    left = m_nMarginLeft;
    top = m_nMarginTop;
    right = m_nMarginRight;
    bottom = m_nMarginBottom;
}

void CGlobalContext::GetMainSpacing(int &spacing) const
{
    spacing = m_nSpacing;
}

QString CGlobalContext::GetSideBorderStyle(int which) const
{
    if (which == 0)
        return m_strSideBorderStyle;
    if (which == 1)
        return m_strSubSideBorderStyle;
    // Any other selector gives an empty text, which adds nothing when it is joined to a style
    // sheet.
    return QString();
}

void CGlobalContext::ApplySysButtonSizes(QWidget *holder, std::initializer_list<QWidget *> buttons,
                                         QLayout *layout) const
{
    CORVANE_ASSERT_GUI_THREAD();
    // isEmpty() is true when either dimension is 0 or less, so a skin without a usable size leaves
    // the holder's own size untouched.
    if (holder && !m_sysButtonSize.isEmpty())
        holder->setFixedSize(m_sysButtonSize);
    if (!m_sysButtonSingleSize.isEmpty()) {
        // Null entries are skipped, so a window that lacks one of the buttons can still pass the
        // full list.
        for (QWidget *button : buttons)
            if (button)
                button->setFixedSize(m_sysButtonSingleSize);
    }
    // Unlike the sizes, the spacing is applied without a test: a skin that gives none sets the
    // layout's spacing to 0.
    if (layout)
        layout->setSpacing(m_nSysButtonSpacing);
}
