#include "platform/database.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringDecoder>
#include <charconv>
#include <cstring>
#include <limits>
#include <sqlite3.h>

#include <cerrno>

// The cause of an I/O failure as the system reported it.
static QString ioCause(int systemErrno)
{
    switch (systemErrno) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘已满，无法写入。");
    case EFBIG:
        return QStringLiteral("文件超过了系统允许的大小，无法写入。");
    case EROFS:
        return QStringLiteral("磁盘是只读的，无法写入。");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有读写该文件的权限。");
    default:
        return QStringLiteral("读写磁盘时出错。");
    }
}

QString describeSqliteError(int code, const QString &engineText, int systemErrno)
{
    QString cause;
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        cause = QStringLiteral("数据库文件正被其他程序使用，请稍后再试。");
        break;
    case SQLITE_FULL:
        cause = QStringLiteral("磁盘已满，无法写入。");
        break;
    case SQLITE_IOERR:
        cause = ioCause(systemErrno);
        break;
    case SQLITE_CORRUPT:
        cause = QStringLiteral("文件已损坏。");
        break;
    case SQLITE_NOTADB:
        cause = QStringLiteral("文件不是数据库文件，或已损坏。");
        break;
    case SQLITE_READONLY:
        if (code == SQLITE_READONLY_ROLLBACK)
            cause = QStringLiteral("文件还有一次未完成的写入（旁边有它的 -journal 日志文件），"
                                   "可能正被其他程序写入，或写入它的程序中途退出了。");
        else if (code == SQLITE_READONLY_DBMOVED)
            cause = QStringLiteral("数据库文件已被移动或删除。");
        else
            cause = QStringLiteral("文件或它所在的位置是只读的，无法写入。");
        break;
    case SQLITE_CANTOPEN:
        cause = QStringLiteral("无法打开文件：文件不存在，或没有访问它或它所在文件夹的权限。");
        break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        cause = QStringLiteral("没有访问该文件的权限。");
        break;
    case SQLITE_INTERRUPT:
        return QStringLiteral("操作已取消。");
    case SQLITE_NOMEM:
        cause = QStringLiteral("内存不足。");
        break;
    case SQLITE_TOOBIG:
        cause = QStringLiteral("数据超出了数据库允许的大小。");
        break;
    case SQLITE_NOLFS:
        cause = QStringLiteral("文件太大，系统不支持。");
        break;
    case SQLITE_CONSTRAINT:
        // A rule of the database says in its own words what it refused.
        if (code == SQLITE_CONSTRAINT_TRIGGER && !engineText.isEmpty())
            return engineText;
        cause = QStringLiteral("数据不符合数据库的约束条件。");
        break;
    default:
        cause = QStringLiteral("数据库操作失败。");
        break;
    }
    if (engineText.isEmpty())
        return cause;
    return cause + QStringLiteral("（") + engineText + QStringLiteral("）");
}

QString describeSqliteError(sqlite3 *db)
{
    return describeSqliteError(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)),
                               sqlite3_system_errno(db));
}

static QString errorText(const QSqlError &error)
{
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.driverText();
    if (text.isEmpty())
        text = error.text();
    bool coded = false;
    const int code = error.nativeErrorCode().toInt(&coded);
    return coded && code != SQLITE_OK ? describeSqliteError(code, text) : text;
}

// ---------------------------------------------------------------- Connection

// The file: URI of any path. An absolute path gets an empty authority
// ("file:///data/x", "file:////server/x"), so a path that begins with two
// slashes is not read as a host name.
static QString fileUri(const QString &file)
{
    QString path = file;
    path.replace(QLatin1Char('%'), QLatin1String("%25"));
    path.replace(QLatin1Char('?'), QLatin1String("%3f"));
    path.replace(QLatin1Char('#'), QLatin1String("%23"));
    return (path.startsWith(QLatin1Char('/')) ? QStringLiteral("file://") : QStringLiteral("file:")) + path;
}

// Why a database file could not be opened, naming the file: it is looked
// for in the working folder, which is easily not the one the user thinks of.
static QString cannotOpen(const QString &file, const QString &why)
{
    return QStringLiteral("无法打开数据库文件“%1”：%2")
        .arg(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()), why);
}

Connection::Connection(const QString &databaseFile, QObject *parent)
    : QObject(parent), m_file(databaseFile)
{
    static QAtomicInt counter;
    m_name = QStringLiteral("kvxDB-%1").arg(counter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    Q_UNUSED(db);
}

Connection::~Connection()
{
    close();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool Connection::connected() const
{
    return database().isOpen();
}

void Connection::open()
{
    if (connected())
        return;
    QSqlDatabase db = database();
    // mode=rw: a missing file is an error, never a new empty database.
    db.setDatabaseName(fileUri(m_file) + QStringLiteral("?mode=rw"));
    // A second copy of the program waits for a lock rather than failing.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        const QString message = errorText(db.lastError());
        db.close();
        throw DbError(cannotOpen(m_file, message.isEmpty() ? QStringLiteral("unable to open database file") : message));
    }
    // The default rollback journal works on network folders and with several
    // copies of the program writing the same file.
    QSqlQuery pragma(db);
    pragma.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    pragma.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    if (!m_openedHook)
        return;
    try {
        m_openedHook(this);
    } catch (const AppError &e) {
        // A file the opening steps could not prepare is not worked on: the
        // connection stays closed, so the next statement tries them again.
        pragma.finish();
        db.close();
        const auto *dbError = dynamic_cast<const DbError *>(&e);
        throw DbError(cannotOpen(m_file, e.message()), dbError ? dbError->code() : 0);
    }
}

void Connection::close()
{
    QSqlDatabase db = database();
    if (db.isOpen())
        db.close();
}

// --------------------------------------------------------------- Transaction

static sqlite3 *sqliteHandle(const QSqlDatabase &db);

// After a write that failed part-way (a full disk) SQLite may leave its
// rollback journal hot beside the file and play it back only at the next
// read; until then the file alone, as a file backup copies it, is not the
// committed data and may not even be whole. Once no transaction is open, a
// read on the connection plays the journal back now, before the clerk is
// told that nothing changed. A read that succeeds has found no hot journal
// left (another copy's journal, while it writes, is not hot); one that
// finds another copy holding a lock finds it rolled back by that copy,
// which could not take the lock otherwise.
static void settleFailedWrite(sqlite3 *db)
{
    if (db && sqlite3_get_autocommit(db))
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
}

static void runOrThrow(const QSqlDatabase &db, const char *sql)
{
    QSqlQuery q(db);
    if (!q.exec(QLatin1String(sql)))
        throw DbError(errorText(q.lastError()), q.lastError().nativeErrorCode().toInt());
}

Transaction::Transaction(Connection *connection) : m_connection(connection)
{
    if (!m_connection->connected())
        m_connection->open();
    const QSqlDatabase db = m_connection->database();
    // Inside a transaction that a caller holds (a change made together
    // with a safety copy), the work becomes a savepoint of it.
    sqlite3 *handle = sqliteHandle(db);
    m_nested = handle && !sqlite3_get_autocommit(handle);
    runOrThrow(db, m_nested ? "SAVEPOINT nested_work" : "BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    const QSqlDatabase db = m_connection->database();
    {
        QSqlQuery q(db);
        if (m_nested) {
            q.exec(QStringLiteral("ROLLBACK TO nested_work"));
            q.exec(QStringLiteral("RELEASE nested_work"));
        } else {
            q.exec(QStringLiteral("ROLLBACK"));
        }
    }
    // Also when the engine has ended the outer transaction itself after an
    // I/O error.
    settleFailedWrite(sqliteHandle(db));
}

void Transaction::commit()
{
    runOrThrow(m_connection->database(), m_nested ? "RELEASE nested_work" : "COMMIT");
    m_done = true;
}

// ----------------------------------------------------------------- ResultSet

static constexpr int kLengthBits = 24;
static constexpr quint64 kLengthMask = (quint64(1) << kLengthBits) - 1;

int ResultSet::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void ResultSet::clear()
{
    m_columns.clear();
    m_rows = 0;
    m_types.clear();
    m_types.shrink_to_fit();
    m_cells.clear();
    m_cells.shrink_to_fit();
    m_arena.clear();
    m_arena.shrink_to_fit();
}

void ResultSet::setColumns(const QStringList &columns)
{
    clear();
    m_columns = columns;
}

void ResultSet::reserveRows(int rows)
{
    m_types.reserve(std::size_t(rows) * m_columns.size());
    m_cells.reserve(std::size_t(rows) * m_columns.size());
}

void ResultSet::storeCell(std::size_t index, const QVariant &value)
{
    if (value.isNull() || !value.isValid()) {
        m_types[index] = Null;
        m_cells[index] = 0;
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        m_types[index] = Integer;
        m_cells[index] = quint64(value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float: {
        double d = value.toDouble();
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        m_types[index] = Real;
        m_cells[index] = bits;
        return;
    }
    default: {
        const QString s = value.toString();
        const quint64 offset = m_arena.size();
        const quint64 length = std::min<quint64>(quint64(s.size()), kLengthMask);
        m_arena.insert(m_arena.end(), reinterpret_cast<const char16_t *>(s.utf16()),
                       reinterpret_cast<const char16_t *>(s.utf16()) + length);
        m_types[index] = Text;
        m_cells[index] = (offset << kLengthBits) | length;
        return;
    }
    }
}

std::size_t ResultSet::beginRow()
{
    const std::size_t base = std::size_t(m_rows) * m_columns.size();
    m_types.resize(base + m_columns.size());
    m_cells.resize(base + m_columns.size());
    return base;
}

void ResultSet::putNull(std::size_t index)
{
    m_types[index] = Null;
    m_cells[index] = 0;
}

void ResultSet::putInteger(std::size_t index, qint64 value)
{
    m_types[index] = Integer;
    m_cells[index] = quint64(value);
}

void ResultSet::putReal(std::size_t index, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    m_types[index] = Real;
    m_cells[index] = bits;
}

void ResultSet::putText(std::size_t index, const char16_t *text, std::size_t length)
{
    const quint64 offset = m_arena.size();
    length = std::min<quint64>(length, kLengthMask);
    m_arena.insert(m_arena.end(), text, text + length);
    m_types[index] = Text;
    m_cells[index] = (offset << kLengthBits) | length;
}

void ResultSet::putUtf8(std::size_t index, const char *utf8, std::size_t bytes)
{
    // A leading U+FEFF is part of the stored text, not a byte order mark.
    static thread_local QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless
                                                                          | QStringDecoder::Flag::ConvertInitialBom);
    const quint64 offset = m_arena.size();
    m_arena.resize(offset + std::size_t(decoder.requiredSpace(qsizetype(bytes))));
    auto *start = reinterpret_cast<QChar *>(m_arena.data() + offset);
    const QChar *end = decoder.appendToBuffer(start, QByteArrayView(utf8, qsizetype(bytes)));
    const quint64 length = std::min<quint64>(quint64(end - start), kLengthMask);
    m_arena.resize(offset + length);
    m_types[index] = Text;
    m_cells[index] = (offset << kLengthBits) | length;
}

void ResultSet::appendRow(const QVariant *values)
{
    const std::size_t base = std::size_t(m_rows) * m_columns.size();
    m_types.resize(base + m_columns.size());
    m_cells.resize(base + m_columns.size());
    for (int c = 0; c < m_columns.size(); ++c)
        storeCell(base + c, values[c]);
    ++m_rows;
}

void ResultSet::removeRow(int row)
{
    if (row < 0 || row >= m_rows)
        return;
    const std::size_t from = cell(row, 0), to = from + m_columns.size();
    m_types.erase(m_types.begin() + from, m_types.begin() + to);
    m_cells.erase(m_cells.begin() + from, m_cells.begin() + to);
    --m_rows;
}

void ResultSet::setValue(int row, int col, const QVariant &value)
{
    if (row < 0 || row >= m_rows || col < 0 || col >= m_columns.size())
        return;
    storeCell(cell(row, col), value);
}

QStringView ResultSet::textView(int row, int col) const
{
    const quint64 packed = m_cells[cell(row, col)];
    const quint64 offset = packed >> kLengthBits, length = packed & kLengthMask;
    return QStringView(m_arena.data() + offset, qsizetype(length));
}

QList<QVariantMap> ResultSet::rowMaps() const
{
    QList<QVariantMap> rows;
    rows.reserve(m_rows);
    for (int r = 0; r < m_rows; ++r) {
        QVariantMap row;
        for (int c = 0; c < columnCount(); ++c)
            row.insert(m_columns.at(c), value(r, c));
        rows.append(row);
    }
    return rows;
}

QString ResultSet::text(int row, int col) const
{
    switch (type(row, col)) {
    case Null:
        return QString();
    case Integer:
        return QString::number(qint64(m_cells[cell(row, col)]));
    case Real:
        return QString::number(number(row, col), 'g', 15);
    case Text:
        return textView(row, col).toString();
    }
    return QString();
}

double ResultSet::number(int row, int col) const
{
    const quint64 packed = m_cells[cell(row, col)];
    switch (type(row, col)) {
    case Null:
        return 0;
    case Integer:
        return double(qint64(packed));
    case Real: {
        double d;
        std::memcpy(&d, &packed, sizeof d);
        return d;
    }
    case Text:
        return textView(row, col).trimmed().toDouble();
    }
    return 0;
}

qint64 ResultSet::integer(int row, int col) const
{
    switch (type(row, col)) {
    case Integer:
        return qint64(m_cells[cell(row, col)]);
    case Real:
        return qRound64(number(row, col));
    case Text: {
        bool ok = false;
        qint64 v = textView(row, col).trimmed().toLongLong(&ok);
        return ok ? v : qRound64(number(row, col));
    }
    case Null:
        break;
    }
    return 0;
}

QVariant ResultSet::value(int row, int col) const
{
    switch (type(row, col)) {
    case Null:
        return QVariant();
    case Integer:
        return QVariant(integer(row, col));
    case Real:
        return QVariant(number(row, col));
    case Text:
        return QVariant(text(row, col));
    }
    return QVariant();
}

std::size_t ResultSet::memoryBytes() const
{
    return m_types.capacity() + m_cells.capacity() * sizeof(quint64)
           + m_arena.capacity() * sizeof(char16_t);
}

// --------------------------------------------------------------------- Field

QString Field::asString() const
{
    if (m_column < 0 || m_query->eof())
        return QString();
    return m_query->m_result.text(m_query->m_current, m_column);
}

qint64 Field::asInteger() const
{
    if (m_column < 0 || m_query->eof())
        return 0;
    return m_query->m_result.integer(m_query->m_current, m_column);
}

double Field::asFloat() const
{
    if (m_column < 0 || m_query->eof())
        return 0;
    return m_query->m_result.number(m_query->m_current, m_column);
}

bool Field::isNull() const
{
    if (m_column < 0 || m_query->eof())
        return true;
    return m_query->m_result.isNull(m_query->m_current, m_column);
}

QVariant Field::value() const
{
    if (m_column < 0 || m_query->eof())
        return QVariant();
    return m_query->m_result.value(m_query->m_current, m_column);
}

// --------------------------------------------------------------------- Query

Query::Query(Connection *connection, QObject *parent)
    : QObject(parent), m_connection(connection) {}

void Query::setParam(const QString &name, const QVariant &value)
{
    QString key = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    // An empty box is handed over as the empty text; only QVariant() binds null.
    if (value.typeId() == QMetaType::QString && value.toString().isNull())
        m_params.insert(key.toLower(), QVariant(QStringLiteral("")));
    else
        m_params.insert(key.toLower(), value);
}

QString quoteIdent(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

int sqlCommentLength(const QString &sql, int i)
{
    if (i + 1 >= sql.size())
        return 0;
    if (sql[i] == QLatin1Char('-') && sql[i + 1] == QLatin1Char('-')) {
        const int end = sql.indexOf(QLatin1Char('\n'), i + 2);
        return (end < 0 ? int(sql.size()) : end) - i;
    }
    if (sql[i] == QLatin1Char('/') && sql[i + 1] == QLatin1Char('*')) {
        const int end = sql.indexOf(QLatin1String("*/"), i + 2);
        return (end < 0 ? int(sql.size()) : end + 2) - i;
    }
    return 0;
}

// Replaces each :name outside quoted text and comments with ? and lists the
// names in order; quotes and comments are copied as they stand.
static QString positional(const QString &sql, QStringList *names)
{
    QString out;
    out.reserve(sql.size());
    QChar quote;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (const int comment = sqlCommentLength(sql, i)) {
            out += QStringView(sql).mid(i, comment);
            i += comment - 1;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            quote = c == QLatin1Char('[') ? QChar(QLatin1Char(']')) : c;
            out += c;
            continue;
        }
        if (c == QLatin1Char(':') && i + 1 < sql.size()
            && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))
            && (i == 0 || sql[i - 1] != QLatin1Char(':'))) {
            int j = i + 1;
            while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')))
                ++j;
            names->append(sql.mid(i + 1, j - i - 1));
            out += QLatin1Char('?');
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

QStringList Query::parameterNames() const
{
    QStringList names;
    positional(m_sql.text(), &names);
    return names;
}

void Query::close()
{
    const bool wasActive = m_active;
    m_active = false;
    m_current = 0;
    m_result.clear();
    if (wasActive)
        emit closed();
}

sqlite3 *engineHandle(const Connection *connection)
{
    return connection && connection->connected() ? sqliteHandle(connection->database()) : nullptr;
}

static sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    if (!db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

static QString sqliteError(sqlite3 *db)
{
    return describeSqliteError(db);
}

// The one form in which a parameter value reaches the engine, whichever path
// runs the statement: null, a 64-bit integer, a double, text or a blob.
static QVariant bindable(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::QByteArray:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
        return value;
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
        return QVariant(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // Past the engine's largest integer the exact digits go in as text.
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return QVariant(QString::number(u));
        return QVariant(qint64(u));
    }
    case QMetaType::Float: {
        // The float's own shortest decimal, so 0.1f binds as 0.1.
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, value.toFloat()).ptr;
        return QVariant(QByteArray(digits, int(end - digits)).toDouble());
    }
    case QMetaType::QDateTime:
        return QVariant(value.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QTime:
        return QVariant(value.toTime().toString(u"hh:mm:ss.zzz"));
    default:
        return QVariant(value.toString());
    }
}

static int bindValue(sqlite3_stmt *st, int i, const QVariant &raw)
{
    const QVariant value = bindable(raw);
    if (!value.isValid())
        return sqlite3_bind_null(st, i);
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        return sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::LongLong:
        return sqlite3_bind_int64(st, i, value.toLongLong());
    case QMetaType::Double:
        return sqlite3_bind_double(st, i, value.toDouble());
    default: {
        // As UTF-8: the engine's own UTF-16 reading pairs a lone surrogate
        // with the character after it and so loses that character; Qt's
        // encoder puts a question mark in its place and keeps the rest.
        const QByteArray s = value.toString().toUtf8();
        return sqlite3_bind_text(st, i, s.constData(), int(s.size()), SQLITE_TRANSIENT);
    }
    }
}

// The tables a statement inserts rows into, its triggers' included: the
// engine names them to an authorizer while it prepares the statement.
static QStringList insertedTables(sqlite3 *db, const QString &statement)
{
    QStringList tables;
    sqlite3_set_authorizer(
        db,
        [](void *out, int action, const char *table, const char *, const char *, const char *) {
            if (action == SQLITE_INSERT && table)
                static_cast<QStringList *>(out)->append(QString::fromUtf8(table));
            return SQLITE_OK;
        },
        &tables);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare16_v2(db, statement.utf16(), int(statement.size() * sizeof(char16_t)), &st, nullptr);
    sqlite3_finalize(st);
    sqlite3_set_authorizer(db, nullptr, nullptr);
    tables.removeDuplicates();
    return tables;
}

// The first column of a statement's first row, with at most one text value
// bound; `found` says whether there was a value.
static qint64 firstInteger(sqlite3 *db, const QString &sql, const QString &value, bool *found)
{
    sqlite3_stmt *st = nullptr;
    *found = false;
    qint64 result = 0;
    if (sqlite3_prepare16_v2(db, sql.utf16(), int(sql.size() * sizeof(char16_t)), &st, nullptr) == SQLITE_OK) {
        const QByteArray v = value.toUtf8();
        if (sqlite3_bind_parameter_count(st) > 0)
            sqlite3_bind_text(st, 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) {
            *found = true;
            result = sqlite3_column_int64(st, 0);
        }
    }
    sqlite3_finalize(st);
    return result;
}

// The engine fails an insert whose table has used up its AUTOINCREMENT
// numbers as if the disk were full. What the clerk reads for such a
// failure: that the numbers are used up, or the empty text when the
// statement's tables still have numbers left.
static QString numbersUsedUp(sqlite3 *db, const QString &statement)
{
    constexpr qint64 last = std::numeric_limits<qint64>::max();
    for (const QString &table : insertedTables(db, statement)) {
        bool counted = false, rows = false;
        const qint64 counter = firstInteger(db, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name=?1"),
                                            table, &counted);
        const qint64 highest =
            firstInteger(db, QStringLiteral("SELECT max(rowid) FROM %1").arg(quoteIdent(table)), QString(), &rows);
        if ((counted && counter == last) || (rows && highest == last))
            return QStringLiteral("新记录的编号已用完，无法保存（数据表 %1 的编号已到最大值 %2）。").arg(table).arg(last);
    }
    return QString();
}

// The failure of the last step of a statement, for the clerk.
static DbError stepFailure(sqlite3 *db, const QString &statement)
{
    const int code = sqlite3_extended_errcode(db);
    QString text = sqliteError(db);
    if ((code & 0xff) == SQLITE_FULL)
        if (const QString usedUp = numbersUsedUp(db, statement); !usedUp.isEmpty())
            text = usedUp;
    return DbError(text, code);
}

// Runs the statement through the connection's own sqlite3 handle; the rows
// go straight into the result set, without a QVariant per cell. False when
// the driver has no handle.
bool Query::runDirect(const QString &statement, const QStringList &names, bool returnsRows)
{
    sqlite3 *db = sqliteHandle(m_connection->database());
    if (!db)
        return false;
    sqlite3_stmt *st = nullptr;
    const void *tail = nullptr;
    if (sqlite3_prepare16_v2(db, statement.utf16(), int(statement.size() * sizeof(char16_t)), &st, &tail)
        != SQLITE_OK)
        throw DbError(sqliteError(db), sqlite3_extended_errcode(db));
    struct Finalize {
        sqlite3_stmt *st;
        ~Finalize() { sqlite3_finalize(st); }
    } finalize{st};
    if (tail && !QStringView(static_cast<const char16_t *>(tail)).trimmed().isEmpty())
        throw DbError(QStringLiteral("Unable to execute multiple statements at a time"));
    if (!st) // an empty statement
        throw DbError(QStringLiteral("No query"));
    for (int i = 0; i < names.size(); ++i)
        if (bindValue(st, i + 1, m_params.value(names[i].toLower())) != SQLITE_OK)
            throw DbError(sqliteError(db), sqlite3_extended_errcode(db));

    const int count = sqlite3_column_count(st);
    if (returnsRows) {
        QStringList columns;
        for (int i = 0; i < count; ++i) {
            QString name = QString::fromUtf16(static_cast<const char16_t *>(sqlite3_column_name16(st, i)));
            name.remove(QLatin1Char('"'));
            const int dot = name.lastIndexOf(QLatin1Char('.'));
            columns.append(dot < 0 ? name : name.mid(dot + 1));
        }
        m_result.setColumns(columns);
    }
    for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throw stepFailure(db, statement);
        if (!returnsRows)
            continue;
        const std::size_t base = m_result.beginRow();
        for (int c = 0; c < count; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_NULL:
                m_result.putNull(base + c);
                break;
            case SQLITE_INTEGER:
                m_result.putInteger(base + c, sqlite3_column_int64(st, c));
                break;
            case SQLITE_FLOAT:
                m_result.putReal(base + c, sqlite3_column_double(st, c));
                break;
            case SQLITE_BLOB: {
                const QString s = QString::fromUtf8(static_cast<const char *>(sqlite3_column_blob(st, c)),
                                                    sqlite3_column_bytes(st, c));
                m_result.putText(base + c, reinterpret_cast<const char16_t *>(s.utf16()), std::size_t(s.size()));
                break;
            }
            default: {
                // The text as the engine keeps it, decoded straight into the
                // result: the engine's own UTF-16 form costs a copy and an
                // allocation for every cell.
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                const int bytes = sqlite3_column_bytes(st, c);
                m_result.putUtf8(base + c, text ? text : "", std::size_t(bytes));
            }
            }
        }
        m_result.endRow();
    }
    // The engine's count is that of the last statement that wrote; a
    // statement that writes nothing changed nothing.
    m_rowsAffected = sqlite3_stmt_readonly(st) ? 0 : sqlite3_changes(db);
    const qint64 id = sqlite3_last_insert_rowid(db);
    m_lastInsertId = id ? QVariant(id) : QVariant();
    return true;
}

// For a connection whose driver gives no sqlite3 handle.
void Query::runThroughDriver(const QString &statement, const QStringList &names, bool returnsRows)
{
    QSqlQuery q(m_connection->database());
    q.setForwardOnly(true);
    if (!q.prepare(statement))
        throw DbError(errorText(q.lastError()), q.lastError().nativeErrorCode().toInt());
    for (int i = 0; i < names.size(); ++i)
        q.bindValue(i, bindable(m_params.value(names[i].toLower())));
    if (!q.exec())
        throw DbError(errorText(q.lastError()), q.lastError().nativeErrorCode().toInt());

    m_rowsAffected = q.isSelect() ? 0 : q.numRowsAffected();
    m_lastInsertId = q.lastInsertId();
    if (!returnsRows) {
        q.finish();
        return;
    }
    const QSqlRecord record = q.record();
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns.append(record.fieldName(i));
    m_result.setColumns(columns);
    std::vector<QVariant> row(std::size_t(columns.size()));
    while (q.next()) {
        for (int i = 0; i < columns.size(); ++i)
            row[std::size_t(i)] = q.value(i);
        m_result.appendRow(row.data());
    }
    if (q.lastError().isValid())
        throw DbError(errorText(q.lastError()), q.lastError().nativeErrorCode().toInt());
}

void Query::becomeActive()
{
    m_active = true;
    m_current = 0;
    emit opened();
    emit rowsChanged();
    emit currentChanged(m_current);
}

// open() and execSql() take the same path, so a value binds the same way
// whichever of them runs the statement.
void Query::run(bool returnsRows)
{
    close();
    if (!m_connection->connected())
        m_connection->open();

    QStringList names;
    const QString statement = positional(m_sql.text(), &names);
    try {
        if (!runDirect(statement, names, returnsRows))
            runThroughDriver(statement, names, returnsRows);
    } catch (const DbError &e) {
        m_result.clear();
        // A statement stopped by the clerk's cancel (see LongWork).
        if ((e.code() & 0xff) == SQLITE_INTERRUPT)
            throw Cancelled();
        // Only these failures leave the engine's journal to be played back.
        if ((e.code() & 0xff) == SQLITE_IOERR || (e.code() & 0xff) == SQLITE_FULL)
            settleFailedWrite(sqliteHandle(m_connection->database()));
        throw;
    } catch (...) {
        m_result.clear();
        throw;
    }
    if (returnsRows)
        becomeActive();
}

void Query::open()
{
    run(true);
}

void Query::execSql()
{
    run(false);
}

void Query::next()
{
    if (eof())
        return;
    ++m_current;
    emit currentChanged(m_current);
}

void Query::first()
{
    m_current = 0;
    emit currentChanged(m_current);
}

void Query::setRecNo(int row)
{
    if (!m_active)
        return;
    m_current = qBound(0, row, m_result.rowCount());
    emit currentChanged(m_current);
}

Field Query::fieldByName(const QString &name) const
{
    return Field(this, m_result.columnIndex(name));
}

void Query::removeResultRow(int row)
{
    m_result.removeRow(row);
    if (m_current > row || m_current >= m_result.rowCount())
        m_current = qMax(0, m_current - 1);
    emit rowsChanged();
    emit currentChanged(m_current);
}

void Query::setResultValue(int row, int col, const QVariant &value)
{
    m_result.setValue(row, col, value);
    emit rowsChanged();
}

void Query::appendResultRow(const QVariantList &values)
{
    if (values.size() != m_result.columnCount())
        return;
    m_result.appendRow(values.constData());
    emit rowsChanged();
}

void execStatement(Connection *connection, const QString &sql, const QVariantMap &params)
{
    Query q(connection);
    q.sql().add(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.setParam(it.key(), it.value());
    q.execSql();
}

// ------------------------------------------------- rows another copy changed

RowImage rowImage(const ResultSet &rows, int row, const QStringList &columns)
{
    RowImage image;
    for (const QString &name : columns) {
        const int c = rows.columnIndex(name);
        image.insert(name, c < 0 || row < 0 || row >= rows.rowCount() ? QVariant() : rows.value(row, c));
    }
    return image;
}

static bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

static bool isWhole(const QVariant &v)
{
    return isNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

bool sameStoredValue(const QVariant &a, const QVariant &b)
{
    const bool aNull = a.isNull(), bNull = b.isNull();
    if (aNull || bNull)
        return aNull && bNull;
    if (isWhole(a) && isWhole(b))
        return a.toLongLong() == b.toLongLong();
    if (isNumber(a) && isNumber(b))
        return a.toDouble() == b.toDouble();
    if (isNumber(a) || isNumber(b)) {
        // A column of numbers stores the text "12" as the number 12.
        bool ok = false;
        const double typed = (isNumber(a) ? b : a).toString().toDouble(&ok);
        return ok && typed == (isNumber(a) ? a : b).toDouble();
    }
    return a.toString() == b.toString();
}

bool holdsImage(const RowImage &now, const RowImage &read)
{
    for (auto it = read.begin(); it != read.end(); ++it)
        if (!now.contains(it.key()) || !sameStoredValue(now.value(it.key()), it.value()))
            return false;
    return true;
}


// Opens `q` on the rows of table whose keyColumn is key, with the columns.
static void selectByKey(Query &q, const QString &table, const QString &keyColumn, const QVariant &key,
                        QStringList columns)
{
    if (columns.isEmpty())
        columns << keyColumn;
    QStringList quoted;
    for (const QString &c : columns)
        quoted << quoteIdent(c);
    // A text key names one row exactly, whatever the column's collation.
    const bool text = key.typeId() == QMetaType::QString;
    q.sql().add(QStringLiteral("select %1 from %2 where %3=:k%4")
                    .arg(quoted.join(QLatin1Char(',')), quoteIdent(table), quoteIdent(keyColumn),
                         text ? QStringLiteral(" COLLATE BINARY") : QString()));
    q.setParam(QStringLiteral("k"), key);
    q.open();
}

std::optional<RowImage> readRowImage(Connection *connection, const QString &table, const QString &keyColumn,
                                     const QVariant &key, const QStringList &columns)
{
    Query q(connection);
    selectByKey(q, table, keyColumn, key, columns);
    if (q.eof())
        return std::nullopt;
    return rowImage(q.result(), 0, columns);
}

RowState rowState(Connection *connection, const QString &table, const QString &keyColumn, const QVariant &key,
                  const RowImage &read)
{
    Query q(connection);
    const QStringList columns = read.keys();
    selectByKey(q, table, keyColumn, key, columns);
    if (q.eof())
        return RowState::Gone;
    for (int r = 0; r < q.recordCount(); ++r)
        if (!holdsImage(rowImage(q.result(), r, columns), read))
            return RowState::Changed;
    return RowState::Unchanged;
}

std::optional<RowSave> staleRow(RowState state)
{
    switch (state) {
    case RowState::Changed:
        return RowSave::Changed;
    case RowState::Gone:
        return RowSave::Gone;
    case RowState::Unchanged:
        break;
    }
    return std::nullopt;
}

void bringBackRunawayCounters(Connection *connection)
{
    // Past this a counter was not counted up by saves (that takes 4.6e18 of
    // them): it came with a file that claimed it.
    constexpr qint64 runaway = qint64(1) << 62;
    auto runawayCounters = [&] {
        QList<std::pair<QString, qint64>> found;
        Query counters(connection);
        counters.sql().add(QStringLiteral("SELECT name, seq FROM sqlite_sequence WHERE seq > :runaway"));
        counters.setParam(QStringLiteral("runaway"), runaway);
        counters.open();
        for (; !counters.eof(); counters.next()) {
            const QString table = counters.fieldByName(QStringLiteral("name")).asString();
            Query rows(connection);
            rows.sql().add(QStringLiteral("SELECT coalesce(max(rowid), 0) AS highest FROM %1").arg(quoteIdent(table)));
            rows.open();
            const qint64 highest = rows.fieldByName(QStringLiteral("highest")).asInteger();
            if (counters.fieldByName(QStringLiteral("seq")).asInteger() > highest)
                found.append({table, highest});
        }
        return found;
    };

    Query exists(connection);
    exists.sql().add(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='sqlite_sequence'"));
    exists.open();
    if (exists.eof() || runawayCounters().isEmpty())
        return;
    Transaction t(connection);
    for (const auto &[table, highest] : runawayCounters())
        execStatement(connection, QStringLiteral("UPDATE sqlite_sequence SET seq = :highest WHERE name = :name"),
                      {{QStringLiteral("highest"), highest}, {QStringLiteral("name"), table}});
    t.commit();
}
