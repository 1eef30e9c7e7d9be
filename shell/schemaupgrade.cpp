#include "shell/schemaupgrade.h"

#include "platform/database.h"
#include "shell/newdatabase.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace {

bool hasStatementText(const QString &chunk)
{
    for (const QString &line : chunk.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith(QLatin1String("--")))
            return true;
    }
    return false;
}

QSqlQuery run(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        const int code = q.lastError().nativeErrorCode().toInt();
        throw DbError(describeSqliteError(code, q.lastError().databaseText()), code);
    }
    return q;
}

int userVersion(const QSqlDatabase &db)
{
    QSqlQuery q = run(db, QStringLiteral("PRAGMA user_version"));
    return q.next() ? q.value(0).toInt() : 0;
}

QSet<QString> columnsOf(const QSqlDatabase &db, const QString &table)
{
    QSet<QString> names;
    QSqlQuery q = run(db, QStringLiteral("PRAGMA table_info(%1)").arg(table));
    while (q.next())
        names.insert(q.value(1).toString().toLower());
    return names;
}

// The shipped statements that make the view, the triggers and the version.
QStringList derivedObjectStatements()
{
    static const QRegularExpression derived(
        QStringLiteral("^\\s*(CREATE\\s+(VIEW|TRIGGER)|PRAGMA\\s+user_version)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const QString &s : splitSqlStatements(schemaSql())) {
        QString body;
        for (const QString &line : s.split(QLatin1Char('\n')))
            if (!line.trimmed().startsWith(QLatin1String("--")))
                body += line + QLatin1Char('\n');
        if (derived.match(body).hasMatch())
            out << body;
    }
    return out;
}

void dropDerivedObjects(const QSqlDatabase &db, const QStringList &creates)
{
    static const QRegularExpression name(QStringLiteral("^\\s*CREATE\\s+(VIEW|TRIGGER)\\s+(\\w+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    for (const QString &s : creates) {
        const QRegularExpressionMatch m = name.match(s);
        if (m.hasMatch())
            run(db, QStringLiteral("DROP %1 IF EXISTS %2").arg(m.captured(1).toUpper(), m.captured(2)));
    }
}

} // namespace

QStringList splitSqlStatements(const QString &script)
{
    QStringList out;
    QString buffer;
    for (const QString &line : script.split(QLatin1Char('\n'))) {
        buffer += line + QLatin1Char('\n');
        if (hasStatementText(buffer) && sqlite3_complete(buffer.toUtf8().constData())) {
            out << buffer;
            buffer.clear();
        }
    }
    if (hasStatementText(buffer))
        out << buffer;
    return out;
}

void upgradeSchema(Connection *connection)
{
    const QSqlDatabase db = connection->database();
    if (userVersion(db) >= kSchemaVersion)
        return;

    Transaction t(connection);
    // Another copy of the program may have done it while we waited for the lock.
    if (userVersion(db) >= kSchemaVersion)
        return;
    const QSet<QString> columns = columnsOf(db, QStringLiteral("sgxkz"));
    if (columns.isEmpty() || columnsOf(db, QStringLiteral("sgxkz_fj")).isEmpty())
        return; // not a permit database

    for (const char *total : {"jjmj", "jjmj_up", "jjmj_dn"})
        if (!columns.contains(QLatin1String(total)))
            run(db, QStringLiteral("ALTER TABLE sgxkz ADD COLUMN %1 REAL NOT NULL DEFAULT 0").arg(QLatin1String(total)));
    const QStringList creates = derivedObjectStatements();
    dropDerivedObjects(db, creates);
    run(db, QStringLiteral("UPDATE sgxkz SET (jjmj, jjmj_up, jjmj_dn) = "
                           "(SELECT coalesce(sum(f.jjmj), 0), coalesce(sum(f.jjmj_up), 0), coalesce(sum(f.jjmj_dn), 0) "
                           "FROM sgxkz_fj f WHERE f.bh = sgxkz.bh)"));
    for (const QString &s : creates)
        run(db, s);
    t.commit();
}
