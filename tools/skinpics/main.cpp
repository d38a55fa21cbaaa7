// skinpics: renders the pictures of the skin into the runnable tree.
//
//   skinpics --table resources/skin/pictures.txt --svg-dir resources/skin
//            --theme /usr/share/icons/breeze-dark --theme /usr/share/icons/breeze
//            --out build/dist/Resources
//
// The table has one picture per line: its path below Resources, its size and what is drawn,
// back to front:
//   plate=NAME      a button plate of a style declared in the table ("style NAME key=value...")
//   svg=FILE        one of our own drawings (resources/skin/FILE), stretched to the size
//   icon=NAME[@PX]  an icon of the theme, centred, PX pixels (default: the smaller side)
//   tint=#rrggbb    recolours the icon (its shape kept)
//   badge=#rrggbb   a small dot in the lower right corner
//   at=right        puts the icon at the right end (6 pixels in) instead of the centre
//   dim             the drawing and the icon at reduced opacity (offline, disabled)
// Lines starting with # are comments. Any error (unknown icon, unreadable drawing, bad line)
// ends the program with status 1, so a broken table breaks the build instead of leaving a
// picture out.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>

namespace {

// Look of one button plate. The initialisers are the defaults: ParseStyle overwrites just the keys
// that a style line gives, so a line with nothing but radius=5 keeps these colours and the one
// pixel border.
struct PlateStyle
{
    QColor top{0x34, 0x3c, 0x46};
    QColor bottom{0x2b, 0x32, 0x3b};
    QColor border{0x47, 0x51, 0x5e};
    qreal radius = 3;
    qreal borderWidth = 1;
};

// One picture line of the table after parsing. An empty string, an invalid QColor or an iconPx of
// 0 means that the field was not given; main tests for exactly these to decide which layers to
// paint.
struct Job
{
    QString output;
    QSize size;
    QString plate;
    QString svg;
    QString icon;
    int iconPx = 0;
    QColor tint;
    QColor badge;
    bool dim = false;
    bool right = false;
    // Kept so that errors found while drawing, after the whole table has been read, can still name
    // the table line.
    int line = 0;
};

// Ends the process and does not return, so callers go on without a check of their own. Pictures
// written before the failure stay on disk.
void Fail(const QString &message)
{
    std::fprintf(stderr, "skinpics: %s\n", qPrintable(message));
    std::exit(1);
}

// Theme icons by name: every size found, 0 for scalable ones.
class ThemeIndex
{
public:
    // Walks the whole tree below root and files each drawing under its base name. The order of the
    // calls matters: m_themeOrder is stamped on the entries and Find prefers the lower number.
    void AddTheme(const QString &root)
    {
        QDirIterator it(root, {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!QFileInfo(path).exists()) // a dangling link
                continue;
            // Just the last suffix is cut off, so "a.b.svg" is filed as "a.b".
            const QString name = QFileInfo(path).completeBaseName();
            // The size comes from the name of the directory that holds the file:
            // "actions/22/go-next.svg" gives 22. A name that is not a whole number, such as
            // "scalable", makes toInt fail and the entry gets 0.
            const QString sizeDir = QFileInfo(QFileInfo(path).path()).fileName();
            bool ok = false;
            const int px = sizeDir.toInt(&ok);
            m_icons[name].append({ok ? px : 0, path, m_themeOrder});
        }
        // Raised after the walk, so that all entries of one theme share a number.
        ++m_themeOrder;
    }

    // The drawing closest to the wanted size: the first theme given wins, then the smallest
    // size not below the wanted one, then the largest.
    QString Find(const QString &name, int px) const
    {
        // best points into this list, so the list has to live until the path is returned. An
        // unknown name gives an empty list and so an empty path, which main reports as an error.
        const auto entries = m_icons.value(name);
        const Entry *best = nullptr;
        // Lower is better. For px 22 in the first theme, size 22 scores 0, size 32 scores 10, a
        // scalable drawing counts as 1000 and scores 978, and size 16 is too small and scores
        // 50000 - 16 = 49984. Entries of the second theme start at 100000, behind all of these.
        auto score = [px](const Entry &e) {
            const int size = e.px == 0 ? 1000 : e.px;
            return e.theme * 100000 + (size >= px ? size - px : 50000 - size);
        };
        for (const Entry &e : entries)
            if (!best || score(e) < score(*best))
                best = &e;
        return best ? best->path : QString();
    }

private:
    struct Entry
    {
        int px;
        QString path;
        int theme;
    };
    QMap<QString, QList<Entry>> m_icons;
    int m_themeOrder = 0;
};

// Theme drawings colour their shapes with "currentColor" from a class rule of an embedded
// style sheet; the SVG renderer does not resolve that, so the colours are written in.
QByteArray ResolveCurrentColor(QByteArray svg)
{
    QMap<QString, QString> classColors;
    // Captures the class name and the hex colour of a rule such as ".ColorScheme-Text {
    // color:#232629; }". [^}]* keeps the match inside one pair of braces; being greedy, it takes
    // the last hex colour of the rule.
    static const QRegularExpression rule(
        QStringLiteral("\\.([A-Za-z0-9_-]+)\\s*\\{[^}]*color\\s*:\\s*(#[0-9a-fA-F]{3,8})"));
    const QString text = QString::fromUtf8(svg);
    for (auto m = rule.globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        classColors.insert(match.captured(1), match.captured(2));
    }
    // Each element that names a class gets its colour in place of currentColor.
    static const QRegularExpression element(QStringLiteral("<[^>]*currentColor[^>]*>"));
    static const QRegularExpression cls(QStringLiteral("class=\"([^\"]+)\""));
    QString out;
    int last = 0;
    for (auto m = element.globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        QString tag = match.captured(0);
        // Used when the element has no class or none of its classes has a rule: the colour of
        // ColorScheme-Text, or the fixed light grey if the sheet does not define that either.
        QString color =
            classColors.value(QStringLiteral("ColorScheme-Text"), QStringLiteral("#eff0f1"));
        const auto c = cls.match(tag);
        // With several known classes the last one in the attribute wins: class="A B" with rules
        // for both takes the colour of B.
        if (c.hasMatch())
            for (const QString &name : c.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (classColors.contains(name))
                    color = classColors.value(name);
        tag.replace(QStringLiteral("currentColor"), color);
        // Copies the untouched text since the previous match, then the changed tag. last is an
        // offset into the original text, so the different length of the inserted colour does not
        // shift it.
        out += text.mid(last, match.capturedStart(0) - last) + tag;
        last = match.capturedEnd(0);
    }
    // If nothing matched, last is still 0 and the whole drawing passes through unchanged.
    out += text.mid(last);
    return out.toUtf8();
}

// Paints a drawing file onto a fresh transparent image of exactly the given size. main uses it for
// our own drawings and for theme icons alike, so both have their currentColor resolved. A file
// that cannot be read or parsed ends the program.
QImage RenderSvg(const QString &path, const QSize &size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read %1").arg(path));
    QSvgRenderer renderer(ResolveCurrentColor(file.readAll()));
    if (!renderer.isValid())
        Fail(QStringLiteral("not a drawing: %1").arg(path));
    // The drawing fills the size in both directions even if its proportions differ: a square one
    // in a 40x20 picture comes out half as high as it is wide.
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the drawing may leave some of them uncovered.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

void DrawPlate(QPainter &painter, const QSize &size, const PlateStyle &style)
{
    // A pen is centred on its path, so half of the stroke falls outside it. Pulling the rectangle
    // in by that half keeps the border whole: one pixel wide in a 24x24 picture, it runs along 0.5
    // and 23.5.
    const qreal half = style.borderWidth / 2;
    const QRectF rect = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(half, half, -half, -half);
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, style.top);
    gradient.setColorAt(1, style.bottom);
    QPainterPath path;
    path.addRoundedRect(rect, style.radius, style.radius);
    painter.fillPath(path, gradient);
    // QPen takes a width of 0 as a cosmetic one pixel line, so a plate without a border must not
    // get as far as the pen.
    if (style.borderWidth > 0) {
        painter.setPen(QPen(style.border, style.borderWidth));
        painter.drawPath(path);
    }
}

// Reads the key=value fields after a style's name. A key given twice takes the later value, and an
// unknown key ends the program.
PlateStyle ParseStyle(const QStringList &fields, int line)
{
    PlateStyle style;
    for (const QString &field : fields) {
        // Cut at the first '=': "top=#343c46" gives the key "top" and the value "#343c46". A field
        // without '=' has an empty value.
        const QString key = field.section(QLatin1Char('='), 0, 0);
        const QString value = field.section(QLatin1Char('='), 1);
        if (key == QLatin1String("top"))
            style.top = QColor(value);
        else if (key == QLatin1String("bottom"))
            style.bottom = QColor(value);
        else if (key == QLatin1String("border"))
            style.border = QColor(value);
        else if (key == QLatin1String("radius"))
            style.radius = value.toDouble();
        else if (key == QLatin1String("width"))
            style.borderWidth = value.toDouble();
        else
            Fail(QStringLiteral("line %1: unknown style key %2").arg(line).arg(key));
    }
    // QColor turns text it cannot read into an invalid colour, so one check after the loop covers
    // all three; the defaults are valid.
    if (!style.top.isValid() || !style.bottom.isValid() || !style.border.isValid())
        Fail(QStringLiteral("line %1: bad colour").arg(line));
    return style;
}

// Expects the path, the size and then the layer fields in any order, since main fixes the order of
// drawing. Whether the plate, the drawing and the icon exist shows only when main draws the
// picture.
Job ParseJob(const QStringList &fields, int line)
{
    Job job;
    job.line = line;
    job.output = fields.value(0);
    static const QRegularExpression sizeForm(QStringLiteral("^(\\d+)x(\\d+)$"));
    // value(1) is an empty string when the line holds just a path, so a missing size is reported
    // as a bad one.
    const auto size = sizeForm.match(fields.value(1));
    if (!size.hasMatch())
        Fail(QStringLiteral("line %1: bad size %2").arg(line).arg(fields.value(1)));
    job.size = QSize(size.captured(1).toInt(), size.captured(2).toInt());
    // The path is later joined to the output folder. The test looks at the text alone, so a name
    // like "a..b.png" is refused as well.
    if (job.output.contains(QLatin1String("..")) || job.output.startsWith(QLatin1Char('/')))
        Fail(QStringLiteral("line %1: picture outside the folder").arg(line));
    for (const QString &field : fields.mid(2)) {
        const QString key = field.section(QLatin1Char('='), 0, 0);
        const QString value = field.section(QLatin1Char('='), 1);
        if (key == QLatin1String("plate")) {
            job.plate = value;
        } else if (key == QLatin1String("svg")) {
            job.svg = value;
        } else if (key == QLatin1String("icon")) {
            // "icon=go-next@16" gives go-next and 16. Without "@" the second part is empty, toInt
            // yields 0 and main falls back to the smaller side.
            job.icon = value.section(QLatin1Char('@'), 0, 0);
            job.iconPx = value.section(QLatin1Char('@'), 1).toInt();
        } else if (key == QLatin1String("tint")) {
            job.tint = QColor(value);
        } else if (key == QLatin1String("badge")) {
            job.badge = QColor(value);
        } else if (key == QLatin1String("at") && value == QLatin1String("right")) {
            // Reached just for the value "right"; any other at= value ends in the error branch
            // below.
            job.right = true;
        } else if (key == QLatin1String("dim")) {
            job.dim = true;
        } else {
            Fail(QStringLiteral("line %1: unknown field %2").arg(line).arg(field));
        }
    }
    // A badge, a tint or dim changes or adds to a picture but does not make one, so one of these
    // three layers has to be there.
    if (job.plate.isEmpty() && job.svg.isEmpty() && job.icon.isEmpty())
        Fail(QStringLiteral("line %1: nothing to draw").arg(line));
    return job;
}

} // namespace

int main(int argc, char **argv)
{
    // Rendering needs no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The constructor chooses the platform plugin, so the variable has to be set before it.
    QGuiApplication app(argc, argv);

    QString tablePath;
    QString svgDir;
    QString outDir;
    ThemeIndex themes;
    int themeCount = 0;
    const QStringList args = app.arguments();
    // Options and values come in pairs; the bound keeps args[i + 1] in range.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--table"))
            tablePath = args[i + 1];
        else if (args[i] == QLatin1String("--svg-dir"))
            svgDir = args[i + 1];
        else if (args[i] == QLatin1String("--out"))
            outDir = args[i + 1];
        else if (args[i] == QLatin1String("--theme")) {
            if (!QFileInfo(args[i + 1]).isDir())
                Fail(QStringLiteral("icon theme not found: %1 (install breeze-icon-theme)")
                         .arg(args[i + 1]));
            // The order of the --theme options becomes the order of preference in Find.
            themes.AddTheme(args[i + 1]);
            ++themeCount;
        } else
            Fail(QStringLiteral("unknown argument %1").arg(args[i]));
    }
    if (tablePath.isEmpty() || svgDir.isEmpty() || outDir.isEmpty() || themeCount == 0)
        Fail(QStringLiteral("usage: skinpics --table FILE --svg-dir DIR --theme DIR... --out DIR"));

    QFile table(tablePath);
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        Fail(QStringLiteral("cannot read %1").arg(tablePath));
    // The whole table is read before anything is drawn, so a style may stand below the pictures
    // that use it. A name declared twice takes the later declaration.
    QMap<QString, PlateStyle> styles;
    QList<Job> jobs;
    QTextStream in(&table);
    int line = 0;
    while (!in.atEnd()) {
        // Counted before blank lines and comments are skipped, so that the numbers in the messages
        // match the file.
        ++line;
        const QString text = in.readLine().trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = text.split(QRegularExpression(QStringLiteral("\\s+")));
        if (fields.first() == QLatin1String("style")) {
            if (fields.size() < 2)
                Fail(QStringLiteral("line %1: style without a name").arg(line));
            styles.insert(fields[1], ParseStyle(fields.mid(2), line));
        } else {
            jobs.append(ParseJob(fields, line));
        }
    }

    int written = 0;
    for (const Job &job : jobs) {
        QImage image(job.size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!job.plate.isEmpty()) {
            if (!styles.contains(job.plate))
                Fail(QStringLiteral("line %1: unknown plate %2").arg(job.line).arg(job.plate));
            DrawPlate(painter, job.size, styles.value(job.plate));
        }
        if (!job.svg.isEmpty()) {
            // save and restore confine the opacity to this layer; the plate and the badge are
            // drawn at full strength.
            painter.save();
            if (job.dim)
                painter.setOpacity(0.4);
            painter.drawImage(0, 0, RenderSvg(QDir(svgDir).filePath(job.svg), job.size));
            painter.restore();
        }
        if (!job.icon.isEmpty()) {
            // Without a size, the icon in a 60x24 picture is 24 pixels.
            const int px = job.iconPx > 0 ? job.iconPx : qMin(job.size.width(), job.size.height());
            const QString path = themes.Find(job.icon, px);
            if (path.isEmpty())
                Fail(QStringLiteral("line %1: the icon theme has no %2")
                         .arg(job.line)
                         .arg(job.icon));
            // Rendered on its own image because the tint must reach the icon's pixels alone, not
            // the plate beneath them.
            QImage glyph = RenderSvg(path, QSize(px, px));
            if (job.tint.isValid()) {
                QPainter tint(&glyph);
                // SourceIn puts the tint in place of the colour and scales it by the alpha already
                // there, so transparent parts stay transparent and smooth edges stay smooth.
                tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
                tint.fillRect(glyph.rect(), job.tint);
            }
            painter.save();
            if (job.dim)
                painter.setOpacity(0.4);
            // With a width of 60 and an icon of 16, x is 60 - 16 - 6 = 38 at the right end and 22
            // in the centre.
            const int x = job.right ? job.size.width() - px - 6 : (job.size.width() - px) / 2;
            painter.drawImage(x, (job.size.height() - px) / 2, glyph);
            painter.restore();
        }
        if (job.badge.isValid()) {
            // A fifth of the smaller side, but at least 2.5: a 24x24 picture gives 4.8, a 10x10
            // one would give 2 and gets 2.5. The 0.5 in the centre is half of the outline, which
            // so ends exactly at the picture's edge.
            const qreal r = qMax<qreal>(2.5, qMin(job.size.width(), job.size.height()) / 5.0);
            const QPointF centre(job.size.width() - r - 0.5, job.size.height() - r - 0.5);
            painter.setPen(QPen(QColor(0x15, 0x18, 0x1c), 1));
            painter.setBrush(job.badge);
            painter.drawEllipse(centre, r, r);
        }
        painter.end();

        const QString target = QDir(outDir).filePath(job.output);
        // Creates missing parent folders as well. Its result is not needed, since a missing folder
        // makes the save below fail.
        QDir().mkpath(QFileInfo(target).path());
        if (!image.save(target, "PNG"))
            Fail(QStringLiteral("cannot write %1").arg(target));
        ++written;
    }
    std::printf("skinpics: %d pictures in %s\n", written, qPrintable(outDir));
    return 0;
}
