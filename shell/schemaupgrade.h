#pragma once
// Brings a database file made by an earlier build up to the layout the
// program ships (resources/schema.sql), when the program opens it.

#include <QString>
#include <QStringList>

class Connection;

// The layout version of the shipped schema (PRAGMA user_version).
inline constexpr int kSchemaVersion = 1;

// The statements of a script, split where SQLite sees a complete statement,
// so trigger bodies keep their inner semicolons. Comment-only rests are dropped.
QStringList splitSqlStatements(const QString &script);

// Upgrades an open database whose version is older than kSchemaVersion:
// adds the permits' annex totals, fills them from the lines, and replaces
// the view and triggers with the shipped ones, all in one transaction.
// A file without the permit tables is left alone. Throws DbError; on an
// error nothing has changed.
void upgradeSchema(Connection *connection);
