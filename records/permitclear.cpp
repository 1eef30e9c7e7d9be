/*
 * Counts the permits and annex lines, and deletes the rows of both tables in one transaction that
 * is committed only after both deletes have run.
 */
#include "records/permitclear.h"

#include "platform/database.h"

namespace PermitClear {

// An empty result gives 0; otherwise the first column of the first row is taken.
static long long countRows(Connection *connection, const QString &sql)
{
    Query q(connection);
    q.sql().add(sql);
    q.open();
    return q.eof() ? 0 : q.result().integer(0, 0);
}

Counts counts(Connection *connection)
{
    Counts c;
    c.permits = countRows(connection, QStringLiteral("select count(*) from sgxkz"));
    c.annexLines = countRows(connection, QStringLiteral("select count(*) from sgxkz_fj"));
    return c;
}

void clearAll(Connection *connection)
{
    Transaction transaction(connection);
    execStatement(connection, QStringLiteral("delete from sgxkz_fj"));
    execStatement(connection, QStringLiteral("delete from sgxkz"));
    transaction.commit();
}

} // namespace PermitClear
