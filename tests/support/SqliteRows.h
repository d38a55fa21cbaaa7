#pragma once
// The rows a query gives on an SQLite file, read through a connection of the test's own (opened
// and closed around the query, so the program's own connection is left alone); none when the
// file cannot be opened or the query fails. The test's thread.
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

inline QList<QVariantList> SqliteRows(const QString &file, const QString &sql)
{
    QList<QVariantList> rows;
    const QString name = QStringLiteral("test_sqlite_rows");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql)) {
                while (q.next()) {
                    QVariantList row;
                    for (int i = 0; i < q.record().count(); ++i)
                        row << q.value(i);
                    rows << row;
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}
