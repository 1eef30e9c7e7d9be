#pragma once
// Copies of the live database while the program keeps its connection open:
// the file is never opened, copied or renamed behind SQLite's back, since
// closing another descriptor of it would drop SQLite's locks.

#include "platform/errors.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class Connection;
class LongWork;
struct sqlite3;

class BackupError : public AppError {
public:
    explicit BackupError(const QString &message) : AppError(message) {}
};

// A safety copy could not be written; nothing was changed.
class SafetyCopyError : public BackupError {
public:
    explicit SafetyCopyError(const QString &message) : BackupError(message) {}
};

namespace Backup {

// Writes a consistent copy of the connection's database to `target` (other
// connections may go on writing): first into a new file beside it, synced to
// disk, then renamed over `target`, so `target` is either the old file or the
// whole copy. The leftovers in the target's folder go first
// (removeLeftovers()). The copy is readable by its owner only. Refuses the
// live file, the files SQLite keeps beside it (-journal, -wal, -shm) and a
// working copy's name.
// Throws BackupError. With `work`, its dialog shows how far the copy is.
void writeCopy(Connection *connection, const QString &target, LongWork *work = nullptr);

// Writes a copy into `folder` under a new name "<stem>-yyyyMMdd-HHmmss.mdb"
// (a number is added when that exists) and returns its path. It is read
// through a connection of its own, so it can be taken while `connection`
// holds the write lock. Throws SafetyCopyError.
QString writeSafetyCopy(Connection *connection, const QString &folder, const QString &stem,
                        LongWork *work = nullptr);

// Takes the live database's write lock, writes a safety copy named after
// `stem` beside the live file, runs `change` on the connection and commits,
// all under that one lock: a commit of another copy of the program lands
// either before the lock (and is in the safety copy) or after the change.
// *safetyCopy gets the copy's path as soon as it is written. A failure
// rolls the change back: SafetyCopyError when the copy could not be
// written, else the change's or the commit's error.
void changeWithSafetyCopy(Connection *connection, const QString &stem, const std::function<void()> &change,
                          QString *safetyCopy, LongWork *work = nullptr);

// The folder of the connection's database file (for safety copies).
QString liveFolder(const Connection *connection);

// Whether `path` names the connection's own database file (by device and
// inode once it exists, else by its cleaned absolute path).
bool isLiveFile(const Connection *connection, const QString &path);

// Refuses, with a message saying why, a file that is not a sound SQLite
// database: missing or empty, the live file itself, not SQLite, damaged
// (integrity check other than "ok"), in use by another program or left
// with an unfinished write. Opens the file read-only. Throws BackupError.
void checkSound(const Connection *live, const QString &path, LongWork *work = nullptr);

// Removes from `folder` the working copies that copies of this program left
// when they were ended while writing a backup, a safety copy or a restore,
// with the -journal, -wal and -shm beside them. A working copy is named
// "~permit-office-working-copy-<16 hex digits>.tmp" and holds nothing or
// whole pages of an SQLite database. A file another running copy holds
// (its advisory lock) or this process uses, one of other content or of any
// other name stays. Never throws.
void removeLeftovers(const QString &folder);

// Whether `path` is named as a working copy (such a file may be removed).
bool isWorkingCopy(const QString &path);

class TempFile;
class HeldMark;

// A private copy of a file chosen for restoring the tables `tables`, made
// beside the live file (in the rollback journal mode whatever mode the file
// was kept in) and removed again when the object goes. The file and the
// copy are read with the file's schema distrusted (only harmless functions
// run from it). Between making it and restoring from it, the caller can
// bring it up to the current layout through connection() and check it
// with requireTables(). Throws BackupError. Given a LongWork, each step
// shows in its dialog what it does and how far it is; a cancelled one
// throws Cancelled, and the copy goes with the object.
class StagedCopy {
public:
    // Checks the file with checkSound first. Removes the leftovers beside
    // the live file (removeLeftovers()), never the chosen file. Refuses the
    // file when one of `tables` is missing or not a table of its own (a
    // view, a virtual table), then drops every trigger and view the file
    // brought, so nothing of its own runs in the copy.
    StagedCopy(Connection *live, const QString &source, const QStringList &tables, LongWork *work = nullptr);
    ~StagedCopy();
    StagedCopy(const StagedCopy &) = delete;
    StagedCopy &operator=(const StagedCopy &) = delete;

    Connection *connection() const { return m_copy.get(); }

    // Refuses the copy when it lacks one of the tables or a column the live
    // database has in that table, or when one of their rows cannot be read
    // (every row is read once).
    void requireTables(LongWork *work = nullptr);

    // Replaces the rows of the tables in the live database with the copy's,
    // under changeWithSafetyCopy(): every row of the tables is deleted, in
    // the reverse order, then the copy's rows are inserted, in the order
    // given; values keep their types, and text is stored in the live file's
    // encoding whatever the copy's. Each table's AUTOINCREMENT counter
    // becomes the highest of the live file's counter and the numbers the
    // live and the chosen rows use, so no number is handed out twice; the
    // chosen file's own counters are not taken. Other connections see
    // either the old or the new data, and a failure leaves the old data.
    void restoreInto(const QString &safetyStem, QString *safetyCopy, LongWork *work = nullptr);

private:
    void requireOwnTables(sqlite3 *copy) const;
    static void dropTriggersAndViews(sqlite3 *copy);
    // The statement that reads a table's rows, in the live file's columns.
    QString selectRows(const QString &table, QStringList *columns) const;
    qint64 rowCount(sqlite3 *db) const;
    void copyRows(LongWork *work);

    Connection *m_live;
    QStringList m_tables;
    qint64 m_rowCount = 0;
    std::unique_ptr<HeldMark> m_sourceHeld;
    std::unique_ptr<TempFile> m_file;
    std::unique_ptr<Connection> m_copy;
};

} // namespace Backup
