/*
 * Start-up scans the language folder into a list of records, then picks one by the display name
 * found in the settings file and loads its texts into a reader that Translate queries. The scan
 * has to come first, since selection searches only that list. Separately from the table, a hub
 * object restyles the application and signals windows to retranslate themselves.
 */
#include "app/InitLanguage.h"
#include "app/LogCategories.h"

#include "app/IniReader.h"
#include "app/ProgramDir.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QSettings>

CInitLanguage *CInitLanguage::GetInstance()
{
    // Never deleted, so the table outlives static destruction.
    static CInitLanguage *instance = new CInitLanguage;
    return instance;
}

CInitLanguage::CInitLanguage() = default;

CInitLanguage::~CInitLanguage()
{
    qDeleteAll(m_languages);
}

bool CInitLanguage::ScanLanguages(const QString &baseDir)
{
    m_baseDir = baseDir.isEmpty() ? ProgramDirectory() : baseDir;
    QDir dir(m_baseDir);
    if (!dir.cd(QStringLiteral("../Language")))
        return true;
    // Sorted by file name, so of two files with the same display name the first in this order is
    // the one SelectLanguage finds.
    const QStringList names =
        dir.entryList(QStringList{QStringLiteral("*ini")}, QDir::Files | QDir::NoSymLinks,
                      QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names)
        AddLanguageFile(name);
    return true;
}

void CInitLanguage::AddLanguageFile(const QString &fileName)
{
    const QString path = m_baseDir + QStringLiteral("/../Language/") + fileName;
    QSettings settings(path, QSettings::IniFormat);
    const QString name = settings.value(QStringLiteral("Info/Language")).toString();
    const QString author = settings.value(QStringLiteral("Info/Author")).toString();
    if (name.isEmpty())
        return;
    m_languages.append(new LANGUAGE_INFO{path, name, author});
}

bool CInitLanguage::SetLanguage(const QString &configPath)
{
    qCDebug(lcApp) << "language configuration:" << configPath;
    QString path = configPath;
    if (path.isEmpty())
        path = QDir(ProgramDirectory()).absoluteFilePath(QStringLiteral("../User/Config.ini"));

    // The configured name is kept even when no scanned file carries it, so GetCurrentLocale still
    // follows the setting.
    m_currentName = CIniReader(path).Value(QStringLiteral("Basic/Language"));
    SelectLanguage(m_currentName);
    // A selection made earlier survives a name that matches nothing, so true does not prove that
    // this name was found.
    return m_current != nullptr;
}

bool CInitLanguage::SetLanguageOrShipped(const QString &configPath, bool configDamaged)
{
    if (SetLanguage(configPath) || !configDamaged)
        return m_current != nullptr;
    return SelectLanguage(QStringLiteral("English"));
}

bool CInitLanguage::SelectLanguage(const QString &name)
{
    for (LANGUAGE_INFO *info : std::as_const(m_languages)) {
        if (info->name == name) {
            m_current = info;
            m_currentName = name;
            // Replacing the reader destroys the previous one, which Translate uses without a lock,
            // so no other thread may be translating at this moment.
            m_reader = std::make_unique<CIniReader>(info->file);
            return true;
        }
    }
    return false;
}

QString CInitLanguage::Translate(const QString &key) const
{
    if (!m_reader)
        return key;
    const QString text = m_reader->Value(QStringLiteral("String/") + key);
    return text.isEmpty() ? key : text;
}

QString CInitLanguage::GetCurrentLanguageFile() const
{
    return m_current ? m_current->file : QString();
}

QString CInitLanguage::GetConfigureLanguage() const
{
    return GetCurrentLanguageFile();
}

QLocale CInitLanguage::GetCurrentLocale() const
{
    // Compared exactly, including case, with the display names; an empty or unlisted name falls
    // through to US English.
    const QString &n = m_currentName;
    if (n == QLatin1String("Chinese"))
        return QLocale(QLocale::Chinese, QLocale::China);
    if (n == QLatin1String("TradChinese"))
        return QLocale(QLocale::Chinese, QLocale::Taiwan);
    if (n == QLatin1String("FRANCAIS"))
        return QLocale(QLocale::French, QLocale::France);
    if (n == QLatin1String("Polan"))
        return QLocale(QLocale::Polish, QLocale::Poland);
    if (n == QLatin1String("Russian"))
        return QLocale(QLocale::Russian, QLocale::Russia);
    if (n == QLatin1String("Spanish"))
        return QLocale(QLocale::Spanish, QLocale::Spain);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

CLanguageManage *CLanguageManage::GetInstance()
{
    static CLanguageManage *hub = new CLanguageManage;
    return hub;
}

CLanguageManage::CLanguageManage(QObject *parent) : QObject(parent)
{
    // Registration by name lets queued connections carry the type between threads.
    qRegisterMetaType<LanguageType>("LanguageType");
}

QString CLanguageManage::FontStyleSheet(LanguageType type)
{
    if (type == LANGUAGE_CHINESE)
        return QStringLiteral(u"QWidget{font-family:\u5FAE\u8F6F\u96C5\u9ED1;font-size:12;}QWidget#"
                              u"checked{font:bold }");
    return QStringLiteral("QWidget{font-family:arial;font-size:12;}");
}

void CLanguageManage::translationUI(LanguageType type)
{
    // Under a plain QCoreApplication the cast gives null and only the signal goes out.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->setStyleSheet(FontStyleSheet(type));
    emit translation(type);
}

CTranslationBase::CTranslationBase(CLanguageManage *languageSource) : QFrame(nullptr)
{
    // The slot is pure virtual here; each emit dispatches to the derived window's override.
    if (languageSource)
        connect(languageSource, &CLanguageManage::translation, this,
                &CTranslationBase::translation);
}
