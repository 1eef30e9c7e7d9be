#pragma once
// Statements on the operators' permission strings (column qx of usr).

#include <QList>
#include <QString>
#include <QStringList>

class Connection;

namespace OperatorPermissions {

struct Operator {
    QString uid;
    QString xm;
};

// Every operator but "admin" (in any letter case), ordered by account.
QList<Operator> operatorsExceptAdmin(Connection *connection);

// The permission string of an account; empty when it has no row.
QString permissionsOf(Connection *connection, const QString &uid);

// Stores one permission string for every listed account, all or none;
// returns how many accounts were found and changed.
int setPermissions(Connection *connection, const QStringList &uids, const QString &qx);

} // namespace OperatorPermissions
