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

// The failure of a statement that did not run, for the clerk; one the
// clerk's cancel stopped (LongWork) is Cancelled, as for any statement.
[[noreturn]] void fail(const QSqlQuery &q)
{
    const int code = q.lastError().nativeErrorCode().toInt();
    if ((code & 0xff) == SQLITE_INTERRUPT)
        throw Cancelled();
    throw DbError(describeSqliteError(code, q.lastError().databaseText()), code);
}

QSqlQuery run(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        fail(q);
    return q;
}

int userVersion(const QSqlDatabase &db)
{
    QSqlQuery q = run(db, QStringLiteral("PRAGMA user_version"));
    return q.next() ? q.value(0).toInt() : 0;
}

// The tables of the file by name (lower case); views and other objects
// named like a table do not count.
QSet<QString> tablesOf(const QSqlDatabase &db)
{
    QSet<QString> names;
    QSqlQuery q = run(db, QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type='table'"));
    while (q.next())
        names.insert(q.value(0).toString());
    return names;
}

QSet<QString> columnsOf(const QSqlDatabase &db, const QString &table)
{
    QSet<QString> names;
    QSqlQuery q = run(db, QStringLiteral("PRAGMA table_info(%1)").arg(table));
    while (q.next())
        names.insert(q.value(1).toString().toLower());
    return names;
}

const char *const kTotals[] = {"jjmj", "jjmj_up", "jjmj_dn"};

bool isPermitDatabase(const QSqlDatabase &db)
{
    const QSet<QString> tables = tablesOf(db);
    return tables.contains(QStringLiteral("sgxkz")) && tables.contains(QStringLiteral("sgxkz_fj"));
}

// A statement as SQLite keeps it in sqlite_master, for comparing: comments
// dropped, each run of blanks outside quotes one space, no final semicolon.
QString normalisedSql(const QString &sql)
{
    QString out;
    out.reserve(sql.size());
    QChar quote;
    bool blank = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (const int comment = sqlCommentLength(sql, int(i))) {
            i += comment - 1;
            blank = true;
            continue;
        }
        if (c.isSpace()) {
            blank = true;
            continue;
        }
        if (blank && !out.isEmpty())
            out += QLatin1Char(' ');
        blank = false;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('['))
            quote = c == QLatin1Char('[') ? QChar(QLatin1Char(']')) : c;
        out += c;
    }
    while (out.endsWith(QLatin1Char(';')) || out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

// A view or trigger of the shipped schema: its kind, name and statement.
struct DerivedObject {
    QString type; // "view" or "trigger"
    QString name;
    QString create;     // as shipped, comment lines dropped
    QString definition; // normalisedSql() of it
};

// The shipped statements that make the view and the triggers, and the one
// that sets the layout version.
struct ShippedLayout {
    QList<DerivedObject> objects;
    QString setVersion;
};

const ShippedLayout &shippedLayout()
{
    static const ShippedLayout layout = [] {
        static const QRegularExpression create(QStringLiteral("^\\s*CREATE\\s+(VIEW|TRIGGER)\\s+(\\w+)"),
                                               QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression version(QStringLiteral("^\\s*PRAGMA\\s+user_version\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
        ShippedLayout l;
        for (const QString &s : splitSqlStatements(schemaSql())) {
            QString body;
            for (const QString &line : s.split(QLatin1Char('\n')))
                if (!line.trimmed().startsWith(QLatin1String("--")))
                    body += line + QLatin1Char('\n');
            const QRegularExpressionMatch m = create.match(body);
            if (m.hasMatch())
                l.objects.append({m.captured(1).toLower(), m.captured(2), body, normalisedSql(body)});
            else if (version.match(body).hasMatch())
                l.setVersion = body;
        }
        return l;
    }();
    return layout;
}

// Whether each shipped view and trigger is in the file as shipped.
bool derivedObjectsAsShipped(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    for (const DerivedObject &o : shippedLayout().objects) {
        q.prepare(QStringLiteral("SELECT type, sql FROM sqlite_master WHERE lower(name)=lower(?)"));
        q.addBindValue(o.name);
        if (!q.exec())
            fail(q);
        if (!q.next() || q.value(0).toString() != o.type || normalisedSql(q.value(1).toString()) != o.definition)
            return false;
        q.finish();
    }
    return true;
}

bool layoutIsCurrent(const QSqlDatabase &db)
{
    if (userVersion(db) < kSchemaVersion)
        return false;
    const QSet<QString> columns = columnsOf(db, QStringLiteral("sgxkz"));
    for (const char *total : kTotals)
        if (!columns.contains(QLatin1String(total)))
            return false;
    return derivedObjectsAsShipped(db);
}

// Adds what an earlier build's file lacks, puts the shipped view and
// triggers in place of the file's and recomputes every permit's totals.
void bringToShippedLayout(const QSqlDatabase &db)
{
    const QSet<QString> columns = columnsOf(db, QStringLiteral("sgxkz"));
    for (const char *total : kTotals)
        if (!columns.contains(QLatin1String(total)))
            run(db, QStringLiteral("ALTER TABLE sgxkz ADD COLUMN %1 REAL NOT NULL DEFAULT 0").arg(QLatin1String(total)));
    const ShippedLayout &layout = shippedLayout();
    for (const DerivedObject &o : layout.objects)
        run(db, QStringLiteral("DROP %1 IF EXISTS %2").arg(o.type.toUpper(), o.name));
    run(db, QStringLiteral("UPDATE sgxkz SET (jjmj, jjmj_up, jjmj_dn) = "
                           "(SELECT coalesce(sum(f.jjmj), 0), coalesce(sum(f.jjmj_up), 0), coalesce(sum(f.jjmj_dn), 0) "
                           "FROM sgxkz_fj f WHERE f.bh = sgxkz.bh)"));
    for (const DerivedObject &o : layout.objects)
        run(db, o.create);
    if (userVersion(db) < kSchemaVersion)
        run(db, layout.setVersion);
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

int requireKnownLayout(Connection *connection)
{
    const int version = userVersion(connection->database());
    if (version > kSchemaVersion)
        throw LayoutError(QStringLiteral("数据库文件的格式版本为 %1，比本程序认识的版本（%2）新：它由更新版本的程序写入，"
                                         "本程序不能使用它。请使用新版本的程序。")
                              .arg(version)
                              .arg(kSchemaVersion));
    return version;
}

void upgradeSchema(Connection *connection)
{
    const QSqlDatabase db = connection->database();
    requireKnownLayout(connection);
    if (!isPermitDatabase(db) || layoutIsCurrent(db))
        return;

    Transaction t(connection);
    // Another copy of the program may have done it while we waited for the lock.
    requireKnownLayout(connection);
    if (layoutIsCurrent(db))
        return;
    bringToShippedLayout(db);
    t.commit();
}

void prepareDatabase(Connection *connection)
{
    requireKnownLayout(connection);
    const QSet<QString> tables = tablesOf(connection->database());
    QStringList missing;
    for (const char *own : {"usr", "cfgdict", "sgxkz", "sgxkz_fj"})
        if (!tables.contains(QLatin1String(own)))
            missing << QLatin1String(own);
    if (!missing.isEmpty())
        throw LayoutError(QStringLiteral("这不是本系统的数据库文件（其中没有数据表 %1）。").arg(missing.join(QStringLiteral("、"))));
    upgradeSchema(connection);
}
