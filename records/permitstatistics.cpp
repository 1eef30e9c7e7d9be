/*
 * Builds and runs the grouped totals over v_sgxkz for one of six category columns, taking the date
 * condition from PermitStore::rangeCondition.
 */
#include "records/permitstatistics.h"

#include "platform/database.h"
#include "records/permitstore.h"

namespace PermitStatistics {

const QStringList &categories()
{
    static const QStringList list = {QStringLiteral("建设单位"), QStringLiteral("建设规模"), QStringLiteral("勘察单位"),
                                     QStringLiteral("设计单位"), QStringLiteral("施工单位"), QStringLiteral("监理单位")};
    return list;
}

QString categoryColumn(int index)
{
    // Parallel to categories(): index 2 is 勘察单位 and kcdw. Both lists must keep the same order and
    // length.
    static const char *const columns[] = {"jsdw", "jsgm", "kcdw", "sjdw", "sgdw", "jldw"};
    if (index < 0 || index >= int(std::size(columns)))
        return QString();
    return QLatin1String(columns[index]);
}

void run(Query *query, int index, const QDate &from, const QDate &to)
{
    // The query is cleared first, so an unknown index throws with the query closed and empty.
    query->close();
    query->sql().clear();
    const QString column = categoryColumn(index);
    if (column.isEmpty())
        throw AppError(QStringLiteral("no statistics category %1").arg(index));
    // The column comes from the fixed list above, never from typed text.
    query->sql().add(QStringLiteral("select %1 as xm,count(*) as cnt,sum(htjg) as je,sum(jjmj) as mj,"
                                    "sum(jjmj_up) as mj_up,sum(jjmj_dn) as mj_dn ")
                         .arg(column));
    // rangeCondition may query the table itself to choose the indexed or the unindexed form. Both
    // forms use :rq1 and :rq2, bound below.
    query->sql().add(QStringLiteral(" from v_sgxkz where %1 ").arg(PermitStore(query->connection()).rangeCondition(from, to)));
    query->sql().add(QStringLiteral("group by %1").arg(column));
    // The file keeps issue dates as ISO text, which orders as dates.
    query->setParam(QStringLiteral("rq1"), from.toString(Qt::ISODate));
    query->setParam(QStringLiteral("rq2"), to.toString(Qt::ISODate));
    query->open();
}

} // namespace PermitStatistics
