#pragma once
// The statements of the operator table usr. Passwords are stored only as
// argon2id hashes (platform/passwords.h), never as typed. Accounts are
// compared by the database, ignoring letter case. Every call runs on a query
// of its own; database errors arrive as DbError.

#include <QString>
#include <QStringList>
#include <optional>

class Connection;
class Query;

// One row of usr. pwd is the stored hash.
struct Operator {
    QString uid; // account
    QString xm;  // name
    QString pwd; // argon2id hash
    QString ime; // input method, "--无--" or a name
    QString qx;  // permission string: ",A10,A11,..."
};

class OperatorStore {
public:
    explicit OperatorStore(Connection *connection);

    // Fills into (owned by the caller, shown in the operator grid) with
    // "select * from usr", rows in the database's order.
    void list(Query *into) const;

    // Every account in the database's order (the sign-in list).
    QStringList accounts() const;

    // Whether a row holds this account, ignoring letter case; with
    // exceptUid, the row of that account is not counted.
    bool accountTaken(const QString &uid, const std::optional<QString> &exceptUid = std::nullopt) const;

    // The first row of the account (letter case ignored), or nothing.
    std::optional<Operator> load(const QString &uid) const;

    // Adds an account; the password (possibly empty) is stored hashed.
    void insert(const QString &uid, const QString &xm, const QString &password, const QString &ime) const;

    // The save of a new account: the test that no row holds it (letter case
    // ignored) and the insert in one transaction, so two copies of the
    // program cannot add one account twice. False when it is taken.
    bool insertNew(const QString &uid, const QString &xm, const QString &password, const QString &ime) const;

    // Writes name, input method and, unless newPassword is empty, the hash of
    // the new password over the account's row. False when no row changed.
    bool update(const QString &uid, const QString &xm, const QString &newPassword, const QString &ime) const;

    // Deletes the account's row; false when it was already gone.
    bool remove(const QString &uid) const;

    // Deletes the one row whose account is exactly uid (letter case counts),
    // so a row that differs only in letter case stays. Deletes nothing when
    // no row or several rows hold it; returns how many held it.
    int removeOne(const QString &uid) const;

    // Whether the password matches the account's stored hash; false for an
    // account without a row.
    bool verifyPassword(const QString &uid, const QString &password) const;

    // Whether the account is "admin" (letter case ignored) and usr holds a
    // row for it.
    bool isAdminAccount(const QString &uid) const;

    // Fills into with every operator except "admin" (in any letter case),
    // ordered by account: the permission window's operator list.
    void listExceptAdmin(Query *into) const;

    // Stores the permission string for each account in one transaction;
    // returns the number of rows changed. The accounts that have no row
    // (deleted meanwhile by another copy of the program) go to *missing.
    int setPermissions(const QStringList &uids, const QString &qx, QStringList *missing = nullptr) const;

    // An operator's own change: the hash of the new password (an empty one
    // included) and the input method. False when no row changed (an account
    // that signed in without a row).
    bool setOwnPassword(const QString &uid, const QString &newPassword, const QString &ime) const;

private:
    Connection *m_connection;
};
