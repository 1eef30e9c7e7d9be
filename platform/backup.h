#pragma once
// Copies of the live database while the program keeps its connection open:
// the file is never opened, copied or renamed behind SQLite's back, since
// closing another descriptor of it would drop SQLite's locks.

#include "platform/errors.h"

#include <QString>
#include <QStringList>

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

// Refuses, with a message saying why, a file that is not a sound database of
// this program: missing or empty, not SQLite, damaged (integrity check other
// than "ok"), or lacking one of `tables` or a column the live database has in
// that table. Opens the file read-only. Throws BackupError.
void checkCandidate(const Connection *live, const QString &path, const QStringList &tables);

// Replaces the whole content of the live database with that of `source`
// through SQLite's online backup, in one write transaction of the live file:
// other connections see either the old or the new data, and a failure leaves
// the old data. Check the file with checkCandidate first. Throws BackupError.
void restoreFrom(Connection *connection, const QString &source);

} // namespace Backup
