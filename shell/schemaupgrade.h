#pragma once
// Brings a database file up to the layout the program ships
// (resources/schema.sql) when the program opens it, and refuses a file it
// cannot use: one of a newer layout, or one that is not its database.

#include "platform/errors.h"

#include <QString>
#include <QStringList>

class Connection;

// The layout version of the shipped schema (PRAGMA user_version).
inline constexpr int kSchemaVersion = 1;

// A file this program cannot use as its database; the message says why.
class LayoutError : public AppError {
public:
    explicit LayoutError(const QString &message) : AppError(message) {}
};

// The statements of a script, split where SQLite sees a complete statement,
// so trigger bodies keep their inner semicolons. Comment-only rests are dropped.
QStringList splitSqlStatements(const QString &script);

// Refuses a file whose layout version is newer than kSchemaVersion: a later
// build wrote it, and this one would not keep what that build relies on.
// Returns the file's layout version. Throws LayoutError, DbError.
int requireKnownLayout(Connection *connection);

// Brings an open permit database up to the shipped layout, in one
// transaction that waits for the write lock: adds the permits' annex totals
// when an earlier build made the file, and replaces the view and triggers
// when one of them is missing or its definition differs from the shipped
// one, recomputing every permit's totals. A file already in that layout is
// only read; one without the permit tables is left alone. Refuses a newer
// layout (requireKnownLayout()). Throws LayoutError, DbError; on an error
// nothing has changed.
void upgradeSchema(Connection *connection);

// The steps of opening the live database: refuses a newer layout and a file
// that lacks the program's tables, then upgradeSchema().
void prepareDatabase(Connection *connection);
