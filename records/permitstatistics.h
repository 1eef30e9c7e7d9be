#pragma once
// Permits of an issue-date range totalled by one category: the statement the
// statistics window runs on its own query.

#include <QDate>
#include <QString>
#include <QStringList>

class Query;

namespace PermitStatistics {

// The categories in list order; the index picks the column grouped by.
const QStringList &categories();
// The permit column of a category index, empty outside 0..5.
QString categoryColumn(int index);

// Fills `query` with the grouping of v_sgxkz by the category of `index` over
// permits issued from `from` to `to`, both included, and opens it. One row a
// group: xm, cnt, je, mj, mj_up, mj_dn. Throws AppError for an index outside
// the list (nothing runs) and DbError from the database.
void run(Query *query, int index, const QDate &from, const QDate &to);

} // namespace PermitStatistics
