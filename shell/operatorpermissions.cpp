/*
 * Reads and updates the permission strings in usr on the caller's connection; each function runs a
 * Query of its own.
 */
#include "shell/operatorpermissions.h"

#include "platform/database.h"

namespace OperatorPermissions {

QList<Operator> operatorsExceptAdmin(Connection *connection)
{
    Query q(connection);
    q.sql().add(QStringLiteral("select * from usr where uid<>:admin order by uid"));
    q.setParam(QStringLiteral("admin"), QStringLiteral("admin"));
    q.open();
    QList<Operator> out;
    for (; !q.eof(); q.next())
        out.append({q.fieldByName(QStringLiteral("uid")).asString(), q.fieldByName(QStringLiteral("xm")).asString()});
    return out;
}

QString permissionsOf(Connection *connection, const QString &uid)
{
    Query q(connection);
    q.sql().add(QStringLiteral("select * from usr where uid=:uid"));
    q.setParam(QStringLiteral("uid"), uid);
    q.open();
    // An account with no row gives an empty string, the same result as an empty stored string.
    return q.eof() ? QString() : q.fieldByName(QStringLiteral("qx")).asString();
}

int setPermissions(Connection *connection, const QStringList &uids, const QString &qx)
{
    Transaction transaction(connection);
    Query q(connection);
    q.sql().add(QStringLiteral("update usr set qx=:qx where uid=:uid"));
    int changed = 0;
    for (const QString &uid : uids) {
        q.setParam(QStringLiteral("qx"), qx);
        q.setParam(QStringLiteral("uid"), uid);
        q.execSql();
        // Adds one for each account whose row changed. Example: for uids a and b where b has no
        // row, the result is 1, and the write for a still commits.
        changed += q.rowsAffected() > 0;
    }
    transaction.commit();
    return changed;
}

} // namespace OperatorPermissions
