#pragma once
// Reads an INI-style text file once into memory, for files that must be read without
// QSettings (the title at start-up, the language file with its translations).
//
// Rules: a line holding both "[" and "]" anywhere is a section line, the section being the
// line with every bracket removed (nothing trimmed). Otherwise a line holding "=" is a key
// line: the key is the text before the first "=", the value the text between the first and a
// second "=" (anything after a second "=" is dropped); nothing is trimmed and a later line
// replaces an earlier one. Other lines are skipped. Keys are looked up as section + "/" + key;
// a key before the first section is "/" + key.
//
// The file is decoded as UTF-8 unless it starts with a byte-order mark (UTF-8/16/32).
// After construction the reader is only read, so one reader may serve several threads.
#include <QMap>
#include <QString>

class CIniReader
{
public:
    explicit CIniReader(const QString &path);
    ~CIniReader();

    // The stored text, or an empty string when the key is absent.
    QString Value(const QString &key) const;
    // Stores a text under the key, in memory only (never on a reader other threads read).
    void SetValue(const QString &key, const QString &text);

    const QString &Path() const { return m_path; }

private:
    void Load();

    QString m_path;
    QMap<QString, QString> m_values;
};
