#pragma once
// The language table. Every text the client shows is a translation key ("Tip.The password
// error!", "System.Prompt"): a family name, a point and the English text. Keys are looked up
// in group String of the current language file; a missing or empty entry shows the key itself.
//
// Language files live in ../Language beside the program directory (every file whose name ends
// in "ini"), with group Info (Language = the display name, Author) and group String. The
// current language is chosen once at start-up from Basic/Language of the global Config.ini;
// after that the table is only read, so Translate may be called from any thread.
#include <QFrame>
#include <QList>
#include <QLocale>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <memory>

class CIniReader;

struct LANGUAGE_INFO
{
    QString file;   // base directory + "/../Language/" + file name
    QString name;   // Info/Language
    QString author; // Info/Author
};

// Only 0 has a meaning of its own (the Chinese UI font); every other value selects the
// Latin-script font.
enum LanguageType {
    LANGUAGE_CHINESE = 0,
    LANGUAGE_ENGLISH = 1,
    LANGUAGE_TRADCHINESE = 2,
    LANGUAGE_FRENCH = 3,
    LANGUAGE_POLISH = 4,
    LANGUAGE_RUSSIAN = 5,
    LANGUAGE_SPANISH = 6
};
Q_DECLARE_METATYPE(LanguageType)

class CInitLanguage
{
public:
    // The process-wide table, created on first call (start-up calls it first, before any other
    // thread exists).
    static CInitLanguage *GetInstance();

    CInitLanguage();
    virtual ~CInitLanguage();
    CInitLanguage(const CInitLanguage &) = delete;
    CInitLanguage &operator=(const CInitLanguage &) = delete;

    // Registers every language file in baseDir/../Language; an empty baseDir means the program
    // directory. Always true.
    bool ScanLanguages(const QString &baseDir);
    // Registers one file of that folder when its Info/Language is not empty.
    void AddLanguageFile(const QString &fileName);
    // Reads Basic/Language from the global Config.ini (empty path: ../User/Config.ini of the
    // program directory) and makes the first registered language of exactly that name current.
    // True when a current language exists afterwards.
    bool SetLanguage(const QString &configPath);
    // SetLanguage; when the settings file was found damaged and names no language any more, the
    // shipped language ("English") rather than bare text keys. True when a language is current.
    bool SetLanguageOrShipped(const QString &configPath, bool configDamaged);
    // Makes the scanned language of that name current; false (nothing changes) when none has it.
    bool SelectLanguage(const QString &name);

    QString Translate(const QString &key) const;

    QString GetCurrentLanguageFile() const;
    QString GetConfigureLanguage() const;
    QLocale GetCurrentLocale() const;
    const QList<LANGUAGE_INFO *> &GetLanguageList() const { return m_languages; }
    QString CurrentLanguageName() const { return m_currentName; }

private:
    QString m_baseDir;
    QString m_currentName;
    QList<LANGUAGE_INFO *> m_languages;
    LANGUAGE_INFO *m_current = nullptr;
    std::unique_ptr<CIniReader> m_reader;
};

// Carries a language change to the windows that retranslate themselves.
class CLanguageManage : public QObject
{
    Q_OBJECT
public:
    // The single hub, created on first use (by start-up).
    static CLanguageManage *GetInstance();
    explicit CLanguageManage(QObject *parent = nullptr);

    // The application font style sheet for each script.
    static QString FontStyleSheet(LanguageType type);

signals:
    void translation(LanguageType type);

public slots:
    // Sets the application style sheet for the language's script, then emits translation.
    void translationUI(LanguageType type);
};

// Base of windows that retranslate themselves when the language source emits translation.
class CTranslationBase : public QFrame
{
    Q_OBJECT
public:
    // languageSource may be null (the window is never retranslated).
    explicit CTranslationBase(CLanguageManage *languageSource);

public slots:
    virtual void translation(LanguageType type) = 0;
};
