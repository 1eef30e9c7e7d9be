/*
 * Runs the statements of the operator table usr, each call on a Query of its own, except list()
 * and listExceptAdmin(), which refill a query that the caller owns. The writes that must not
 * interleave with another copy of the program (insertNew, update, removeOne and setPermissions)
 * open a Transaction first and commit only on success. update() and setPermissions() compare the
 * row through rowState with an image read earlier, so a change made elsewhere in between is
 * reported instead of overwritten. Passwords go through Passwords::hash on every write and through
 * Passwords::verify when checked.
 */
#include "shell/operatorstore.h"

#include "platform/database.h"
#include "platform/passwords.h"

namespace {

// kAdmin is used by isAdminAccount and listExceptAdmin; kUsr and kUid are used by the rowState
// checks.
const QString kAdmin = QStringLiteral("admin");
const QString kUsr = QStringLiteral("usr");
const QString kUid = QStringLiteral("uid");

} // namespace

OperatorStore::OperatorStore(Connection *connection) : m_connection(connection) {}

void OperatorStore::list(Query *into) const
{
    into->close();
    into->sql().clear();
    into->sql().add(QStringLiteral("select * from usr"));
    into->open();
}

QStringList OperatorStore::accounts() const
{
    Query q(m_connection);
    q.sql().add(QStringLiteral("select * from usr"));
    q.open();
    QStringList uids;
    const ResultSet &rows = q.result();
    const int col = rows.columnIndex(QStringLiteral("uid"));
    for (int r = 0; r < rows.rowCount(); ++r)
        uids.append(rows.text(r, col));
    return uids;
}

bool OperatorStore::accountTaken(const QString &uid, const std::optional<QString> &exceptUid) const
{
    Query q(m_connection);
    if (exceptUid) {
        q.sql().add(QStringLiteral("select count(*) as cnt from usr where uid=:uid and uid<>:except_uid"));
        q.setParam(QStringLiteral("except_uid"), *exceptUid);
    } else {
        q.sql().add(QStringLiteral("select count(*) as cnt from usr where uid=:uid"));
    }
    q.setParam(QStringLiteral("uid"), uid);
    q.open();
    // count(*) always returns one row, so the field can be read even when no account matches.
    return q.fieldByName(QStringLiteral("cnt")).asInteger() > 0;
}

std::optional<Operator> OperatorStore::load(const QString &uid, RowImage *read) const
{
    Query q(m_connection);
    q.sql().add(QStringLiteral("select * from usr where uid=:uid"));
    q.setParam(QStringLiteral("uid"), uid);
    q.open();
    if (q.eof())
        return std::nullopt;
    // Unlike accountAsRead, which keeps three columns, this image holds every column of the row.
    if (read)
        *read = rowImage(q.result(), 0, q.result().columns());
    auto text = [&](const char *name) { return q.fieldByName(QLatin1String(name)).asString(); };
    return Operator{text("uid"), text("xm"), text("pwd"), text("ime"), text("qx")};
}

void OperatorStore::insert(const QString &uid, const QString &xm, const QString &password, const QString &ime) const
{
    Query q(m_connection);
    q.sql().add(QStringLiteral("insert into usr(uid,xm,pwd,ime) values(:uid,:xm,:pwd,:ime)"));
    q.setParam(QStringLiteral("uid"), uid);
    q.setParam(QStringLiteral("xm"), xm);
    q.setParam(QStringLiteral("pwd"), Passwords::hash(password));
    q.setParam(QStringLiteral("ime"), ime);
    q.execSql();
}

bool OperatorStore::insertNew(const QString &uid, const QString &xm, const QString &password,
                              const QString &ime) const
{
    Transaction t(m_connection);
    // Returning here leaves the transaction uncommitted, so nothing is written.
    if (accountTaken(uid))
        return false;
    insert(uid, xm, password, ime);
    t.commit();
    return true;
}

RowImage OperatorStore::accountAsRead(const ResultSet &list, int row)
{
    return rowImage(list, row, {QStringLiteral("xm"), QStringLiteral("pwd"), QStringLiteral("ime")});
}

RowSave OperatorStore::update(const QString &uid, const QString &xm, const QString &newPassword, const QString &ime,
                              const RowImage &read) const
{
    // Hashed before the lock is taken: it takes a while.
    const QString hash = newPassword.isEmpty() ? QString() : Passwords::hash(newPassword);
    Transaction t(m_connection);
    // Any result other than Unchanged ends the call before the write, and the transaction stays
    // uncommitted.
    if (const std::optional<RowSave> stale = staleRow(rowState(m_connection, kUsr, kUid, uid, read)))
        return *stale;
    Query q(m_connection);
    // The stored hash cannot be shown back, so an empty box keeps it.
    if (newPassword.isEmpty()) {
        // COLLATE BINARY makes the match exact, so only the row written exactly as uid changes,
        // and a row that differs only in letter case does not.
        q.sql().add(QStringLiteral("Update usr set xm=:xm,ime=:ime where uid=:uid COLLATE BINARY"));
    } else {
        q.sql().add(QStringLiteral("Update usr set xm=:xm,pwd=:pwd,ime=:ime where uid=:uid COLLATE BINARY"));
        q.setParam(QStringLiteral("pwd"), hash);
    }
    q.setParam(QStringLiteral("uid"), uid);
    q.setParam(QStringLiteral("xm"), xm);
    q.setParam(QStringLiteral("ime"), ime);
    q.execSql();
    t.commit();
    return RowSave::Saved;
}

bool OperatorStore::remove(const QString &uid) const
{
    Query q(m_connection);
    q.sql().add(QStringLiteral("delete from usr where uid=:uid"));
    q.setParam(QStringLiteral("uid"), uid);
    q.execSql();
    return q.rowsAffected() > 0;
}

int OperatorStore::removeOne(const QString &uid) const
{
    Transaction t(m_connection);
    Query q(m_connection);
    q.sql().add(QStringLiteral("delete from usr where uid=:uid COLLATE BINARY"));
    q.setParam(QStringLiteral("uid"), uid);
    q.execSql();
    const int held = q.rowsAffected();
    // Example: with rows Tom and tom and uid tom, held is 1 and the delete commits. If two rows
    // both read exactly tom, held is 2 and nothing stays deleted.
    if (held == 1)
        t.commit();
    return held; // otherwise rolled back
}

bool OperatorStore::verifyPassword(const QString &uid, const QString &password) const
{
    const std::optional<Operator> op = load(uid);
    // An account without a row gives false before any hash is checked.
    return op && Passwords::verify(op->pwd, password);
}

bool OperatorStore::isAdminAccount(const QString &uid) const
{
    // An empty account ends here without a query to the database.
    if (uid.isEmpty())
        return false;
    Query q(m_connection);
    // A row is found only when the stored account matches uid and also matches admin, both under
    // the column's own comparison.
    q.sql().add(QStringLiteral("select * from usr where uid=:uid and uid=:admin"));
    q.setParam(QStringLiteral("uid"), uid);
    q.setParam(QStringLiteral("admin"), kAdmin);
    q.open();
    return !q.eof();
}

void OperatorStore::listExceptAdmin(Query *into) const
{
    into->close();
    into->sql().clear();
    into->sql().add(QStringLiteral("select * from usr where uid<>:admin order by uid"));
    into->setParam(QStringLiteral("admin"), kAdmin);
    into->open();
}

OperatorStore::PermissionsSaved OperatorStore::setPermissions(const QList<PermissionWrite> &writes) const
{
    Transaction t(m_connection);
    PermissionsSaved result;
    Query q(m_connection);
    q.sql().add(QStringLiteral("update usr set qx=:qx where uid=:uid COLLATE BINARY"));
    for (const PermissionWrite &w : writes) {
        // Each account is tested against the qx it was read with; only an Unchanged row reaches
        // the write below.
        switch (rowState(m_connection, kUsr, kUid, w.uid, {{QStringLiteral("qx"), w.readQx}})) {
        case RowState::Gone:
            result.missing.append(w.uid);
            continue;
        case RowState::Changed:
            result.changed.append(w.uid);
            continue;
        case RowState::Unchanged:
            break;
        }
        q.setParam(QStringLiteral("qx"), w.qx);
        q.setParam(QStringLiteral("uid"), w.uid);
        q.execSql();
        // rowsAffected is added, so a write that matched no row adds nothing.
        result.saved += q.rowsAffected();
    }
    // One Changed account cancels all the writes: saved is reset and the transaction is left
    // uncommitted. Example: a Unchanged, b Gone and c Unchanged give saved 2 and missing b, and
    // the writes commit. If b were Changed instead, the result is saved 0 and changed b.
    if (!result.changed.isEmpty()) {
        result.saved = 0;
        return result; // rolled back
    }
    t.commit();
    return result;
}

bool OperatorStore::setOwnPassword(const QString &uid, const QString &newPassword, const QString &ime) const
{
    Query q(m_connection);
    // This statement has no stale check and no transaction. It overwrites ime and pwd as they
    // stand and matches uid by the column's own comparison.
    q.sql().add(QStringLiteral("update usr set ime=:ime,pwd=:pwd where uid=:uid"));
    q.setParam(QStringLiteral("ime"), ime);
    q.setParam(QStringLiteral("pwd"), Passwords::hash(newPassword));
    q.setParam(QStringLiteral("uid"), uid);
    q.execSql();
    return q.rowsAffected() > 0;
}
