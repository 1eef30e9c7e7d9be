#pragma once
// Our database access layer: one connection to the SQLite file and query
// objects that run statements the way every window of the program does:
// close, clear the text, add lines, set named parameters, open or execute,
// then walk the rows.

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

#include "platform/errors.h"

// The error of the layer; carries the provider's message and, where the
// engine gave one, its result code.
class DbError : public AppError {
public:
    explicit DbError(const QString &message, int code = 0) : AppError(message), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

struct sqlite3;

// What a clerk reads for a failure of the engine: the cause in Chinese, told
// by the engine's result code (primary or extended) and, for an I/O failure,
// the system's error number; then the engine's own text, for support.
QString describeSqliteError(int code, const QString &engineText, int systemErrno = 0);
// The same for the last failure on a handle.
QString describeSqliteError(sqlite3 *db);

class Connection : public QObject {
    Q_OBJECT
public:
    // databaseFile: the file to open; a relative name is looked up in the
    // current working folder when the connection opens.
    explicit Connection(const QString &databaseFile = QStringLiteral("licensedb.dll"),
                        QObject *parent = nullptr);
    ~Connection() override;

    bool connected() const;
    // Opens the existing file read-write; never creates it. Throws DbError.
    void open();
    void close();

    // Runs after every successful open (the opening steps: layout check and
    // upgrade), also when a later statement opens a connection that failed
    // at start-up. When it throws, open() closes the connection again and
    // throws DbError naming the file, so nothing works on a file the steps
    // could not prepare and the next statement tries them again.
    void setOpenedHook(std::function<void(Connection *)> hook) { m_openedHook = std::move(hook); }

    QString databaseFile() const { return m_file; }
    void setDatabaseFile(const QString &file) { m_file = file; }
    QSqlDatabase database() const;
    QString connectionName() const { return m_name; }

private:
    QString m_name;
    QString m_file;
    std::function<void(Connection *)> m_openedHook;
};

// The engine's handle of an open connection (nullptr when it has none), for
// the few layers that talk to the engine itself.
sqlite3 *engineHandle(const Connection *connection);

// Runs a write transaction that takes the write lock at once (BEGIN
// IMMEDIATE), so a second copy of the program waits for the busy timeout
// instead of failing half-way. Rolls back unless commit() was called.
// Inside a transaction already open on the connection it is a savepoint of
// that one: its work is undone alone or kept until the outer one ends.
// When a rollback ends the transaction, it is complete on disk by the time
// the object is gone, also after a write that failed part-way: the database
// file alone is then the committed data.
class Transaction {
public:
    explicit Transaction(Connection *connection);
    ~Transaction();
    void commit();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    Connection *m_connection;
    bool m_nested = false;
    bool m_done = false;
};

// The rows of one opened statement, kept once in a compact form: eight bytes
// and a type byte per cell, texts in one UTF-16 arena.
class ResultSet {
public:
    enum CellType : unsigned char { Null = 0, Integer, Real, Text };

    int rowCount() const { return m_rows; }
    int columnCount() const { return int(m_columns.size()); }
    const QStringList &columns() const { return m_columns; }
    int columnIndex(const QString &name) const; // -1 when absent; ignores case

    CellType type(int row, int col) const { return CellType(m_types[cell(row, col)]); }
    bool isNull(int row, int col) const { return type(row, col) == Null; }
    QString text(int row, int col) const;   // null gives the empty text
    QStringView textView(int row, int col) const; // only for Text cells
    double number(int row, int col) const;  // text read as a number, null as 0
    qint64 integer(int row, int col) const;
    QVariant value(int row, int col) const; // QVariant() for null
    // Every row as column name → value, for reports.
    QList<QVariantMap> rowMaps() const;

    void clear();
    void setColumns(const QStringList &columns);
    void appendRow(const QVariant *values); // columnCount() values
    void removeRow(int row);
    void setValue(int row, int col, const QVariant &value);
    void reserveRows(int rows);
    std::size_t memoryBytes() const;

private:
    friend class Query;
    std::size_t cell(int row, int col) const { return std::size_t(row) * m_columns.size() + col; }
    void storeCell(std::size_t index, const QVariant &value);
    // Filling a row straight from the engine, without a QVariant per cell.
    std::size_t beginRow();
    void putNull(std::size_t index);
    void putInteger(std::size_t index, qint64 value);
    void putReal(std::size_t index, double value);
    void putText(std::size_t index, const char16_t *text, std::size_t length);
    void putUtf8(std::size_t index, const char *utf8, std::size_t bytes);
    void endRow() { ++m_rows; }

    QStringList m_columns;
    int m_rows = 0;
    std::vector<unsigned char> m_types;
    std::vector<quint64> m_cells; // integer, double bits, or (offset << 24 | length)
    std::vector<char16_t> m_arena;
};

class Query;

class Field {
public:
    Field(const Query *query, int column) : m_query(query), m_column(column) {}
    QString asString() const;   // empty for null, no current row or no such column
    qint64 asInteger() const;   // 0 likewise
    double asFloat() const;     // 0 likewise
    bool isNull() const;
    QVariant value() const;

private:
    const Query *m_query;
    int m_column;
};

class Query : public QObject {
    Q_OBJECT
public:
    explicit Query(Connection *connection, QObject *parent = nullptr);

    Connection *connection() const { return m_connection; }

    // The statement text, a list of lines. Clearing it forgets the parameter
    // values too, so a reused query never binds the previous statement's.
    class Lines {
    public:
        explicit Lines(QVariantMap *params) : m_params(params) {}
        void clear()
        {
            m_lines.clear();
            m_params->clear();
        }
        void add(const QString &line) { m_lines.append(line); }
        QString text() const { return m_lines.join(QLatin1Char('\n')); }
        int count() const { return int(m_lines.size()); }
        const QStringList &lines() const { return m_lines; }

    private:
        QStringList m_lines;
        QVariantMap *m_params;
    };
    Lines &sql() { return m_sql; }
    const Lines &sql() const { return m_sql; }

    // Named parameter by name, without the colon. A text parameter is bound
    // as text even when empty; QVariant() and unset parameters bind null.
    void setParam(const QString &name, const QVariant &value);
    QStringList parameterNames() const; // as found in the statement text

    void close();          // harmless when not open
    void open();           // runs a statement that returns rows; first row current
    void execSql();        // runs a statement that returns none
                           // (a failed one outside a transaction is rolled
                           // back on disk before the error is thrown)
    bool active() const { return m_active; }
    int rowsAffected() const { return m_rowsAffected; } // 0 after a statement that writes nothing
    QVariant lastInsertId() const { return m_lastInsertId; }

    bool eof() const { return !m_active || m_current >= m_result.rowCount(); }
    void next();
    void first();
    int recNo() const { return m_current; }   // 0-based current row
    void setRecNo(int row);
    int recordCount() const { return m_active ? m_result.rowCount() : 0; }

    Field fieldByName(const QString &name) const;

    // The rows of an open query, for grids and reports.
    const ResultSet &result() const { return m_result; }
    // A grid that deleted or edited a row in the database keeps the rows in step.
    void removeResultRow(int row);
    void setResultValue(int row, int col, const QVariant &value);
    void appendResultRow(const QVariantList &values); // columnCount() values

signals:
    void opened();
    void closed();
    void currentChanged(int row);
    void rowsChanged();

private:
    friend class Field;
    void run(bool returnsRows);
    bool runDirect(const QString &statement, const QStringList &names, bool returnsRows);
    void runThroughDriver(const QString &statement, const QStringList &names, bool returnsRows);
    void becomeActive();

    Connection *m_connection;
    QVariantMap m_params; // keys in lower case
    Lines m_sql{&m_params};
    ResultSet m_result;
    bool m_active = false;
    int m_current = 0;
    int m_rowsAffected = 0;
    QVariant m_lastInsertId;
};

// An SQL identifier (a table or column name) in double quotes, its own
// double quotes doubled.
QString quoteIdent(const QString &name);

// Length of the SQL comment that starts at i ("-- …" to the end of the line,
// "/* … */" or to the end of the text when unclosed); 0 when none starts there.
int sqlCommentLength(const QString &sql, int i);

// Runs one statement that returns no rows, with bound values; a short form
// for places that are not part of a window's statement sequence.
void execStatement(Connection *connection, const QString &sql, const QVariantMap &params = {});

// ------------------------------------------------- rows another copy changed
// A save over a row that a window read writes only while the row still holds
// what the window read, so another copy's save of the same row is never
// written over unseen.

// Some columns of one row as a window read them: column name → value as the
// engine gave it (a null is QVariant()).
using RowImage = QVariantMap;

// Whether a row still holds what a window read.
enum class RowState { Unchanged, Changed, Gone };

// How a save over a row that a window read ended: written, or nothing
// written because another copy changed the row meanwhile or deleted it.
enum class RowSave { Saved, Changed, Gone };

// The given columns of one row of an open result.
RowImage rowImage(const ResultSet &rows, int row, const QStringList &columns);

// Whether two values are one stored value: numbers by their value, texts
// exactly (letter case counts), a number and the text the engine stored it
// from alike; a null is only a null.
bool sameStoredValue(const QVariant &a, const QVariant &b);

// Whether `now` holds every value of `read` (its other columns do not count).
bool holdsImage(const RowImage &now, const RowImage &read);

// The columns of the row of `table` whose keyColumn is key (a text key
// compared exactly), nothing when no row has it.
std::optional<RowImage> readRowImage(Connection *connection, const QString &table, const QString &keyColumn,
                                     const QVariant &key, const QStringList &columns);

// Whether every row of `table` whose keyColumn is key still holds `read`.
// Run it inside the transaction that then writes the row, so that nothing
// changes between the check and the write.
RowState rowState(Connection *connection, const QString &table, const QString &keyColumn, const QVariant &key,
                  const RowImage &read);

// The end of a save whose row is in `state`: nothing while it is unchanged
// (the save goes on), else Changed or Gone.
std::optional<RowSave> staleRow(RowState state);

// Brings an AUTOINCREMENT counter that a file claimed far beyond any number
// saves could have reached back to the highest number its table's rows
// use, so that saves go on; counters that saves counted up stay, so no
// number is handed out twice. Takes the write lock only when there is one
// to bring back. Throws DbError.
void bringBackRunawayCounters(Connection *connection);
