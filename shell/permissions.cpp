/*
 * Decides whether an operator holds a menu command key, either by a substring match in the
 * permission string or by being the admin account.
 */
#include "shell/permissions.h"

#include "shell/dataunit.h"
#include "shell/operatorstore.h"

bool permissionGranted(const QString &qx, const QString &key)
{
    return !key.isEmpty() && qx.contains(key, Qt::CaseSensitive);
}

bool isAdminAccount(const QString &uid)
{
    return OperatorStore(datam->kvxDB).isAdminAccount(uid);
}

bool operatorHolds(const QString &qx, bool admin, const QString &key)
{
    return permissionGranted(qx, key) || (admin && !key.isEmpty());
}

bool operatorHolds(const QString &key)
{
    // The string is checked first, so the database is read only when it lacks the key.
    return permissionGranted(cur_qx, key) || (!key.isEmpty() && isAdminAccount(cur_uid));
}
