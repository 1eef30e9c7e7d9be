#pragma once
// The statements of the operator table usr. Passwords are stored only as
// argon2id hashes (platform/passwords.h), never as typed. Accounts are
// compared by the database, ignoring letter case. Every call runs on a query
// of its own; database errors arrive as DbError.

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/database.h"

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
    // *read gets every column of that row as stored.
    std::optional<Operator> load(const QString &uid, RowImage *read = nullptr) const;

    // What update() checks of the account in row `row` of a list (name,
    // password hash and input method), as the list read them.
    static RowImage accountAsRead(const ResultSet &list, int row);

    // Adds an account; the password (possibly empty) is stored hashed.
    void insert(const QString &uid, const QString &xm, const QString &password, const QString &ime) const;

    // The save of a new account: the test that no row holds it (letter case
    // ignored) and the insert in one transaction, so two copies of the
    // program cannot add one account twice. False when it is taken.
    bool insertNew(const QString &uid, const QString &xm, const QString &password, const QString &ime) const;

    // Writes name, input method and, unless newPassword is empty, the hash of
    // the new password over the row of the account (exactly so written), in
    // one transaction with the test that it still holds `read`; nothing is
    // written when another copy changed it (Changed) or deleted it (Gone).
    RowSave update(const QString &uid, const QString &xm, const QString &newPassword, const QString &ime,
                   const RowImage &read) const;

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

    // One account's permission string to store over its row (the account
    // exactly so written), which must still hold readQx, the string as the
    // window read it (a null for a null).
    struct PermissionWrite {
        QString uid;
        QString qx;
        QVariant readQx;
    };
    struct PermissionsSaved {
        int saved = 0;       // rows written
        QStringList changed; // changed by another copy meanwhile
        QStringList missing; // deleted by another copy meanwhile
    };
    // Stores the strings in one transaction. When another copy changed an
    // account's row since it was read, nothing at all is stored; accounts
    // without a row are left out and the others stored.
    PermissionsSaved setPermissions(const QList<PermissionWrite> &writes) const;

    // An operator's own change: the hash of the new password (an empty one
    // included) and the input method. False when no row changed (an account
    // that signed in without a row).
    bool setOwnPassword(const QString &uid, const QString &newPassword, const QString &ime) const;

private:
    Connection *m_connection;
};
