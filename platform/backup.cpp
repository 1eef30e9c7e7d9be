#include "platform/backup.h"

#include "platform/database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString sqliteMessage(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

sqlite3 *liveHandle(Connection *connection)
{
    if (!connection->connected())
        connection->open();
    const QSqlDatabase db = connection->database();
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw BackupError(QStringLiteral("数据库连接不是 SQLite 连接。"));
    sqlite3 *h = *static_cast<sqlite3 *const *>(handle.constData());
    if (!h)
        throw BackupError(QStringLiteral("数据库连接没有打开。"));
    return h;
}

// The live file's path as SQLite opened it, else the configured one.
QString liveFile(const Connection *connection)
{
    if (connection->connected()) {
        const QSqlDatabase db = connection->database();
        const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
            if (sqlite3 *h = *static_cast<sqlite3 *const *>(handle.constData()))
                if (const char *name = sqlite3_db_filename(h, "main"); name && *name)
                    return QString::fromUtf8(name);
        }
    }
    return QFileInfo(connection->databaseFile()).absoluteFilePath();
}

// A read-only handle on a file that is not the live database.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString &path)
    {
        const QByteArray name = QFileInfo(path).absoluteFilePath().toUtf8();
        const int rc = sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        if (rc != SQLITE_OK) {
            const QString why = m_db ? sqliteMessage(m_db) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close(m_db);
            m_db = nullptr;
            throw BackupError(QStringLiteral("无法打开该文件：%1").arg(why));
        }
    }
    ~ReadOnlyFile() { sqlite3_close(m_db); }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

// The first column of every row of a statement with at most one text value.
// Returns false with the engine's message in `error` when it fails.
bool firstColumn(sqlite3 *db, const char *sql, const QString &value, QStringList &rows, QString &error)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        error = sqliteMessage(db);
        return false;
    }
    if (sqlite3_bind_parameter_count(st) > 0) {
        const QByteArray v = value.toUtf8();
        sqlite3_bind_text(st, 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        rows.append(text ? QString::fromUtf8(text) : QString());
    }
    if (rc != SQLITE_DONE)
        error = sqliteMessage(db);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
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

// Reserves a new, empty file beside `target`, readable by its owner only.
QString reserveTempFile(const QString &target)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString temp = QStringLiteral("%1.%2.tmp").arg(target).arg(QRandomGenerator::global()->generate(), 8, 16,
                                                                          QLatin1Char('0'));
        const int fd = ::open(QFile::encodeName(temp).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            ::close(fd);
            return temp;
        }
        if (errno != EEXIST)
            throw BackupError(QStringLiteral("无法在 %1 中建立文件：%2")
                                  .arg(QDir::toNativeSeparators(QFileInfo(target).absolutePath()), systemError()));
    }
    throw BackupError(QStringLiteral("无法在 %1 中建立临时文件。").arg(QFileInfo(target).absolutePath()));
}

void vacuumInto(sqlite3 *db, const QString &file)
{
    // The file name is a bound value, never part of the statement text.
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &st, nullptr) != SQLITE_OK)
        throw BackupError(sqliteMessage(db));
    const QByteArray name = file.toUtf8();
    sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    const QString why = rc == SQLITE_DONE ? QString() : sqliteMessage(db);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw BackupError(why);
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

void writeCopy(Connection *connection, const QString &target)
{
    const QString path = QFileInfo(target).absoluteFilePath();
    if (isLiveFile(connection, path))
        throw BackupError(QStringLiteral("不能备份到正在使用的数据库文件本身。"));
    if (QFileInfo(path).isDir())
        throw BackupError(QStringLiteral("%1 是一个文件夹。").arg(QDir::toNativeSeparators(path)));
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir())
        throw BackupError(QStringLiteral("文件夹 %1 不存在。").arg(QDir::toNativeSeparators(folder)));

    sqlite3 *db = liveHandle(connection);
    const QString temp = reserveTempFile(path);
    try {
        vacuumInto(db, temp);
        syncPath(temp, false);
        if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
            throw BackupError(QStringLiteral("无法写入 %1：%2").arg(QDir::toNativeSeparators(path), systemError()));
    } catch (...) {
        ::unlink(QFile::encodeName(temp).constData());
        throw;
    }
    syncPath(folder, true);
}

QString writeSafetyCopy(Connection *connection, const QString &folder, const QString &stem)
{
    const QString base = QDir(folder).filePath(stem + QLatin1Char('-')
                                               + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QString path = base + QStringLiteral(".mdb");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QStringLiteral("%1-%2.mdb").arg(base).arg(n);
    writeCopy(connection, path);
    return path;
}

QString liveFolder(const Connection *connection)
{
    return QFileInfo(liveFile(connection)).absolutePath();
}

void checkSound(const Connection *live, const QString &path)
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

    const ReadOnlyFile candidate(path);
    QStringList rows;
    QString error;
    if (!firstColumn(candidate.handle(), "PRAGMA integrity_check", QString(), rows, error))
        throw BackupError(QStringLiteral("文件已损坏：%1").arg(error));
    if (rows != QStringList{QStringLiteral("ok")})
        throw BackupError(QStringLiteral("文件已损坏，完整性检查未通过：%1").arg(rows.value(0)));
}

StagedCopy::StagedCopy(Connection *live, const QString &source) : m_live(live)
{
    checkSound(live, source);
    m_path = reserveTempFile(liveFile(live));
    try {
        {
            const ReadOnlyFile src(source);
            vacuumInto(src.handle(), m_path);
        }
        m_copy = std::make_unique<Connection>(m_path);
        m_copy->open();
        // Copied as they stand, the pages of a file kept in WAL mode would
        // switch the live database into WAL mode.
        QStringList mode;
        QString error;
        if (!firstColumn(liveHandle(m_copy.get()), "PRAGMA journal_mode=DELETE", QString(), mode, error))
            throw BackupError(error);
    } catch (...) {
        m_copy.reset();
        ::unlink(QFile::encodeName(m_path).constData());
        throw;
    }
}

StagedCopy::~StagedCopy()
{
    m_copy.reset();
    ::unlink(QFile::encodeName(m_path).constData());
    for (const char *rest : {"-journal", "-wal", "-shm"})
        ::unlink(QFile::encodeName(m_path + QLatin1String(rest)).constData());
}

void StagedCopy::requireTables(const QStringList &tables) const
{
    sqlite3 *liveDb = liveHandle(m_live);
    sqlite3 *copy = liveHandle(m_copy.get());
    const char *columnsSql = "SELECT name FROM pragma_table_info(?1)";
    QString error;
    for (const QString &table : tables) {
        QStringList wanted, present;
        if (!firstColumn(liveDb, columnsSql, table, wanted, error))
            throw BackupError(error);
        if (!firstColumn(copy, columnsSql, table, present, error))
            throw BackupError(QStringLiteral("文件已损坏：%1").arg(error));
        if (present.isEmpty())
            throw BackupError(QStringLiteral("这不是本系统的数据库文件：没有数据表 %1。").arg(table));
        for (const QString &column : wanted)
            if (!present.contains(column, Qt::CaseInsensitive))
                throw BackupError(QStringLiteral("这不是本系统的数据库文件：数据表 %1 没有列 %2。").arg(table, column));
    }
}

void StagedCopy::restoreInto()
{
    sqlite3 *dest = liveHandle(m_live);
    sqlite3_backup *backup = sqlite3_backup_init(dest, "main", liveHandle(m_copy.get()), "main");
    if (!backup)
        throw BackupError(sqliteMessage(dest));
    // One step copies every page inside one write transaction of the live
    // file; waiting for other copies' locks is the connection's busy timeout.
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        const QString why = rc == SQLITE_BUSY || rc == SQLITE_LOCKED
                                ? QStringLiteral("数据库正被其他程序使用，请稍后再试。")
                                : QString::fromUtf8(sqlite3_errstr(rc));
        throw BackupError(why);
    }
}

} // namespace Backup
