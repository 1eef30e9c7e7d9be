#pragma once
// Creates a new database file from the shipped schema. The program itself
// never creates tables; this is the set-up command's work.

#include <QString>

// Throws DbError. Refuses an existing file. The file is readable and
// writable by its owner only. "admin" gets the given password (may be empty).
void createDatabase(const QString &path, const QString &adminPassword, bool withDemoData);

// The schema text shipped with the program.
QString schemaSql();
