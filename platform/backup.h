#pragma once
// Copies of the live database while the program keeps its connection open:
// the file is never opened, copied or renamed behind SQLite's back, since
// closing another descriptor of it would drop SQLite's locks.

#include "platform/errors.h"

#include <QString>
#include <QStringList>
#include <memory>

class Connection;

class BackupError : public AppError {
public:
    explicit BackupError(const QString &message) : AppError(message) {}
};

namespace Backup {

// Writes a consistent copy of the connection's database to `target` (other
// connections may go on writing): first into a new file beside it, synced to
// disk, then renamed over `target`, so `target` is either the old file or the
// whole copy. The copy is readable by its owner only. Throws BackupError.
void writeCopy(Connection *connection, const QString &target);

// Writes a copy into `folder` under a new name "<stem>-yyyyMMdd-HHmmss.mdb"
// (a number is added when that exists) and returns its path.
QString writeSafetyCopy(Connection *connection, const QString &folder, const QString &stem);

// The folder of the connection's database file (for safety copies).
QString liveFolder(const Connection *connection);

// Whether `path` names the connection's own database file (by device and
// inode once it exists, else by its cleaned absolute path).
bool isLiveFile(const Connection *connection, const QString &path);

// Refuses, with a message saying why, a file that is not a sound SQLite
// database: missing or empty, the live file itself, not SQLite, or damaged
// (integrity check other than "ok"). Opens the file read-only. Throws
// BackupError.
void checkSound(const Connection *live, const QString &path);

// A private copy of a file chosen for restoring, made beside the live file
// (in the rollback journal mode whatever mode the file was kept in) and
// removed again when the object goes. Between making it and restoring from
// it, the caller can bring it up to the current layout through connection()
// and check it with requireTables(). Throws BackupError.
class StagedCopy {
public:
    // Checks the file with checkSound first.
    StagedCopy(Connection *live, const QString &source);
    ~StagedCopy();
    StagedCopy(const StagedCopy &) = delete;
    StagedCopy &operator=(const StagedCopy &) = delete;

    Connection *connection() const { return m_copy.get(); }

    // Refuses the copy when it lacks one of `tables` or a column the live
    // database has in that table.
    void requireTables(const QStringList &tables) const;

    // Replaces the whole content of the live database with the copy through
    // SQLite's online backup, in one write transaction of the live file:
    // other connections see either the old or the new data, and a failure
    // leaves the old data.
    void restoreInto();

private:
    Connection *m_live;
    QString m_path;
    std::unique_ptr<Connection> m_copy;
};

} // namespace Backup
