#pragma once
// Which menu commands the signed-in operator holds. The main window enables
// its menu by it; windows that offer a command of another menu entry (the
// delete of the alter and query windows, the entry window's 新增 when the
// alter window opened it) ask the same rule.

#include <QString>

// Whether a permission string grants a key: a case-sensitive substring
// search (no key is contained in another).
bool permissionGranted(const QString &qx, const QString &key);

// Whether the account is the "admin" row of usr, compared by the database
// (letter case ignored). Such an operator is granted every command.
bool isAdminAccount(const QString &uid);

// Whether an operator with permission string qx holds the menu command key:
// the admin row holds all, every other operator what his permission string
// grants. For a caller that asks about many keys with admin known once.
bool operatorHolds(const QString &qx, bool admin, const QString &key);

// The same for the signed-in operator (cur_uid, cur_qx).
bool operatorHolds(const QString &key);
