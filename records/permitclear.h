#pragma once
// Clearing the permit tables: every annex line and every permit, in one
// transaction. Operators and the dictionary are not touched.

class Connection;

namespace PermitClear {

struct Counts {
    long long permits = 0;
    long long annexLines = 0;
};
Counts counts(Connection *connection);

// Throws DbError; on an error nothing is deleted.
void clearAll(Connection *connection);

} // namespace PermitClear
