/*
 * The constructor parses the whole file into one map, so later lookups touch no disk. A file that
 * is missing or cannot be opened leaves the map empty and raises no error.
 */
#include "app/IniReader.h"

#include <QFile>
#include <QTextStream>

CIniReader::CIniReader(const QString &path) : m_path(path)
{
    Load();
}

CIniReader::~CIniReader() = default;

void CIniReader::Load()
{
    if (m_path.isEmpty())
        return;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    in.setAutoDetectUnicode(true);

    QString section;
    QString line;
    while (in.readLineInto(&line)) {
        if (line.contains(QLatin1Char('[')) && line.contains(QLatin1Char(']'))) {
            section = line;
            section.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const int next = line.indexOf(QLatin1Char('='), eq + 1);
        // For the line a=b=c, eq is 1 and next is 3, so the value is mid(2, 1), which is b;
        // without a second sign the rest of the line is taken.
        const QString value = next < 0 ? line.mid(eq + 1) : line.mid(eq + 1, next - eq - 1);
        m_values.insert(section + QLatin1Char('/') + line.left(eq), value);
    }
}

QString CIniReader::Value(const QString &key) const
{
    return m_values.value(key);
}

void CIniReader::SetValue(const QString &key, const QString &text)
{
    m_values.insert(key, text);
}
