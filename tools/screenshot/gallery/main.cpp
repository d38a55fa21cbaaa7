// The screenshot gallery: shows pages of widgets with the runnable tree's skin, style sheet and
// language file, and saves a PNG of each window.
//   corvane_gallery --list
//   corvane_gallery --out DIR [page ...]      (no page: every page)
// The runnable tree is the program-directory seam's (CORVANE_PROGRAM_DIR=<dist>/bin).
#include "GalleryRegistry.h"

#include "app/DialogHook.h"
#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ProgramDir.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QWidget>
#include <QtTest>

namespace {

class Camera : public GalleryCamera
{
public:
    explicit Camera(const QString &outDir) : m_outDir(outDir) {}

    void BeginPage(const QString &name)
    {
        m_page = name;
        m_dialogs = 0;
    }

    void Shoot(QWidget *window, const QString &suffix) override
    {
        // CORVANE_GALLERY_SIZE=WxH shows the page windows (those the page made 900 pixels wide
        // or more) at that size instead, as on a smaller or larger screen; dialogs keep theirs.
        const QList<QByteArray> size = qgetenv("CORVANE_GALLERY_SIZE").split('x');
        if (size.size() == 2 && window->isWindow() && window->width() >= 900)
            window->resize(size.at(0).toInt(), size.at(1).toInt());
        if (!window->isVisible())
            window->show();
        if (!QTest::qWaitForWindowExposed(window))
            QTextStream(stderr) << m_page << ": window not exposed\n";
        // Let layouts, style sheets and pending repaints settle.
        QTest::qWait(150);
        const QString file = QDir(m_outDir).filePath(
            suffix.isEmpty() ? m_page + QStringLiteral(".png")
                             : m_page + QLatin1Char('-') + suffix + QStringLiteral(".png"));
        if (!window->grab().save(file))
            QTextStream(stderr) << "cannot write " << file << "\n";
        else
            QTextStream(stdout) << file << "\n";
        m_shots++;
    }

    void ShootDialog(QDialog *dialog)
    {
        ++m_dialogs;
        Shoot(dialog, m_dialogs == 1 ? QString() : QString::number(m_dialogs));
        dialog->hide();
    }

    int Shots() const { return m_shots; }

private:
    QString m_outDir;
    QString m_page;
    int m_dialogs = 0;
    int m_shots = 0;
};

void LoadLanguage()
{
    CInitLanguage *language = CInitLanguage::GetInstance();
    language->ScanLanguages(ProgramDirectory());
    if (!language->SetLanguage(QString()))
        QTextStream(stderr) << "no current language in ../User/Config.ini; keys are shown raw\n";
}

void ApplyStyleSheet(QApplication &app)
{
    QFile style(QStringLiteral("../Resources/Style.conf"));
    if (style.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(style.readAll()));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    EnterProgramDirectory();
    QStringList args = app.arguments().mid(1);
    const QList<GalleryPage> pages = GalleryRegistry::Pages();
    if (args.isEmpty() || args.first() == QLatin1String("--list")) {
        for (const GalleryPage &p : pages)
            QTextStream(stdout) << p.name << "\n";
        return args.isEmpty() ? 1 : 0;
    }
    QString outDir = QDir::currentPath();
    if (args.first() == QLatin1String("--out") && args.size() > 1) {
        outDir = QDir(args.at(1)).absolutePath();
        args = args.mid(2);
    }
    QDir().mkpath(outDir);

    LoadLanguage();
    ApplyStyleSheet(app);
    CGlobalContext::GetInstance();

    Camera camera(outDir);
    SetDialogHook([&camera](QDialog *dialog, int *answer) {
        camera.ShootDialog(dialog);
        *answer = 0;
        return true;
    });
    int failures = 0;
    for (const QString &wanted : args) {
        if (std::none_of(pages.begin(), pages.end(),
                         [&](const GalleryPage &p) { return p.name == wanted; })) {
            QTextStream(stderr) << "no page named " << wanted << "\n";
            ++failures;
        }
    }
    for (const GalleryPage &page : pages) {
        if (!args.isEmpty() && !args.contains(page.name))
            continue;
        camera.BeginPage(page.name);
        page.run(camera);
        QApplication::processEvents();
    }
    SetDialogHook(DialogHookFn());
    CGlobalContext::ReleaseInstance();
    return failures ? 2 : 0;
}
