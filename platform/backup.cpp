#include "platform/backup.h"

#include "platform/database.h"
#include "platform/progress.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

sqlite3 *liveHandle(Connection *connection)
{
    if (!connection->connected())
        connection->open();
    if (sqlite3 *h = engineHandle(connection))
        return h;
    throw BackupError(connection->connected() ? QStringLiteral("数据库连接不是 SQLite 连接。")
                                              : QStringLiteral("数据库连接没有打开。"));
}

// The live file's path as SQLite opened it, else the configured one.
QString liveFile(const Connection *connection)
{
    if (sqlite3 *h = engineHandle(connection))
        if (const char *name = sqlite3_db_filename(h, "main"); name && *name)
            return QString::fromUtf8(name);
    return QFileInfo(connection->databaseFile()).absoluteFilePath();
}

// A file someone hands over may carry code in its schema: its views,
// triggers, defaults and checks then run with our statements, but only the
// engine's harmless functions.
void distrustSchema(sqlite3 *db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

// A read-only handle of our own on a file: a chosen backup, or the live
// file itself for a safety copy (SQLite keeps the locks of the program's
// connection when this one closes).
class ReadOnlyFile {
public:
    ReadOnlyFile(const QString &path, int busyTimeoutMs)
    {
        const QByteArray name = QFileInfo(path).absoluteFilePath().toUtf8();
        const int rc = sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        if (rc != SQLITE_OK) {
            const QString why = m_db ? describeSqliteError(m_db)
                                     : describeSqliteError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
            sqlite3_close(m_db);
            m_db = nullptr;
            throw BackupError(why);
        }
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, busyTimeoutMs);
        distrustSchema(m_db);
    }
    ~ReadOnlyFile() { sqlite3_close(m_db); }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

// A prepared statement that is finalized when it goes. Throws BackupError
// with the engine's failure described.
class Statement {
public:
    Statement(sqlite3 *db, const QString &sql) : m_db(db)
    {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), -1, &m_st, nullptr) != SQLITE_OK)
            fail();
    }
    ~Statement() { sqlite3_finalize(m_st); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *get() const { return m_st; }

    void bind(int i, const QString &value)
    {
        const QByteArray v = value.toUtf8();
        sqlite3_bind_text(m_st, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    // True while there is a row.
    bool step()
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    QString text(int col) const
    {
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(m_st, col));
        return t ? QString::fromUtf8(t) : QString();
    }

private:
    // A statement the clerk's cancel stopped (LongWork) is no failure.
    [[noreturn]] void fail() const
    {
        if ((sqlite3_errcode(m_db) & 0xff) == SQLITE_INTERRUPT)
            throw Cancelled();
        throw BackupError(describeSqliteError(m_db));
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_st = nullptr;
};

// While it lives, a statement on the handle keeps the windows painted and
// the work's dialog up to date (and stops once the work is cancelled);
// it goes before the handle is closed.
class Watching {
public:
    Watching(LongWork *work, sqlite3 *db) : m_work(work), m_db(db)
    {
        if (m_work)
            m_work->watch(m_db);
    }
    ~Watching()
    {
        if (!m_work)
            return;
        m_work->unwatch(m_db);
        m_work->setMeter({});
    }
    Watching(const Watching &) = delete;
    Watching &operator=(const Watching &) = delete;

private:
    LongWork *m_work;
    sqlite3 *m_db;
};

void setLabel(LongWork *work, const QString &what)
{
    if (work)
        work->setLabel(what);
}

// The first column of every row of a statement with at most one text value.
QStringList firstColumn(sqlite3 *db, const QString &sql, const QString &value = QString())
{
    Statement st(db, sql);
    if (sqlite3_bind_parameter_count(st.get()) > 0)
        st.bind(1, value);
    QStringList rows;
    while (st.step())
        rows.append(st.text(0));
    return rows;
}

void syncPath(const QString &path, bool directory)
{
    const int fd = ::open(QFile::encodeName(path).constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0)
        throw BackupError(QStringLiteral("无法写入 %1：%2").arg(path, systemError()));
    const int rc = ::fsync(fd);
    const QString why = rc != 0 ? systemError() : QString();
    ::close(fd);
    if (rc != 0 && !directory)
        throw BackupError(QStringLiteral("无法写入 %1：%2").arg(path, why));
}

// How far a copy is: the bytes written of the database's size.
void vacuumInto(sqlite3 *db, const QString &file, LongWork *work)
{
    // The file name is a bound value, never part of the statement text.
    Statement st(db, QStringLiteral("VACUUM INTO ?1"));
    st.bind(1, file);
    const Watching watching(work, db);
    if (work) {
        work->setTotal(firstColumn(db, QStringLiteral("PRAGMA page_count")).value(0).toLongLong()
                       * firstColumn(db, QStringLiteral("PRAGMA page_size")).value(0).toLongLong());
        work->setMeter([file] { return QFileInfo(file).size(); });
    }
    st.step();
}

// The name of a file SQLite keeps beside a database while it writes it.
bool isCompanionName(const QString &name, const QString &database)
{
    for (const char *rest : {"-journal", "-wal", "-shm"})
        if (name == database + QLatin1String(rest))
            return true;
    return false;
}

bool sameFolder(const QString &a, const QString &b)
{
    struct stat x {}, y {};
    if (::stat(QFile::encodeName(a).constData(), &x) == 0 && ::stat(QFile::encodeName(b).constData(), &y) == 0)
        return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

// Copies through `source` into a new file at `path`: a temporary file
// beside it first, synced, then renamed.
void copyTo(sqlite3 *source, const QString &path, LongWork *work);

} // namespace

namespace Backup {

namespace {

// The files this process holds as working copies, or reads a restore
// from, by device and inode: a clean-up passes them by without opening
// them, since closing another descriptor of a file drops the locks SQLite
// holds on it.
QMutex heldMutex;
std::multiset<std::pair<dev_t, ino_t>> heldFiles;

bool heldHere(const struct stat &st)
{
    const QMutexLocker lock(&heldMutex);
    return heldFiles.count({st.st_dev, st.st_ino}) > 0;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name of every working copy: a marker of this program and 64 random
// bits, a name no user chooses (a user's "备份.20240315.tmp" is not one).
const QString kWorkingPrefix = QStringLiteral("~permit-office-working-copy-");

bool isWorkingCopyName(const QString &name)
{
    static const QRegularExpression own(QStringLiteral("^~permit-office-working-copy-[0-9a-f]{16}\\.tmp$"));
    return own.match(name).hasMatch();
}

// Whether the whole file is what a copy of the program ended while writing
// a working copy leaves: nothing yet, or the pages of an SQLite database
// (the engine writes whole pages; the first one may not be written yet and
// then reads as zeros).
bool holdsWorkingCopy(int fd, qint64 size)
{
    if (size == 0)
        return true;
    if (size % 512 != 0)
        return false;
    unsigned char head[512];
    if (::pread(fd, head, sizeof head, 0) != ssize_t(sizeof head))
        return false;
    if (std::all_of(std::begin(head), std::end(head), [](unsigned char c) { return c == 0; }))
        return true;
    if (std::memcmp(head, "SQLite format 3", 16) != 0)
        return false;
    const int pageSize = head[16] << 8 | head[17];
    const qint64 bytes = pageSize == 1 ? 65536 : pageSize;
    return bytes >= 512 && (bytes & (bytes - 1)) == 0 && size % bytes == 0;
}

void removeWithCompanions(const QString &path)
{
    // The companions first: a file left behind half-removed is still found
    // by its own name next time.
    for (const char *rest : {"-journal", "-wal", "-shm"})
        ::unlink(QFile::encodeName(path + QLatin1String(rest)).constData());
    ::unlink(QFile::encodeName(path).constData());
}

} // namespace

// Marks a file as held by this process for as long as it lives.
class HeldMark {
public:
    explicit HeldMark(const struct stat &st) : m_id(st.st_dev, st.st_ino)
    {
        const QMutexLocker lock(&heldMutex);
        heldFiles.insert(m_id);
    }
    ~HeldMark()
    {
        const QMutexLocker lock(&heldMutex);
        heldFiles.erase(heldFiles.find(m_id));
    }
    HeldMark(const HeldMark &) = delete;
    HeldMark &operator=(const HeldMark &) = delete;

private:
    std::pair<dev_t, ino_t> m_id;
};

// A new, empty file in a target's folder, under a working copy's name and
// readable by its owner only. It is held with an advisory lock (flock,
// apart from SQLite's own locks) for as long as this object lives, so that
// a clean-up by another copy of the program can tell work in progress from
// a leftover. Removed, with what SQLite kept beside it, unless kept.
class TempFile {
public:
    explicit TempFile(const QString &target)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString temp = QFileInfo(target).dir().filePath(
                kWorkingPrefix
                + QStringLiteral("%1.tmp").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
            m_fd = ::open(QFile::encodeName(temp).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (m_fd < 0) {
                if (errno != EEXIST)
                    throw BackupError(QStringLiteral("无法在 %1 中建立文件：%2")
                                          .arg(QDir::toNativeSeparators(QFileInfo(target).absolutePath()),
                                               systemError()));
                continue;
            }
            // Another copy's clean-up may have taken the new, empty file for
            // a leftover between its creation and the lock: then try anew. A
            // folder without advisory locks is written all the same.
            const bool taken = ::flock(m_fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            struct stat opened {}, named {};
            const bool ours = ::fstat(m_fd, &opened) == 0 && ::stat(QFile::encodeName(temp).constData(), &named) == 0
                && sameFile(opened, named);
            if (!taken && ours) {
                m_path = temp;
                m_held = std::make_unique<HeldMark>(opened);
                return;
            }
            ::close(m_fd);
            m_fd = -1;
        }
        throw BackupError(QStringLiteral("无法在 %1 中建立临时文件。").arg(QFileInfo(target).absolutePath()));
    }
    ~TempFile()
    {
        if (!m_kept)
            removeWithCompanions(m_path);
        m_held.reset();
        ::close(m_fd);
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    QString path() const { return m_path; }
    void keep() { m_kept = true; }

private:
    QString m_path;
    std::unique_ptr<HeldMark> m_held;
    int m_fd = -1;
    bool m_kept = false;
};

void removeLeftovers(const QString &folder)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList({kWorkingPrefix + QLatin1String("*.tmp")},
                                             QDir::Files | QDir::Hidden | QDir::System)) {
        if (!isWorkingCopyName(name))
            continue;
        const QString path = dir.filePath(name);
        const QByteArray encoded = QFile::encodeName(path);
        struct stat named {};
        if (::lstat(encoded.constData(), &named) != 0 || !S_ISREG(named.st_mode) || heldHere(named))
            continue;
        const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat opened {};
        // Held by another copy of the program, or not what we write: it stays.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && sameFile(opened, named)
            && holdsWorkingCopy(fd, opened.st_size))
            removeWithCompanions(path);
        ::close(fd);
    }
}

bool isWorkingCopy(const QString &path)
{
    return isWorkingCopyName(QFileInfo(path).fileName());
}

} // namespace Backup

namespace {

void copyTo(sqlite3 *source, const QString &path, LongWork *work)
{
    const QString folder = QFileInfo(path).absolutePath();
    Backup::removeLeftovers(folder);
    Backup::TempFile temp(path);
    vacuumInto(source, temp.path(), work);
    syncPath(temp.path(), false);
    if (::rename(QFile::encodeName(temp.path()).constData(), QFile::encodeName(path).constData()) != 0)
        throw BackupError(QStringLiteral("无法写入 %1：%2").arg(QDir::toNativeSeparators(path), systemError()));
    temp.keep();
    syncPath(folder, true);
}

QString newSafetyCopyName(const QString &folder, const QString &stem)
{
    const QString base = QDir(folder).filePath(stem + QLatin1Char('-')
                                               + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QString path = base + QStringLiteral(".mdb");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QStringLiteral("%1-%2.mdb").arg(base).arg(n);
    return path;
}

// Rows read or written between two looks at the clock and the windows.
constexpr qint64 kRowsBetweenLooks = 256;

// The highest number a table's rows use (0 without rows).
qint64 highestNumber(sqlite3 *db, const QString &table)
{
    Statement st(db, QStringLiteral("SELECT coalesce(max(rowid), 0) FROM main.%1").arg(quoteIdent(table)));
    st.step();
    return sqlite3_column_int64(st.get(), 0);
}

// A number once handed out is never handed out again: a window of another
// copy may still hold a row the restore removed, and a new row under its
// number would take its place. The live file's counter stands at least at
// its old value, and the restored rows have raised it to their highest
// number; the numbers the removed rows used count too. A chosen file's
// own counter counts for nothing: it can claim any number, up to one that
// stops every later save.
void keepCounterAbove(sqlite3 *dest, const QString &table, qint64 used)
{
    if (firstColumn(dest, QStringLiteral("SELECT name FROM main.sqlite_master WHERE name='sqlite_sequence'")).isEmpty())
        return;
    Statement raise(dest, QStringLiteral("UPDATE main.sqlite_sequence SET seq=max(seq, ?2) WHERE name=?1"));
    raise.bind(1, table);
    sqlite3_bind_int64(raise.get(), 2, used);
    raise.step();
}

} // namespace

namespace Backup {

bool isLiveFile(const Connection *connection, const QString &path)
{
    const QString live = liveFile(connection);
    const QString other = QFileInfo(path).absoluteFilePath();
    struct stat a {}, b {};
    if (::stat(QFile::encodeName(live).constData(), &a) == 0 && ::stat(QFile::encodeName(other).constData(), &b) == 0)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    return QDir::cleanPath(live) == QDir::cleanPath(other);
}

void writeCopy(Connection *connection, const QString &target, LongWork *work)
{
    const QString path = QFileInfo(target).absoluteFilePath();
    if (isLiveFile(connection, path))
        throw BackupError(QStringLiteral("不能备份到正在使用的数据库文件本身。"));
    const QFileInfo live(liveFile(connection));
    // SQLite deletes a -journal it finds beside the database as stale.
    if (isCompanionName(QFileInfo(path).fileName(), live.fileName())
        && sameFolder(QFileInfo(path).absolutePath(), live.absolutePath()))
        throw BackupError(QStringLiteral("不能备份到 %1：这是正在使用的数据库文件的日志文件名，"
                                             "这样的文件会被数据库系统当作残留的日志删除。")
                              .arg(QFileInfo(path).fileName()));
    // A later clean-up would take it for a leftover.
    if (isWorkingCopy(path))
        throw BackupError(QStringLiteral("不能备份到 %1：这是本程序临时工作副本的文件名，"
                                             "这样的文件会被当作残留的工作副本删除。")
                              .arg(QFileInfo(path).fileName()));
    if (QFileInfo(path).isDir())
        throw BackupError(QStringLiteral("%1 是一个文件夹。").arg(QDir::toNativeSeparators(path)));
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir())
        throw BackupError(QStringLiteral("文件夹 %1 不存在。").arg(QDir::toNativeSeparators(folder)));
    copyTo(liveHandle(connection), path, work);
}

QString writeSafetyCopy(Connection *connection, const QString &folder, const QString &stem, LongWork *work)
{
    const QString path = newSafetyCopyName(folder, stem);
    try {
        liveHandle(connection);
        const ReadOnlyFile reader(liveFile(connection), 5000);
        setLabel(work, QStringLiteral("正在保存当前数据的安全副本……"));
        copyTo(reader.handle(), path, work);
    } catch (const Cancelled &) {
        throw;
    } catch (const AppError &e) {
        throw SafetyCopyError(e.message());
    }
    return path;
}

void changeWithSafetyCopy(Connection *connection, const QString &stem, const std::function<void()> &change,
                          QString *safetyCopy, LongWork *work)
{
    Transaction lock(connection);
    const QString copy = writeSafetyCopy(connection, liveFolder(connection), stem, work);
    if (safetyCopy)
        *safetyCopy = copy;
    change();
    // The commit writes and syncs the whole change without a look at the
    // windows: at least they say so.
    if (work) {
        work->setLabel(QStringLiteral("正在把数据写入磁盘……"));
        work->setTotal(0);
        work->pump();
    }
    lock.commit();
}

QString liveFolder(const Connection *connection)
{
    return QFileInfo(liveFile(connection)).absolutePath();
}

void checkSound(const Connection *live, const QString &path, LongWork *work)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw BackupError(QStringLiteral("文件不存在。"));
    if (!info.isFile())
        throw BackupError(QStringLiteral("这不是一个文件。"));
    if (isLiveFile(live, path))
        throw BackupError(QStringLiteral("这是正在使用的数据库文件本身。"));
    if (info.size() == 0)
        throw BackupError(QStringLiteral("文件是空的，不是本系统的数据库文件。"));
    {
        // Safe to read directly: it is not the live file.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw BackupError(QStringLiteral("无法读取该文件：%1").arg(f.errorString()));
        if (f.read(16) != QByteArray("SQLite format 3\0", 16))
            throw BackupError(QStringLiteral("这不是本系统的数据库文件。"));
    }

    const ReadOnlyFile candidate(path, 1000);
    setLabel(work, QStringLiteral("正在检查备份文件是否完好……"));
    const Watching watching(work, candidate.handle());
    if (work)
        work->setTotal(0);
    const QStringList rows = firstColumn(candidate.handle(), QStringLiteral("PRAGMA integrity_check"));
    if (rows != QStringList{QStringLiteral("ok")})
        throw BackupError(QStringLiteral("文件已损坏，完整性检查未通过：%1").arg(rows.value(0)));
}

StagedCopy::StagedCopy(Connection *live, const QString &source, const QStringList &tables, LongWork *work)
    : m_live(live), m_tables(tables)
{
    checkSound(live, source, work);
    // The chosen file stays whatever its name, also at the clean-ups of the
    // safety copy.
    struct stat chosen {};
    if (::stat(QFile::encodeName(source).constData(), &chosen) == 0)
        m_sourceHeld = std::make_unique<HeldMark>(chosen);
    removeLeftovers(liveFolder(live));
    m_file = std::make_unique<TempFile>(liveFile(live));
    try {
        {
            const ReadOnlyFile src(source, 1000);
            setLabel(work, QStringLiteral("正在读取备份文件……"));
            vacuumInto(src.handle(), m_file->path(), work);
        }
        m_copy = std::make_unique<Connection>(m_file->path());
        m_copy->open();
        sqlite3 *copy = liveHandle(m_copy.get());
        distrustSchema(copy);
        // Copied as they stand, the pages of a file kept in WAL mode would
        // leave the copy in WAL mode.
        firstColumn(copy, QStringLiteral("PRAGMA journal_mode=DELETE"));
        requireOwnTables(copy);
        dropTriggersAndViews(copy);
    } catch (...) {
        m_copy.reset();
        m_file.reset();
        throw;
    }
}

StagedCopy::~StagedCopy()
{
    // SQLite's handle goes before the held descriptor is closed, so the
    // closing cannot drop SQLite's locks on the file.
    m_copy.reset();
    m_file.reset();
}

// A view or a virtual table of the same name reads as a table but runs
// what the file says, for as long as it says.
void StagedCopy::requireOwnTables(sqlite3 *copy) const
{
    for (const QString &table : m_tables) {
        Statement st(copy, QStringLiteral("SELECT type, sql FROM main.sqlite_master"
                                          " WHERE name=?1 COLLATE NOCASE AND type IN ('table','view')"));
        st.bind(1, table);
        if (!st.step())
            throw BackupError(QStringLiteral("这不是本系统的数据库文件：没有数据表 %1。").arg(table));
        const bool view = st.text(0) == QLatin1String("view");
        if (view || st.text(1).trimmed().startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
            throw BackupError(QStringLiteral("这不是本系统的数据库文件：%1 不是数据表，而是%2。")
                                  .arg(table, view ? QStringLiteral("视图") : QStringLiteral("虚拟表")));
    }
}

// The file's own triggers and views go before anything is changed or read
// in the copy: the layout upgrade and the restore run our statements only.
void StagedCopy::dropTriggersAndViews(sqlite3 *copy)
{
    for (const QString &type : {QStringLiteral("trigger"), QStringLiteral("view")}) {
        const QStringList names = firstColumn(copy, QStringLiteral("SELECT name FROM main.sqlite_master WHERE type=?1"), type);
        for (const QString &name : names) {
            Statement drop(copy, QStringLiteral("DROP %1 IF EXISTS main.%2").arg(type.toUpper(), quoteIdent(name)));
            drop.step();
        }
    }
}

QString StagedCopy::selectRows(const QString &table, QStringList *columns) const
{
    for (const QString &c : firstColumn(liveHandle(m_live), QStringLiteral("SELECT name FROM pragma_table_info(?1)"),
                                        table))
        columns->append(quoteIdent(c));
    return QStringLiteral("SELECT %1 FROM main.%2").arg(columns->join(QLatin1Char(',')), quoteIdent(table));
}

void StagedCopy::requireTables(LongWork *work)
{
    sqlite3 *liveDb = liveHandle(m_live);
    sqlite3 *copy = liveHandle(m_copy.get());
    const QString columnsSql = QStringLiteral("SELECT name FROM pragma_table_info(?1)");
    for (const QString &table : m_tables) {
        const QStringList wanted = firstColumn(liveDb, columnsSql, table);
        const QStringList present = firstColumn(copy, columnsSql, table);
        if (present.isEmpty())
            throw BackupError(QStringLiteral("这不是本系统的数据库文件：没有数据表 %1。").arg(table));
        for (const QString &column : wanted)
            if (!present.contains(column, Qt::CaseInsensitive))
                throw BackupError(QStringLiteral("这不是本系统的数据库文件：数据表 %1 没有列 %2。").arg(table, column));
    }
    // Every row is read once here, so that a row the engine cannot give
    // stops the restore before the live file is touched.
    setLabel(work, QStringLiteral("正在检查备份文件中的数据……"));
    const Watching watching(work, copy);
    m_rowCount = rowCount(copy);
    if (work)
        work->setTotal(m_rowCount);
    qint64 done = 0;
    for (const QString &table : m_tables) {
        QStringList columns;
        Statement read(copy, selectRows(table, &columns));
        while (read.step())
            if (work && ++done % kRowsBetweenLooks == 0 && !work->advance(done))
                throw Cancelled();
    }
}

qint64 StagedCopy::rowCount(sqlite3 *db) const
{
    qint64 rows = 0;
    for (const QString &table : m_tables)
        rows += firstColumn(db, QStringLiteral("SELECT count(*) FROM main.%1").arg(quoteIdent(table))).value(0).toLongLong();
    return rows;
}

void StagedCopy::restoreInto(const QString &safetyStem, QString *safetyCopy, LongWork *work)
{
    changeWithSafetyCopy(m_live, safetyStem, [&] { copyRows(work); }, safetyCopy, work);
}

void StagedCopy::copyRows(LongWork *work)
{
    sqlite3 *dest = liveHandle(m_live);
    sqlite3 *src = liveHandle(m_copy.get());
    setLabel(work, QStringLiteral("正在还原数据……"));
    const Watching watchingLive(work, dest), watchingCopy(work, src);
    if (work)
        work->setTotal(m_rowCount > 0 ? m_rowCount : rowCount(src));
    qint64 done = 0;
    std::map<QString, qint64> liveUsed;
    for (const QString &table : m_tables)
        liveUsed[table] = highestNumber(dest, table);

    for (auto it = m_tables.crbegin(); it != m_tables.crend(); ++it) {
        Statement clear(dest, QStringLiteral("DELETE FROM main.%1").arg(quoteIdent(*it)));
        clear.step();
    }
    for (const QString &table : m_tables) {
        QStringList columns;
        Statement read(src, selectRows(table, &columns));
        QStringList marks;
        for (int i = 1; i <= columns.size(); ++i)
            marks.append(QStringLiteral("?%1").arg(i));
        Statement write(dest, QStringLiteral("INSERT INTO main.%1(%2) VALUES(%3)")
                                  .arg(quoteIdent(table), columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        while (read.step()) {
            // Values as they are, of every type; text is stored in the
            // live file's encoding.
            for (int i = 0; i < columns.size(); ++i)
                sqlite3_bind_value(write.get(), i + 1, sqlite3_column_value(read.get(), i));
            write.step();
            sqlite3_reset(write.get());
            if (work && ++done % kRowsBetweenLooks == 0)
                work->advance(done);
        }
        keepCounterAbove(dest, table, liveUsed[table]);
    }
}

} // namespace Backup
